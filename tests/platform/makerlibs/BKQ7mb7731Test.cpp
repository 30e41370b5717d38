/*
 * Draws 1-bit pages in memory, lets BKQ7b_doBlockSelection split them into blocks, and checks
 * their number, place, size and kind as well as the refusal of bad arguments. The library writes a
 * count and fixed-size records into a work area owned by the caller, which Read turns into SBlock
 * values. Parameters stay set inside the library between calls, so the fixture sets both before
 * each test.
 */
#include "makerlibs/BKQ7mb7731.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A 1-bit page at 75 dpi.
struct SBits {
    uint32_t w, h, bytesPerRow;
    std::vector<uint8_t> bits;
    // Rows are rounded up to whole bytes, so 600 pixels take 75. bits is declared after
    // bytesPerRow because its size depends on it.
    SBits(uint32_t width, uint32_t height)
        : w(width), h(height), bytesPerRow((width + 7) / 8), bits(size_t(bytesPerRow) * height) {}
    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
    void Set(uint32_t x, uint32_t y) { bits[y * bytesPerRow + x / 8] |= uint8_t(0x80 >> (x % 8)); }
    // Both ends are included, so 300 to 449 is 150 pixels wide.
    void Box(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        for (uint32_t y = y0; y <= y1; ++y)
            for (uint32_t x = x0; x <= x1; ++x)
                Set(x, y);
    }
    // The description points into bits, so the page must outlive it.
    BKImageDesc Desc() const { return BKImageDesc{bits.data(), bytesPerRow, w, h, 75, 1}; }
};

struct SBlock {
    uint16_t x, y, w, h, kind;
};

std::vector<SBlock> Read(const std::vector<uint8_t>& work) {
    // Copying the two bytes avoids any demand on the alignment of the work area.
    auto get = [&](size_t at) {
        uint16_t v;
        std::memcpy(&v, work.data() + at, 2);
        return v;
    };
    std::vector<SBlock> out;
    for (uint16_t i = 0; i < get(kBKResultCountOffset); ++i) {
        const size_t r = kBKResultRecordsOffset + size_t(i) * kBKResultRecordSize;
        out.push_back({get(r + 2), get(r + 4), get(r + 6), get(r + 8), get(r + 10)});
    }
    return out;
}

class BlockLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(BKQ7b_setParameter(kBKParamSmear, 1), kBKNoErr);
        ASSERT_EQ(BKQ7b_setParameter(kBKParamPhotoDensity, 128), kBKNoErr);
    }
    // The filling is not zero, so a library that relied on a cleared work area would be noticed.
    std::vector<uint8_t> work = std::vector<uint8_t>(0x100000, 0xee);
};

TEST_F(BlockLibrary, ClassifiesPhotographsTextRulesAndSpecks) {
    SBits page(600, 800);
    page.Box(300, 100, 449, 249);              // a photograph, solid
    // Words are 21 by 7 pixels with gaps of 7 both ways, which smearing must close to give one
    // block. The last line ends at 560, so the block is 161 = 12 * 14 - 7 high.
    for (uint32_t line = 0; line < 12; ++line) // a paragraph of words
        for (uint32_t word = 0; word < 8; ++word)
            page.Box(40 + word * 28, 400 + line * 14, 40 + word * 28 + 20, 400 + line * 14 + 6);
    page.Box(40, 700, 560, 701); // a rule
    page.Box(580, 20, 581, 21);  // a speck
    // A graphic: a frame with a cross in it, light on ink.
    page.Box(300, 300, 500, 302);
    page.Box(300, 498, 500, 500);
    page.Box(300, 300, 302, 500);
    page.Box(498, 300, 500, 500);
    page.Box(300, 399, 500, 401);
    const BKImageDesc desc = page.Desc();
    // The rectangle includes its last column and row, hence the - 1.
    const BKRect all{0, 0, page.w - 1, page.h - 1};
    ASSERT_EQ(BKQ7b_doBlockSelection(&desc, &all, work.data(), uint32_t(work.size()), 0), kBKNoErr);
    const auto blocks = Read(work);
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0].x, 580); // in the order of their first pixel
    EXPECT_EQ(blocks[0].kind, kBKKindSpeck);
    EXPECT_EQ(blocks[1].x, 300);
    EXPECT_EQ(blocks[1].w, 150);
    EXPECT_EQ(blocks[1].h, 150);
    EXPECT_EQ(blocks[1].kind, kBKKindPhoto);
    EXPECT_EQ(blocks[2].kind, kBKKindGraphic);
    EXPECT_EQ(blocks[3].kind, kBKKindText);
    EXPECT_EQ(blocks[3].x, 40);
    EXPECT_EQ(blocks[3].h, 12 * 14 - 7);
    EXPECT_EQ(blocks[4].kind, kBKKindRule);

    // Without smearing every word is a block of its own.
    ASSERT_EQ(BKQ7b_setParameter(kBKParamSmear, 0), kBKNoErr);
    ASSERT_EQ(BKQ7b_doBlockSelection(&desc, &all, work.data(), uint32_t(work.size()), 0), kBKNoErr);
    // The 96 words now count singly, beside photograph, graphic, rule and speck: 100 blocks.
    EXPECT_EQ(Read(work).size(), 4u + 12 * 8);
}

TEST_F(BlockLibrary, RefusesDamagedRequests) {
    SBits page(64, 40);
    page.Box(10, 10, 30, 30);
    BKImageDesc desc = page.Desc();
    const BKRect all{0, 0, 63, 39};
    // Column 64 is one past the last of a page 64 pixels wide.
    const BKRect outside{0, 0, 64, 39};
    EXPECT_EQ(BKQ7b_doBlockSelection(&desc, &outside, work.data(), 0x100000, 0), kBKBadArgument);
    EXPECT_EQ(BKQ7b_doBlockSelection(&desc, &all, work.data(), 0x100000, 1), kBKBadArgument);
    EXPECT_EQ(BKQ7b_doBlockSelection(&desc, &all, work.data(), 15, 0), kBKWorkAreaTooSmall);
    EXPECT_EQ(BKQ7b_doBlockSelection(&desc, &all, work.data(), 16 + 47, 0), kBKWorkAreaTooSmall);
    // For this one block 16 + 48 = 64 bytes are just enough; 63 were refused above.
    EXPECT_EQ(BKQ7b_doBlockSelection(&desc, &all, work.data(), 16 + 48, 0), kBKNoErr);
    // 64 pixels need 8 bytes a row.
    desc.bytesPerRow = 7;
    EXPECT_EQ(BKQ7b_doBlockSelection(&desc, &all, work.data(), 0x100000, 0), kBKBadArgument);
    // Starts again from a valid description, so that only the depth is wrong.
    desc = page.Desc();
    desc.bitsPerPixel = 8;
    EXPECT_EQ(BKQ7b_doBlockSelection(&desc, &all, work.data(), 0x100000, 0), kBKBadArgument);
    EXPECT_EQ(BKQ7b_setParameter(7, 1), kBKUnknownParameter);
    EXPECT_EQ(BKQ7b_setParameter(kBKParamSmear, 2), kBKBadArgument);
    EXPECT_EQ(BKQ7b_setParameter(kBKParamPhotoDensity, 257), kBKBadArgument);
}

} // namespace
