/*
 * Follows the flatbed check from model name to verdict. FBCheckCalcScanArea gives this model an
 * area of 44 x 88 pixels at 75 dpi, and Bands builds images of that size for FBCheckExecute to
 * judge. Status and verdict are separate: an unsuitable pattern returns 0 with verdict 0, while a
 * wrong colour mode returns 1 with verdict 2.
 */
#include "imaging/regions/FBCheck.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The blanks pad the name to 16 characters and take part in the comparison.
constexpr char kThisModel[] = "QX-88015K       ";

TEST(FlatbedCheck, ScanAreaOfThisModelAndOfTheSpecialTypes) {
    const uint32_t input[4] = {75, 300, 2550, 3508};
    SFBcheckScanArea area{};
    ASSERT_EQ(FBCheckCalcScanArea(kThisModel, input, &area), 0);
    EXPECT_EQ(area.colorMode, 1);
    EXPECT_DOUBLE_EQ(area.millimetres[0], 100.0);
    EXPECT_DOUBLE_EQ(area.millimetres[3], 30.0);
    EXPECT_EQ(area.pixels[0], 295u);
    EXPECT_EQ(area.pixels[1], 0u);
    EXPECT_EQ(area.pixels[2], 44u);
    EXPECT_EQ(area.pixels[3], 88u);
    // Scaled from the pixel counts already cut to integers: 100 mm at 75 dpi is 295.3, cut to 295,
    // and 295 x 300 / 75 = 1180. Converting 100 mm directly at 300 dpi would give 1181.
    EXPECT_EQ(area.basicPixels[0], 1180u);
    EXPECT_EQ(area.basicPixels[3], 352u);

    EXPECT_EQ(GetDevType(kThisModel), kDevTypeThisModel);
    EXPECT_EQ(GetDevType("QX-88015K"), kDevTypeUnknown);        // padding missing
    EXPECT_EQ(GetDevType("QX-88015K      x"), kDevTypeUnknown); // padding differs
    EXPECT_EQ(GetDevType("QX-77040A       "), EDevType(3));
    ASSERT_EQ(FBCheckCalcScanArea("QX-77040A       ", input, &area), 0);
    EXPECT_EQ(area.colorMode, 3);
    EXPECT_EQ(area.pixels[2], 250u); // 8.47 cm at 75 dpi

    using fv::fbcheck::CmToPixel_;
    using fv::fbcheck::ConvertRes_;
    // For type 5 a nominal 66 dpi counts as 66.67, so 10 pixels become 10 x 300 / 66.67 = 45 at
    // 300 dpi instead of 45.45.
    EXPECT_NEAR(CmToPixel_(66, 2.54, EDevType(5)), 2.54 * 3200 * 100 / 12192, 1e-9);
    EXPECT_NEAR(CmToPixel_(66, 2.54, EDevType(4)), 66, 1e-9);
    EXPECT_NEAR(ConvertRes_(10, 66, 300, EDevType(5)), 45, 1e-9);
    EXPECT_NEAR(ConvertRes_(300, 300, 0, EDevType(5)), 300 * 3200 / 300.0 / 48, 1e-9);
    EXPECT_NEAR(ConvertRes_(10, 75, 300, EDevType(7)), 40, 1e-9);
}

// A 75-dpi gray check image of this model: border lines at rows 17 and 47.
std::vector<uint8_t> Bands(int upper, int middle, int lower, uint32_t height = 88) {
    std::vector<uint8_t> rows(44 * height);
    for (uint32_t y = 0; y < height; ++y)
        for (int x = 0; x < 44; ++x)
            rows[y * 44 + x] = uint8_t(y < 17 ? upper : y < 47 ? middle : lower);
    return rows;
}

TEST(FlatbedCheck, PatternNeedsEveryStrictInequality) {
    // The outer bands must stay below 18, the middle one below 45 and more than 5 above both outer
    // ones. 12, 17, 5 fails on a difference of exactly 5; 12, 18, 12 passes with 6.
    const struct {
        int upper, middle, lower;
        uint16_t found;
    } cases[] = {
        {10, 30, 10, 1}, {18, 30, 10, 0}, {17, 30, 10, 1}, {10, 30, 18, 0},
        {10, 15, 10, 0}, {10, 16, 10, 1}, {10, 45, 10, 0}, {10, 44, 10, 1},
        {12, 17, 5, 0},  {5, 17, 12, 0},  {12, 18, 12, 1},
    };
    for (const auto& c : cases) {
        const auto rows = Bands(c.upper, c.middle, c.lower);
        const SFBcheckImage image{44, 44, 88, 75, 1, rows.data()};
        // 9 is no verdict, so a call that leaves the result unwritten shows up.
        uint16_t result = 9;
        ASSERT_EQ(FBCheckExecute(kThisModel, &image, &result), 0);
        EXPECT_EQ(result, c.found) << c.upper << " " << c.middle << " " << c.lower;
    }
    // Only the strips count: the rows beside the border lines and the last row are left out.
    auto rows = Bands(10, 30, 10);
    for (int x = 0; x < 44; ++x)
        rows[5 * 44 + x] = rows[20 * 44 + x] = rows[87 * 44 + x] = 255;
    const SFBcheckImage image{44, 44, 88, 75, 1, rows.data()};
    uint16_t result = 9;
    ASSERT_EQ(FBCheckExecute(kThisModel, &image, &result), 0);
    EXPECT_EQ(result, 1);
}

TEST(FlatbedCheck, WrongColourModeAndShortImages) {
    const auto rows = Bands(10, 30, 10);
    SFBcheckImage colour{44, 132, 29, 75, 3, rows.data()};
    uint16_t result = 9;
    EXPECT_EQ(FBCheckExecute(kThisModel, &colour, &result), 1);
    EXPECT_EQ(result, 2);

    // Too few rows for the lower strip: not found, and nothing read past the image.
    const auto shortRows = Bands(10, 30, 10, 50);
    const SFBcheckImage tooShort{44, 44, 50, 75, 1, shortRows.data()};
    ASSERT_EQ(FBCheckExecute(kThisModel, &tooShort, &result), 0);
    EXPECT_EQ(result, 0);
    // Rows of 40 bytes cannot hold 44 pixels; this ends as "not found", not as an error status.
    const SFBcheckImage narrowRows{44, 40, 88, 75, 1, rows.data()};
    ASSERT_EQ(FBCheckExecute(kThisModel, &narrowRows, &result), 0);
    EXPECT_EQ(result, 0);
}

} // namespace
