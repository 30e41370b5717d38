/*
 * Tests cooperative threads, where one thread at a time holds a baton and passes it on by
 * yielding, stopping, ending or disposing of itself. The test body acts as the application thread:
 * Make registers a lambda that RunBody will call, the test yields to it, and the shared trace is
 * checked once control comes back. Captured locals need no lock, because only the baton holder
 * touches them. The final test needs a mutex and condition variable, since it coordinates two OS
 * threads of which one is outside the baton.
 */
#include "toolbox/Threads.h"
#include "toolbox/MacErrors.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

// param points to a std::function that the creator owns and must keep alive until the thread ends.
// The return value 42 is a marker that a later test looks for in the result variable.
void* RunBody(void* param) {
    (*static_cast<std::function<void()>*>(param))();
    return reinterpret_cast<void*>(uintptr_t(42));
}

// Creates cooperative threads from lambdas and disposes of whatever is left at the end.
class ThreadsTest : public ::testing::Test {
protected:
    // By default the thread starts stopped and needs SetThreadState before it can run; options of
    // 0 make it ready at once, though it still waits for the caller to yield.
    ThreadID Make(std::function<void()> body, ThreadOptions options = kNewSuspend,
                  void** result = nullptr) {
        bodies_.push_back(std::move(body));
        ThreadID id = kNoThreadID;
        EXPECT_EQ(NewThread(kCooperativeThread, RunBody, &bodies_.back(), 0, options, result, &id),
                  noErr);
        made_.push_back(id);
        return id;
    }
    // Some tests leave threads parked in a yield or stopped. Disposing of them here, before the
    // members are destroyed, means none remains that could use bodies_. Threads that have already
    // ended are in made_ too, so the results are ignored.
    void TearDown() override {
        for (ThreadID id : made_)
            DisposeThread(id, nullptr, false);
    }
    static ThreadState StateOf(ThreadID id) {
        ThreadState st = 99;
        EXPECT_EQ(GetThreadState(id, &st), noErr);
        return st;
    }

    // A list, because each thread holds the address of its element and push_back must not move the
    // earlier ones, as a growing vector would.
    std::list<std::function<void()>> bodies_;
    std::vector<ThreadID> made_;
};

TEST_F(ThreadsTest, SuspendedThreadRunsOnlyAfterBeingMadeReady) {
    std::string trace;
    ThreadID w = Make([&] {
        trace += "w1";
        YieldToAnyThread();
        trace += "w2";
    });
    EXPECT_EQ(StateOf(w), kStoppedThreadState);
    // With no other thread ready, both yields return straight to the caller with noErr, even the
    // one naming the stopped thread.
    EXPECT_EQ(YieldToAnyThread(), noErr);
    EXPECT_EQ(YieldToThread(w), noErr);
    EXPECT_EQ(trace, "");

    ASSERT_EQ(SetThreadState(w, kReadyThreadState, kNoThreadID), noErr);
    EXPECT_EQ(YieldToThread(w), noErr);
    EXPECT_EQ(trace, "w1");
    EXPECT_EQ(StateOf(w), kReadyThreadState);
    EXPECT_EQ(StateOf(kCurrentThreadID), kRunningThreadState);
    // Resumes w after its own yield, not at the start of its body, and the body then runs to its
    // end.
    YieldToThread(w);
    EXPECT_EQ(trace, "w1w2");
    // A finished thread is gone.
    ThreadState st = 0;
    EXPECT_EQ(GetThreadState(w, &st), threadNotFoundErr);
}

TEST_F(ThreadsTest, YieldToAnyThreadGoesRoundRobinAndSkipsStoppedThreads) {
    std::string trace;
    bool stop = false;
    auto loop = [&](char name) {
        // name is captured by value because the parameter is gone once loop returns; trace and
        // stop belong to the test and outlive the calls.
        return [&trace, &stop, name] {
            while (!stop) {
                trace += name;
                YieldToAnyThread();
            }
        };
    };
    ThreadID a = Make(loop('a'), 0);
    ThreadID b = Make(loop('b'), 0);
    ThreadID c = Make(loop('c'), 0);
    // The application thread takes its turn in the same round, so a, b and c each make one pass
    // before control returns here.
    YieldToAnyThread();
    EXPECT_EQ(trace, "abc");

    SetThreadState(b, kStoppedThreadState, kNoThreadID);
    trace.clear();
    YieldToAnyThread();
    EXPECT_EQ(trace, "ac");
    // Naming a stopped thread runs the next ready one instead.
    trace.clear();
    YieldToThread(b);
    EXPECT_EQ(trace, "ac");

    // b has to be ready again, or it could never run to see stop. A thread that ends passes
    // control on in the round, so one named later may already be finished; the yield results are
    // therefore not checked.
    SetThreadState(b, kReadyThreadState, kNoThreadID);
    stop = true;
    for (ThreadID id : {a, b, c})
        YieldToThread(id);
    ThreadState st;
    EXPECT_EQ(GetThreadState(a, &st), threadNotFoundErr);
    EXPECT_EQ(GetThreadState(c, &st), threadNotFoundErr);
}

TEST_F(ThreadsTest, OnlyOneThreadRunsAtATime) {
    int counter = 0; // plain data: the baton alone orders every access
    bool inside = false;
    bool overlap = false;
    auto body = [&] {
        for (int i = 0; i < 200; ++i) {
            overlap |= inside;
            inside = true;
            ++counter;
            // Invites the OS to run another thread while inside is true; if two bodies could run
            // at once, one would find the flag set and record the overlap.
            std::this_thread::yield();
            inside = false;
            YieldToAnyThread();
        }
    };
    for (int i = 0; i < 4; ++i)
        Make(body, 0);
    // Four threads of 200 passes make 800. The thread that adds the last one is then still parked
    // in its yield, and TearDown disposes of it.
    while (counter < 800) {
        overlap |= inside;
        YieldToAnyThread();
    }
    EXPECT_FALSE(overlap);
    EXPECT_EQ(counter, 800);
}

TEST_F(ThreadsTest, StoppingItselfHandsOverAndResumesAfterTheCall) {
    std::string trace;
    ThreadID w = Make([&] {
        for (int round = 0; round < 2; ++round) {
            trace += "work";
            // The call gives up control at once and returns only after another thread has made
            // this one ready and control has come round again. The second round stops here too, so
            // the final trace is "work+work" with no second plus.
            SetThreadState(kCurrentThreadID, kStoppedThreadState, kNoThreadID);
            trace += "+";
        }
    });
    SetThreadState(w, kReadyThreadState, kNoThreadID);
    YieldToThread(w);
    EXPECT_EQ(trace, "work");
    EXPECT_EQ(StateOf(w), kStoppedThreadState);
    YieldToAnyThread(); // never scheduled while stopped
    EXPECT_EQ(trace, "work");
    SetThreadState(w, kReadyThreadState, kNoThreadID);
    YieldToThread(w);
    EXPECT_EQ(trace, "work+work");
}

TEST_F(ThreadsTest, SuggestedThreadRunsNextWhenReady) {
    std::string trace;
    // a is ready from its creation, yet b runs first because the yield below names it.
    ThreadID a = Make([&] { trace += "a"; }, 0);
    ThreadID b = Make([&] {
        trace += "b";
        SetThreadState(kCurrentThreadID, kReadyThreadState, a);
        trace += "B";
    });
    SetThreadState(b, kReadyThreadState, kNoThreadID);
    YieldToThread(b);
    // b suggested a, a ended, the round robin went on from a to b.
    EXPECT_EQ(trace, "baB");
}

TEST_F(ThreadsTest, ReturnedResultAndDisposedThreadsNeverRunAgain) {
    void* result = nullptr;
    // The result is stored through this pointer when the body ends, so the variable has to outlive
    // the thread.
    ThreadID finished = Make([] {}, 0, &result);
    YieldToThread(finished);
    EXPECT_EQ(result, reinterpret_cast<void*>(uintptr_t(42)));

    bool ran = false;
    ThreadID never = Make([&] { ran = true; });
    EXPECT_EQ(DisposeThread(never, nullptr, false), noErr);

    int steps = 0;
    bool unwound = false;
    // Records whether destructors run on the thread's stack. Disposing of a suspended thread is
    // expected not to unwind it, so a body that can be disposed of halfway must not count on
    // destructors for its cleanup.
    struct Sentinel {
        bool* flag;
        ~Sentinel() { *flag = true; }
    };
    ThreadID middle = Make(
        [&] {
            Sentinel s{&unwound};
            ++steps;
            YieldToAnyThread();
            ++steps;
        },
        0);
    YieldToThread(middle);
    // middle is parked inside its yield after the first step, so the count must stay at 1.
    EXPECT_EQ(DisposeThread(middle, nullptr, false), noErr);
    YieldToAnyThread();
    EXPECT_FALSE(ran);
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(unwound);
    EXPECT_EQ(DisposeThread(middle, nullptr, false), threadNotFoundErr);
}

TEST_F(ThreadsTest, ThreadCanDisposeOfItself) {
    std::string trace;
    ThreadID w = Make(
        [&] {
            trace += "a";
            // Does not return to the body: the thread is gone and control goes back to the thread
            // that yielded to it.
            DisposeThread(kCurrentThreadID, nullptr, false);
            trace += "never";
        },
        0);
    YieldToThread(w);
    EXPECT_EQ(trace, "a");
    ThreadState st;
    EXPECT_EQ(GetThreadState(w, &st), threadNotFoundErr);
}

TEST_F(ThreadsTest, RefusesWhatTheManagerCannotDo) {
    ThreadID id = 0;
    ThreadID app = 0;
    ASSERT_EQ(GetCurrentThread(&app), noErr);
    EXPECT_NE(app, kNoThreadID);
    ThreadState st;
    EXPECT_EQ(GetThreadState(kApplicationThreadID, &st), noErr);
    EXPECT_EQ(st, kRunningThreadState);

    struct Case {
        ThreadStyle style;
        ThreadOptions options;
        Size stack;
        OSErr expected;
    };
    for (const Case& c : {Case{kPreemptiveThread, kNewSuspend, 0, paramErr},
                          Case{kCooperativeThread, kUsePremadeThread, 0, threadTooManyReqsErr},
                          Case{kCooperativeThread, kNewSuspend, -1, paramErr}}) {
        EXPECT_EQ(NewThread(c.style, RunBody, nullptr, c.stack, c.options, nullptr, &id),
                  c.expected);
        // A refused request leaves no thread ID behind.
        EXPECT_EQ(id, kNoThreadID);
    }
    // The application thread exists but cannot be disposed of, which is a different error from
    // naming a thread that does not exist.
    EXPECT_EQ(DisposeThread(app, nullptr, false), threadProtocolErr);
    EXPECT_EQ(DisposeThread(0x7FFFFFFF, nullptr, false), threadNotFoundErr);
    EXPECT_EQ(SetThreadState(kCurrentThreadID, 3, kNoThreadID), paramErr);
    EXPECT_EQ(YieldToThread(0x7FFFFFFF), threadNotFoundErr);

    // A plain OS thread is outside the baton.
    OSErr foreign = noErr;
    std::thread([&] {
        // Starts at a different value to show that the failing call resets it. If it does not,
        // foreign is turned back into noErr, so the one check after the join covers both the error
        // and the ID. Joining first makes foreign readable here without a lock.
        ThreadID other = 1;
        foreign = GetCurrentThread(&other);
        if (other != kNoThreadID)
            foreign = noErr;
    }).join();
    EXPECT_EQ(foreign, threadProtocolErr);
}

// A data source's own OS thread takes the application role over from the thread that holds
// it, runs cooperative threads as the application thread, and when it ends the role goes back
// to the next caller; meanwhile the former holder is outside the baton.
TEST_F(ThreadsTest, AnotherOsThreadTakesTheApplicationRoleForItsLifetime) {
    ThreadID app = kNoThreadID;
    ASSERT_EQ(GetCurrentThread(&app), noErr);
    std::mutex lock;
    std::condition_variable changed;
    int stage = 0;
    std::vector<std::string> trace;
    // Stages only go up and the predicate is checked under the lock, so a stage reached before the
    // wait begins is not missed. Stage 1 means the source thread has done its work with the role,
    // stage 2 that the main thread has made its check.
    auto waitFor = [&](int wanted) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return stage >= wanted; });
    };
    auto moveTo = [&](int next) {
        std::lock_guard guard(lock);
        stage = next;
        changed.notify_all();
    };
    OSErr taken = paramErr, made = paramErr;
    ThreadID inside = kNoThreadID;
    std::thread source([&] {
        taken = TakeApplicationThreadRole();
        GetCurrentThread(&inside);
        ThreadID worker = kNoThreadID;
        // A local function object is enough, because the worker runs to its end within the yield
        // below, before body is destroyed.
        std::function<void()> body = [&] { trace.push_back("worker"); };
        made = NewThread(kCooperativeThread, RunBody, &body, 0, 0, nullptr, &worker);
        YieldToThread(worker);
        trace.push_back("back");
        moveTo(1);
        // Keeps this OS thread alive, and the role with it, while the main thread checks that it
        // is outside the baton.
        waitFor(2);
    });
    waitFor(1);
    ThreadID outside = 1;
    EXPECT_EQ(GetCurrentThread(&outside), threadProtocolErr) << "the role moved away";
    moveTo(2);
    // The role is given up only when the source thread ends, so the join must come before the
    // checks that the main thread can have it again.
    source.join();
    EXPECT_EQ(taken, noErr);
    EXPECT_EQ(made, noErr);
    EXPECT_EQ(inside, app) << "the same application thread, on another OS thread";
    EXPECT_EQ(trace, (std::vector<std::string>{"worker", "back"}));
    ThreadID again = kNoThreadID;
    EXPECT_EQ(GetCurrentThread(&again), noErr) << "the role is free again";
    EXPECT_EQ(again, app);
}

} // namespace
