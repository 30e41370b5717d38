/*
 * Converts text between Mac script bytes and UTF-8 in both directions and checks the results, for
 * C++ strings and for length-prefixed Pascal strings. MacBytes builds raw Mac input from byte
 * values, and U exposes it as the unsigned bytes the converters take along with a length. The
 * system script is shared state: one test switches it to Japanese and ends by setting it back to
 * Roman, the value it also expects at its start.
 */
#include "toolbox/TextEncoding.h"

#include <gtest/gtest.h>

using namespace fv::text;

namespace {

std::string MacBytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

// The pointer refers into s, so a temporary passed here must be used within the same expression.
const unsigned char* U(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

} // namespace

TEST(TextEncodingTest, MacRomanMapsAccentsAndRoundTripsEveryByte) {
    EXPECT_EQ("Caf\xC3\xA9", MacToUtf8(U(MacBytes({'C', 'a', 'f', 0x8E})), 4));
    EXPECT_EQ("\xC3\x9C"
              "ber",
              MacToUtf8(U(MacBytes({0x86, 'b', 'e', 'r'})), 4));
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        std::optional<std::string> back = Utf8ToMac(MacToUtf8(U(one), 1));
        ASSERT_TRUE(back) << b;
        EXPECT_EQ(one, *back) << b;
    }
}

TEST(TextEncodingTest, JapaneseKeepsAsciiAndConvertsKanji) {
    // A host name given in Mac Japanese bytes.
    const std::string name =
        MacBytes({0x93, 0xC7, 0x82, 0xF1, 0x64, 0x65, 0x21, 0x21, 0x83, 0x52, 0x83, 0x52});
    // Twelve bytes give eight characters: two double-byte ones, the four ASCII bytes of "de!!",
    // then 0x83 0x52 twice.
    EXPECT_EQ("\xE8\xAA\xAD\xE3\x82\x93"
              "de!!\xE3\x82\xB3\xE3\x82\xB3",
              MacToUtf8(U(name), name.size(), smJapanese));
    EXPECT_EQ(MacBytes({0x93, 0xFA, 0x96, 0x7B}),
              Utf8ToMac("\xE6\x97\xA5\xE6\x9C\xAC", smJapanese));
    EXPECT_EQ("~FVTemp.tmp\\", Utf8ToMac("~FVTemp.tmp\\", smJapanese));
}

TEST(TextEncodingTest, UnrepresentableOrInvalidTextIsRefused) {
    EXPECT_FALSE(Utf8ToMac("\xE6\x97\xA5", smRoman));
    // 0xC3 opens a two-byte UTF-8 sequence that the string never finishes.
    EXPECT_FALSE(Utf8ToMac("bad\xC3", smRoman));
    EXPECT_FALSE(Utf8ToMac("\xFF\xFE", smRoman));
    // MacBytes a script does not define read as the replacement character.
    EXPECT_EQ("\xEF\xBF\xBD", MacToUtf8(U(MacBytes({0xFD})), 1, smJapanese));
}

TEST(TextEncodingTest, PascalStringsRespectCapacity) {
    Str63 s;
    EXPECT_TRUE(Utf8ToPString("Caf\xC3\xA9", s, sizeof s));
    EXPECT_EQ(4, s[0]);
    EXPECT_EQ(0x8E, s[4]);
    EXPECT_EQ("Caf\xC3\xA9", PStringToUtf8(s));
    // Str63 has a length byte and room for 63 characters, so 64 are refused and the string is left
    // empty, not truncated.
    EXPECT_FALSE(Utf8ToPString(std::string(64, 'x'), s, sizeof s));
    EXPECT_EQ(0, s[0]);
    EXPECT_TRUE(Utf8ToPString(std::string(63, 'x'), s, sizeof s));
}

TEST(TextEncodingTest, SystemScriptStandsInForTheMetaScripts) {
    EXPECT_EQ(smRoman, ResolveScript(smSystemScript));
    SetSystemScript(smJapanese);
    EXPECT_EQ(smJapanese, ResolveScript(smSystemScript));
    EXPECT_EQ(smJapanese, ResolveScript(smCurrentScript));
    EXPECT_EQ(smRoman, ResolveScript(smRoman));
    SetSystemScript(smRoman);
    EXPECT_EQ(smRoman, SystemScript());
}
