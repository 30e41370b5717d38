#include "emulator/Scene.h"
#include "emulator/TestChart.h"

#include <gtest/gtest.h>

#include <vector>

using namespace fv::emulator;
namespace chart = fv::emulator::chart;

namespace {

bool Inside(const chart::Rect& inner, const chart::Rect& outer) {
    return inner.x >= outer.x && inner.Right() <= outer.Right() && inner.y >= outer.y &&
           inner.Bottom() <= outer.Bottom();
}

bool Overlap(const chart::Rect& a, const chart::Rect& b) {
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

} // namespace

TEST(EmulatorTestChart, ElementsLieApartOnThePaperOnTheGlass) {
    EXPECT_TRUE(Inside(chart::kPaper, chart::kGlass));
    std::vector<chart::Rect> elements{chart::kGrayRamp, chart::kWedge, chart::kText};
    for (size_t i = 0; i < chart::kPatchCount; ++i)
        elements.push_back(chart::PatchRect(i));
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_TRUE(Inside(elements[i], chart::kPaper)) << i;
        for (size_t j = i + 1; j < elements.size(); ++j)
            EXPECT_FALSE(Overlap(elements[i], elements[j])) << i << " " << j;
    }
    EXPECT_TRUE(Inside(chart::GrayStepRect(20), chart::kGrayRamp));
    EXPECT_TRUE(Inside(chart::WedgeGroupRect(6), chart::kWedge));
}

TEST(EmulatorTestChart, ReferenceValues) {
    EXPECT_EQ(chart::GrayStepValue(0), 255);
    EXPECT_EQ(chart::GrayStepValue(10), 128);
    EXPECT_EQ(chart::GrayStepValue(20), 0);
    EXPECT_FLOAT_EQ(chart::SrgbToLinear(255), 1.0f);
    EXPECT_FLOAT_EQ(chart::SrgbToLinear(0), 0.0f);
    EXPECT_NEAR(chart::SrgbToLinear(128), 0.2158605, 1e-6);
    EXPECT_NEAR(chart::SrgbToLinear(10), 10 / 255.0 / 12.92, 1e-7);
    EXPECT_EQ(chart::kPatches[14].name, "red");
    EXPECT_EQ(chart::kPatches[14].srgb.r, 175);
}

TEST(EmulatorTestChart, TextDotsFollowTheGlyphs) {
    // The first glyph is 'E': a full top row, then a single dot on the left.
    const int32_t x = chart::kText.x;
    const int32_t y = chart::kText.y;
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
    for (Case c : {Case{1}, Case{4}, Case{32}}) {
        Scene scene;
        const chart::Rect patch = chart::PatchRect(14); // red
        const int32_t x0 = patch.x - 64;
        std::vector<float> row(size_t(128 / c.pitch + 4));
        scene.FillRow(patch.y, 0, x0, c.pitch, row);
        const size_t edge = size_t(64 / c.pitch);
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
    EXPECT_FLOAT_EQ(row[119], chart::kMarkReflectance);
    EXPECT_FLOAT_EQ(row[120], chart::kStripReflectance);
    scene.FillRow(chart::kDarkMark.Bottom(), 1, 0, 4, row);
    EXPECT_FLOAT_EQ(row[0], chart::kStripReflectance);
    scene.FillRow(chart::kGlass.y, 1, 0, 4, row);
    EXPECT_FLOAT_EQ(row[0], chart::kLidReflectance);

    Scene noMark(SceneOptions{true, false});
    noMark.FillRow(0, 1, 0, 4, row);
    EXPECT_FLOAT_EQ(row[0], chart::kStripReflectance);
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
    for (size_t k = 0; k < row.size(); ++k)
        EXPECT_FLOAT_EQ(row[k], (k / 4) % 2 == 0 ? ink : chart::kPaperReflectance) << k;
}
