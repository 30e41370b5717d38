/*
 * Runs the resource compiler inside the test process, with argument lists and source files in a
 * temporary folder, and checks its status, its messages and the file it writes. Good input is read
 * back through the resource map and compared byte by byte. Bad input must give status 1, a message
 * that begins with the file's path, and an output file left alone; a wrong command line gives
 * status 2. The last test opens the framework's built resource file through the Resource Manager
 * calls instead.
 */
#include "RezCompiler.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/ResourceMap.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

struct RezcRun {
    int status;
    std::string messages;
};

// The arguments do not include a program name: the first one is already an option or an input.
// Messages go to a string stream, so a test can search them.
RezcRun Rezc(const std::vector<std::string>& args) {
    std::ostringstream messages;
    const int status = fv::rezc::RunRezc(args, messages);
    return {status, messages.str()};
}

Bytes B(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Each row is quoted and ends its own line, so n rows add exactly n lines to the source. The line
// numbers expected in the fault cases rest on that.
std::string Rows(int count, const std::string& row) {
    std::string rows;
    for (int i = 0; i < count; ++i)
        rows += "\"" + row + "\"\n";
    return rows;
}

// The result points into map.entries, so it is good only while the map lives and its entries stay
// unchanged. It is null when no entry has both the type and the id.
const fv::resources::ResourceEntry* Find(const fv::resources::ResourceMap& map, ResType type,
                                         int16_t id) {
    for (const auto& e : map.entries) {
        if (e.type == type && e.id == id)
            return &e;
    }
    return nullptr;
}

} // namespace

TEST(Rezc, CompilesEveryKindOfBody) {
    fv::test::TempDir dir;
    // The source is one raw string with generated rows spliced in. Each icon needs 16 rows, so a
    // hand-written first row is followed by Rows(15).
    fv::test::WriteFile(dir / "a.r", R"(
# comment "with quotes" and 'type'
resource 'STR#' (16060, "Driver files", purgeable, protected) {
    "one",
    "Café …",       # UTF-8 in, Mac Roman out
    "",
    "joined " "text\r",
}
resource 'STR ' (-2) { "say \"hi\"\\" };
resource 'FVtp' (128) {
    long 7, byte 255 byte -1, word 0x1234 long 'QVLR'
    $"0A0b 0C" pstring "ab" cstring "cd" text "ef"
}
resource 'ics#' (18000) {
    pixels {
        "X..............X"
)" + Rows(15, "................") + R"(
    }
    mask {
)" + Rows(16, "XXXXXXXXXXXXXXXX") + R"(
    }
}
resource 'ics4' (18000) {
    legend { "b" = 6, "." = 1 }
    pixels {
        "Xb..............")" + "\n" + Rows(15, "................") +
                                         R"(
    }
}
resource 'ics8' (18000) {
    pixels {
)" + Rows(16, "X..............X") + R"(
    }
}
)");
    const std::string out = dir / "out/A.rsrc";
    const RezcRun run = Rezc({"-o", out, dir / "a.r"});
    ASSERT_EQ(run.status, 0) << run.messages;

    const std::string fork = fv::test::ReadFile(out);
    fv::resources::ResourceMap map;
    ASSERT_EQ(fv::resources::ReadResourceFork(B(fork), map), noErr);
    ASSERT_EQ(map.entries.size(), 6u);

    const auto* list = Find(map, 'STR#', 16060);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->name, std::optional<std::string>("Driver files"));
    EXPECT_EQ(list->attributes, resPurgeable | resProtected);
    // A count word of 4 comes first, then each string behind its length byte: 2 + 4 + 7 + 1 + 13 =
    // 27 bytes. The size is given because the data holds zero bytes. The literal is split after
    // \x06, since the C, a and f that follow would be read as more hex digits.
    EXPECT_EQ(list->data, B(std::string("\0\x04\x03one\x06"
                                        "Caf\x8E \xC9\0\x0Cjoined text\r",
                                        27)));

    const auto* single = Find(map, 'STR ', -2);
    ASSERT_NE(single, nullptr);
    EXPECT_FALSE(single->name);
    EXPECT_EQ(single->data, B("\x09say \"hi\"\\"));

    const auto* items = Find(map, 'FVtp', 128);
    ASSERT_NE(items, nullptr);
    // Byte 255 and byte -1 both become FF, so a byte takes signed and unsigned values. The sizes
    // are 4 + 2 + 2 + 4 + 3, then 3 for the pstring, 3 for the cstring with its zero, and 2 for
    // the bare text: 23.
    EXPECT_EQ(items->data, B(std::string("\0\0\0\x07\xFF\xFF\x12\x34QVLR\x0A\x0B\x0C\x02"
                                         "abcd\0ef",
                                         23)));

    const auto* mono = Find(map, 'ics#', 18000);
    ASSERT_NE(mono, nullptr);
    // One bit per pixel makes 16 x 16 / 8 = 32 bytes for the icon and as many for the mask, which
    // therefore starts at byte 32. The first row has only its end pixels set: 80 01.
    ASSERT_EQ(mono->data.size(), 64u);
    EXPECT_EQ(mono->data[0], 0x80);
    EXPECT_EQ(mono->data[1], 0x01);
    EXPECT_EQ(mono->data[2], 0x00);
    EXPECT_EQ(mono->data[32], 0xFF) << "the mask follows the icon";

    const auto* four = Find(map, 'ics4', 18000);
    ASSERT_NE(four, nullptr);
    // Two pixels share a byte, so 16 x 16 / 2 = 128. The left pixel is the high half: X is 15 and
    // b is 6, which gives F6.
    ASSERT_EQ(four->data.size(), 128u);
    EXPECT_EQ(four->data[0], 0xF6) << "black, then the legend's blue";
    EXPECT_EQ(four->data[1], 0x11) << "the legend redefines '.'";

    const auto* eight = Find(map, 'ics8', 18000);
    ASSERT_NE(eight, nullptr);
    ASSERT_EQ(eight->data.size(), 256u);
    EXPECT_EQ(eight->data[0], 0xFF);
    EXPECT_EQ(eight->data[1], 0x00);
    EXPECT_EQ(eight->data[15], 0xFF);
}

TEST(Rezc, FaultyInputsNameTheirLineAndWriteNothing) {
    const std::string icon16 = Rows(16, "................");
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"resource 'STR#' (1) { \"a\" \"b\"\n \"c\" ", "x.r:2: expected ','"},
        {"\nresource 'STR ' (1) { \"unterminated }", "x.r:2: unterminated string"},
        {"resource 'STR' (1) { \"a\" }", "x.r:1: a type code has four characters"},
        {"resource 'STR ' (40000) { \"a\" }", "x.r:1: expected a resource id"},
        {"resource 'STR ' (1, shiny) { \"a\" }", "x.r:1: expected a name or an attribute"},
        {"resource 'STR ' (1, \"a\", \"b\") { \"a\" }", "x.r:1: a resource has one name"},
        {"resource 'STR ' (1) { \"\u65e5\u672c\" }", "x.r:1: text cannot be written in Mac Roman"},
        {"resource 'STR ' (1) { \"" + std::string(256, 'x') + "\" }", "at most 255 characters"},
        {"resource 'DATA' (1) { byte 256 }", "x.r:1: 256 does not fit 8 bits"},
        {"resource 'DATA' (1) { word -32769 }", "x.r:1: -32769 does not fit 16 bits"},
        {"resource 'DATA' (1) { long 0x1FFFFFFFFFF }", "x.r:1: number out of range"},
        {"resource 'DATA' (1) { $\"ABC\" }", "x.r:1: odd number of hex digits"},
        {"resource 'DATA' (1) { $\"AG\" }", "x.r:1: not a hex digit"},
        {"resource 'DATA' (1) { quad 1 }", "x.r:1: expected $\"hex\""},
        {"resource 'DATA' (1) { cstring \"a\\tb\" \"\\q\" }", "x.r:1: unknown escape"},
        {"resource 'DATA' (1) { byte 1 ", "x.r:1: expected $\"hex\", byte, word, long, pstring, "
                                          "cstring or text before the end of the text"},
        {"resource 'ics8' (1) {\n pixels {\n" + icon16 + "} mask {\n" + icon16 + "} }",
         "x.r:19: 'ics8' has no mask"},
        {"resource 'ics#' (1) {\n pixels {\n" + icon16 + "} }", "x.r:1: 'ics#' needs a mask"},
        {"resource 'ics8' (1) { pixels {\n" + Rows(15, "................") + "} }",
         "x.r:1: expected 16 rows, found 15"},
        {"resource 'ics8' (1) { pixels {\n\"...\"\n" + Rows(15, "................") + "} }",
         "x.r:2: expected 16 pixels in the row, found 3"},
        {"resource 'ics8' (1) { pixels {\n" + Rows(15, "................") +
             "\"..............q.\" } }",
         "x.r:17: pixel 'q' is not in the legend"},
        {"resource 'ics4' (1) { legend { \"q\" = 16 } }", "x.r:1: a colour index from 0 to 15"},
        {"resource 'STR ' (1) { \"a\" } @", "x.r:1: unexpected character '@'"},
        {"STR# 1", "x.r:1: expected 'resource'"},
    };
    fv::test::TempDir dir;
    const std::string out = dir / "out.rsrc";
    // The output exists before the first faulty run, so the check after the loop shows that none
    // of the runs replaced or emptied it.
    fv::test::WriteFile(out, "previous");
    for (const auto& c : cases) {
        fv::test::WriteFile(dir / "x.r", c.text);
        const RezcRun run = Rezc({"-o", out, dir / "x.r"});
        EXPECT_EQ(run.status, 1) << c.text;
        EXPECT_NE(run.messages.find(c.message), std::string::npos)
            << run.messages << " should hold: " << c.message;
        EXPECT_EQ(run.messages.rfind(dir / "x.r:", 0), 0u) << run.messages;
    }
    EXPECT_EQ(fv::test::ReadFile(out), "previous");
}

TEST(Rezc, CommandLineAndDuplicates) {
    fv::test::TempDir dir;
    fv::test::WriteFile(dir / "a.r", "resource 'STR ' (1) { \"a\" }\n");
    fv::test::WriteFile(dir / "b.r", "\n\nresource 'STR ' (1) { \"b\" }\n");
    const std::string out = dir / "out.rsrc";

    // No arguments, no input, no output and an unknown option all count as wrong usage, status 2.
    // A missing input or a duplicate resource is a failed compilation, status 1.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"-o", out}, {dir / "a.r"}, {"-o", out, "-x", dir / "a.r"}}) {
        const RezcRun run = Rezc(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.messages.find("usage: rezc"), std::string::npos);
    }

    RezcRun run = Rezc({"-o", out, dir / "missing.r"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.messages.find("missing.r: cannot be read"), std::string::npos);

    run = Rezc({"-o", out, dir / "a.r", dir / "b.r"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.messages.find(dir / "b.r:3: 'STR ' 1 is already defined at " + dir / "a.r:1"),
              std::string::npos)
        << run.messages;
    EXPECT_EQ(fv::test::ReadFile(out), "");
}

TEST(Rezc, FrameworkResourcesAreBuilt) {
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(FV_FRAMEWORK_RSRC), &ref, nullptr),
              noErr);
    ResFileRefNum refNum = kResFileNotOpened;
    ASSERT_EQ(FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &refNum), noErr);

    Str255 text;
    // GetIndString counts items from 1 and gives an empty string for a missing list or item. A
    // length above 0 therefore shows that the item is there.
    GetIndString(text, 16060, 2);
    EXPECT_EQ(fv::pstr::Equal(text, reinterpret_cast<const unsigned char*>("\x0EQuelmora 7100K")),
              true);
    GetIndString(text, 16062, 2);
    EXPECT_GT(text[0], 0);
    EXPECT_LE(text[0], 63) << "a file name";
    for (SInt16 list : {16060, 16061}) {
        for (SInt16 item = 1; item <= 11; ++item) {
            GetIndString(text, list, item);
            EXPECT_GT(text[0], 0) << list << "/" << item;
        }
    }

    // The sizes follow from the pixels: 32 x 32 / 8 x 2 = 256 for 'ICN#' with its mask, 32 x 32 /
    // 2 = 512 for 'icl4' and 32 x 32 = 1024 for 'icl8'.
    const std::pair<ResType, Size> icons[] = {{'ICN#', 256}, {'icl4', 512}, {'icl8', 1024},
                                              {'ics#', 64},  {'ics4', 128}, {'ics8', 256}};
    for (const auto& [type, size] : icons) {
        // Get1Resource searches only the current resource file, the one just opened. The handles
        // belong to that file, so they are used before CloseResFile releases them.
        Handle icon = Get1Resource(type, 18000);
        ASSERT_NE(icon, nullptr) << type;
        EXPECT_EQ(GetHandleSize(icon), size) << type;
    }
    CloseResFile(refNum);
    EXPECT_EQ(ResError(), noErr);
}
