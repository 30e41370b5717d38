// The calibration's thread: polled as running until the calibration returns, its result
// handed over once, the thread always joined.
#include "ui/advanced/image/CCalibrationRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

TEST(CalibrationRun, IsPolledAsRunningUntilTheCalibrationReturnsThenHandsOverItsError) {
    CCalibrationRun run;
    EXPECT_FALSE(run.IsCalibrating());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> entered{false};
    ASSERT_TRUE(run.Start([&]() -> short {
        entered = true;
        released.wait();
        return -9901;
    }));
    // Running from the start, even before the thread got to the calibration.
    EXPECT_TRUE(run.IsCalibrating());
    EXPECT_FALSE(run.Start([] { return short(0); })); // one run at a time
    EXPECT_TRUE(run.IsCalibrating());
    release.set_value();
    while (run.IsCalibrating())
        std::this_thread::yield();
    EXPECT_TRUE(entered);
    EXPECT_EQ(run.End(), -9901);
    EXPECT_EQ(run.End(), 0); // handed over once
    EXPECT_FALSE(run.IsCalibrating());

    // A new run after the end.
    ASSERT_TRUE(run.Start([] { return short(0); }));
    EXPECT_EQ(run.End(), 0);
}

TEST(CalibrationRun, EndingWhileTheCalibrationRunsWaitsForIt) {
    std::atomic<bool> finished{false};
    {
        CCalibrationRun run;
        ASSERT_TRUE(run.Start([&]() -> short {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished = true;
            return 0;
        }));
        // Going away mid-run joins the thread rather than leaving it with freed state.
    }
    EXPECT_TRUE(finished);
}

} // namespace
