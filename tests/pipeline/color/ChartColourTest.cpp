// The colour accuracy of the whole scan path: the emulated scanner's chart, calibrated and
// matched from the scanner's own profile to sRGB through the TWAIN session of a host, comes out
// with the chart's own colours (mean CIEDE2000 of the 24 patches under 2, the goal of a good
// scanner profile); without colour matching it does measurably worse.
#include "support/ChartColourScan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using fv::test::ChartColourResult;
using fv::test::ChartScanSettings;
using fv::test::FormatChartColours;
using fv::test::PatchColour;
using fv::test::ScanChartColours;

constexpr double kMeanGoal = 2.0;

ChartColourResult Scan(const ChartScanSettings& settings) {
    const ChartColourResult result = ScanChartColours(settings);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.patches.size(), 24u);
    return result;
}

} // namespace

TEST(ChartColour, MatchedScansReproduceTheChart) {
    struct Case {
        const char* what;
        ChartScanSettings settings;
    };
    const Case cases[] = {
        {"8 bits", {true, 8, 150, false}},
        {"16 bits", {true, 16, 150, false}},
        {"8 bits, a real sensor's falloff, pattern and noise", {true, 8, 150, true}},
    };
    for (const Case& c : cases) {
        const ChartColourResult result = Scan(c.settings);
        EXPECT_LT(result.meanDeltaE, kMeanGoal) << c.what << "\n" << FormatChartColours(result);
    }
}

TEST(ChartColour, UnmatchedScanIsMeasurablyWorse) {
    const ChartColourResult matched = Scan({true, 8, 150, false});
    const ChartColourResult unmatched = Scan({false, 8, 150, false});
    EXPECT_GT(unmatched.meanDeltaE, matched.meanDeltaE + 1.0)
        << "matched:\n"
        << FormatChartColours(matched) << "unmatched:\n"
        << FormatChartColours(unmatched);
}

// The scanner's profile describes the calibration's white balance and black level: the gray
// patches come out as gray as the chart's own, lightness apart.
TEST(ChartColour, NeutralPatchesStayNeutral) {
    const ChartColourResult result = Scan({true, 16, 150, false});
    ASSERT_EQ(result.patches.size(), 24u);
    for (size_t i = 18; i < 24; ++i) {
        const PatchColour& p = result.patches[i];
        const double chromatic =
            std::hypot(p.scanned.a - p.reference.a, p.scanned.b - p.reference.b);
        EXPECT_LT(chromatic, 0.5) << p.name << "\n" << FormatChartColours(result);
    }
}
