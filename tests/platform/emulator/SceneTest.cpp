/*
 * Checks the pictures that the emulated scanner sees: the geometry and reference values of the
 * test chart, the rows that Scene::FillRow samples from home strip, lid, chart and photographs,
 * and the choice of a scene by an environment variable. FillRow takes the row, the colour channel
 * (0 red, 1 green, 2 blue), the first x, the distance between samples and a buffer whose size sets
 * the number of samples. Its values are linear reflectances, so expected sRGB colours go through
 * SrgbToLinear first. Most positions come from the chart and print tables.
 */
#include "emulator/Scene.h"
#include "emulator/PhotoScene.h"
#include "emulator/TestChart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace fv::emulator;
namespace chart = fv::emulator::chart;

namespace {

// Shared edges count as inside, so an element may end exactly where its container ends.
bool Inside(const chart::Rect& inner, const chart::Rect& outer) {
    return inner.x >= outer.x && inner.Right() <= outer.Right() && inner.y >= outer.y &&
           inner.Bottom() <= outer.Bottom();
}

// The comparisons are strict, so rectangles that only touch do not overlap: if a ends at 10 and b
// begins at 10, b.x < a.Right() is false.
bool Overlap(const chart::Rect& a, const chart::Rect& b) {
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

} // namespace

TEST(EmulatorTestChart, ElementsLieApartOnThePaperOnTheGlass) {
    EXPECT_TRUE(Inside(chart::kPaper, chart::kGlass));
    std::vector<chart::Rect> elements{chart::kGrayRamp, chart::kWedge, chart::kText};
    for (size_t i = 0; i < chart::kPatchCount; ++i)
        elements.push_back(chart::PatchRect(i));
    // Each pair is compared once, because j starts behind i. In a failure message 0 to 2 are ramp,
    // wedge and text, and 3 + n is patch n.
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_TRUE(Inside(elements[i], chart::kPaper)) << i;
        for (size_t j = i + 1; j < elements.size(); ++j)
            EXPECT_FALSE(Overlap(elements[i], elements[j])) << i << " " << j;
    }
    // Step 20 is the black end of the ramp, where an error in the step size would have added up
    // twenty times.
    EXPECT_TRUE(Inside(chart::GrayStepRect(20), chart::kGrayRamp));
    EXPECT_TRUE(Inside(chart::WedgeGroupRect(6), chart::kWedge));
}

TEST(EmulatorTestChart, ReferenceValues) {
    EXPECT_EQ(chart::GrayStepValue(0), 255);
    // Halfway between 255 and 0 lies 127.5, which rounds up to 128.
    EXPECT_EQ(chart::GrayStepValue(10), 128);
    EXPECT_EQ(chart::GrayStepValue(20), 0);
    EXPECT_FLOAT_EQ(chart::SrgbToLinear(255), 1.0f);
    EXPECT_FLOAT_EQ(chart::SrgbToLinear(0), 0.0f);
    EXPECT_NEAR(chart::SrgbToLinear(128), 0.2158605, 1e-6);
    // 10 / 255 is about 0.039 and lies below the sRGB threshold of 0.04045, so the straight part
    // of the curve applies; 128 above tests the power part.
    EXPECT_NEAR(chart::SrgbToLinear(10), 10 / 255.0 / 12.92, 1e-7);
    // The scene test further down relies on patch 14 being this red.
    EXPECT_EQ(chart::kPatches[14].name, "red");
    EXPECT_EQ(chart::kPatches[14].srgb.r, 175);
}

TEST(EmulatorTestChart, TextDotsFollowTheGlyphs) {
    // The first glyph is 'E': a full top row, then a single dot on the left.
    const int32_t x = chart::kText.x;
    const int32_t y = chart::kText.y;
    // A glyph is made of dots d units wide, so multiples of d step from dot to dot: columns 0 to 4
    // belong to the glyph and column 5 to the gap.
    const int32_t d = chart::kTextDot;
    EXPECT_TRUE(chart::TextInk(x, y));
    EXPECT_TRUE(chart::TextInk(x + 4 * d, y));
    EXPECT_FALSE(chart::TextInk(x + 5 * d, y)); // the gap between glyphs
    EXPECT_TRUE(chart::TextInk(x, y + d));
    EXPECT_FALSE(chart::TextInk(x + d, y + d));
    EXPECT_FALSE(chart::TextInk(x, y + 7 * d)); // below the glyph
}

TEST(EmulatorScene, RowsSampleTheLayoutAtAnyPitch) {
    struct Case {
        int32_t pitch;
    };
    // Sampling starts 64 units left of the patch, and each pitch divides 64, so one sample falls
    // exactly on the patch's first column: index 64, 16 or 2.
    for (Case c : {Case{1}, Case{4}, Case{32}}) {
        Scene scene;
        const chart::Rect patch = chart::PatchRect(14); // red
        const int32_t x0 = patch.x - 64;
        std::vector<float> row(size_t(128 / c.pitch + 4));
        scene.FillRow(patch.y, 0, x0, c.pitch, row);
        const size_t edge = size_t(64 / c.pitch);
        // The sample before the edge lies one pitch to the left, at most 32 units, and must still
        // be paper.
        EXPECT_FLOAT_EQ(row[edge - 1], chart::kPaperReflectance) << c.pitch;
        EXPECT_FLOAT_EQ(row[edge], chart::SrgbToLinear(175)) << c.pitch;
        scene.FillRow(patch.y, 2, x0, c.pitch, row);
        EXPECT_FLOAT_EQ(row[edge], chart::SrgbToLinear(60)) << c.pitch;
        // One row above the patch there is only paper.
        scene.FillRow(patch.y - 1, 0, x0, c.pitch, row);
        EXPECT_FLOAT_EQ(row[edge], chart::kPaperReflectance) << c.pitch;
    }
}

TEST(EmulatorScene, HomeStripWithTheMarkAndTheLidBeyondThePaper) {
    std::vector<float> row(200);
    Scene scene;
    // At 600 dpi the mark's last dark pixel is pixel 119.
    scene.FillRow(0, 1, 0, 4, row);
    // With a pitch of 4, pixel 119 samples unit 476 and pixel 120 unit 480; the mark ends between
    // them.
    EXPECT_FLOAT_EQ(row[119], chart::kMarkReflectance);
    EXPECT_FLOAT_EQ(row[120], chart::kStripReflectance);
    scene.FillRow(chart::kDarkMark.Bottom(), 1, 0, 4, row);
    EXPECT_FLOAT_EQ(row[0], chart::kStripReflectance);
    scene.FillRow(chart::kGlass.y, 1, 0, 4, row);
    EXPECT_FLOAT_EQ(row[0], chart::kLidReflectance);

    // The positional options are the chart first and the home mark second, so this scene keeps the
    // chart and loses only the mark.
    Scene noMark(SceneOptions{true, false});
    noMark.FillRow(0, 1, 0, 4, row);
    EXPECT_FLOAT_EQ(row[0], chart::kStripReflectance);
    // Without the chart even the place of a patch shows the bare lid.
    Scene blank(SceneOptions{false, true});
    const chart::Rect patch = chart::PatchRect(0);
    blank.FillRow(patch.y, 0, patch.x, 1, row);
    EXPECT_FLOAT_EQ(row[0], chart::kLidReflectance);
}

TEST(EmulatorScene, WedgeBarsAlternateAtTheirWidth) {
    Scene scene;
    const chart::Rect group = chart::WedgeGroupRect(4); // 4-unit bars
    std::vector<float> row(16);
    scene.FillRow(group.y, 1, group.x, 1, row);
    const float ink = chart::SrgbToLinear(chart::kInk.g);
    // k / 4 numbers the bars from the group's left edge, and even bars are ink: samples 0 to 3 are
    // ink, 4 to 7 paper, 8 to 11 ink again.
    for (size_t k = 0; k < row.size(); ++k)
        EXPECT_FLOAT_EQ(row[k], (k / 4) % 2 == 0 ? ink : chart::kPaperReflectance) << k;
}

namespace photos = fv::emulator::photos;

TEST(EmulatorPhotographs, PrintsKeepTheirSizeAndTiltAndLieApartOnTheGlass) {
    for (size_t i = 0; i < photos::kPrints.size(); ++i) {
        const photos::Print& p = photos::kPrints[i];
        // Corner 0 starts both measured edges: corner 1 ends the top edge and corner 3 the side.
        // Positive degrees mean that y grows along the top edge.
        const auto c = photos::Corners(p);
        // Turning keeps the edges' lengths; the top edge rises by the print's tilt.
        EXPECT_NEAR(std::hypot(c[1].x - c[0].x, c[1].y - c[0].y), p.width, 1e-6) << i;
        EXPECT_NEAR(std::hypot(c[3].x - c[0].x, c[3].y - c[0].y), p.height, 1e-6) << i;
        EXPECT_NEAR(std::atan2(c[1].y - c[0].y, c[1].x - c[0].x) * 180 / 3.14159265358979,
                    p.degrees, 1e-9)
            << i;
        // Moving the origin by a quarter inch and adding half an inch to the size leaves a quarter
        // inch on all four sides. Only one print of a pair is widened, so the bounds of two prints
        // must lie at least that quarter inch apart.
        chart::Rect margin = photos::Bounds(p);
        margin.x -= photos::kInch / 4;
        margin.y -= photos::kInch / 4;
        margin.width += photos::kInch / 2;
        margin.height += photos::kInch / 2;
        EXPECT_TRUE(Inside(margin, chart::kGlass)) << i;
        for (size_t j = i + 1; j < photos::kPrints.size(); ++j)
            EXPECT_FALSE(Overlap(margin, photos::Bounds(photos::kPrints[j]))) << i << " " << j;
    }
    // Unequal sizes and tilts, both ways.
    EXPECT_NE(photos::kPrints[0].width, photos::kPrints[0].height);
    EXPECT_GT(photos::kPrints[0].degrees, 0);
    EXPECT_LT(photos::kPrints[1].degrees, 0);
}

TEST(EmulatorPhotographs, ARowThroughAPrintCrossesItAlongItsTilt) {
    Scene scene(SceneOptions{.chart = true, .photographs = true});
    constexpr int32_t kPitch = 24; // 100 dpi
    const photos::Print& p = photos::kPrints[2];
    std::vector<float> row(size_t(chart::kGlass.width / kPitch));
    scene.FillRow(int32_t(p.cy), 1, chart::kGlass.x, kPitch, row);
    // Whatever differs from the lid's constant counts as print. At 100 samples an inch the
    // expected count is 500 / cos(3 degrees), about 500.7; the tolerance of 1.5 covers a sample
    // gained or lost at the edges.
    size_t onPrint = 0, lid = 0;
    for (float value : row) {
        if (value == chart::kLidReflectance)
            ++lid;
        else
            ++onPrint;
    }
    // Through its centre the row crosses the 5-inch print over 5 / cos(3 degrees) inches.
    EXPECT_NEAR(double(onPrint), 100 * 5.0 / std::cos(3.0 * 3.14159265358979 / 180), 1.5);
    EXPECT_EQ(lid + onPrint, row.size());
    // The chart gives way: its paper's row holds no paper white.
    scene.FillRow(chart::kPaper.y + 100, 1, chart::kGlass.x, kPitch, row);
    for (float value : row)
        EXPECT_NE(value, chart::kPaperReflectance);
    // The third print is blue, not red.
    std::vector<float> red(1), blue(1);
    scene.FillRow(int32_t(p.cy), 2, int32_t(p.cx), kPitch, blue);
    scene.FillRow(int32_t(p.cy), 0, int32_t(p.cx), kPitch, red);
    // Swapping the red and blue channels would turn this comparison round.
    EXPECT_GT(blue[0], 2 * red[0]);
}

TEST(EmulatorPhotographs, OnePrintLiesAloneInTheFirstPrintsPlace) {
    Scene scene(SceneOptions{.photographs = true, .onePrint = true});
    constexpr int32_t kPitch = 24; // 100 dpi
    const photos::Print& p = photos::kPrints[0];
    std::vector<float> row(size_t(chart::kGlass.width / kPitch));
    scene.FillRow(int32_t(p.cy), 1, chart::kGlass.x, kPitch, row);
    // Through its centre the row crosses the 3.5-inch print over 3.5 / cos(5 degrees) inches,
    // and nothing else: the second print, which reaches this row too, is gone.
    const auto printed =
        std::count_if(row.begin(), row.end(), [](float v) { return v != chart::kLidReflectance; });
    // 350 / cos(5 degrees) is about 351.3 samples; any sample of a second print would add to the
    // count.
    EXPECT_NEAR(double(printed), 100 * 3.5 / std::cos(5.0 * M_PI / 180), 1.5);
    // Where the other two lay there is the lid.
    std::vector<float> centre(1);
    for (size_t i : {1u, 2u}) {
        scene.FillRow(int32_t(photos::kPrints[i].cy), 1, int32_t(photos::kPrints[i].cx), kPitch,
                      centre);
        EXPECT_EQ(centre[0], chart::kLidReflectance) << i;
    }
}

TEST(EmulatorPhotographs, TheEnvironmentChoosesTheGlass) {
    // The variable belongs to the whole process and is read again with each call, so the test can
    // switch scenes between calls. It is removed at the end so that later tests do not inherit it.
    unsetenv("FV_EMULATOR_SCENE");
    EXPECT_FALSE(SceneFromEnvironment().photographs);
    setenv("FV_EMULATOR_SCENE", "photographs", 1);
    EXPECT_TRUE(SceneFromEnvironment().photographs);
    // A negative gap means that no print is placed in the corner.
    EXPECT_LT(SceneFromEnvironment().cornerGap, 0);
    setenv("FV_EMULATOR_SCENE", "chart", 1);
    EXPECT_FALSE(SceneFromEnvironment().photographs);
    // One print 5 or 10 pixels at 150 dpi (16 units each) from the glass's corner.
    setenv("FV_EMULATOR_SCENE", "photo-in-corner-5", 1);
    EXPECT_TRUE(SceneFromEnvironment().photographs);
    // 5 pixels of 16 units make 80, and 10 make 160 below.
    EXPECT_EQ(SceneFromEnvironment().cornerGap, 80);
    setenv("FV_EMULATOR_SCENE", "photo-in-corner-10", 1);
    EXPECT_EQ(SceneFromEnvironment().cornerGap, 160);
    // 7 is not an offered gap, so the whole name is rejected and no photographs appear.
    setenv("FV_EMULATOR_SCENE", "photo-in-corner-7", 1);
    EXPECT_FALSE(SceneFromEnvironment().photographs);
    setenv("FV_EMULATOR_SCENE", "one-photo", 1);
    EXPECT_TRUE(SceneFromEnvironment().photographs);
    EXPECT_TRUE(SceneFromEnvironment().onePrint);
    EXPECT_LT(SceneFromEnvironment().cornerGap, 0);
    unsetenv("FV_EMULATOR_SCENE");
}
