/*
 * Checks the parameter container and the block files by building them and decoding the bytes again
 * with readers of its own. Container tests hand sub-blocks to BuildParamFile and search the result
 * with Lookup, which goes from the header to a module's row, then to the product records in that
 * module's block, and gives 0 or a numeric error. Description tests feed text to ParseDriverData
 * and compare bytes or the error text. Byte order differs by place: container fields and curve
 * blocks are little-endian, masking and gamma blocks big-endian.
 */
#include "tools/mkparams/ModuleProviders.h"
#include "tools/mkparams/ParamBlockWriter.h"
#include "tools/mkparams/ParamFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace fv::mkparams;

// Reading through at() makes a field beyond the end throw, which fails the test instead of reading
// stray memory.
uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}

uint16_t BE16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b.at(at) << 8 | b.at(at + 1));
}

// The readers' look-up: the sub-block of a module and product, or an error code.
int Lookup(const std::vector<uint8_t>& f, uint32_t module, const char* product, uint16_t option,
           std::vector<uint8_t>& out) {
    // The size test comes first, so the signature and the header fields up to byte 31 exist before
    // they are read.
    if (f.size() < 32 || std::memcmp(f.data(), "FVIPPDEF", 8) != 0 || LE32(f, 8) != 0x10000)
        return 209;
    if (LE32(f, 12) != f.size())
        return 210;
    const uint32_t rows = LE32(f, 16);
    // An empty table has its own code, 208, apart from 211 for a table that lacks the module.
    if (rows == 0)
        return 208;
    for (uint32_t r = 0; r < rows; ++r) {
        // Rows of 16 bytes follow the 32-byte header, so row 1 starts at 48. Within a row the
        // module id is at 0, the block's size at 8 and its offset from the file's start at 12.
        const size_t row = 32 + 16 * size_t(r);
        if (LE32(f, row) != module)
            continue;
        const size_t at = LE32(f, row + 12);
        if (std::memcmp(f.data() + at, "IPPB    ", 8) != 0)
            return 213;
        // The block's size stands both in the row and in the block's own header, and the two must
        // agree.
        if (LE32(f, at + 12) != LE32(f, row + 8))
            return 212;
        for (uint32_t p = 0; p < LE32(f, at + 16); ++p) {
            const size_t pr = at + 32 + 32 * size_t(p);
            // All 16 bytes are compared, so callers must pass the product padded with spaces to 16
            // characters. The option is a little-endian 16-bit value at byte 22 of the 32-byte
            // record.
            if (std::memcmp(f.data() + pr, product, 16) != 0 ||
                uint16_t(f.at(pr + 22) | f.at(pr + 23) << 8) != option)
                continue;
            // This offset counts from the module's block, unlike the row's, which counts from the
            // file's start.
            const size_t start = at + LE32(f, pr + 28);
            out.assign(f.begin() + long(start), f.begin() + long(start + LE32(f, pr + 24)));
            return 0;
        }
        // The search ends at the first row with the module's id, so the builder has to gather a
        // module's products under one row. A second row with the same id would not be reached.
        return 214;
    }
    return 211;
}

// Pads with spaces and leaves no terminating zero. The name may have at most 16 characters, since
// its full length is copied.
std::array<char, 16> Product(const char* name) {
    std::array<char, 16> id;
    id.fill(' ');
    std::memcpy(id.data(), name, std::strlen(name));
    return id;
}

TEST(MkParams, ContainerIsFoundTheWayTheReadersLook) {
    // Three sub-blocks for two modules, given with the higher module id first, so the two rows and
    // their order below show that the builder groups and sorts.
    std::vector<ParamSubBlock> blocks = {
        {0x10700, Product("QX-88015K"), 0x1080, 1, {1, 2, 3}},
        {0x10500, Product("QX-88015K"), 0x3100, 2, {4, 5, 6, 7, 8}},
        {0x10500, Product("QX-88015K"), 0x1080, 3, {9}},
    };
    const std::vector<uint8_t> file = BuildParamFile(blocks);
    EXPECT_EQ(LE32(file, 16), 2u);
    EXPECT_EQ(LE32(file, 32), 0x10500u); // modules in ascending id
    std::vector<uint8_t> out;
    EXPECT_EQ(Lookup(file, 0x10500, "QX-88015K       ", 0x1080, out), 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{9}));
    EXPECT_EQ(Lookup(file, 0x10500, "QX-88015K       ", 0x3100, out), 0);
    EXPECT_EQ(out.size(), 5u);
    EXPECT_EQ(Lookup(file, 0x10700, "QX-88015K       ", 0x1080, out), 0);
    // An absent module gives 211, while a present module without the product gives 214.
    EXPECT_EQ(Lookup(file, 0x10100, "QX-88015K       ", 0, out), 211);
    EXPECT_EQ(Lookup(file, 0x10700, "QX-99999K       ", 0x1080, out), 214);

    // The shipped file holds the automatic-tone modules for every device option.
    const std::vector<uint8_t> shipped = BuildParamFile(ShippedSubBlocks());
    for (uint16_t option : {0x1080, 0x3100, 0x3200}) {
        EXPECT_EQ(Lookup(shipped, 0x10500, "QX-88015K       ", option, out), 0) << option;
        // Measured before the next look-up, which replaces the contents of out.
        EXPECT_GE(out.size(), 768u);
        EXPECT_EQ(Lookup(shipped, 0x10700, "QX-88015K       ", option, out), 0) << option;
    }
}

TEST(MkParams, BlockFilesFromTheirDescription) {
    const DriverData data = ParseDriverData(R"(
        parameter-file "P.dat"   # comment
        file "A.prm" 0x100
        masking 0x0 identity 8192
        masking 0x40 4 1 -2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27
        curve 0x80 2 10 20 30 40
        file "G.prm" 0x20000
        gamma 0x0 1 1.0
    )");
    EXPECT_EQ(data.paramFileName, "P.dat");
    const std::vector<uint8_t>& a = data.files.at("A.prm");
    // The declared size decides the file's length, not its last block: the curve ends at 0x98.
    ASSERT_EQ(a.size(), 0x100u);
    EXPECT_EQ(BE16(a, 0), 8192);
    EXPECT_EQ(BE16(a, 2), 0);
    // A masking block is 28 values of 16 bits, 56 bytes: byte 20 is coefficient 10, and byte 54
    // follows the 27 coefficients and holds the scale.
    EXPECT_EQ(BE16(a, 20), 8192);
    EXPECT_EQ(BE16(a, 54), 8192);
    EXPECT_EQ(int16_t(BE16(a, 0x40 + 2)), -2);
    EXPECT_EQ(BE16(a, 0x40 + 54), 4); // the scale comes last in the file
    EXPECT_EQ(LE32(a, 0x80), 2u);
    // The curve's numbers start eight bytes after its count, four bytes apart, so the fourth, 40,
    // is at 0x88 + 12 = 0x94.
    EXPECT_EQ(LE32(a, 0x88), 10u);
    EXPECT_EQ(LE32(a, 0x94), 40u);
    const std::vector<uint8_t>& g = data.files.at("G.prm");
    EXPECT_EQ(BE16(g, 2 * 1000), 1000); // gamma 1.0 is the identity
    // The last entry: 65536 values of two bytes fill the declared 0x20000 bytes exactly.
    EXPECT_EQ(BE16(g, 2 * 65535), 65535);
}

TEST(MkParams, DescriptionErrorsNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // An identity masking block takes 56 bytes, so it does not fit in 16, and one at 8 runs into
    // one at 0. The negative gamma is reported although its table could not fit in 200 bytes
    // either.
    for (const Case& c :
         {Case{"masking 0 identity 8192", "line 1: a block before any file"},
          Case{"file \"A\" 16\nmasking 0 identity 8192", "line 2: the block does not fit its file"},
          Case{"file \"A\" 200\nmasking 0 identity 8192\nmasking 8 identity 8192",
               "line 3: the block overlaps another"},
          Case{"file \"A\" 200\ngamma 0 1 -2", "line 2: expected a positive gamma"},
          Case{"file \"A\" 200\ncurve 0 16", "line 2: 16 is out of range"},
          Case{"file \"A\" 9\nfile \"A\" 9", "line 2: the file \"A\" again"},
          Case{"file \"A\" 0x1g", "line 1: '0x1g' is not a number"},
          Case{"tone 1", "line 1: unknown statement 'tone'"}}) {
        try {
            ParseDriverData(c.text);
            // Without this a text that parses without an error would pass unnoticed.
            ADD_FAILURE() << c.text;
        } catch (const DescriptionError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

} // namespace

TEST(ParamFile, IdenticalSubBlocksAreStoredOnce) {
    const std::vector<uint8_t> shared(1000, 0x5A);
    const std::vector<uint8_t> own = {1, 2, 3, 4, 5};
    // The equal blocks are kept apart by a different one, so sharing has to work beyond direct
    // neighbours.
    const std::vector<ParamSubBlock> blocks = {
        {0x10700, Product("QX-88015K"), 0x1080, 1, shared},
        {0x10700, Product("QX-88015K"), 0x3100, 1, own},
        {0x10700, Product("QX-88015K"), 0x3200, 1, shared},
    };
    const std::vector<uint8_t> file = BuildParamFile(blocks);
    // Two copies of the shared bytes alone would take 2000, so a smaller file can hold them only
    // once.
    EXPECT_LT(file.size(), 2 * shared.size());
    for (const ParamSubBlock& b : blocks) {
        std::vector<uint8_t> out;
        ASSERT_EQ(Lookup(file, 0x10700, "QX-88015K       ", b.deviceOption, out), 0);
        EXPECT_EQ(out, b.bytes) << b.deviceOption;
    }
}
