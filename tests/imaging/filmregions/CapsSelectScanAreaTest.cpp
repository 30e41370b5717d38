/*
 * Checks how the scan area of a frame is chosen in each mode: the frame itself, a fit to an aspect
 * ratio, a resize to a target size, or a placement derived from the current area. Each test builds
 * a frame with known area values, calls the selection once and compares the area fields, which are
 * written in place. Failed calls must leave those fields as they were.
 */
#include "imaging/regions/film/CapsSelectScanArea.h"

#include <gtest/gtest.h>

namespace {

CAPS2_FRAME_INFO Frame(uint16_t left, uint16_t top, uint16_t width, uint16_t height, double l = 0,
                       double r = 0, double t = 0, double b = 0) {
    CAPS2_FRAME_INFO f{};
    f.number = 1;
    f.frameLeft = left;
    f.frameTop = top;
    f.frameWidth = width;
    f.frameHeight = height;
    // Recognisable values, so a call that must not write the area can be checked against {1, 2, 3,
    // 4}.
    f.areaLeft = 1;
    f.areaTop = 2;
    f.areaWidth = 3;
    f.areaHeight = 4;
    f.leftDiff = l;
    f.rightDiff = r;
    f.topDiff = t;
    f.bottomDiff = b;
    return f;
}

struct SArea {
    uint16_t left, top, width, height;
};

void ExpectArea(const CAPS2_FRAME_INFO& f, SArea a, const char* name) {
    EXPECT_EQ(f.areaLeft, a.left) << name;
    EXPECT_EQ(f.areaTop, a.top) << name;
    EXPECT_EQ(f.areaWidth, a.width) << name;
    EXPECT_EQ(f.areaHeight, a.height) << name;
}

TEST(ScanArea, FrameAndAspect) {
    CAPS2_FRAME_INFO f = Frame(50, 60, 100, 120);
    ASSERT_EQ(CAPS2_SelectScanArea(&f, 1), 0);
    ExpectArea(f, {50, 60, 100, 120}, "mode 1");

    // The ratio is height over width. 120 / 1.5 = 80 columns, centred at 50 + 20 / 2 = 60; 140 /
    // 1.5 is cut to 93. At 0.25 the full height would need 400 columns, so the height becomes 50
    // and the width 50 / 0.25 = 200.
    const struct {
        const char* name;
        uint16_t w, h;
        double ratio;
        int result;
        SArea area;
    } cases[] = {
        {"100 x 120 at 1.5", 100, 120, 1.5, 0, {60, 60, 80, 120}},
        {"100 x 140 at 1.5", 100, 140, 1.5, 0, {53, 60, 93, 140}},
        {"wide: cut in height", 203, 100, 0.25, 0, {51, 85, 200, 50}},
        {"zero ratio fits nothing", 100, 120, 0.0, 5, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        CAPS2_FRAME_INFO g = Frame(50, 60, c.w, c.h);
        EXPECT_EQ(CAPS2_SelectScanArea(&g, 2, c.ratio), c.result) << c.name;
        ExpectArea(g, c.area, c.name);
    }
}

TEST(ScanArea, GrowByEdgeStrengthsOrCentre) {
    // The missing columns are shared in proportion to the opposite edge's strength: with 2 and 6,
    // the left side gets 4 * 6 / 8 = 3 and moves from 20 to 17. Strengths of 16 and more hold
    // their side and are replaced by kCapsNoEdge. A frame that is too large is cut evenly, (104 -
    // 100) / 2 = 2, whatever the strengths.
    const struct {
        const char* name;
        CAPS2_FRAME_INFO f;
        int th, tw;
        SArea area;
        double leftAfter;
    } cases[] = {
        {"grows toward the weaker edge",
         Frame(20, 30, 96, 50, 2.0, 6.0, 1.0, 1.0),
         50,
         100,
         {17, 30, 100, 50},
         2.0},
        {"a strong left edge stays",
         Frame(20, 30, 96, 50, 20.0, 6.0, 1.0, 1.0),
         50,
         100,
         {20, 30, 100, 50},
         kCapsNoEdge},
        {"larger frame: centred",
         Frame(20, 30, 104, 50, 2.0, 6.0, 1.0, 1.0),
         50,
         100,
         {22, 30, 100, 50},
         2.0},
        {"two strong edges keep the size",
         Frame(20, 30, 96, 50, 16.0, 30.0, 1.0, 1.0),
         50,
         100,
         {20, 30, 96, 50},
         kCapsNoEdge},
        {"no strength at all: equal split",
         Frame(20, 30, 96, 46, 0.0, 0.0, 0.0, 0.0),
         50,
         100,
         {18, 28, 100, 50},
         0.0},
    };
    for (const auto& c : cases) {
        CAPS2_FRAME_INFO f = c.f;
        // The target height is passed before the width.
        ASSERT_EQ(CAPS2_SelectScanArea(&f, 3, c.th, c.tw), 0) << c.name;
        ExpectArea(f, c.area, c.name);
        EXPECT_EQ(f.leftDiff, c.leftAfter) << c.name;
    }
}

TEST(ScanArea, PlaceByTheCurrentAreaAndRefuseOtherModes) {
    CAPS2_FRAME_INFO f = Frame(100, 100, 50, 50);
    f.areaWidth = 60;
    f.areaHeight = 41;
    ASSERT_EQ(CAPS2_SelectScanArea(&f, 4, 30, 40), 0);
    // The offset is half the difference between the current area and the target, taken from the
    // frame's corner: 100 - (60 - 40) / 2 = 90 and 100 - (41 - 30) / 2 = 95, with the half
    // dropped.
    ExpectArea(f, {90, 95, 40, 30}, "mode 4");
    for (int mode : {0, 5, -1}) {
        CAPS2_FRAME_INFO g = Frame(100, 100, 50, 50);
        EXPECT_EQ(CAPS2_SelectScanArea(&g, mode), 4);
        ExpectArea(g, {1, 2, 3, 4}, "other mode");
    }
}

} // namespace
