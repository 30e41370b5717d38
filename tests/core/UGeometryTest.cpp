/*
 * Checks the conversion, rounding, packing and rectangle helpers on plain values, without a window
 * or a device. The tables feed inputs to one helper and compare exact results, so they fix
 * truncation, wrapping and clamping as much as the arithmetic. A resolution of 0 stands for a base
 * of 200/3 per inch throughout, which is where factors such as 48 and 4800 come from. The tests
 * share no state and can run in any order.
 */
#include "core/types/UGeometry.h"

#include "ui/simple/CImageValue.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(UGeometry, ConvertResBetweenResolutions) {
    struct U32Case {
        uint32_t value, from, to, result;
    };
    // The result is value * to / from, truncated, with 0 read as 200/3: 100 from 0 to 3200 gives
    // 100 * 3200 * 3 / 200 = 4800. Two equal resolutions, zeros included, leave the value as it
    // was.
    const U32Case u32[] = {
        {100, 300, 600, 200},
        {100, 0, 3200, 4800},
        {4800, 3200, 0, 100},
        {7, 300, 200, 4},
        {1, 0, 100, 1},
        {123, 0, 0, 123},
        {123, 600, 600, 123},
        // The product passes 2^32; the result is still exact.
        {100000, 7, 60000, 857142857},
        // A result beyond the 32-bit range holds at the largest value.
        {4000000000u, 300, 600, 0xFFFFFFFFu},
        {4000000000u, 0, 3200, 0xFFFFFFFFu},
    };
    for (const U32Case& c : u32)
        EXPECT_EQ(ConvertRes_<uint32_t>(c.value, c.from, c.to), c.result)
            << c.value << " " << c.from << "->" << c.to;

    struct U16Case {
        uint16_t value, from, to, result;
    };
    // Unlike the 32-bit form this one wraps: 2000 * 48 = 96000, and 96000 - 65536 = 30464.
    const U16Case u16[] = {
        {100, 300, 600, 200},
        {3000, 3200, 0, 62},
        {1, 0, 100, 1},
        // Only the low 16 bits of the result are kept.
        {65535, 1, 2, 65534},
        {2000, 0, 3200, 30464},
    };
    for (const U16Case& c : u16)
        EXPECT_EQ(ConvertRes_<uint16_t>(c.value, c.from, c.to), c.result)
            << c.value << " " << c.from << "->" << c.to;

    struct DoubleCase {
        double value, from, to, result;
    };
    // Doubles keep their fraction and sign, so 7 from 300 to 200 stays 4.67 where the integer form
    // gives 4.
    const DoubleCase dbl[] = {
        {5, 0, 0, 5},       {1, 0, 600, 9}, {9, 600, 0, 1}, {7, 300, 200, 7.0 * 200 / 300},
        {-3, 100, 300, -9},
    };
    for (const DoubleCase& c : dbl)
        EXPECT_DOUBLE_EQ(ConvertRes_<double>(c.value, c.from, c.to), c.result)
            << c.value << " " << c.from << "->" << c.to;
}

TEST(UGeometry, GetContrastBoundsConvertsEachAxis) {
    TRect<double> out;
    // The first resolution of each pair scales left and right, the second top and bottom: left 30
    // * 600 / 300 = 60, top 60 * 300 / 600 = 30. The shorter overload below uses one resolution
    // for both axes.
    GetContrastBounds<double>(300, 600, TRect<double>(30, 60, 301, 600), 600, 300, out);
    EXPECT_DOUBLE_EQ(out.left, 60);
    EXPECT_DOUBLE_EQ(out.right, 602);
    EXPECT_DOUBLE_EQ(out.top, 30);
    EXPECT_DOUBLE_EQ(out.bottom, 300);

    GetContrastBounds<double>(0, TRect<double>(1, 1, 2, 2), 3200, out);
    EXPECT_TRUE(out == TRect<double>(48, 48, 96, 96));

    // Unsigned edges: through doubles, then truncated and clamped; in and out may be the same.
    TRect<uint32_t> u(1, 2, 10, 0xFFFFFFFFu);
    GetContrastBounds<uint32_t>(300, u, 100, u);
    EXPECT_TRUE(u == TRect<uint32_t>(0, 0, 3, 1431655765u));
    TRect<uint32_t> up(1, 2, 10, 0xFFFFFFFFu);
    GetContrastBounds<uint32_t>(100, 100, up, 300, 200, up);
    EXPECT_TRUE(up == TRect<uint32_t>(3, 4, 30, 0xFFFFFFFFu));
}

TEST(UGeometry, RoundKeepsTwoDecimalsMovingTowardZeroAfterTheHalf) {
    struct Case {
        double x, rounded;
    };
    // These results fit adding 0.5 to x * 100 and cutting the fraction: -123.4 + 0.5 = -122.9
    // becomes -122, hence -1.22 and not -1.23.
    const Case cases[] = {
        {1.234, 1.23}, {1.235, 1.24}, {0.125, 0.13}, {-1.234, -1.22}, {2.0, 2.0}, {0.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Round_(c.x), c.rounded) << c.x;
}

TEST(UGeometry, PackedWordsKeepTheFirstValueInTheLowHalf) {
    // 131073 is 2 * 65536 + 1. HiWord_ returns the first argument, held in the low 16 bits, and
    // LoWord_ the second, held in the upper 16.
    EXPECT_EQ(MakeUInt32_(1, 2), 131073u);
    EXPECT_EQ(HiWord_(131073), 1);
    EXPECT_EQ(LoWord_(131073), 2);
    const uint32_t packed = MakeUInt32_(0xFFFF, 0x8000);
    EXPECT_EQ(packed, 0x8000FFFFu);
    EXPECT_EQ(HiWord_(packed), 0xFFFF);
    EXPECT_EQ(LoWord_(packed), 0x8000);
}

TEST(UGeometry, PlatformRectangleSizesAreSigned) {
    // Rect lists top, left, bottom, right, so the width is 4 - 10 = -6, while TRect reports 0 for
    // the same edges. Differences are 16-bit: 60000 comes back as 60000 - 65536 = -5536.
    const Rect inverted{0, 10, 5, 4};
    EXPECT_EQ(Width_(inverted), -6);
    EXPECT_EQ(Height_(inverted), 5);
    EXPECT_EQ(TRect<int16_t>(inverted).Width(), 0);
    EXPECT_EQ(Height_(Rect{-30000, 0, 30000, 0}), -5536);
}

TEST(UGeometry, SmallHelpers) {
    EXPECT_EQ(Reso_(0), 67);
    EXPECT_EQ(Reso_(300), 300);

    EXPECT_EQ(Min_<int32_t>(-1, 2), -1);
    EXPECT_EQ(Min_<uint32_t>(0xFFFFFFFFu, 2), 2u);
    EXPECT_EQ(Min_<uint8_t>(3, 3), 3);
    EXPECT_EQ(Max_<int16_t>(-5, -7), -5);
    EXPECT_EQ(Max_<uint32_t>(0xFFFFFFFFu, 2), 0xFFFFFFFFu);

    double a = 1, b = 2;
    Swap_(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    TPoint<uint32_t> p(1, 2), q(3, 4);
    Swap_(p, q);
    EXPECT_EQ(p, TPoint<uint32_t>(3, 4));
    EXPECT_EQ(q, TPoint<uint32_t>(1, 2));
    // The last argument is the unit: 0 takes the value as inches (1 at 300 is 300 pixels), 5 as
    // pixels.
    CImageValue inch(1, 300, 0), pixel(5, 300, 5);
    Swap_(inch, pixel);
    EXPECT_EQ(inch.Pixels(), 5);
    EXPECT_EQ(pixel.Pixels(), 300);

    // Here the resolution comes first and the length second: 600 pixels at 300 are 2 inches.
    EXPECT_DOUBLE_EQ(PixelToInch_(300, 600), 2.0);
    EXPECT_DOUBLE_EQ(PixelToCm_(300, 300), 2.54);
    EXPECT_DOUBLE_EQ(InchToPixel_(300, 8.5), 2550);
    EXPECT_DOUBLE_EQ(CmToPixel_(300, 2.54), 300);
    EXPECT_DOUBLE_EQ(InchToCm_(2), 5.08);
    EXPECT_DOUBLE_EQ(CmToInch_(5.08), 2);
}

TEST(UGeometry, MakeValueTakesResolutionZeroAsTheBaseResolution) {
    CImageValue v;
    MakeValue_(150, 0, 5, v);
    EXPECT_DOUBLE_EQ(v.Pixels(), 150);
    EXPECT_DOUBLE_EQ(v.Inches(), 2.25);
    EXPECT_DOUBLE_EQ(v.Centimetres(), 5.715);

    MakeValue_(3, 0, 0, v);
    EXPECT_DOUBLE_EQ(v.Pixels(), 200);
    EXPECT_DOUBLE_EQ(v.Inches(), 3);

    MakeValue_(1, 300, 0, v);
    EXPECT_DOUBLE_EQ(v.Pixels(), 300);
    EXPECT_DOUBLE_EQ(v.Centimetres(), 2.54);

    // With unit 3 the 99 is not taken as a length. The value already read one inch at 300 from the
    // call before, and it reads the same afterwards.
    MakeValue_(99, 300, 3, v);
    EXPECT_DOUBLE_EQ(v.Pixels(), 300);
    EXPECT_DOUBLE_EQ(v.Inches(), 1);
}
