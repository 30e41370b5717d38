#include "core/runtime/CRefCount.h"
#include "core/runtime/CThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A worker that does one job per resume, the way the system's workers loop.
class Worker : public CThread {
public:
    explicit Worker(std::function<void()> job) : CThread(5, 0x40000), mJob(std::move(job)) {}
    void* Run() override {
        for (;;) {
            mJob();
            Suspend();
        }
    }

private:
    std::function<void()> mJob;
};

class CThreadTest : public ::testing::Test {
protected:
    void SetUp() override { CThread::SetMainThreadID(0); }
    void TearDown() override { CThread::CleanupThreads(); }
};

TEST_F(CThreadTest, SuspendedWorkersRunOnlyWhenResumedAndYieldedTo) {
    CThread::Yield(nullptr); // no workers: yields to nobody
    std::string trace;
    Worker* a = new Worker([&] { trace += "a"; });
    Worker* b = new Worker([&] { trace += "b"; });
    Worker* c = new Worker([&] { trace += "c"; });
    CThread::Yield(nullptr);
    EXPECT_EQ(trace, "");
    EXPECT_EQ(a->GetState(), kStoppedThreadState);

    c->Resume();
    a->Resume();
    CThread::Yield(nullptr); // registration order, stopped ones skipped
    EXPECT_EQ(trace, "ac");
    EXPECT_EQ(a->GetState(), kStoppedThreadState); // suspended itself after its job
    b->Resume();
    CThread::Yield(b);
    EXPECT_EQ(trace, "acb");
}

TEST_F(CThreadTest, WorkerYieldGoesToOtherReadyWorkersThenToTheMainThread) {
    std::string trace;
    Worker* stopped = new Worker([&] { trace += "s"; });
    Worker* busy = nullptr;
    busy = new Worker([&] {
        trace += "1";
        CThread::Yield(nullptr); // the other worker is stopped: back to the main thread
        trace += "2";
    });
    Worker* other = new Worker([&] { trace += "o"; });
    busy->Resume();
    CThread::Yield(nullptr);
    EXPECT_EQ(trace, "1");
    other->Resume();
    CThread::Yield(busy);
    // The worker's walk gave `other` its turn before returning to the main thread.
    EXPECT_EQ(trace, "12o");
    EXPECT_EQ(stopped->GetState(), kStoppedThreadState);
}

TEST_F(CThreadTest, DeletingTheLastThreadReleasesTheEntryRoutine) {
    Worker* a = new Worker([] {});
    Worker* b = new Worker([] {});
    EXPECT_NE(CThread::GetEntryProc(), nullptr);
    a->DeleteThread();
    EXPECT_NE(CThread::GetEntryProc(), nullptr);
    b->DeleteThread();
    EXPECT_EQ(CThread::GetEntryProc(), nullptr);
    Worker* c = new Worker([] {});
    EXPECT_NE(CThread::GetEntryProc(), nullptr);
    EXPECT_EQ(CThread::GetThreads().GetCount(), 1u);
    c->Resume();
    CThread::Yield(nullptr);
    c->DeleteThread(); // while it waits inside its own Suspend
    EXPECT_EQ(CThread::GetThreads().GetCount(), 0u);

    CThread::SetMainThreadID(0x1234);
    CThread::CleanupThreads();
    EXPECT_EQ(CThread::GetMainThreadID(), kNoThreadID);
}

TEST_F(CThreadTest, StopMainThreadKeepsTheMainThreadOutWhileAWorkerTalksToTheDevice) {
    std::string trace;
    ThreadState mainDuring = 99;
    Worker* device = new Worker([&] {
        StStopMainThread stop(CThread::GetMainThreadID());
        GetThreadState(CThread::GetMainThreadID(), &mainDuring);
        trace += "r";
        CThread::Yield(nullptr); // the main thread is stopped: nobody else runs
        trace += "R";
    });
    device->Resume();
    CThread::Yield(nullptr);
    EXPECT_EQ(trace, "rR");
    EXPECT_EQ(mainDuring, kStoppedThreadState);
    ThreadState now = 99;
    GetThreadState(CThread::GetMainThreadID(), &now);
    EXPECT_EQ(now, kRunningThreadState);

    // A thread already stopped is left stopped, before and after.
    Worker* idle = new Worker([] {});
    {
        StStopMainThread stop(idle->GetThreadID());
        EXPECT_EQ(idle->GetState(), kStoppedThreadState);
    }
    EXPECT_EQ(idle->GetState(), kStoppedThreadState);
    {
        StStopMainThread self(0); // the running application thread is left alone
    }
    GetThreadState(kApplicationThreadID, &now);
    EXPECT_EQ(now, kRunningThreadState);
}

TEST(CRefCount, DisablingGuardsNest) {
    StDisableOpr none(nullptr);
    CRefCount counter;
    {
        StDisableOpr outer(&counter);
        {
            StDisableOpr inner(&counter);
            EXPECT_EQ(counter.Get(), 2);
        }
        EXPECT_EQ(counter.Get(), 1);
        counter.Clear(); // a direct user cleared it meanwhile
    }
    EXPECT_EQ(counter.Get(), 0); // cleared again, not left at -1
    EXPECT_EQ(counter.AddRef(), 1);
    EXPECT_EQ(counter.Release(), 0);
}

} // namespace
