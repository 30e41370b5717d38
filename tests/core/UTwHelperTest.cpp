/*
 * Checks the conversions between floats, pixels, rectangles and TWAIN's 16.16 fixed-point numbers.
 * A TW_FIX32 is worth Whole + Frac / 65536 with only Whole signed, so negative numbers have a
 * Whole at or below their value and a Frac that counts upward. The expected values fix how the
 * helpers round, truncate and clamp, including the small drift a negative edge shows after a round
 * trip.
 */
#include "core/twain/UTwHelper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TW_FIX32 Fix(int16_t whole, uint16_t frac) {
    TW_FIX32 x;
    x.Whole = whole;
    x.Frac = frac;
    return x;
}

} // namespace

TEST(UTwHelper, FloatToFix32AddsAHalfAndTruncatesTowardZero) {
    struct Case {
        float f;
        int16_t whole;
        uint16_t frac;
    };
    // The float is scaled by 65536, 0.5 is added and the fraction is cut. For 1.8 that is 117965 =
    // 65536 + 52429; for -1.5 it is -98303 = -2 * 65536 + 32769.
    const Case cases[] = {
        {1.8f, 1, 52429},
        {75.0f, 75, 0},
        {0.25f, 0, 16384},
        {0.0f, 0, 0},
        // The half moves negative values up by one unit of 1/65536.
        {-1000.0f, -1000, 1},
        {-1.5f, -2, 32769},
        {-3.0f, -3, 1},
        // Beyond the fixed-point range the value holds at the largest one instead of wrapping.
        {1e10f, 32767, 65535},
        {-1e10f, -32768, 0},
    };
    for (const Case& c : cases) {
        // The three entry points must agree to the last bit, so they share one table.
        for (TW_FIX32 x : {UTwHelper::FloatToFix32(c.f), ff_(c.f), ffx_(c.f)}) {
            EXPECT_EQ(x.Whole, c.whole) << c.f;
            EXPECT_EQ(x.Frac, c.frac) << c.f;
        }
    }
}

TEST(UTwHelper, Fix32ToFloat) {
    EXPECT_EQ(UTwHelper::Fix32ToFloat(Fix(-2, 32768)), -1.5f);
    EXPECT_EQ(UTwHelper::Fix32ToFloat(Fix(75, 0)), 75.0f);
    EXPECT_EQ(UTwHelper::Fix32ToFloat(Fix(0, 16384)), 0.25f);
}

TEST(UTwHelper, LengthConversions) {
    TW_FIX32 x = UTwHelper::PixelToInch(600, 300);
    EXPECT_EQ(x.Whole, 2);
    EXPECT_EQ(x.Frac, 0);
    x = UTwHelper::PixelToCm(300, 300);
    EXPECT_EQ(x.Whole, 2);
    EXPECT_EQ(x.Frac, 35389);
    // 2552 / 300 inches, the physical width of the flatbed at 300 dpi.
    x = UTwHelper::PixelToInch(2552, 300);
    EXPECT_EQ(x.Whole, 8);
    EXPECT_EQ(x.Frac, 33205);

    struct Case {
        TW_FIX32 length;
        uint32_t resolution;
        uint32_t inchPixels;
        uint32_t cmPixels;
    };
    const uint32_t kMax = std::numeric_limits<uint32_t>::max();
    // Pixel counts are truncated, 8.5 cm / 2.54 * 300 = 1003.9 giving 1003. As they are unsigned,
    // a negative length yields 0 and a product past 32 bits holds at the maximum.
    const Case cases[] = {
        {Fix(8, 32768), 300, 2550, 1003},
        {Fix(-1, 0), 300, 0, 0},
        {Fix(0, 0), 1200, 0, 0},
        // 2.54 as fixed point is a little less than 2.54: a centimetre length truncates to 299.
        {ff_(2.54f), 300, 761, 299},
        {Fix(32767, 0), kMax, kMax, kMax},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UTwHelper::InchToPixel(c.length, c.resolution), c.inchPixels)
            << c.length.Whole << "+" << c.length.Frac;
        EXPECT_EQ(UTwHelper::CmToPixel(c.length, c.resolution), c.cmPixels)
            << c.length.Whole << "+" << c.length.Frac;
    }
}

TEST(UTwHelper, FramesAndRectangles) {
    TW_FRAME frame;
    frame.Left = ff_(0.9f);
    frame.Top = Fix(-2, 32768); // -1.5
    frame.Right = Fix(100, 65535);
    frame.Bottom = Fix(32767, 65535); // rounds to 32768 as a float
    // Edges are cut toward zero, so -1.5 becomes -1, and the 32768 at the bottom is held at 32767,
    // the largest value a short can take.
    Rect r{};
    UTwHelper::TwFrameToRect(frame, r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, -1);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 32767);

    // Rect starts with top, so -3 is the top edge. It is stored as -3 + 1/65536, which truncates
    // to -2 on the way back; the other edges are positive and return unchanged.
    const Rect source{-3, 5, 700, 32767};
    TW_FRAME back{};
    UTwHelper::RectToTwFrame(source, back);
    EXPECT_EQ(back.Top.Whole, -3);
    EXPECT_EQ(back.Top.Frac, 1);
    EXPECT_EQ(back.Left.Whole, 5);
    EXPECT_EQ(back.Left.Frac, 0);
    EXPECT_EQ(back.Bottom.Whole, 700);
    EXPECT_EQ(back.Right.Whole, 32767);
    Rect again{};
    UTwHelper::TwFrameToRect(back, again);
    EXPECT_EQ(again.left, 5);
    EXPECT_EQ(again.top, -2) << "a negative edge comes back one less after the half is added";
    EXPECT_EQ(again.bottom, 700);
    EXPECT_EQ(again.right, 32767);
}
