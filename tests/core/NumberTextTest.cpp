/*
 * Checks the conversion of text to a double and back when the system's decimal point is a period
 * or a comma. UsePoint makes the number code forget what it has read and then puts a new point in
 * force, so the conversions that follow it work with that point. Most tests walk a table and set
 * the point anew for each case. The others check that the point is remembered, that conversion
 * needs a resource from the framework's file, and that the process locale has no say.
 */
#include "core/support/NumberText.h"
#include "FrameworkFixture.h"
#include "classlib/LException.h"
#include "classlib/LString.h"
#include "core/support/CCommonRoutine.h"
#include "support/TestEnvironment.h"
#include "toolbox/TextUtils.h"

#include <cmath>
#include <optional>
#include <string>

namespace {

// Byte 0 of a Pascal string is its length and the characters follow it, so no terminator is looked
// for.
std::string S(const unsigned char* p) {
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// The system's decimal point for the test, read afresh.
class NumberText : public fv::test::FrameworkFixture {
protected:
    void UsePoint(char point) {
        // Without this the point remembered from an earlier case would stay in use, whatever
        // system_ holds.
        fv::numbertext::ForgetRemembered();
        system_.reset();
        system_.emplace(point);
    }
    void TearDown() override {
        // What is remembered outlives the fixture, so it is dropped here lest a later test in the
        // process start with this one's point.
        fv::numbertext::ForgetRemembered();
        FrameworkFixture::TearDown();
    }
    std::optional<fv::intl::StSystemDecimalPoint> system_;
};

} // namespace

TEST_F(NumberText, DecimalPointIsReadOnceAndRemembered) {
    UsePoint(',');
    EXPECT_EQ(GetLocalizedDecPointChar(), ',');
    // Changes the system's point without forgetting, so the comma read above must still come back.
    system_.emplace('.');
    EXPECT_EQ(GetLocalizedDecPointChar(), ',') << "remembered for the life of the process";
    UsePoint('.');
    EXPECT_EQ(GetLocalizedDecPointChar(), '.');
}

TEST_F(NumberText, StrToDouble) {
    struct Case {
        char point;
        const char* text;
        unsigned char localized;
        double value;
    };
    // With localized 0 the period is the decimal point even on a comma system, and the comma in
    // "1,000.5" is passed over, giving 1000.5. With localized 1 the system's point counts, so
    // "1,25" gives 1.25. Text without digits gives 0 rather than an exception.
    const Case cases[] = {
        {'.', "1.25", 0, 1.25}, {'.', "-", 0, 0.0},          {'.', "x", 1, 0.0},
        {'.', "7", 0, 7.0},     {',', "1,25", 1, 1.25},      {',', "-0,5", 1, -0.5},
        {',', "1.25", 0, 1.25}, {'.', "1.25", 1, 1.25},      {'.', "300 dpi", 0, 300.0},
        {'.', "", 0, 0.0},      {'.', "1,000.5", 0, 1000.5},
    };
    for (const Case& c : cases) {
        UsePoint(c.point);
        Str255 text;
        fv::pstr::FromC(c.text, text);
        EXPECT_DOUBLE_EQ(StrToDouble(text, c.localized), c.value)
            << c.text << " with '" << c.point << "'";
    }
}

TEST_F(NumberText, StrToDoubleNeedsTheNumberParts) {
    fv::numbertext::ForgetRemembered();
    // With the system file current, the framework file's number parts are out of reach.
    UseResFile(kSystemResFile);
    Str255 text;
    fv::pstr::FromC("1.5", text);
    try {
        StrToDouble(text, 0);
        FAIL() << "no number parts in the chain";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), resNotFound);
    }
    // The failed attempt must leave nothing behind that spoils a later one.
    UseResFile(frameworkRes_);
    EXPECT_DOUBLE_EQ(StrToDouble(text, 0), 1.5);
}

TEST_F(NumberText, DoubleToStrCutsAndUsesTheSystemPoint) {
    struct Case {
        char point;
        double value;
        short decimals;
        const char* text;
    };
    // Digits are cut, not rounded: 2.999 gives 2.99. Binary error must not show, though: 0.29 *
    // 100 is stored just below 29 and still gives 29.00, not 28.99. Negative decimals count as 0,
    // and a value or a count too large, or NaN, gives an empty string.
    const Case cases[] = {
        {'.', 2.999, 2, "2.99"},
        {',', 2.999, 2, "2,99"},
        {'.', 0.29, 2, "0.29"},
        {'.', -1.005, 2, "-1.00"},
        {'.', 3.7, 0, "3"},
        {'.', 2.0, 3, "2.000"},
        {'.', 1.15, 1, "1.1"},
        {',', 1e6, 1, "1000000,0"},
        {'.', 5.5, -2, "5"},
        {'.', 123456789.987654321, 2, "123456789.98"},
        {'.', 0.29 * 100, 2, "29.00"},
        {'.', 1e300, 2, ""},
        {'.', 1.5, 300, ""},
        {'.', NAN, 2, ""},
    };
    for (const Case& c : cases) {
        UsePoint(c.point);
        Str255 text;
        DoubleToStr(c.value, text, c.decimals);
        EXPECT_EQ(S(text), c.text) << c.value << " " << c.decimals;
    }
}

TEST_F(NumberText, TheProcessLocaleChangesNoNumber) {
    // Under this locale the C library's own conversions expect and write a comma; the results
    // below must keep to the period.
    fv::test::ScopedDecimalCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    UsePoint('.');
    Str255 text;
    fv::pstr::FromC("1.5e3", text);
    EXPECT_DOUBLE_EQ(StrToDouble(text, 0), 1500.0);
    fv::pstr::FromC("1.5", text);
    EXPECT_DOUBLE_EQ(StrToDouble(text, 1), 1.5);
    DoubleToStr(2.999, text, 2);
    EXPECT_EQ(S(text), "2.99");
}

TEST_F(NumberText, CutZeroWithTheSystemPoint) {
    UsePoint(',');
    struct Case {
        const char* in;
        const char* out;
    };
    // The point goes too when no decimals remain, so "3,000" becomes "3". A period is also
    // recognised on a comma system.
    const Case cases[] = {{"2,500", "2,5"}, {"3,000", "3"}, {"2.500", "2.5"}};
    for (const Case& c : cases) {
        LStr255 number(c.in);
        CutZero(number);
        EXPECT_EQ(S(number), c.out) << c.in;
    }
}
