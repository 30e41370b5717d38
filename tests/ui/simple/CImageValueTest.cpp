#include "ui/simple/CImageValue.h"

#include <gtest/gtest.h>

#include <cstdint>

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
