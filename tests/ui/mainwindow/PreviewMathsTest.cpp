// The arithmetic of the preview run, the zoom and the final scan, each rule against values
// worked out by hand.
#include "ui/main/window/PreviewMaths.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
namespace preview_maths_test {

using namespace fv::mainwindow;

const TRect<double> kGlass(0, 0, 5000, 7000);

TEST(ZoomArea, TheCropGrowsByAQuarterAroundItsCentreWithAFiveToOneFloor) {
    struct Case {
        TRect<double> crop;
        TRect<double> expected;
    } cases[] = {
        // 100 x 100 becomes 125 x 125, moved by -12.5 both ways.
        {{200, 300, 300, 400}, {187.5, 287.5, 312.5, 412.5}},
        // 1000 x 100: 1250 wide, and 250 high (a fifth), not 125.
        {{1000, 2000, 2000, 2100}, {875, 1925, 2125, 2175}},
        // Taller than wide: the height is the long side; 80 x 400 becomes 100 x 500.
        {{600, 1000, 680, 1400}, {590, 950, 690, 1450}},
        // Near the glass's corner the enlarged crop is cut to the glass.
        {{0, 10, 100, 110}, {0, 0, 112.5, 122.5}},
    };
    for (const Case& c : cases) {
        const TRect<double> got = EnlargeZoomCrop(c.crop, kGlass);
        EXPECT_DOUBLE_EQ(got.left, c.expected.left) << c.crop.left;
        EXPECT_DOUBLE_EQ(got.top, c.expected.top) << c.crop.left;
        EXPECT_DOUBLE_EQ(got.right, c.expected.right) << c.crop.left;
        EXPECT_DOUBLE_EQ(got.bottom, c.expected.bottom) << c.crop.left;
    }
}

// A device with the preview resolutions 75, 150, 300 and 600 (film: at least 300), whose
// preview may hold 4000 pixels each way.
struct FakeDevice {
    bool film = false;
    unsigned long RoundUp(unsigned long r) const {
        if (film && r <= 300)
            return 300;
        return r > 300 ? 600 : r > 150 ? 300 : r > 75 ? 150 : 75;
    }
    unsigned long StepDown(unsigned long r) const {
        if (film && r <= 300)
            return 300;
        return r > 300 ? 300 : r > 150 ? 150 : 75;
    }
};

unsigned long Zoom(const FakeDevice& d, unsigned long first, double widthAt75) {
    std::vector<unsigned long> tried;
    const unsigned long r = ZoomResolution(
        first, [&](unsigned long x) { return d.RoundUp(x); },
        [&](unsigned long x) { return d.StepDown(x); },
        [&](unsigned long x) {
            tried.push_back(x);
            EXPECT_LT(tried.size(), 10u) << "the loop ends";
            return widthAt75 * double(x) / 75 > kZoomMaxPixels;
        });
    return r;
}

TEST(ZoomArea, TheResolutionStepsDownUntilTheAreaFitsAndStopsAtTheFloor) {
    FakeDevice flatbed;
    // 600 pixels at 75 dpi would be 4800 at 600 dpi: 300 dpi (2400) it is.
    EXPECT_EQ(Zoom(flatbed, 500, 600), 300u);
    // Small enough at 600.
    EXPECT_EQ(Zoom(flatbed, 500, 400), 600u);
    // Even 75 dpi too large: the loop stops there instead of running on.
    EXPECT_EQ(Zoom(flatbed, 500, 5000), 75u);
    FakeDevice film{true};
    EXPECT_EQ(Zoom(film, 500, 2000), 300u) << "film goes no lower than 300";
    // The first resolution fills the view: (W - 1 + view) x res / W along the landscape side,
    // the area's sides exchanged by a quarter turn.
    EXPECT_EQ(ZoomFirstResolution(101, 50, 400, 300, true, 0, 75), (unsigned long)(500 * 75 / 101.0));
    EXPECT_EQ(ZoomFirstResolution(101, 50, 400, 300, false, 0, 75), (unsigned long)(349 * 75 / 50.0));
    EXPECT_EQ(ZoomFirstResolution(50, 101, 400, 300, true, 1, 75), (unsigned long)(500 * 75 / 101.0));
}

TEST(PreviewArea, TheSizeIsCutToWholePixelsOfTheBasicResolution) {
    // Left and top truncated; 101 pixels at 600 dpi are 67.3 at 400, so 67, which is 100.5
    // back at 600: 100.
    const Rect r = PreviewScanArea(TRect<double>(10.7, 20.2, 111.7, 71.2), 600, 400);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 10 + 100);
    // 51 pixels: 34 at 400, 51 back.
    EXPECT_EQ(r.bottom, 20 + 51);
    // At 75 over a basic 600 only the fraction goes.
    const Rect glass = PreviewScanArea(TRect<double>(0, 0, 637.5, 876.9), 75, 600);
    EXPECT_EQ(glass.right, 637);
    EXPECT_EQ(glass.bottom, 876);
}

TEST(ScanFlow, TheKeyNamesPurposeLightPathAndColourMode) {
    struct Case {
        bool preview, finalZoom;
        uint32_t setting;
        bool film;
        uint32_t mode;
        SFlowHeader expected;
    } cases[] = {
        {true, false, 0, false, 3, {0, 0, 0x1}},
        {true, false, 1, false, 1, {1, 0, 0x10}},
        {true, false, 2, true, 2, {2, 1, 0x20}},
        {true, true, 1, true, 4, {4, 1, 0x1}},
        {false, false, 0, false, 0, {6, 0, 0x1000}},
        {false, true, 2, true, 5, {8, 1, 0x2}},
    };
    for (const Case& c : cases) {
        const SFlowHeader h = ScanFlowHeader(c.preview, c.finalZoom, c.setting, c.film, c.mode);
        EXPECT_EQ(h.kind, c.expected.kind) << c.mode;
        EXPECT_EQ(h.film, c.expected.film) << c.mode;
        EXPECT_EQ(h.colorMode, c.expected.colorMode) << c.mode;
    }
}

TEST(FinalScan, PixelTypeAndBitDepthFollowTheColourMode) {
    const uint16_t expected[6][2] = {{0, 1}, {1, 8}, {1, 16}, {2, 8}, {2, 8}, {2, 16}};
    for (uint32_t mode = 0; mode < 6; ++mode) {
        uint16_t type = 99, depth = 99;
        ASSERT_TRUE(PixelTypeOfColorMode(mode, type, depth));
        EXPECT_EQ(type, expected[mode][0]) << mode;
        EXPECT_EQ(depth, expected[mode][1]) << mode;
    }
    uint16_t type = 99, depth = 99;
    EXPECT_FALSE(PixelTypeOfColorMode(6, type, depth));
    EXPECT_EQ(type, 99);
}

TEST(FinalScan, TheOutputAreaStartsAtTheCropScaledToTheOutput) {
    // Fixed output 600 over input 300 (factor 2), left 150 and top 40 of a 75 dpi preview:
    // 150 x 2 x 300 / 75 = 1200 and 40 x 8 = 320.
    const TRect<double> out =
        FinalOutputArea(TRect<double>(150, 40, 250, 100), 2.0, 300, 75, 1600, 960);
    EXPECT_DOUBLE_EQ(out.left, 1200);
    EXPECT_DOUBLE_EQ(out.top, 320);
    EXPECT_DOUBLE_EQ(out.right, 2800);
    EXPECT_DOUBLE_EQ(out.bottom, 1280);
}

TEST(FinalScan, OneImageMayBeAtMost21000By30000And10000WideIn16Bits) {
    struct Case {
        unsigned long w, h;
        bool sixteen;
        uint32_t rotation;
        EScanSize expected;
    } cases[] = {
        {21000, 30000, false, 0, EScanSize::kFine},
        {21001, 30000, false, 0, EScanSize::kTooLarge},
        {21000, 30001, false, 0, EScanSize::kTooLarge},
        {10000, 30000, true, 0, EScanSize::kFine},
        {10001, 100, true, 0, EScanSize::kTooLarge},
        // A quarter turn exchanges the sides before the limits.
        {30000, 21000, false, 1, EScanSize::kFine},
        {21000, 30000, false, 3, EScanSize::kTooLarge},
        {0, 500, false, 0, EScanSize::kEmpty},
        {500, 0, false, 2, EScanSize::kEmpty},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckScanSize(c.w, c.h, c.sixteen, c.rotation), c.expected)
            << c.w << " x " << c.h << " rotation " << c.rotation;
    // 99.9 megabytes count as 99 and do not warn; 100 do.
    EXPECT_EQ(WholeMegabytes(uint64_t(99.9 * 1024 * 1024)), 99u);
    EXPECT_FALSE(WholeMegabytes(uint64_t(99.9 * 1024 * 1024)) > kLargeImageMegabytes);
    EXPECT_TRUE(WholeMegabytes(100ull * 1024 * 1024) > kLargeImageMegabytes);
}

TEST(ImageTools, QuarterTurnsWrapAndAMirrorExchangesNinetyAndTwoSeventy) {
    EXPECT_EQ(RotateQuarter(3, true), 0u);
    EXPECT_EQ(RotateQuarter(0, false), 3u);
    EXPECT_EQ(RotateQuarter(1, true), 2u);
    EXPECT_EQ(MirroredRotation(1), 3u);
    EXPECT_EQ(MirroredRotation(3), 1u);
    EXPECT_EQ(MirroredRotation(2), 2u);
    // The automatic crop that changed nothing is taken in by a pixel each side.
    const Rect same{10, 20, 110, 220};
    const Rect inset = InsetWhenUnchanged(same, same);
    EXPECT_EQ(inset.top, 11);
    EXPECT_EQ(inset.left, 21);
    EXPECT_EQ(inset.bottom, 109);
    EXPECT_EQ(inset.right, 219);
    const Rect other{12, 20, 110, 220};
    EXPECT_EQ(InsetWhenUnchanged(other, same).top, 12);
    EXPECT_EQ(InsetWhenUnchanged(other, same).left, 20);
    // The backlight correction needs 64 pixels each way.
    EXPECT_TRUE(BelowBacklightMinimum(63, 500));
    EXPECT_TRUE(BelowBacklightMinimum(500, 63.9));
    EXPECT_FALSE(BelowBacklightMinimum(64, 64));
}

} // namespace preview_maths_test
} // namespace
