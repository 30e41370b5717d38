/*
 * Exercises number parsing and formatting, integer conversion and string comparison on Pascal
 * strings. The number tests build a NumberParts table around a decimal mark, compile a picture
 * into a NumFormatString with StringToFormatRec, then give both to StringToExtended or
 * ExtendedToString. P turns C text into a Pascal argument and S turns a Pascal result back for
 * comparison. The tests that depend on the locale or the system decimal mark change them through
 * scoped objects, which must stay alive across the calls they affect.
 */
#include "toolbox/TextUtils.h"
#include "support/TestEnvironment.h"
#include "toolbox/MacErrors.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

// A temporary P lives until the end of the full expression, so its buffer outlasts the call it is
// passed to but must not be kept after it. The text goes through c_str(), so it ends at the first
// zero byte.
struct P {
    explicit P(const std::string& s) { fv::pstr::FromC(s.c_str(), str); }
    operator const unsigned char*() const { return str; }
    Str255 str;
};

std::string S(const unsigned char* p) {
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Looks up the system script's table and reads the decimal mark from it. The locals start at
// values that the checks reject, so a call that leaves them alone fails. A null table yields 0,
// because EXPECT_NE does not stop the function before the dereference.
char SystemDecimalPoint() {
    Handle table = nullptr;
    long offset = -1;
    long length = 0;
    GetIntlResourceTable(smSystemScript, iuNumberPartsTable, &table, &offset, &length);
    EXPECT_NE(table, nullptr);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(length, 172);
    return table ? (*table)[offset + 28] : 0;
}

} // namespace

TEST(NumberParts, StoredLayoutRoundTripsWithTheDecimalPointAtByte28) {
    std::array<UInt8, kNumberPartsSize> bytes{};
    WriteNumberParts(MakeNumberParts(','), bytes);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 1) << "version, big-endian";
    EXPECT_EQ(bytes[28], ',');
    EXPECT_EQ(bytes[29], 0);
    // With a decimal comma the thousands separator becomes a period. The two-byte version comes
    // first, then two bytes for each token counted from 1, which gives the offset 2 + (token - 1)
    // * 2.
    EXPECT_EQ(bytes[2 + (tokThousands - 1) * 2], '.');

    // Reading the bytes and writing them out again compares the whole table, including entries not
    // checked one by one above.
    NumberParts read;
    ASSERT_TRUE(ReadNumberParts(bytes.data(), bytes.size(), read));
    std::array<UInt8, kNumberPartsSize> again{};
    WriteNumberParts(read, again);
    EXPECT_EQ(again, bytes);
    EXPECT_FALSE(ReadNumberParts(bytes.data(), bytes.size() - 1, read)) << "short table refused";
}

TEST(NumberParts, SystemTableFollowsTheLocaleOrTheOverride) {
    {
        // Fixes the locale, so that the first expected mark does not depend on the machine running
        // the test.
        fv::test::ScopedEnv all("LC_ALL", "C");
        EXPECT_EQ(SystemDecimalPoint(), '.');
        fv::intl::StSystemDecimalPoint comma(',');
        EXPECT_EQ(SystemDecimalPoint(), ',');
        {
            fv::intl::StSystemDecimalPoint point('.');
            EXPECT_EQ(SystemDecimalPoint(), '.');
        }
        EXPECT_EQ(SystemDecimalPoint(), ',') << "the previous override comes back";
    }
    // A non-null start value that is never dereferenced proves that the call itself writes null.
    // The offset and length pointers may be null.
    Handle table = reinterpret_cast<Handle>(1);
    GetIntlResourceTable(smRoman, iuNumberPartsTable, &table, nullptr, nullptr);
    EXPECT_EQ(table, nullptr) << "only the system script has a table";
}

TEST(NumberFormats, StringToExtendedReadsWithThePartsCharacters) {
    const NumberParts point = MakeNumberParts('.');
    const NumberParts comma = MakeNumberParts(',');
    NumFormatString general;
    ASSERT_EQ(StringToFormatRec(P(""), point, general), fFormatOK);

    struct Case {
        const char* text;
        const NumberParts* parts;
        FormatStatus status;
        double value;
    };
    // The grouping mark is skipped and the decimal mark comes from the parts, so "1,234.5" with a
    // point and "1.234,5" with a comma both give 1234.5. Trailing junk still delivers the number
    // read so far: "1.2.3" stops at the second point with 1.2. Text without a number delivers 0.
    const Case cases[] = {
        {"1.25", &point, fFormatOK, 1.25},       {"  -0.5 ", &point, fFormatOK, -0.5},
        {"+3", &point, fFormatOK, 3.0},          {"1,234.5", &point, fFormatOK, 1234.5},
        {"1,25", &comma, fFormatOK, 1.25},       {"1.234,5", &comma, fFormatOK, 1234.5},
        {"2.5E-3", &point, fFormatOK, 0.0025},   {"7e2", &point, fFormatOK, 700.0},
        {"12abc", &point, fSpuriousChars, 12.0}, {"1.2.3", &point, fSpuriousChars, 1.2},
        {"-", &point, fFormStrIsNAN, 0.0},       {"", &point, fFormStrIsNAN, 0.0},
        {"abc", &point, fFormStrIsNAN, 0.0},
    };
    for (const Case& c : cases) {
        // No case expects -99, so x must be written even when the status reports an error.
        double x = -99.0;
        EXPECT_EQ(StringToExtended(P(c.text), general, *c.parts, &x), c.status) << c.text;
        EXPECT_DOUBLE_EQ(x, c.value) << c.text;
    }
}

TEST(NumberFormats, PicturesAndExtendedToString) {
    const NumberParts comma = MakeNumberParts(',');
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    // These pictures use the comma as decimal mark and the period for grouping. A 0 always prints
    // a digit, while # prints one only where the number needs it: 0.5 under "#,##" gives ",5", and
    // 2.0 under "0,0#" gives "2,0". The places after the mark set the rounding, so "#,###0" turns
    // 1.23456 into "1,2346". The empty picture adds no grouping.
    const Case cases[] = {
        {"", 1.5, "1,5"},
        {"", -1234567.0, "-1234567"},
        {"0,00", 3.14159, "3,14"},
        {"#,##", 0.5, ",5"},
        {"0,0#", 2.0, "2,0"},
        {"#,###0", 1.23456, "1,2346"},
        {"#.##0,0", 1234567.891, "1.234.567,9"},
        {"000", 7.0, "007"},
    };
    for (const Case& c : cases) {
        NumFormatString format;
        ASSERT_EQ(StringToFormatRec(P(c.format), comma, format), fFormatOK) << c.format;
        Str255 out;
        ASSERT_EQ(ExtendedToString(c.value, format, comma, out), fFormatOK) << c.format;
        EXPECT_EQ(S(out), c.text) << c.format;
    }

    const NumberParts point = MakeNumberParts('.');
    NumFormatString grouped;
    ASSERT_EQ(StringToFormatRec(P("#,##0.0"), point, grouped), fFormatOK);
    Str255 out;
    // 1234567.25 is exact in binary, so rounding to one decimal is a true tie, and the expected
    // result is .2, not .3.
    ASSERT_EQ(ExtendedToString(-1234567.25, grouped, point, out), fFormatOK);
    EXPECT_EQ(S(out), "-1,234,567.2");

    NumFormatString bad;
    EXPECT_EQ(StringToFormatRec(P("0.0.0"), point, bad), fExtraDecimal);
    EXPECT_EQ(StringToFormatRec(P("0x"), point, bad), fFormStrIsNAN);
    EXPECT_EQ(StringToFormatRec(P("0.0,0"), point, bad), fExtraSeparator);
    // NaN has no digits to print; the output is left as an empty string.
    EXPECT_EQ(ExtendedToString(NAN, grouped, point, out), fFormatOverflow);
    EXPECT_EQ(out[0], 0);
    NumFormatString general;
    StringToFormatRec(P(""), point, general);
    // Written out in full, 1e300 needs 301 digits and a Str255 holds 255, so the general format
    // must switch to an exponent.
    EXPECT_EQ(ExtendedToString(1e300, general, point, out), fFormatOK);
    EXPECT_EQ(S(out), "1e+300");
}

TEST(NumberFormats, TheProcessLocaleChangesNoNumber) {
    // The C library's number functions follow the process locale: under a decimal comma, strtod
    // would stop at the point in "1.5" and return 1. Only the parts passed in may decide the mark,
    // in both directions.
    fv::test::ScopedDecimalCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    const NumberParts point = MakeNumberParts('.');
    NumFormatString general;
    ASSERT_EQ(StringToFormatRec(P(""), point, general), fFormatOK);
    NumFormatString fixed;
    ASSERT_EQ(StringToFormatRec(P("0.00"), point, fixed), fFormatOK);
    struct Case {
        const char* text;
        double value;
    };
    for (const Case& c : {Case{"1.5", 1.5}, Case{"1.5e3", 1500.0}, Case{"-0.25E-1", -0.025}}) {
        double x = 0;
        EXPECT_EQ(StringToExtended(P(c.text), general, point, &x), fFormatOK) << c.text;
        EXPECT_DOUBLE_EQ(x, c.value) << c.text;
    }
    Str255 out;
    ASSERT_EQ(ExtendedToString(1234.5, general, point, out), fFormatOK);
    EXPECT_EQ(S(out), "1234.5");
    ASSERT_EQ(ExtendedToString(3.14159, fixed, point, out), fFormatOK);
    EXPECT_EQ(S(out), "3.14");
}

TEST(Integers, StringToNumAndNumToString) {
    struct Case {
        const char* text;
        long value;
    };
    // Reading stops at the first character that is not a digit, so "12ab" gives 12, and text with
    // no leading number gives 0.
    const Case cases[] = {
        {"42", 42},
        {"-17", -17},
        {" +8", 8},
        {"12ab", 12},
        {"", 0},
        {"-", 0},
        {"x1", 0},
        {"2147483647", 2147483647},
        {"4294967295", -1}, // wraps at 32 bits
    };
    for (const Case& c : cases) {
        // The start value shows that n is written even for empty text.
        long n = 12345;
        StringToNum(P(c.text), &n);
        EXPECT_EQ(n, c.value) << c.text;
    }
    Str255 out;
    // Written as a difference because 2147483648 does not fit in a 32-bit int, so negating that
    // literal would not be an int expression.
    NumToString(-2147483647 - 1, out);
    EXPECT_EQ(S(out), "-2147483648");
}

TEST(Comparisons, CaseAndDiacriticsFollowTheFlags) {
    // Mac Roman: 0x8E is e-acute, 0x83 is E-acute.
    const P lower("caf\x8E");
    const P upper("CAF\x83");
    const P plain("cafe");
    // The third argument makes case count and the fourth makes diacritics count. In Mac Roman the
    // accented letters have their own codes, so matching 0x8E with 0x83 needs case folding beyond
    // ASCII, and matching either with "e" needs the accent dropped.
    EXPECT_TRUE(EqualString(lower, lower, true, true));
    EXPECT_FALSE(EqualString(lower, upper, true, true));
    EXPECT_TRUE(EqualString(lower, upper, false, true));
    EXPECT_FALSE(EqualString(lower, plain, false, true));
    EXPECT_TRUE(EqualString(lower, plain, true, false));
    EXPECT_TRUE(EqualString(upper, plain, false, false));
    EXPECT_FALSE(EqualString(P("cafe"), P("caf"), false, false));

    // The result is -1, 0 or 1. When one string is the beginning of the other, the shorter sorts
    // first, as "ab" does before "abc".
    EXPECT_EQ(RelString(P("abc"), P("abd"), true, true), -1);
    EXPECT_EQ(RelString(P("ABD"), P("abc"), false, true), 1);
    EXPECT_EQ(RelString(P("ab"), P("abc"), true, true), -1);
    EXPECT_EQ(RelString(P("Abc"), P("aBC"), false, false), 0);

    // Equality is reported as 0 here, the reverse of EqualString.
    EXPECT_EQ(IdenticalString(P("Name"), P("Name"), nullptr), 0);
    EXPECT_EQ(IdenticalString(P("Name"), P("name"), nullptr), 1);

    // Text order: letters regardless of case first, identical texts alone are equal.
    EXPECT_EQ(CompareText("apple", "Banana", 5, 6, nullptr), -1);
    // The letters tie once case is ignored, so case decides, and the capital sorts first.
    EXPECT_EQ(CompareText("Apple", "apple", 5, 5, nullptr), -1);
    EXPECT_EQ(CompareText("apple", "apple", 5, 5, nullptr), 0);
    EXPECT_EQ(CompareText("b", "", 1, 0, nullptr), 1);
}
