// Workers deleted in the middle of their work, or ended by an exception, leave nothing behind:
// no operating-system thread and no registry entry.
#include "core/runtime/CThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

size_t ProcessThreads() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

// Does one step of work per turn and never finishes by itself: always inside its body.
class Looper : public CThread {
public:
    Looper() : CThread(5, 0x40000) {}
    void* Run() override {
        for (;;) {
            ++turns;
            CThread::Yield(nullptr);
        }
    }
    int turns = 0;
};

class Thrower : public CThread {
public:
    Thrower() : CThread(5, 0x40000) {}
    void* Run() override { throw std::runtime_error("device gone"); }
};

class CThreadLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { CThread::SetMainThreadID(0); }
    void TearDown() override { CThread::CleanupThreads(); }
};

TEST_F(CThreadLifecycleTest, DeletingWorkersInsideTheirBodyEndsTheirThreads) {
    const size_t before = ProcessThreads();
    for (int cycle = 0; cycle < 20; ++cycle) {
        Looper* workers[3] = {new Looper, new Looper, new Looper};
        for (Looper* w : workers)
            w->Resume();
        CThread::Yield(nullptr); // each runs into its body and parks in a yield
        for (Looper* w : workers)
            ASSERT_GE(w->turns, 1);
        for (Looper* w : workers)
            w->DeleteThread();
    }
    EXPECT_EQ(ProcessThreads(), before);
    EXPECT_EQ(CThread::GetThreads().GetCount(), 0u);
}

TEST_F(CThreadLifecycleTest, ThreadsNeverStartedAreEndedToo) {
    const size_t before = ProcessThreads();
    for (int cycle = 0; cycle < 20; ++cycle)
        (new Looper)->DeleteThread();
    EXPECT_EQ(ProcessThreads(), before);
}

TEST_F(CThreadLifecycleTest, AnExceptionEndingTheBodyLeavesTheRegistry) {
    Looper* other = new Looper;
    Thrower* thrower = new Thrower;
    ASSERT_EQ(CThread::GetThreads().GetCount(), 2u);
    thrower->Resume();
    CThread::Yield(thrower);
    EXPECT_EQ(CThread::GetThreads().GetCount(), 1u);
    EXPECT_EQ(CThread::GetThreads()[LArray::index_First], other);
    // The walk no longer meets it, and its owner can still delete it.
    other->Resume();
    CThread::Yield(nullptr);
    EXPECT_EQ(other->turns, 1);
    thrower->DeleteThread();
    EXPECT_EQ(CThread::GetThreads().GetCount(), 1u);
}

} // namespace
