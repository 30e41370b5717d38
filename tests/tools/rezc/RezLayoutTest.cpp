/*
 * Compiles dialog descriptions held in memory and checks the bytes or the error message that come
 * back. The helpers turn one resource text into its data and read big-endian numbers out of it.
 * The layout test walks the stream with a running offset and uses the stored lengths to find the
 * next record, so a wrong length upsets the checks after it. The fault test looks at messages
 * alone.
 */
#include "RezCompiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

bool Compile(const std::string& text, Bytes& data, std::string& error) {
    std::vector<fv::rezc::CompiledResource> out;
    if (!fv::rezc::CompileResourceText(text, "layout.r", out, error))
        return false;
    EXPECT_EQ(out.size(), 1u);
    data = out.at(0).entry.data;
    return true;
}

// Each byte is widened to uint32_t before its shift, because a plain byte is promoted to a signed
// int, and 0x80 << 24 does not fit one. Reading past the end throws from at().
uint32_t U32(const Bytes& b, size_t at) {
    return uint32_t(b.at(at)) << 24 | uint32_t(b.at(at + 1)) << 16 | uint32_t(b.at(at + 2)) << 8 |
           b.at(at + 3);
}

uint16_t U16(const Bytes& b, size_t at) {
    return uint16_t(b.at(at) << 8 | b.at(at + 1));
}

TEST(RezLayout, WritesTheStreamTheReanimatorReads) {
    Bytes data;
    std::string error;
    ASSERT_TRUE(Compile(R"(
        resource 'PPob' (209) {
            dialog {
                size 300 90  class movableModal  kind 19999  title "Wait"  closeBox
                cancel 'Stop'
                progressBar 'pPrg' { frame 20 20 250 14  max 100 }
                pushButton 'Stop' { frame 200 50 80 20  title "Stop"  default }
            }
        }
    )",
                        data, error))
        << error;
    // The dialog: class, data length, pane info (id = the resource id, 300 x 90, visible,
    // enabled, at 0 0, user constant), class, attributes, kind, title, default, cancel.
    ASSERT_EQ(U32(data, 0), uint32_t('dlog'));
    // The length leaves out the 8 bytes of class and length before it. The parts add up to 43, so
    // the pane count is expected at 8 + 43 = 51.
    const uint32_t length = U32(data, 4);
    EXPECT_EQ(length, 22u + 2 + 4 + 2 + 5 + 4 + 4);
    EXPECT_EQ(U32(data, 8), 209u);
    EXPECT_EQ(U16(data, 12), 300);
    EXPECT_EQ(U16(data, 14), 90);
    EXPECT_EQ(data.at(16), 1);
    EXPECT_EQ(U16(data, 30), 4); // movable modal
    EXPECT_EQ(U32(data, 32), 0x10000000u | 0x08000000u | 0x00800000u);
    EXPECT_EQ(U16(data, 36), 19999);
    EXPECT_EQ(data.at(38), 4); // "Wait"
    EXPECT_EQ(U32(data, 43), 0u);
    EXPECT_EQ(U32(data, 47), uint32_t('Stop'));
    size_t at = 8 + length;
    EXPECT_EQ(U16(data, at), 2); // two panes
    at += 2;
    EXPECT_EQ(U32(data, at), uint32_t('pbar'));
    const size_t bar = at + 8;
    EXPECT_EQ(U32(data, bar), uint32_t('pPrg'));
    EXPECT_EQ(U32(data, bar + 14), 20u);       // left
    EXPECT_EQ(U32(data, bar + 22 + 12), 100u); // max
    // The stored length leads from the start of the bar's data to the bar's own pane count, 0
    // because it holds no panes. The next class code follows that word.
    at = bar + U32(data, at + 4);
    EXPECT_EQ(U16(data, at), 0);
    at += 2;
    EXPECT_EQ(U32(data, at), uint32_t('push'));
    const size_t push = at + 8;
    EXPECT_EQ(U32(data, push + 22), uint32_t('Stop')); // the message defaults to the pane id
    EXPECT_EQ(data.at(push + 38 + 5), 1);              // after the title "Stop": default
    EXPECT_EQ(data.size(), push + U32(data, at + 4) + 2);
}

TEST(RezLayout, FaultsNameTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"resource 'PPob' (1) { caption { } }", "starts with a window"},
        {"resource 'PPob' (1) { window { size 10 10\n  colour 3 } }",
         ":2: 'colour' is not a property"},
        {"resource 'PPob' (1) { window { view { window { } } } }", "cannot sit inside"},
        {"resource 'PPob' (1) { window { caption { caption { } } } }", "only windows and views"},
        {"resource 'PPob' (1) { window { class round } }", "unknown value 'round'"},
        {"resource 'PPob' (1) { window { pushButton { frame 0 0 -5 10 } } }", "out of range"},
        {"resource 'PPob' (1) { window { editText { maxChars 300 } } }", "out of range"},
        {"resource 'PPob' (1) { window { } window { } }", "one window"},
        {"resource 'PPob' (1) { window { caption { text 5 } } }", "expected a string"},
        {"resource 'PPob' (1) { window { slider { } } }", "'slider' is not a property"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Bytes data;
        std::string error;
        EXPECT_FALSE(Compile(c.text, data, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // With position 0, rfind can match only at the very start, so this is a prefix test.
        EXPECT_EQ(error.rfind("layout.r:", 0), 0u) << error;
    }
}

} // namespace
