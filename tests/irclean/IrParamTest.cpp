// The infrared block of the image-processing parameter file: lookup by product id, the
// parameter row chosen by film kind, resolution and level, and every refusal.
#include "IrFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace fv::irtest {
namespace {

// Assembles the word byte by byte, so neither the host's byte order nor the alignment of `at`
// matters. There is no bounds check: four bytes must exist from `at` on.
uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
// Writes two bytes only, so damaging a 16-bit field leaves its neighbour intact.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Where things lie in a file of ParamFile(): the module block, the sub-block, a row.
struct Layout {
    // All three are absolute offsets from the start of the file, although the file stores the
    // sub-block's offset relative to its module.
    size_t module, sub, row;
};
// Follows the first directory entry at byte 32 to its module, then the module's first product
// entry to the sub-block. Rows start 96 bytes into that and are 160 bytes apart, so row 2 is at
// sub + 416. All 24 rows are read, which needs 96 + 24 * 160 = 3936 bytes there. Without a match
// `row` stays 0; with several the last one wins.
Layout Locate(const std::vector<uint8_t>& file, uint32_t negative, uint32_t dpi, uint32_t level) {
    Layout l{};
    l.module = LE32(file, 32 + 12);
    l.sub = l.module + LE32(file, l.module + 32 + 28);
    for (size_t r = 0; r < 24; ++r) {
        size_t at = l.sub + 96 + r * 160;
        if (LE32(file, at + 4) == negative && LE32(file, at + 8) == dpi &&
            LE32(file, at + 12) == level)
            l.row = at;
    }
    return l;
}

// The defaults ask for positive film at 1200 dpi and level 1, the same row the damage test
// locates.
uint8_t Read(const std::vector<uint8_t>& file, tagDERA1_CORRECT_PARAM& p, tagDERA1_SCALE_PARAM& s,
             uint32_t dpi = 1200, uint8_t negative = 0, uint16_t level = 1,
             const char* product = kProduct) {
    tagDERA1_IMAGE_INFO vis = Colour(100, 100, dpi, 8);
    vis.cNegative = negative;
    return Set_Correct_Param(file.data(), uint32_t(file.size()), &vis, &p, &s, product, level);
}

TEST(IrParam, ShippedFileGivesTheRowOfFilmKindResolutionAndLevel) {
    const std::vector<uint8_t> file = ShippedParamFile();
    tagDERA1_CORRECT_PARAM p{};
    tagDERA1_SCALE_PARAM s{};
    ASSERT_EQ(Read(file, p, s, 2400, 1, 0), kDera1Ok);
    EXPECT_DOUBLE_EQ(s.dCoef1, 3e-4);
    EXPECT_DOUBLE_EQ(s.dCoef2, 0.0);
    EXPECT_EQ(s.dwScaleCentre, 5100u);
    EXPECT_EQ(p.wThrMode, 1);
    EXPECT_DOUBLE_EQ(p.dThrCoefLow, 2.5); // level 0: 5/2
    EXPECT_DOUBLE_EQ(p.dThrCoefHigh, 2.0);
    EXPECT_EQ(p.wBlockSize, 64); // 2400 dpi geometry
    EXPECT_EQ(p.wShiftStepX, 2);
    EXPECT_EQ(p.wExpandRadius, 3);  // 2 at 2400 dpi, one more at level 0
    EXPECT_EQ(p.wMixColourLow, 63);
    EXPECT_EQ(p.wCorrectLimit, 256); // negative film: every level corrected
    EXPECT_EQ(p.wIrReduce, 1);
    EXPECT_EQ(p.wAverageWeightOctagon, 4);
    ASSERT_EQ(Read(file, p, s, 600, 0, 2), kDera1Ok);
    EXPECT_DOUBLE_EQ(p.dThrCoefLow, 3.5);
    EXPECT_EQ(p.wBlockSize, 32);
    EXPECT_EQ(p.wCorrectLimit, 250); // positive film
    // A resolution without a row.
    EXPECT_EQ(Read(file, p, s, 1600, 0, 1), kDera1SubBlockContent);
    // Level 3 fails at a resolution that does have rows, with the same code as a missing
    // resolution.
    EXPECT_EQ(Read(file, p, s, 1200, 0, 3), kDera1SubBlockContent);
}

TEST(IrParam, DamagedFilesAreRefusedWithTheirCode) {
    const std::vector<uint8_t> good = ParamFile(irclean::ShippedIrParameters());
    // The row damaged below has to be the one Read() selects by default, or the damage could go
    // unnoticed.
    const Layout l = Locate(good, 0, 1200, 1);
    ASSERT_NE(l.row, 0u);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        uint8_t expected;
    };
    // Each case breaks one field and leaves the others as written. Changing the id in the
    // directory entry at byte 32 means no module is found, while changing it in the module block
    // itself is a tag error. The limits are tried one step outside: 3999 and 6301 around the
    // centre's range, and 256 just past the last bin of a 256-entry histogram. The offsets in `l`
    // hold for every copy, since no case moves anything.
    const Case cases[] = {
        {"magic", [](auto& b) { b[0] = 'X'; }, kDera1ParamFileHeader},
        {"version", [](auto& b) { Put32(b, 8, 0x10001); }, kDera1ParamFileHeader},
        {"size word", [](auto& b) { Put32(b, 12, LE32(b, 12) + 1); }, kDera1ParamFileSize},
        {"no module", [](auto& b) { Put32(b, 32, 0x10400); }, kDera1NoModule},
        {"module outside", [](auto& b) { Put32(b, 32 + 12, uint32_t(b.size())); }, kDera1NoModule},
        {"module size", [&](auto& b) { Put32(b, l.module + 12, LE32(b, l.module + 12) - 4); },
         kDera1ModuleSize},
        {"module tag", [&](auto& b) { b[l.module] = 'X'; }, kDera1ModuleTag},
        {"module id", [&](auto& b) { Put32(b, l.module + 8, 0x10500); }, kDera1ModuleTag},
        {"product", [&](auto& b) { b[l.module + 32] = 'Z'; }, kDera1NoProduct},
        {"sub-block outside", [&](auto& b) { Put32(b, l.module + 32 + 28, 0xFFFFFF00); },
         kDera1SubBlockSize},
        {"sub-block size", [&](auto& b) { Put32(b, l.sub, LE32(b, l.sub) - 1); },
         kDera1SubBlockSize},
        {"sub-block version", [&](auto& b) { Put32(b, l.sub + 4, 0x10004); },
         kDera1SubBlockContent},
        {"zero denominator", [&](auto& b) { Put32(b, l.sub + 24 + 16 * 2, 0); },
         kDera1SubBlockContent},
        {"centre 3999", [&](auto& b) { Put32(b, l.sub + 80, 3999); }, kDera1SubBlockContent},
        {"centre 6301", [&](auto& b) { Put32(b, l.sub + 80, 6301); }, kDera1SubBlockContent},
        {"ratio divisor", [&](auto& b) { Put16(b, l.row + 76, 0); }, kDera1SubBlockContent},
        {"resolution key", [&](auto& b) { Put32(b, l.row + 8, 1600); }, kDera1SubBlockContent},
        {"top bin 256", [&](auto& b) { Put16(b, l.row + 118, 256); }, kDera1ParamRange},
    };
    for (const Case& c : cases) {
        // A fresh copy each time keeps one case's damage out of the next.
        std::vector<uint8_t> file = good;
        c.damage(file);
        tagDERA1_CORRECT_PARAM p{};
        tagDERA1_SCALE_PARAM s{};
        EXPECT_EQ(Read(file, p, s), c.expected) << c.what;
    }
    tagDERA1_CORRECT_PARAM p{};
    tagDERA1_SCALE_PARAM s{};
    // The undamaged file passes, which ties each refusal above to its damage.
    EXPECT_EQ(Read(good, p, s), kDera1Ok);
    EXPECT_DOUBLE_EQ(p.dMinBlockDev, 6.0);
    // Centre 4000 and 6300 are still accepted.
    for (uint32_t centre : {4000u, 6300u}) {
        std::vector<uint8_t> file = good;
        Put32(file, l.sub + 80, centre);
        EXPECT_EQ(Read(file, p, s), kDera1Ok) << centre;
    }
    // A file cut short: its size word matches, its module no longer fits.
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(l.sub + 100));
    // Without the corrected size word the file would already be refused with kDera1ParamFileSize,
    // as in the "size word" case, and the module's extent would not be what is tested. The cut
    // leaves the sub-block's 96 leading bytes and 4 bytes of its first row.
    Put32(cut, 12, uint32_t(cut.size()));
    EXPECT_EQ(Read(cut, p, s), kDera1NoModule);
}

TEST(IrParam, ProductIdMustBeSixteenCharacters) {
    const std::vector<uint8_t> file = ShippedParamFile();
    tagDERA1_CORRECT_PARAM p{};
    tagDERA1_SCALE_PARAM s{};
    // Fifteen characters, then seventeen: a wrong length is reported as kDera1Internal, apart from
    // the well-formed but unknown id of sixteen below, which gives kDera1NoProduct. The padding
    // spaces therefore count.
    EXPECT_EQ(Read(file, p, s, 1200, 0, 1, "QX-88015K      "), kDera1Internal);
    EXPECT_EQ(Read(file, p, s, 1200, 0, 1, "QX-88015K        "), kDera1Internal);
    EXPECT_EQ(Read(file, p, s, 1200, 0, 1, "QX-99999K       "), kDera1NoProduct);
    EXPECT_EQ(Read(file, p, s, 1200, 0, 1, nullptr), kDera1NullPointer);
}

} // namespace
} // namespace fv::irtest
