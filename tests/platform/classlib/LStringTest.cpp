/*
 * Checks the Pascal string class on construction, appending, searching, removal and ordering.
 * Text() turns a result into a std::string so that length and characters are compared together.
 * Positions count from 1, which leaves 0 free to mean "not found".
 */
#include "classlib/LString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const LString& s) { return std::string(reinterpret_cast<const char*>(s.ConstTextPtr()), s.Length()); }

TEST(LString, AssignAppendAndCutAtCapacity) {
    LStr255 s("Scan");
    s += " 2400";
    s += (unsigned char)'!';
    EXPECT_EQ(Text(s), "Scan 2400!");
    s.Append(s);
    EXPECT_EQ(Text(s), "Scan 2400!Scan 2400!");
    LStr255 big(std::string(300, 'x').c_str());
    EXPECT_EQ(big.Length(), 255);
    big += "more";
    EXPECT_EQ(big.Length(), 255);
    EXPECT_EQ(Text(LStr255(SInt32(-42))), "-42");
    EXPECT_EQ(SInt32(LStr255("123dpi")), 123);
    EXPECT_EQ(SInt32(LStr255("-7")), -7);
    EXPECT_EQ(SInt32(LStr255("x")), 0);
    // A number too large for SInt32 is held at the maximum instead of wrapping.
    EXPECT_EQ(SInt32(LStr255("99999999999")), INT32_MAX);
}

TEST(LString, FindAndRemove) {
    LStr255 s("Image Capture TWAIN");
    EXPECT_EQ(s.Find(LStr255("Capture")), 7);
    // The search starts at position 6, so the "e" at 5 is passed over.
    EXPECT_EQ(s.Find(LStr255("e"), 6), 13);
    EXPECT_EQ(s.Find(LStr255("zz")), 0);
    EXPECT_TRUE(s.BeginsWith(LStr255("Image")));
    EXPECT_TRUE(s.EndsWith(LStr255("TWAIN")));
    // Takes out the space at 6 and the seven letters of "Capture".
    s.Remove(6, 8);
    EXPECT_EQ(Text(s), "Image TWAIN");
    // A count that runs past the end removes just what is there.
    s.Remove(7, 200);
    EXPECT_EQ(Text(s), "Image ");
    s[1] = 'i';
    EXPECT_EQ(Text(s), "image ");
}

TEST(LString, ComparisonIsExactAndOrdersWithoutCaseFirst) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Case decides only between strings that are otherwise equal: "adobe" comes before "Adobf"
    // because e precedes f, although 'a' has the higher code than 'A'.
    for (const Case& c : {Case{"Adobe", "Adobe", 0}, Case{"Adobe", "adobe", -1},
                          Case{"adobe", "Adobf", -1}, Case{"Adob", "Adobe", -1},
                          Case{"b", "A", 1}, Case{"", "", 0}}) {
        LStr255 a(c.a), b(c.b);
        EXPECT_EQ(a.CompareTo(b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(a == b, c.order == 0);
        EXPECT_EQ(a < b, c.order < 0);
    }
}

} // namespace
