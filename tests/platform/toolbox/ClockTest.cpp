#include "toolbox/Clock.h"
#include "toolbox/Gestalt.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Timer.h"

#include <gtest/gtest.h>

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
