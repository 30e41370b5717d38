// The crop geometry of the advanced page: minimum crop, fitting into the area, one side typed
// on rotated and mirrored views, kept proportions and typed-size checks. Expected values are
// worked out by hand from the rules; rectangles are given left, top, right, bottom.
#include "ui/advanced/crop/CCropGeometry.h"

#include <gtest/gtest.h>

namespace {

using DRect = TRect<double>;
constexpr uint32_t kIn = 0, kCm = 1, kPx = 5;

void ExpectRect(const DRect& r, double l, double t, double rt, double b) {
    EXPECT_NEAR(r.left, l, 1e-9);
    EXPECT_NEAR(r.top, t, 1e-9);
    EXPECT_NEAR(r.right, rt, 1e-9);
    EXPECT_NEAR(r.bottom, b, 1e-9);
}

TEST(CropGeometry, TheMinimumCropIs48PixelsAt300DpiInEveryUnit) {
    EXPECT_DOUBLE_EQ(CCropGeometry::MinCropSide(300), 48.0);
    EXPECT_DOUBLE_EQ(CCropGeometry::MinCropSide(600), 96.0);
    EXPECT_DOUBLE_EQ(CCropGeometry::MinCropSide(75), 12.0);
    const CImageValue m = CCropGeometry::MinCropValue(300);
    EXPECT_NEAR(m.Inches(), 0.16, 1e-12);
    EXPECT_NEAR(m.Centimetres(), 0.4064, 1e-12);
}

TEST(CropGeometry, TheLargestAreaIsThePaperOnTheFlatbedAndTheHolderOnFilm) {
    double w = 0, h = 0;
    const DRect glass(0, 0, 2550, 3508); // at 300 dpi
    // A4 in 1/1200 inch (9921 x 14031) at 300 dpi: 2480.25 x 3507.75, inside the glass.
    const double a4[2] = {9921, 14031};
    DRect area = CCropGeometry::MaxArea(glass, false, nullptr, a4, 300, w, h);
    EXPECT_DOUBLE_EQ(w, 2480.25);
    EXPECT_DOUBLE_EQ(h, 3507.75);
    ExpectRect(area, 0, 0, 2480.25, 3507.75);
    // A paper wider than the glass is cut to it.
    const double wide[2] = {12000, 6000};
    area = CCropGeometry::MaxArea(glass, false, nullptr, wide, 300, w, h);
    EXPECT_DOUBLE_EQ(w, 2550);
    EXPECT_DOUBLE_EQ(h, 1500);
    // An unlisted paper: the glass.
    CCropGeometry::MaxArea(glass, false, nullptr, nullptr, 300, w, h);
    EXPECT_DOUBLE_EQ(w, 2550);
    EXPECT_DOUBLE_EQ(h, 3508);
    // The film holder, away from the origin, is moved to it; the paper does not count.
    const DRect holder(100, 40, 1100, 340);
    area = CCropGeometry::MaxArea(holder, true, nullptr, a4, 300, w, h);
    ExpectRect(area, 0, 0, 1000, 300);
    // A thumbnail's bounds take its place.
    const DRect thumb(10, 20, 410, 280);
    area = CCropGeometry::MaxArea(holder, true, &thumb, nullptr, 300, w, h);
    ExpectRect(area, 10, 20, 410, 280);
    EXPECT_DOUBLE_EQ(w, 400);
    EXPECT_DOUBLE_EQ(h, 260);
}

// --- Fitting into the area --------------------------------------------------------------

TEST(CropGeometry, CropsLeavingTheAreaAreMovedOrShrunkToTheirProportions) {
    const DRect area(0, 0, 400, 300);
    struct Case {
        const char* what;
        DRect crop;
        bool anchorRight;
        double l, t, r, b;
    } cases[] = {
        {"inside stays", DRect(10, 20, 110, 100), false, 10, 20, 110, 100},
        {"bottom-right overhang fits: moved back", DRect(350, 250, 450, 330), false, 300, 220, 400,
         300},
        {"above and left: moved down and right", DRect(-30, -10, 70, 90), false, 0, 0, 100, 100},
        {"larger both ways keeps 4:3 at top-left", DRect(-50, -20, 750, 580), false, 0, 0, 400,
         300},
        {"too wide: full width, own proportion", DRect(0, 0, 1000, 300), false, 0, 0, 400, 120},
        {"too tall: full height at the left", DRect(0, 0, 300, 600), false, 0, 0, 150, 300},
        {"too tall, turned thumbnail: at the right of what it covered", DRect(0, 0, 300, 600), true,
         150, 0, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DRect crop = c.crop;
        CCropGeometry::CheckMaxCrop(area, crop, false, c.anchorRight);
        ExpectRect(crop, c.l, c.t, c.r, c.b);
        EXPECT_TRUE(CCropGeometry::IsInside(crop, area));
    }
    DRect none;
    CCropGeometry::CheckMaxCrop(area, none, false, false);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(CropGeometry, CropsBelowTheMinimumAreRaisedFreelyOrToTheItemsProportion) {
    const DRect area(0, 0, 400, 300);
    const double m = CCropGeometry::MinCropSide(75); // a 75 dpi preview: 12 pixels
    struct Case {
        const char* what;
        double outW, outH;
        double l, t, r, b;
    } cases[] = {
        {"free crop: only the narrow side", 0, 0, 20, 30, 32, 130},
        {"fixed portrait 4 x 6: width 12, height 18", 4, 6, 20, 30, 32, 48},
        {"fixed landscape 6 x 4: height 12, width 18", 6, 4, 20, 30, 38, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DRect crop(20, 30, 30, 130); // 10 x 100
        CCropGeometry::RaiseToMinimum(crop, m, m, c.outW, c.outH, area, false, false);
        ExpectRect(crop, c.l, c.t, c.r, c.b);
    }
    // A raised crop at the area's edge is moved back inside.
    DRect edge(395, 295, 400, 300);
    CCropGeometry::RaiseToMinimum(edge, m, m, 0, 0, area, false, false);
    ExpectRect(edge, 388, 288, 400, 300);
}

TEST(CropGeometry, ADraggedCropBelowTheMinimumIsEnlarged) {
    struct Case {
        const char* what;
        double w, h, ratio, maxW, maxH;
        bool rotated, changed;
        double ew, eh;
    } cases[] = {
        {"big enough", 20, 13, 0, 400, 300, false, false, 20, 13},
        {"both small, free", 10, 8, 0, 400, 300, false, true, 12, 12},
        {"11.996 rounds to 12.00: kept", 11.996, 30, 0, 400, 300, false, false, 11.996, 30},
        {"low, ratio 0.75 upright: width follows", 40, 6, 0.75, 400, 300, false, true, 16, 12},
        {"low, ratio 0.75 rotated: width follows, then is raised", 40, 6, 0.75, 400, 300, true,
         true, 12, 16},
        {"low at full width: height from the width", 400, 5, 0.2, 400, 300, false, true, 400, 80},
        {"narrow at full height: width from the height", 5, 300, 2.0, 400, 300, false, true, 150,
         300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double w = c.w, h = c.h;
        EXPECT_EQ(
            CCropGeometry::CorrectMinCropSize(w, h, 12, 12, c.maxW, c.maxH, c.ratio, c.rotated),
            c.changed);
        EXPECT_NEAR(w, c.ew, 1e-9);
        EXPECT_NEAR(h, c.eh, 1e-9);
    }
    double w = 0, h = 0;
    EXPECT_FALSE(CCropGeometry::CorrectMinCropSize(w, h, 12, 12, 400, 300, 0, false));
}

// --- One side typed -----------------------------------------------------------------------

TEST(CropGeometry, OneSideMovesTheEdgeByRotationAndMirror) {
    const DRect frame(0, 0, 1000, 800);
    const DRect start(100, 50, 300, 250); // 200 x 200
    struct Case {
        short rotation;
        bool mirror, width;
        double l, t, r, b;
    } cases[] = {
        {0, false, true, 100, 50, 220, 250},   {0, true, true, 180, 50, 300, 250},
        {0, false, false, 100, 50, 300, 170},  {0, true, false, 100, 50, 300, 170},
        {1, false, true, 100, 130, 300, 250},  {1, true, true, 100, 130, 300, 250},
        {1, false, false, 100, 50, 220, 250},  {1, true, false, 180, 50, 300, 250},
        {2, false, true, 180, 50, 300, 250},   {2, true, true, 100, 50, 220, 250},
        {2, false, false, 100, 130, 300, 250}, {3, false, true, 100, 50, 300, 170},
        {3, true, true, 100, 50, 300, 170},    {3, false, false, 180, 50, 300, 250},
        {3, true, false, 100, 50, 220, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " mirror " << c.mirror
                                        << " width " << c.width);
        DRect crop = start;
        EXPECT_TRUE(
            CCropGeometry::SetCropSide(crop, frame, c.width, 120, c.rotation, c.mirror, 0.0));
        ExpectRect(crop, c.l, c.t, c.r, c.b);
    }
}

TEST(CropGeometry, KeptProportionsMoveTheOtherSideAndRefuseLeavingTheFrame) {
    const DRect frame(0, 0, 1000, 800);
    const DRect start(100, 50, 300, 250);
    // Ratio 0.75 (height / width on an upright view): a width of 400 gives a height of 300.
    DRect crop = start;
    ASSERT_TRUE(CCropGeometry::SetCropSide(crop, frame, true, 400, 0, false, 0.75));
    ExpectRect(crop, 100, 50, 500, 350);
    // Rotation 1, the displayed height sets the right edge; the top follows by width / r.
    crop = start;
    ASSERT_TRUE(CCropGeometry::SetCropSide(crop, frame, false, 150, 1, false, 0.75));
    ExpectRect(crop, 100, 50, 250, 250);
    // Mirrored rotation 3, displayed width sets the bottom; the right edge follows.
    crop = start;
    ASSERT_TRUE(CCropGeometry::SetCropSide(crop, frame, true, 120, 3, true, 0.5));
    ExpectRect(crop, 100, 50, 160, 170);

    // A width that fits but whose height would leave the frame is refused, crop untouched.
    crop = start;
    EXPECT_FALSE(CCropGeometry::SetCropSide(crop, frame, true, 400, 0, false, 3.0));
    ExpectRect(crop, 100, 50, 300, 250);
    // Without proportions only the changed direction is checked.
    crop = start;
    EXPECT_FALSE(CCropGeometry::SetCropSide(crop, frame, true, 950, 0, false, 0.0));
    ExpectRect(crop, 100, 50, 300, 250);
    DRect off(100, -5, 300, 250); // already above the frame: a width change ignores that
    EXPECT_TRUE(CCropGeometry::SetCropSide(off, frame, true, 120, 0, false, 0.0));
    EXPECT_FALSE(CCropGeometry::SetCropSide(off, frame, false, 120, 0, false, 0.0));
    // An empty crop starts as the whole frame.
    DRect empty;
    ASSERT_TRUE(CCropGeometry::SetCropSide(empty, frame, true, 400, 0, false, 0.0));
    ExpectRect(empty, 0, 0, 400, 800);
}

// --- Output sizes -------------------------------------------------------------------------

TEST(CropGeometry, ADraggedSideSetsTheOtherUnderKeptProportions) {
    struct Case {
        const char* what;
        double wOut, hOut, curW, curH, ratio;
        bool rotated;
        double ew, eh;
    } cases[] = {
        {"free: unchanged", 400, 100, 200, 200, 0, false, 400, 100},
        {"width dragged to 400, r 0.75", 400, 100, 200, 200, 0.75, false, 400, 300},
        {"past the height: width from the maximum height", 800, 100, 200, 200, 0.75, false,
         500 / 0.75, 600},
        {"rotated: height sets the width", 100, 400, 200, 200, 0.75, true, 300, 400},
        {"width unchanged: height kept", 200, 120, 200, 200, 0.75, false, 200, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double w = c.wOut, h = c.hOut;
        CCropGeometry::EnforceRatio(w, h, c.curW, c.curH, 1000, 500, c.ratio, c.rotated);
        EXPECT_NEAR(w, c.ew, 1e-9);
        EXPECT_NEAR(h, c.eh, 1e-9);
    }
}

TEST(CropGeometry, OutputLengthsAreClampedBetweenMinimumAndMaximum) {
    const CImageValue min = CCropGeometry::MinCropValue(300);
    CImageValue max;
    CImageValue::MakeValue(2550, 300, kPx, max); // 8.5 inches
    CImageValue cur;
    CImageValue::MakeValue(1.0, 300, kCm, cur); // 118.11... pixels, exactly 1 cm

    const CImageValue small = CCropGeometry::OutputLength(10, cur, min, max, 300);
    EXPECT_DOUBLE_EQ(small.Pixels(), 48);
    EXPECT_NEAR(small.Centimetres(), 0.4064, 1e-12);
    const CImageValue big = CCropGeometry::OutputLength(3000, cur, min, max, 300);
    EXPECT_DOUBLE_EQ(big.Pixels(), 2550);
    EXPECT_NEAR(big.Inches(), 8.5, 1e-12);
    // The same pixel count keeps the stored value: its centimetres stay exactly 1.
    const CImageValue same = CCropGeometry::OutputLength(cur.Pixels(), cur, min, max, 300);
    EXPECT_DOUBLE_EQ(same.Centimetres(), 1.0);
}

TEST(CropGeometry, TypedSizesBelowTheMinimumByMoreThanTheDisplayPrecisionAreRefused) {
    CImageValue maxW, maxH;
    CImageValue::MakeValue(2550, 300, kPx, maxW);
    CImageValue::MakeValue(3300, 300, kPx, maxH);
    struct Case {
        const char* what;
        uint32_t units;
        double typed;
        bool accepted;
        double storedCm; // the width afterwards, in centimetres
    } cases[] = {
        {"0.40 cm: raised to 0.4064", kCm, 0.40, true, 0.4064},
        {"0.39 cm: refused", kCm, 0.39, false, 0.39},
        {"0.16 in: exactly the minimum", kIn, 0.16, true, 0.4064},
        {"0.15 in: refused", kIn, 0.15, false, 0.381},
        {"47 px: refused", kPx, 47, false, 47 * 2.54 / 300},
        {"48 px: accepted", kPx, 48, true, 0.4064},
        {"8.5 in: the maximum", kIn, 8.5, true, 8.5 * 2.54},
        {"8.6 in: beyond the area", kIn, 8.6, false, 8.6 * 2.54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImageValue w, h;
        CImageValue::MakeValue(c.typed, 300, c.units, w);
        CImageValue::MakeValue(2.0, 300, kIn, h);
        EXPECT_EQ(CCropGeometry::CheckInputRange(true, w, h, maxW, maxH, 300, c.units, 0.0, false),
                  c.accepted);
        EXPECT_NEAR(w.Centimetres(), c.storedCm, 1e-9);
    }
    // Under proportions the side not typed follows: a 6 inch width at r 2 needs 12 inches of
    // height, more than the 11 inch area.
    CImageValue w, h;
    CImageValue::MakeValue(6.0, 300, kIn, w);
    CImageValue::MakeValue(2.0, 300, kIn, h);
    EXPECT_FALSE(CCropGeometry::CheckInputRange(true, w, h, maxW, maxH, 300, kIn, 2.0, false));
    EXPECT_TRUE(CCropGeometry::CheckInputRange(true, w, h, maxW, maxH, 300, kIn, 2.0, true));
}

} // namespace
