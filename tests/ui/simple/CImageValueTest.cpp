/*
 * Checks a length held side by side in inches, pixels and centimetres. A number with a unit code
 * and a resolution fills the three together, while a setter changes one of them alone. Codes 0, 1
 * and 5 stand for inches, centimetres and pixels; the other codes tried here are refused. Reads
 * with a count of decimals pass through a text form, so those tests use a fixture and choose the
 * decimal point before the first read.
 */
#include "ui/simple/CImageValue.h"

#include "core/FrameworkFixture.h"
#include "core/support/NumberText.h"
#include "toolbox/TextUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

void ExpectValue(const CImageValue& v, double inches, double pixels, double cm) {
    EXPECT_DOUBLE_EQ(v.Inches(), inches);
    EXPECT_DOUBLE_EQ(v.Pixels(), pixels);
    EXPECT_DOUBLE_EQ(v.Centimetres(), cm);
}

} // namespace

TEST(CImageValue, MakeValueFromEachUnit) {
    struct Case {
        double value, resolution;
        uint32_t unit;
        double inches, pixels, cm;
    };
    // Inches are the link between the units: 600 pixels at 300 dpi are 600 / 300 = 2 inches, and 2
    // * 2.54 = 5.08 cm. A negative length keeps its sign in all three.
    const Case cases[] = {
        {1.0, 300, 0, 1.0, 300.0, 2.54},
        {2.54, 300, 1, 1.0, 300.0, 2.54},
        {600, 300, 5, 2.0, 600.0, 5.08},
        {-0.5, 200, 0, -0.5, -100.0, -1.27},
        {0, 72, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CImageValue v;
        CImageValue::MakeValue(c.value, c.resolution, c.unit, v);
        ExpectValue(v, c.inches, c.pixels, c.cm);
        // The constructor takes a whole-number resolution, so a case added here needs one without
        // a fraction, or the cast would change it.
        ExpectValue(CImageValue(c.value, static_cast<uint32_t>(c.resolution), c.unit), c.inches,
                    c.pixels, c.cm);
    }
}

TEST(CImageValue, MakeValueWithAResolutionRatio) {
    struct Case {
        double value, numerator, denominator;
        uint32_t unit;
        double inches, pixels, cm;
    };
    // The resolution is numerator / denominator and need not be whole: 3200 / 48 is 66.67 dpi, so
    // 150 pixels are 150 * 48 / 3200 = 2.25 inches, or 5.715 cm.
    const Case cases[] = {
        {150, 3200, 48, 5, 2.25, 150, 5.715},
        {3, 3200, 48, 0, 3, 200, 7.62},
        {2.54, 3200, 48, 1, 1, 3200.0 * 2.54 / 48 / 2.54, 2.54},
        {600, 600, 2, 5, 2, 600, 5.08},
    };
    for (const Case& c : cases) {
        CImageValue v;
        CImageValue::MakeValue(c.value, c.numerator, c.denominator, c.unit, v);
        ExpectValue(v, c.inches, c.pixels, c.cm);
    }
}

TEST(CImageValue, UnknownUnitsLeaveTheValueAlone) {
    // Starts from nonzero lengths, so that a value left alone can be told from one set to zero.
    // The constructor has no earlier value to keep and gives zeros.
    CImageValue v(1.0, 300, 0);
    for (uint32_t unit : {2u, 3u, 4u, 6u, 0xFFFFFFFFu}) {
        CImageValue::MakeValue(9.0, 100, unit, v);
        CImageValue::MakeValue(9.0, 3200, 48, unit, v);
        ExpectValue(v, 1.0, 300.0, 2.54);
        ExpectValue(CImageValue(9.0, 300, unit), 0, 0, 0);
    }
    ExpectValue(CImageValue(), 0, 0, 0);

    CImageValue copy;
    copy = v;
    ExpectValue(copy, 1.0, 300.0, 2.54);
}

namespace {

// Reading through text needs the framework's number parts and the system's decimal point.
class CImageValueText : public fv::test::FrameworkFixture {
protected:
    void UsePoint(char point) {
        fv::numbertext::ForgetRemembered();
        // May be called again within a test: the former point object is destroyed before the next
        // one is built.
        point_.reset();
        point_.emplace(point);
    }
    void TearDown() override {
        fv::numbertext::ForgetRemembered();
        FrameworkFixture::TearDown();
    }
    std::optional<fv::intl::StSystemDecimalPoint> point_;
};

// Fills the inches only, uncut because of the -1; pixels and centimetres stay zero.
CImageValue Inches(double inches) {
    CImageValue v;
    v.SetIn(inches, -1);
    return v;
}

} // namespace

TEST_F(CImageValueText, ReadingCutsToTheDecimalsThroughTheTextForm) {
    struct Case {
        double stored;
        short digits;
        double expected;
    };
    // Cut toward zero after the six-decimal text form: 2.9999996 shows as 3.000000.
    const Case cases[] = {
        {2.999999, 2, 2.99}, {2.9999996, 2, 3.0}, {-1.239, 2, -1.23}, {1.5, 0, 1.0},
        {2.25, -1, 2.25},    {0.125, 5, 0.125},   {7.0, 6, 7.0},      {2.0000004, 6, 2.0},
    };
    for (char point : {'.', ','}) {
        UsePoint(point);
        for (const Case& c : cases) {
            const CImageValue v = Inches(c.stored);
            EXPECT_DOUBLE_EQ(v.GetIn(c.digits, false), c.expected) << c.stored << " " << point;
            // Rounding goes through the same cut; only the text's decimal point differs.
            EXPECT_DOUBLE_EQ(v.GetIn(c.digits, true), c.expected) << c.stored << " " << point;
        }
    }
    // Stored uncut, so the cut happens on reading: 123.999 gives 123 even when rounding is asked
    // for.
    CImageValue px;
    px.SetPx(123.999, -1);
    EXPECT_DOUBLE_EQ(px.GetPx(0, false), 123.0);
    EXPECT_DOUBLE_EQ(px.GetPx(0, true), 123.0);
}

// Setters cut rather than round: 5.6789 becomes 5.67, not 5.68. As the other two lengths are not
// recomputed, the three may disagree afterwards. A negative count of decimals stores the number as
// given.
TEST_F(CImageValueText, SettersRoundAndTouchOneLength) {
    UsePoint(',');
    CImageValue v(1.0, 300, 0);
    v.SetCm(5.6789, 2);
    EXPECT_DOUBLE_EQ(v.Centimetres(), 5.67);
    EXPECT_DOUBLE_EQ(v.Inches(), 1.0);
    EXPECT_DOUBLE_EQ(v.Pixels(), 300.0);
    v.SetPx(301.75, 0);
    EXPECT_DOUBLE_EQ(v.Pixels(), 301.0);
    v.SetIn(1.23456, -3);
    EXPECT_DOUBLE_EQ(v.Inches(), 1.23456);
}

// A count of -1 reads the stored number uncut; anything lower picks the unit's own precision, none
// for pixels and two decimals for inches and centimetres. Unknown units read as zero.
TEST_F(CImageValueText, GetValueTakesTheUnitsOwnPrecisionBelowMinusOne) {
    UsePoint('.');
    CImageValue v;
    CImageValue::MakeValue(2.5555, 300, 0, v); // 766.65 px, 6.49097 cm
    EXPECT_DOUBLE_EQ(v.GetValue(5, -2, false), 766.0);
    EXPECT_DOUBLE_EQ(v.GetValue(0, -2, false), 2.55);
    EXPECT_DOUBLE_EQ(v.GetValue(1, -5, false), 6.49);
    EXPECT_DOUBLE_EQ(v.GetValue(0, -1, true), 2.5555);
    EXPECT_DOUBLE_EQ(v.GetValue(1, 3, false), 6.490);
    EXPECT_DOUBLE_EQ(v.GetValue(3, 2, true), 0.0);
    EXPECT_DOUBLE_EQ(v.GetValue(2, -2, true), 0.0);
}

TEST_F(CImageValueText, CompareReadsBothLengthsAlike) {
    UsePoint('.');
    const CImageValue a = Inches(1.004);
    const CImageValue b = Inches(1.0049);
    EXPECT_TRUE(CImageValue::Compare(a, b, 0, 2, false));
    // Both cut to 1.004 with three decimals.
    EXPECT_TRUE(CImageValue::Compare(a, b, 0, 3, true));
    EXPECT_FALSE(CImageValue::Compare(a, b, 0, 4, false));
    EXPECT_FALSE(CImageValue::Compare(a, b, 0, -1, false));
    // Even a value compared with itself is unequal in an unknown unit.
    EXPECT_FALSE(CImageValue::Compare(a, a, 2, 2, false));
    CImageValue p, q;
    // At 300 dpi these are 0.85005 cm and 0.85429 cm: two decimals hide the difference, three show
    // it.
    CImageValue::MakeValue(100.4, 300, 5, p);
    CImageValue::MakeValue(100.9, 300, 5, q);
    EXPECT_TRUE(CImageValue::Compare(p, q, 5, 0, true));
    EXPECT_TRUE(CImageValue::Compare(p, q, 1, 2, true)) << "0.85 cm both";
    EXPECT_FALSE(CImageValue::Compare(p, q, 1, 3, true)) << "0.850 cm against 0.854 cm";
}

TEST_F(CImageValueText, MakeValueReadsTheUsersDecimalPoint) {
    UsePoint(',');
    // A Pascal string: the first byte is the length, 4.
    const unsigned char text[] = {4, '2', ',', '5', '4'};
    CImageValue v;
    CImageValue::MakeValue(text, 300, 1, v);
    ExpectValue(v, 1.0, 300.0, 2.54);
}

TEST(CImageValue, OmitValueAloneNeedsNoResources) {
    double v = 2.999;
    CImageValue::OmitValue(v, 2);
    EXPECT_DOUBLE_EQ(v, 2.99);
    // Cutting toward zero leaves nothing of -0.0049; the comparison accepts a negative zero too.
    v = -0.0049;
    CImageValue::OmitValue(v, 2);
    EXPECT_DOUBLE_EQ(v, 0.0);
    v = 1e300;
    CImageValue::OmitValue(v, 2);
    EXPECT_DOUBLE_EQ(v, 1e300) << "a whole number far beyond the fraction digits stays";
    v = std::numeric_limits<double>::infinity();
    CImageValue::OmitValue(v, 2);
    EXPECT_TRUE(std::isinf(v));
}
