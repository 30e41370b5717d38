#include "toolbox/Clock.h"
#include "toolbox/Gestalt.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

TEST(Clock, SimulatedTimeAdvancesWhileWaiting) {
    fv::clock::ScopedSimulatedTime simulated(0);
    UInt32 start = TickCount();
    UInt32 end = 0;
    Delay(36000, &end); // ten minutes, at once
    EXPECT_EQ(end - start, 36000u);
    EXPECT_EQ(FVClock(), 60000); // hundredths of a second
}

TEST(Clock, PollingLoopsTerminateOnSimulatedTime) {
    fv::clock::ScopedSimulatedTime simulated; // each reading advances a millisecond
    UInt32 end = TickCount() + 30;
    int polls = 0;
    while (TickCount() < end)
        ++polls;
    EXPECT_GT(polls, 100);
}

TEST(Clock, RealTimeNeverGoesBackAfterSimulation) {
    uint64_t before = 0;
    {
        fv::clock::ScopedSimulatedTime simulated(0);
        fv::clock::Advance(3600ull * 1000000);
        before = fv::clock::NowMicros();
    }
    EXPECT_GE(fv::clock::NowMicros(), before);
}

// A thread that waits while another keeps the time: its wait ends when the keeper's time has
// reached the wait's end, never earlier, and its readings leave the clock where it is.
TEST(Clock, AWaitOnAnotherThreadFollowsTheKeepersTime) {
    fv::clock::ScopedSimulatedTime simulated(0); // readings do not step: times are exact
    fv::clock::ScopedTimeKeeper keeper;
    std::atomic<bool> waiting{false};
    std::atomic<bool> done{false};
    std::atomic<uint64_t> wokeAt{0};
    std::atomic<uint64_t> readsAt{0};
    std::thread follower([&] {
        waiting = true;
        fv::clock::WaitMicros(500'000);
        wokeAt = fv::clock::NowMicros();
        for (int i = 0; i < 1000; ++i)
            readsAt = fv::clock::NowMicros();
        done = true;
    });
    while (!waiting)
        std::this_thread::yield();
    // Left to itself for a while, the follower does not run its own time forward.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done);
    EXPECT_EQ(fv::clock::NowMicros(), 0u);
    fv::clock::Advance(300'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done) << "the wait ended before its time";
    fv::clock::Advance(250'000); // past the end: 550 ms
    follower.join();
    EXPECT_EQ(wokeAt, 550'000u);
    EXPECT_EQ(readsAt, 550'000u) << "a follower's readings moved the clock";
}

// A keeper that lets go before a wait's end leaves the waiting thread to finish on its own
// account; without a keeper every thread moves the clock again.
TEST(Clock, AWaitGoesOnAloneOnceTheKeeperLetsGo) {
    fv::clock::ScopedSimulatedTime simulated(1000);
    std::atomic<bool> waiting{false};
    std::atomic<uint64_t> wokeAt{0};
    std::thread follower;
    {
        fv::clock::ScopedTimeKeeper keeper;
        follower = std::thread([&] {
            waiting = true;
            fv::clock::WaitMicros(2'000'000);
            wokeAt = fv::clock::NowMicros();
        });
        while (!waiting)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        fv::clock::Advance(500'000);
    }
    follower.join();
    // The wait's two seconds count from where it started; the reading after it steps again.
    EXPECT_GE(wokeAt, 2'001'000u);
    EXPECT_LT(wokeAt, 2'600'000u);
}

// Keepers on two threads that end out of order leave no keeper behind.
TEST(Clock, KeepersEndingInAnyOrderLeaveNone) {
    fv::clock::ScopedSimulatedTime simulated(1000);
    auto outer = std::make_unique<fv::clock::ScopedTimeKeeper>();
    std::atomic<bool> taken{false};
    std::atomic<bool> release{false};
    std::thread second([&] {
        fv::clock::ScopedTimeKeeper inner;
        taken = true;
        while (!release)
            std::this_thread::yield();
    });
    while (!taken)
        std::this_thread::yield();
    // The second keeper holds the time: this thread's readings leave it alone.
    const uint64_t before = fv::clock::NowMicros();
    EXPECT_EQ(fv::clock::NowMicros(), before);
    outer.reset(); // the first one ends first
    release = true;
    second.join();
    // Nobody keeps the time: readings step it and a wait moves it at once.
    const uint64_t now = fv::clock::NowMicros();
    EXPECT_GT(now, before);
    fv::clock::WaitMicros(1'000'000);
    EXPECT_GE(fv::clock::NowMicros(), now + 1'000'000);
}

TEST(Gestalt, AnswersFromTable) {
    SInt32 v = 0;
    EXPECT_EQ(Gestalt('sysv', &v), noErr);
    EXPECT_GE(v, 0x1040);
    EXPECT_EQ(Gestalt('cmtc', &v), noErr);
    EXPECT_GT(v, 607);
    EXPECT_EQ(Gestalt('zzzz', &v), gestaltUndefSelectorErr);
    SInt32 old = 0x1029;
    fv::gestalt::SetValueForTesting('sysv', &old);
    EXPECT_EQ(Gestalt('sysv', &v), noErr);
    EXPECT_EQ(v, 0x1029);
    SInt32 restored = 0x104B;
    fv::gestalt::SetValueForTesting('sysv', &restored);
}
