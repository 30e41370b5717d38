/*
 * Builds small parameter files in memory and looks one sub-block up in them with
 * FindParamSubBlock, under the grain, dust and unsharp rule sets. Find wraps that call with the
 * module, product, tag and version that GrainFile writes, so a test only varies the file or the
 * rules. Marker bytes in the bodies tell which of several rows was found. The last test walks the
 * counted tables inside a sub-block with CountedTableCursor.
 */
#include "FilterTestSupport.h"

#include "imaging/filters/ParamFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace fv::filters;
using namespace fv::filters::test;

namespace {
namespace param_file {

constexpr char kGG[] = "GGPPSB  ";

std::vector<uint8_t> Body(uint8_t marker) { return std::vector<uint8_t>(16, marker); }

// One grain module with one product row for this scanner.
std::vector<uint8_t> GrainFile() {
    return BuildParamFile({{kModuleGrain, {{kProduct, TaggedSubBlock(kGG, 0x20000, Body(7))}}}});
}

// The block found points into the file, so the file must outlive the result. It is copied out
// whatever the code is, so its contents count only after a 0.
int Find(const std::vector<uint8_t>& file, const ParamLookupRules& rules,
         ParamSubBlock* out = nullptr) {
    ParamSubBlock block;
    const int err = FindParamSubBlock(file.data(), uint32_t(file.size()), kModuleGrain,
                                      kProduct.data(), rules, kGG, 0x20000, &block);
    if (out)
        *out = block;
    return err;
}

TEST(ParamFile, AccessorsAreLittleEndianAtAnyAddress) {
    uint8_t bytes[7] = {};
    SetDwordIntel(bytes + 1, 0x11223344);
    SetWordIntel(bytes + 5, 0xA1B2);
    const uint8_t expected[7] = {0, 0x44, 0x33, 0x22, 0x11, 0xB2, 0xA1};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 7));
    EXPECT_EQ(0x11223344u, GetDwordIntel(bytes + 1));
    EXPECT_EQ(0xA1B2u, GetWordIntel(bytes + 5));
    // The word at offset 1 is the low half of the dword there, 0x3344, because the low bytes come
    // first.
    EXPECT_EQ(0x3344u, GetWordIntel(bytes + 1));
}

TEST(ParamFile, FindsTheSubBlockAndItsStamp) {
    const auto file = GrainFile();
    ParamSubBlock block;
    ASSERT_EQ(0, Find(file, kGrainLookup, &block));
    EXPECT_EQ(file.data() + SubBlockOffset(file, 0, 0), block.data);
    // 32 bytes of header, 16 of body and 16 of closing frame make 64, and the body therefore
    // starts at byte 32.
    EXPECT_EQ(32u + 16 + 16, block.size);
    EXPECT_EQ(0x01020304u, block.timeStamp);
    EXPECT_EQ(7, block.data[32]);
}

// Each damage is applied to the one-module file; every reader answers the same code.
TEST(ParamFile, DamagedFilesAnswerTheirCode) {
    using Damage = std::function<void(std::vector<uint8_t>&)>;
    const auto sub = [](const std::vector<uint8_t>& f) { return SubBlockOffset(f, 0, 0); };
    const auto block = [](const std::vector<uint8_t>& f) { return ModuleBlockOffset(f, 0); };
    const struct {
        const char* name;
        Damage damage;
        int code;
    } cases[] = {
        {"magic", [](auto& f) { f[3] = 'x'; }, 209},
        {"version", [](auto& f) { SetDwordIntel(&f[8], 0x10001); }, 209},
        {"shorter than a header", [](auto& f) { f.resize(20); }, 209},
        {"size field one off", [](auto& f) { SetDwordIntel(&f[12], uint32_t(f.size() + 1)); }, 210},
        {"module id", [](auto& f) { SetDwordIntel(&f[32], 0x10b00); }, 211},
        {"directory past the end", [](auto& f) { SetDwordIntel(&f[16], 0x10000000); }, 211},
        {"block magic", [&](auto& f) { f[block(f) + 7] = 'x'; }, 213},
        {"block carries another id", [&](auto& f) { SetDwordIntel(&f[block(f) + 8], 0x10400); }, 211},
        {"block size", [&](auto& f) { SetDwordIntel(&f[block(f) + 12], 1); }, 212},
        {"block past the end", [](auto& f) { SetDwordIntel(&f[32 + 12], 0xFFFFFFF0u); }, 212},
        {"product rows past the block", [&](auto& f) { SetDwordIntel(&f[block(f) + 16], 0x08000000); }, 212},
        {"product id NUL-padded", [&](auto& f) { f[block(f) + 32 + 15] = 0; }, 214},
        {"sub-block tag", [&](auto& f) { f[sub(f) + 2] = 'g'; }, 216},
        {"sub-block version", [&](auto& f) { SetDwordIntel(&f[sub(f) + 8], 0x20001); }, 216},
        {"sub-block size field", [&](auto& f) { SetDwordIntel(&f[sub(f) + 12], 63); }, 215},
        {"sub-block offset past the block", [&](auto& f) { SetDwordIntel(&f[block(f) + 32 + 28], 0xFFFFFFF0u); }, 215},
        {"sub-block size past the block", [&](auto& f) {
             // Both size fields get the same value; if just one changed, the two would disagree
             // and already give 215, as in the case of 63 above, without the bounds being tested.
             SetDwordIntel(&f[block(f) + 32 + 24], 0x7FFFFFF0);
             SetDwordIntel(&f[sub(f) + 12], 0x7FFFFFF0);
         }, 215},
        {"closing tag one byte", [&](auto& f) { f[sub(f) + 64 - 16 + 5] = 'X'; }, 216},
        {"end mark", [&](auto& f) { SetDwordIntel(&f[sub(f) + 64 - 8], 0xFFFFFFFEu); }, 216},
        {"end word", [&](auto& f) { f[sub(f) + 63] = 'D'; }, 216},
    };
    for (const auto& c : cases) {
        auto file = GrainFile();
        c.damage(file);
        for (const auto* rules : {&kGrainLookup, &kDustLookup, &kUnsharpLookup})
            EXPECT_EQ(c.code, Find(file, *rules)) << c.name;
    }
    ParamSubBlock found;
    EXPECT_EQ(208, FindParamSubBlock(nullptr, 100, kModuleGrain, kProduct.data(), kGrainLookup,
                                     kGG, 0x20000, &found));
    const auto file = GrainFile();
    EXPECT_EQ(208, FindParamSubBlock(file.data(), 0, kModuleGrain, kProduct.data(),
                                     kGrainLookup, kGG, 0x20000, &found));
}

// The first acceptable row wins, so the order of the rows decides the result. The grain rules skip
// rows with a flag or a device option, the dust rules skip flagged rows but accept the option, and
// the unsharp rules take the first row as it is. Among products 3, 4 and 5 they therefore stop at
// 5, 4 and 3.
TEST(ParamFile, ReadersDifferInTheirRowTests) {
    // Directory: the first row of the module carries a flag, the second is valid.
    auto flagged = BuildParamFile({{kModuleGrain, {{kProduct, TaggedSubBlock(kGG, 0x20000, Body(1))}}, 1},
                                   {kModuleGrain, {{kProduct, TaggedSubBlock(kGG, 0x20000, Body(2))}}}});
    // Products: a row with a flag, one with device option 1, then the plain one.
    ProductRow withFlag{kProduct, TaggedSubBlock(kGG, 0x20000, Body(3)), 1, 0};
    ProductRow withOption{kProduct, TaggedSubBlock(kGG, 0x20000, Body(4)), 0, 1};
    ProductRow plain{kProduct, TaggedSubBlock(kGG, 0x20000, Body(5)), 0, 0};
    auto products = BuildParamFile({{kModuleGrain, {withFlag, withOption, plain}}});
    const struct {
        const ParamLookupRules* rules;
        uint8_t fromDirectory, fromProducts;
    } cases[] = {{&kGrainLookup, 2, 5}, {&kDustLookup, 2, 4}, {&kUnsharpLookup, 1, 3}};
    for (const auto& c : cases) {
        ParamSubBlock block;
        ASSERT_EQ(0, Find(flagged, *c.rules, &block));
        EXPECT_EQ(c.fromDirectory, block.data[32]);
        ASSERT_EQ(0, Find(products, *c.rules, &block));
        EXPECT_EQ(c.fromProducts, block.data[32]);
    }
}

TEST(ParamFile, EmptyDirectoryAndModule) {
    // Grain rules answer an empty directory with 211 and an empty module with 214; unsharp rules
    // give 208 and 213 for the same files, so the same condition has a different code for each
    // reader.
    const auto noModules = BuildParamFile({});
    const auto noProducts = BuildParamFile({{kModuleGrain, {}}});
    EXPECT_EQ(211, Find(noModules, kGrainLookup));
    EXPECT_EQ(208, Find(noModules, kUnsharpLookup));
    EXPECT_EQ(214, Find(noProducts, kGrainLookup));
    EXPECT_EQ(213, Find(noProducts, kUnsharpLookup));
}

TEST(ParamFile, CountedTablesStopAtTheClosingFrame) {
    // Two tables fill the body: a 16-byte header, two rows of 8 bytes, then a second 16-byte
    // header that ends right at the closing frame.
    std::vector<uint8_t> body(16 + 2 * 8 + 16, 0);
    SetDwordIntel(&body[0], 2);           // two rows of 8 bytes
    SetDwordIntel(&body[32], 0x00010001); // counted as 16 bits: one row
    const auto sub = TaggedSubBlock(kGG, 0x20000, body);
    ParamSubBlock block{sub.data(), uint32_t(sub.size()), 0};
    CountedTableCursor cursor(block);
    CountedTableCursor::Table t;
    ASSERT_TRUE(cursor.Next(8, false, &t));
    EXPECT_EQ(2u, t.count);
    EXPECT_EQ(sub.data() + 48, t.rows);
    // The try that must fail runs on a copy, so cursor still stands at the second header for the
    // call after it.
    CountedTableCursor again = cursor;
    EXPECT_FALSE(again.Next(1, false, &t)); // 0x10001 rows of 1 byte run into the frame
    // Read as 16 bits, 0x00010001 gives 1, and a row size of 0 needs no bytes, so the table fits
    // with nothing left before the frame.
    ASSERT_TRUE(cursor.Next(0, true, &t));
    EXPECT_EQ(1u, t.count);
    EXPECT_FALSE(cursor.Next(0, false, &t)); // no room left for another header
}

} // namespace param_file
} // namespace
