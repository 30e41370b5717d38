/*
 * Checks how CFString converts text between encodings, compares it, and shares or frees it. Most
 * tests build a string from raw bytes or from CFSTR, read it back through one or more accessors,
 * and compare the result with literal bytes. Strings from a Create call are owned by the test and
 * released before it ends, while CFSTR constants are shared and need no release. Refused input
 * shows up as a null string, and a failed copy as a false result with an emptied buffer.
 */
#include "cf/CFString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Copies the text, so the result stays valid after `s` is released. A null pointer becomes "",
// because building a std::string from null is undefined.
std::string Utf8Of(CFStringRef s) {
    const char* p = CFStringGetCStringPtr(s, kCFStringEncodingUTF8);
    return p ? p : "";
}

} // namespace

TEST(CFString, RoundTripsThroughEachEncoding) {
    struct Case {
        const char* bytes;
        CFStringEncoding encoding;
        const char* utf8;
        // Counted in UTF-16 units, neither bytes nor visible characters.
        CFIndex length;
    };
    // The Japanese literal is split after \xF1 because a hex escape takes every hex digit that
    // follows and would swallow "de". Its 12 bytes give 8 units: two double-byte characters, four
    // ASCII ones, then two more double-byte ones. "Ünic😀" is 9 bytes but 6 units, four for "Ünic"
    // and two for the emoji's surrogate pair.
    const Case cases[] = {
        {"Caf\x8E \xA7 \x9F \xDB", kCFStringEncodingMacRoman, "Café ß ü €", 10},
        {"\x93\xC7\x82\xF1"
         "de!!\x83\x52\x83\x52",
         kCFStringEncodingMacJapanese, "読んde!!ココ", 8},
        {"plain text", kCFStringEncodingASCII, "plain text", 10},
        {"\xC3\x9Cnic\xF0\x9F\x98\x80", kCFStringEncodingUTF8, "Ünic😀", 6},
        {"", kCFStringEncodingMacRoman, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, c.bytes, c.encoding);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Utf8Of(s), c.utf8);
        EXPECT_EQ(CFStringGetLength(s), c.length);
        char back[64];
        ASSERT_TRUE(CFStringGetCString(s, back, sizeof back, c.encoding));
        EXPECT_STREQ(back, c.bytes);

        // A Pascal string keeps its byte count in the first byte, with the text after it and no
        // terminator. That is why the text is compared with memcmp from pascal + 1.
        Str255 pascal;
        ASSERT_TRUE(CFStringGetPascalString(s, pascal, sizeof pascal, c.encoding));
        ASSERT_EQ(pascal[0], std::strlen(c.bytes));
        EXPECT_EQ(std::memcmp(pascal + 1, c.bytes, pascal[0]), 0);
        CFStringRef again = CFStringCreateWithPascalString(kCFAllocatorDefault, pascal, c.encoding);
        EXPECT_TRUE(CFEqual(s, again));
        // Equal strings must hash alike, or lookups keyed by them would miss.
        EXPECT_EQ(CFHash(s), CFHash(again));
        CFRelease(again);
        CFRelease(s);
    }
}

TEST(CFString, RefusesBytesThatAreNotTextInTheEncoding) {
    struct Case {
        const char* bytes;
        CFStringEncoding encoding;
    };
    // ASCII ends at 0x7F, so 0xE9 is refused. C0 AF would spell "/" in two bytes where one is
    // enough, ED A0 80 would give U+D800, E2 announces three bytes but two are there, and F4 90 80
    // 80 would give U+110000.
    const Case cases[] = {
        {"caf\xE9", kCFStringEncodingASCII},
        {"\xC0\xAF", kCFStringEncodingUTF8},         // overlong
        {"\xED\xA0\x80", kCFStringEncodingUTF8},     // surrogate
        {"\xE2\x82", kCFStringEncodingUTF8},         // cut short
        {"\xF4\x90\x80\x80", kCFStringEncodingUTF8}, // past U+10FFFF
        {"text", 0x0500},                            // an encoding we do not offer
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, c.bytes, c.encoding), nullptr)
            << c.bytes;
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, nullptr, kCFStringEncodingUTF8),
              nullptr);
}

TEST(CFString, ConversionsThatDoNotFitFailWithoutWritingPastTheBuffer) {
    // "Café" takes 4 bytes in Mac Roman and 5 in UTF-8, each plus one for the terminator or the
    // length byte. The sizes below sit just under and exactly at those needs.
    CFStringRef s = CFSTR("Café");
    char c[8];
    std::memset(c, 'x', sizeof c);
    EXPECT_FALSE(CFStringGetCString(s, c, 4, kCFStringEncodingMacRoman));
    // Failure leaves an empty C string, and the untouched 'x' at index 3 shows that no cut-off
    // text was left behind.
    EXPECT_EQ(c[0], '\0');
    EXPECT_EQ(c[3], 'x');
    EXPECT_TRUE(CFStringGetCString(s, c, 5, kCFStringEncodingMacRoman));
    EXPECT_STREQ(c, "Caf\x8E");
    EXPECT_EQ(c[5], 'x');
    EXPECT_FALSE(CFStringGetCString(s, c, 5, kCFStringEncodingUTF8)); // é takes two bytes
    // Eight bytes would be ample, so this fails because ASCII has no é, not for lack of room.
    EXPECT_FALSE(CFStringGetCString(s, c, sizeof c, kCFStringEncodingASCII));

    unsigned char p[8];
    // The 0xAA fill marks bytes the call must leave alone: p[4] lies just past a size of 4, p[5]
    // just past a size of 5.
    std::memset(p, 0xAA, sizeof p);
    EXPECT_FALSE(CFStringGetPascalString(s, p, 4, kCFStringEncodingMacRoman));
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[4], 0xAA);
    EXPECT_TRUE(CFStringGetPascalString(s, p, 5, kCFStringEncodingMacRoman));
    EXPECT_EQ(p[0], 4);
    EXPECT_EQ(p[5], 0xAA);

    // Characters that Mac Roman cannot hold, and Pascal strings past 255 bytes.
    CFStringRef kanji = CFStringCreateWithCString(kCFAllocatorDefault, "読", kCFStringEncodingUTF8);
    EXPECT_FALSE(CFStringGetCString(kanji, c, sizeof c, kCFStringEncodingMacRoman));
    CFRelease(kanji);
    // One more than a length byte can count. The 400-byte buffer has room for the text and is
    // still refused, so the limit comes from the format and not just from the buffer size.
    std::string longText(256, 'a');
    CFStringRef big =
        CFStringCreateWithCString(kCFAllocatorDefault, longText.c_str(), kCFStringEncodingASCII);
    Str255 p255;
    unsigned char room[400];
    EXPECT_FALSE(CFStringGetPascalString(big, p255, sizeof p255, kCFStringEncodingASCII));
    EXPECT_FALSE(CFStringGetPascalString(big, room, sizeof room, kCFStringEncodingASCII));
    CFRelease(big);
}

TEST(CFString, ConstantStringsAreSharedAndNeverFreed) {
    // Equal literals yield the same object, so pointer comparison works between constants. Text
    // built at run time needs CFEqual, as the second half shows.
    CFStringRef a = CFSTR("FVMP.plist");
    EXPECT_EQ(a, CFSTR("FVMP.plist"));
    CFIndex count = CFGetRetainCount(a);
    // More releases than this test ever took; a counted object would be gone by now.
    for (int i = 0; i < 3; ++i)
        CFRelease(a);
    EXPECT_EQ(CFGetRetainCount(a), count);
    EXPECT_STREQ(CFStringGetCStringPtr(a, kCFStringEncodingUTF8), "FVMP.plist");

    CFStringRef made =
        CFStringCreateWithCString(kCFAllocatorDefault, "FVMP.plist", kCFStringEncodingASCII);
    EXPECT_NE(made, a);
    EXPECT_TRUE(CFEqual(made, a));
    EXPECT_EQ(CFGetRetainCount(made), 1);
    CFRelease(made);
}

TEST(CFString, DirectPointersOnlyWithoutConversion) {
    // ASCII text has the same bytes in Mac Roman, so a pointer can be handed out as is. The é is
    // one byte (8E) there and two in UTF-8, so the Mac Roman request gets null and a caller must
    // copy with CFStringGetCString instead.
    EXPECT_NE(CFStringGetCStringPtr(CFSTR("abc"), kCFStringEncodingMacRoman), nullptr);
    EXPECT_EQ(CFStringGetCStringPtr(CFSTR("Café"), kCFStringEncodingMacRoman), nullptr);
    EXPECT_STREQ(CFStringGetCStringPtr(CFSTR("Café"), kCFStringEncodingUTF8), "Café");
    EXPECT_EQ(CFStringGetCStringPtr(nullptr, kCFStringEncodingUTF8), nullptr);
}

TEST(CFString, CompareOrdersByCodePointAndFoldsCase) {
    struct Case {
        CFStringRef a, b;
        CFStringCompareFlags options;
        CFComparisonResult result;
    };
    // Without flags the order is by code value: "A" (0x41) comes before "a" (0x61), and "z"
    // (U+007A) before "é" (U+00E9), unlike in a dictionary. A string that is a prefix of another
    // is the lesser one. Folding reaches beyond ASCII, so "ÉTÉ" matches "été".
    const Case cases[] = {
        {CFSTR("abc"), CFSTR("abd"), 0, kCFCompareLessThan},
        {CFSTR("abc"), CFSTR("ab"), 0, kCFCompareGreaterThan},
        {CFSTR("ABC"), CFSTR("abc"), 0, kCFCompareLessThan},
        {CFSTR("ABC"), CFSTR("abc"), kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {CFSTR("ÉTÉ"), CFSTR("été"), kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {CFSTR("z"), CFSTR("é"), 0, kCFCompareLessThan},
        {CFSTR(""), CFSTR(""), 0, kCFCompareEqualTo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFStringCompare(c.a, c.b, c.options), c.result)
            << CFStringGetCStringPtr(c.a, kCFStringEncodingUTF8);
}

TEST(CFString, CharactersAndBytes) {
    // D83D DE00 is one surrogate pair: 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600. It still counts
    // as two in the length, which makes 3 with the "A".
    const UniChar pair[] = {'A', 0xD83D, 0xDE00};
    CFStringRef s = CFStringCreateWithCharacters(kCFAllocatorDefault, pair, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Utf8Of(s), "A😀");
    EXPECT_EQ(CFStringGetLength(s), 3);
    CFRelease(s);
    // A low surrogate with no high one before it is not a character, so the whole string is
    // refused rather than patched.
    const UniChar lone[] = {'A', 0xDC00};
    EXPECT_EQ(CFStringCreateWithCharacters(kCFAllocatorDefault, lone, 2), nullptr);

    // The three leading bytes are the UTF-8 byte order mark. They are dropped from the text even
    // though the last argument says the bytes are not an external representation.
    const UInt8 bom[] = {0xEF, 0xBB, 0xBF, 'o', 'k'};
    CFStringRef b =
        CFStringCreateWithBytes(kCFAllocatorDefault, bom, sizeof bom, kCFStringEncodingUTF8, false);
    EXPECT_EQ(Utf8Of(b), "ok");
    CFRelease(b);
    EXPECT_EQ(CFStringCreateWithBytes(kCFAllocatorDefault, bom, -1, kCFStringEncodingUTF8, false),
              nullptr);
}
