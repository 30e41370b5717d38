#include "film/FilmScanSizes.h"

#include <gtest/gtest.h>

namespace {

using namespace fv::film;

TEST(FilmScanSizes, VisibleBytesByDeviceFormat) {
    struct {
        uint32_t format;
        uint64_t bytes;
    } const cases[] = {{0, 15000}, {1, 30000}, {2, 5000}, {3, 10000}, {4, 13 * 50}, {5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetCurMultImageSize(100.9, 50.2, c.format), c.bytes) << c.format;
    EXPECT_EQ(GetCurMultImageSize(-3, 50, 0), 0u);
}

TEST(FilmScanSizes, InfraredBytesAtTheInfraredResolution) {
    // 2400 dpi: 1000 + 240 wide, converted to 1200 dpi: 620 x 1000.
    EXPECT_EQ(GetCurMultImageIRSize(1000, 2000, 2400, 2400), 620000u);
    // 600 dpi is scanned as it is: 1000 + 60 by 700.
    EXPECT_EQ(GetCurMultImageIRSize(1000, 700, 600, 600), 1060u * 700u);
    // 300 dpi: the infrared runs at 600, twice the size each way: (400 + 30) x 2 by 500 x 2.
    EXPECT_EQ(GetCurMultImageIRSize(400, 500, 300, 300), 860u * 1000u);
    EXPECT_EQ(FrameScanBytes(5000, 3000, false), 10240u);
    EXPECT_EQ(FrameScanBytes(9000, 3000, true), 12000u);
}

TEST(FilmScanSizes, ProgressOfThePreviewAndThePreScan) {
    EXPECT_EQ(FilmPreviewPercent(0, 301), 0u);
    EXPECT_EQ(FilmPreviewPercent(150, 301), 24u); // 7500 / 301 rounded down
    EXPECT_EQ(FilmPreviewPercent(301, 301), 50u);
    EXPECT_EQ(FilmPreviewPercent(5, 0), 0u);
    EXPECT_EQ(ThumbnailStageValue(299), 209);
    // Frame 3 of 5: height x 88 / 100.
    EXPECT_EQ(FrameStageValue(1000, 3, 5), 880u);
    EXPECT_EQ(FrameStageValue(333, 5, 5), 333u);
    EXPECT_EQ(FrameStageValue(1000, 1, 4), 770u); // 30 / 4 = 7
}

TEST(FilmScanSizes, ScanTimeAccumulatesOverAllButTheLastFrame) {
    uint64_t t = AccumulateScanTime(999, 1, 3, 700, 100); // frame 1 starts from 0
    EXPECT_EQ(t, 600u);
    t = AccumulateScanTime(t, 2, 3, 2000, 1500);
    EXPECT_EQ(t, 1100u);
    EXPECT_EQ(AccumulateScanTime(t, 3, 3, 9000, 2000), 1100u);
}

TEST(FilmScanSizes, RemainingTime) {
    // One frame done in 60 s: seconds x remaining / done seconds remain.
    const uint64_t minute = 3600; // ticks
    struct {
        uint32_t frame, frames;
        double total, done;
        uint64_t ticks;
        SRemainTime::Kind kind;
        uint32_t minutes;
    } const cases[] = {
        {1, 5, 5e6, 0, minute, SRemainTime::kNone, 0},
        {2, 5, 2e6, 1e6, 3540, SRemainTime::kUnderAMinute, 0},      // 59 s
        {2, 5, 3.08333e6, 1e6, 3600, SRemainTime::kMinutes, 3},     // 125 s
        {2, 5, 61e6, 1e6, minute, SRemainTime::kHourOrMore, 0},    // 3600 s
        {2, 5, 3e6, 1e6, 0, SRemainTime::kUnderAMinute, 0},         // no time measured
        {3, 3, 2.5e6, 2e6, minute, SRemainTime::kUnderAMinute, 0},  // last, rate > remaining
    };
    for (const auto& c : cases) {
        const SRemainTime r = GetProRemainTime(c.frame, c.frames, c.total, c.done, c.ticks);
        EXPECT_EQ(r.kind, c.kind) << c.frame << " " << c.total;
        EXPECT_EQ(r.minutes, c.minutes) << c.total;
    }
    EXPECT_EQ(RemainTimeText(SRemainTime{}), "");
    EXPECT_NE(RemainTimeText(SRemainTime{SRemainTime::kMinutes, 3}).find('3'), std::string::npos);
}

} // namespace
