/*
 * Checks the search for a product's sub-block in a parameter file, and the loading of second base
 * gamma tables that builds on it. The search goes from the header through the module directory to
 * the module block and its product rows, and answers with a code and offsets into the file. The
 * loader then picks tables by colour and document, may fall back to document 0, and writes
 * straight maps when it cannot deliver. The tests build intact files in memory, damage single
 * fields, and fill outputs beforehand so that untouched memory can be recognised.
 */
#include "AutoToneTestSupport.h"

#include "imaging/autotone/LoadSecondBaseGamma.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fv::autotone;
using namespace fv::autotone::test;

namespace {

// Padded to 16 bytes like kProduct, because the search compares the full field.
const std::string kOtherProduct = "QX-99999Z       ";

// Module 0x10500 with rows for this product on the flatbed and the first film kind, and one
// for another product.
std::vector<uint8_t> SearchFile() {
    // Each row has its own fill byte and size, so a result shows which row was found. The wanted
    // module comes second, which makes the search step over another directory row first.
    return BuildParameterFile({{0x10400, {{kProduct, 0, std::vector<uint8_t>(8, 1)}}},
                               {0x10500,
                                {{kOtherProduct, 0x1080, std::vector<uint8_t>(24, 2)},
                                 {kProduct, 0x1080, std::vector<uint8_t>(40, 3)},
                                 {kProduct, 0x3100, std::vector<uint8_t>(56, 4)}}}});
}

struct SearchResult {
    int code;
    uint32_t timeStampOffset = 0, size = 0, offset = 0;
};

// A size of 0 stands for the whole file; any other value claims that many bytes, which lets a test
// present a file as cut short.
SearchResult Search(const std::vector<uint8_t>& file, uint16_t device = 0x1080,
                    const std::string& product = kProduct, uint32_t size = 0) {
    SearchResult r{};
    r.code = SeekImageProcessingSubParameterBlock(0x10500, product.c_str(), device,
                                                  size ? size : uint32_t(file.size()), file.data(),
                                                  &r.timeStampOffset, &r.size, &r.offset);
    return r;
}

// Offsets in SearchFile(): the directory row of module 0x10500 and its block.
constexpr size_t kRow = 32 + 16;
// Index 1 is module 0x10500, the second one in SearchFile().
size_t Block(const std::vector<uint8_t>& f) {
    return ModuleBlockOffset(f, 1);
}
size_t ProductRowAt(const std::vector<uint8_t>& f, int r) {
    // A block starts with 32 bytes of its own, followed by product rows of 32 bytes each, so row 1
    // begins 64 bytes into the block.
    return Block(f) + 32 + 32 * r;
}

tagL2BG_GAMMA_REQUEST Request(uint16_t condition, uint16_t document, uint16_t tables = 3,
                              uint16_t order = 1, uint16_t inBits = 16, uint16_t outBits = 16) {
    // The device is fixed at 0x1080; the test of refused requests writes its requests out in full
    // to vary it.
    return {condition, 0x1080, document, tables, order, inBits, outBits};
}

std::vector<uint32_t> Filled(uint32_t entries, uint32_t value) {
    return std::vector<uint32_t>(entries, value);
}

std::vector<uint8_t> SecondBaseFile(const std::vector<SecondBaseGammaTable>& tables) {
    return BuildParameterFile({{0x10700, {{kProduct, 0x1080, SerializeSecondBaseGamma(tables)}}}});
}

// The 0xDEAD in bytes shows whether the loader reported a size at all.
struct Loaded {
    int code;
    tagL2BG_GAMMA_INFO info{};
    uint32_t bytes = 0xDEAD;
    std::vector<uint16_t> tables;
};

Loaded Load(const std::vector<uint8_t>& file, tagL2BG_GAMMA_REQUEST request) {
    Loaded l;
    // Room for the largest request, three tables of 65536 two-byte entries. The filler 0xBEEF
    // marks entries the loader did not write.
    l.tables.assign(3 * 65536, 0xBEEF);
    l.code = LoadSecondBaseGamma(kProduct.c_str(), &request, &l.info, &l.bytes, l.tables.data(),
                                 uint32_t(file.size()), file.data());
    return l;
}

bool IsStraight16(const uint16_t* t) {
    for (uint32_t i = 0; i < 65536; ++i)
        if (t[i] != i)
            return false;
    return true;
}

} // namespace

TEST(ParameterFileSearch, FindsTheProductRowOfTheDevice) {
    std::vector<uint8_t> f = SearchFile();
    SearchResult flatbed = Search(f, 0x1080);
    ASSERT_EQ(flatbed.code, 0);
    EXPECT_EQ(flatbed.size, 40u);
    // The offset counts from the start of the file, not from the module block.
    EXPECT_EQ(f[flatbed.offset], 3);
    // The search returns where the time stamp lies, not its value; it follows the 16-byte product
    // id in the row.
    EXPECT_EQ(flatbed.timeStampOffset, ProductRowAt(f, 1) + 16);
    EXPECT_EQ(ReadLE32(f, flatbed.timeStampOffset), 0x01020304u);

    SearchResult film = Search(f, 0x3100);
    ASSERT_EQ(film.code, 0);
    EXPECT_EQ(film.size, 56u);
    EXPECT_EQ(f[film.offset], 4);
    // The module exists but has no row for this device, hence 214 and not the 211 of an unknown
    // module.
    EXPECT_EQ(Search(f, 0x3200).code, 214);
    EXPECT_EQ(Search(f, 0x1080, "QX-88015K").code, 214) << "16 bytes compared, padding included";
}

TEST(ParameterFileSearch, RefusesDamagedFilesWithTheirCodes) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
        int code;
    };
    // Codes follow the depth of the fault: 209 and 210 for the header, 211 for a module not
    // listed, 213 for a directory row or block that does not fit, 216 for a product row, and 215
    // for ranges reaching past the file. The wrapping offset matters because 0xFFFFFFF0 + 40 is 24
    // in 32 bits, which would look like a place inside the file.
    const Case cases[] = {
        {"magic", [](std::vector<uint8_t>& f) { f[0] = 'X'; }, 209},
        {"version", [](std::vector<uint8_t>& f) { WriteLE32(f, 8, 0x20000); }, 209},
        {"stored size", [](std::vector<uint8_t>& f) { WriteLE32(f, 12, uint32_t(f.size()) + 1); },
         210},
        {"module id", [](std::vector<uint8_t>& f) { WriteLE32(f, kRow, 0x10501); }, 211},
        {"directory word", [](std::vector<uint8_t>& f) { f[kRow + 4] = 1; }, 213},
        {"block tag", [](std::vector<uint8_t>& f) { f[Block(f) + 4] = 'X'; }, 213},
        {"block id", [](std::vector<uint8_t>& f) { WriteLE32(f, Block(f) + 8, 0x10700); }, 213},
        {"block size", [](std::vector<uint8_t>& f) { WriteLE32(f, kRow + 8, 0x1000); }, 213},
        {"row word", [](std::vector<uint8_t>& f) { f[ProductRowAt(f, 1) + 20] = 1; }, 216},
        {"sub-block size",
         [](std::vector<uint8_t>& f) { WriteLE32(f, ProductRowAt(f, 1) + 24, uint32_t(f.size())); },
         215},
        {"sub-block offset wraps",
         [](std::vector<uint8_t>& f) { WriteLE32(f, ProductRowAt(f, 1) + 28, 0xFFFFFFF0u); }, 215},
        {"module count",
         [](std::vector<uint8_t>& f) {
             // Rows of 16 bytes times this count make exactly 2 to the power 32, a product that is
             // 0 in 32-bit arithmetic.
             WriteLE32(f, 16, 0x10000000);
             // With the wanted id gone the search cannot end at the genuine row, so the claimed
             // count decides: 215 instead of 211.
             WriteLE32(f, kRow, 0x10501);
             WriteLE32(f, Block(f) + 8, 0x10501);
         },
         215},
        {"block offset", [](std::vector<uint8_t>& f) { WriteLE32(f, kRow + 12, 0xFFFFFFF0u); },
         215},
        {"product count",
         [](std::vector<uint8_t>& f) {
             WriteLE32(f, Block(f) + 16, 1000);
             // Both rows of this product are made to differ, so no match can end the search before
             // the 1000 claimed rows, 32000 bytes, leave the file.
             f[ProductRowAt(f, 1)] = f[ProductRowAt(f, 2)] = 'Z';
         },
         215},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh file, so faults do not add up.
        std::vector<uint8_t> f = SearchFile();
        c.damage(f);
        EXPECT_EQ(Search(f).code, c.code) << c.what;
    }
}

TEST(ParameterFileSearch, ShortOrMissingFilesAreNotParameterFiles) {
    std::vector<uint8_t> f = SearchFile();
    uint32_t stamp, size, offset;
    EXPECT_EQ(SeekImageProcessingSubParameterBlock(0x10500, kProduct.c_str(), 0x1080, 0, nullptr,
                                                   &stamp, &size, &offset),
              209);
    // The magic is intact, but 12 bytes do not hold a whole header.
    EXPECT_EQ(Search(f, 0x1080, kProduct, 12).code, 209);
    std::vector<uint8_t> header(f.begin(), f.begin() + 20);
    // The stored size has to match the shortened file, or the size check would answer 210 before
    // the missing directory is noticed.
    WriteLE32(header, 12, 20);
    EXPECT_EQ(Search(header).code, 215) << "a header cut short of its directory";
}

TEST(ParameterFileSearch, ConversionsReadLittleEndianBytes) {
    const uint8_t bytes[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(ReadIntelDWORD(bytes), 0x12345678u);
    EXPECT_EQ(ReadIntelWORD(bytes), 0x5678u);
    uint32_t value;
    // The copy keeps the bytes in file order, so the conversion must give the same number whatever
    // the byte order of the host.
    std::memcpy(&value, bytes, 4);
    EXPECT_EQ(ConvertIntelDWORDtoDWORD(value), 0x12345678u);
}

TEST(LoadSecondBaseGamma, FallbackToTheCommonTableFollowsTheCondition) {
    std::vector<uint8_t> f = SecondBaseFile({{'R', 0, 2, Filled(65536, 100)},
                                             {'G', 0, 2, Filled(65536, 200)},
                                             {'B', 0, 2, Filled(65536, 300)},
                                             {'R', 2, 2, Filled(65536, 7)}});
    struct Case {
        uint16_t condition;
        int code;
        bool loaded;
    };
    // Document 1 is not in the file. Condition 8 accepts the common tables of document 0 silently,
    // 9 accepts them but reports 130, and 0 refuses them with 80 and a straight map.
    for (Case c : {Case{8, 0, true}, Case{9, 130, true}, Case{0, 80, false}}) {
        Loaded l = Load(f, Request(c.condition, 1));
        EXPECT_EQ(l.code, c.code) << c.condition;
        // Size and geometry are reported in all three cases, the refused one included, because the
        // straight map fills the same space.
        EXPECT_EQ(l.bytes, 3u * 0x20000);
        EXPECT_EQ(l.info.bytesPerEntry, 2u);
        EXPECT_EQ(l.info.entries, 65536u);
        EXPECT_EQ(l.info.tables, 3u);
        if (c.loaded) {
            EXPECT_EQ(l.tables[0], 100);
            EXPECT_EQ(l.tables[65536], 200);
            EXPECT_EQ(l.tables[131072 + 5], 300);
            EXPECT_EQ(l.info.device, 0x1080u);
        } else {
            EXPECT_TRUE(IsStraight16(&l.tables[0]) && IsStraight16(&l.tables[131072]));
            // 0xF000 in place of the device marks a straight map that did not come from the file.
            EXPECT_EQ(l.info.device, 0xF000u);
        }
    }
    // Document 2 does exist, but only for R.
    Loaded exact = Load(f, Request(0, 2, 1, 1));
    EXPECT_EQ(exact.code, 80) << "one table reads M, never R";
    Loaded condition9 = Load(f, Request(9, 1));
    EXPECT_EQ(condition9.info.document, 0u) << "the document used is reported with 130";
}

TEST(LoadSecondBaseGamma, DescriptorsBeyondThirtyAreNotRead) {
    // The 31 tables have indexes 0 to 30, so these two values lie on either side of the limit.
    for (int wanted : {29, 30}) {
        std::vector<SecondBaseGammaTable> tables;
        // Each table is filled with its own index, so the loaded value tells which descriptor was
        // used.
        for (int k = 0; k < 31; ++k)
            tables.push_back({k == wanted ? 'M' : 'R', 3, 1, Filled(256, uint32_t(k))});
        Loaded l = Load(SecondBaseFile(tables), Request(0, 3, 1, 1, 8, 8));
        // With 8 output bits the loader packs single bytes into the buffer, so it has to be viewed
        // as bytes.
        const auto* bytes = reinterpret_cast<const uint8_t*>(l.tables.data());
        if (wanted == 29) {
            EXPECT_EQ(l.code, 0);
            EXPECT_EQ(bytes[17], 29);
        } else {
            EXPECT_EQ(l.code, 80);
            EXPECT_EQ(bytes[17], 17) << "straight map";
        }
        EXPECT_EQ(l.bytes, 256u);
    }
}

TEST(LoadSecondBaseGamma, FirstExactMatchAndLastCommonTableWin) {
    std::vector<uint8_t> f = SecondBaseFile({{'M', 0, 2, Filled(65536, 1)},
                                             {'M', 1, 2, Filled(65536, 2)},
                                             {'M', 0, 2, Filled(65536, 3)},
                                             {'M', 1, 2, Filled(65536, 4)},
                                             {'M', 0, 1, Filled(65536, 5)}});
    // Two tables fit document 1 exactly, filled with 2 and 4, and the first is taken.
    EXPECT_EQ(Load(f, Request(0, 1, 1)).tables[9], 2);
    // Document 2 is missing, so a common table is used. Of those with two-byte entries the later
    // one wins, 3 over 1.
    EXPECT_EQ(Load(f, Request(8, 2, 1)).tables[9], 3) << "the 1-byte common table does not match";
    EXPECT_EQ(Load(f, Request(8, 0, 1)).tables[9], 1) << "document 0 is an exact match";
}

TEST(LoadSecondBaseGamma, ColourOrderPlacesTheTablesAndAMissingColourStraightensAll) {
    std::vector<uint8_t> f = SecondBaseFile({{'R', 0, 2, Filled(65536, 10)},
                                             {'G', 0, 2, Filled(65536, 20)},
                                             {'B', 0, 2, Filled(65536, 30)},
                                             {'M', 0, 2, Filled(65536, 40)}});
    // Order 6 puts blue first and red last; order 1, used by most other requests here, is red,
    // green, blue.
    Loaded bgr = Load(f, Request(0, 0, 3, 6));
    EXPECT_EQ(bgr.tables[1], 30);
    EXPECT_EQ(bgr.tables[65537], 20);
    EXPECT_EQ(bgr.tables[131073], 10);
    // Order 99 is harmless with a single table, while three tables with order 7 are refused with
    // 16.
    Loaded mono = Load(f, Request(0, 0, 1, 99));
    EXPECT_EQ(mono.code, 0);
    EXPECT_EQ(mono.tables[1], 40);
    EXPECT_EQ(mono.tables[65537], 0xBEEF) << "one table only";

    std::vector<uint8_t> noGreen =
        SecondBaseFile({{'R', 0, 2, Filled(65536, 10)}, {'B', 0, 2, Filled(65536, 30)}});
    // R and B are present, but loading them beside a straight green would shift the colours, so
    // the three tables become straight together.
    Loaded l = Load(noGreen, Request(0, 0));
    EXPECT_EQ(l.code, 80);
    EXPECT_TRUE(IsStraight16(&l.tables[0]) && IsStraight16(&l.tables[65536]) &&
                IsStraight16(&l.tables[131072]));
}

TEST(LoadSecondBaseGamma, EntriesAreAssembledLeastSignificantByteFirst) {
    std::vector<uint32_t> t = IdentityTable();
    t[5] = 0x1234;
    Loaded l = Load(SecondBaseFile({{'M', 0, 2, t}}), Request(0, 0, 1));
    ASSERT_EQ(l.code, 0);
    // Stored as 0x34, 0x12; read the other way round the entry would be 0x3412.
    EXPECT_EQ(l.tables[5], 0x1234);
    EXPECT_EQ(l.tables[65535], 65535);
}

TEST(LoadSecondBaseGamma, RefusedRequestsLeaveTheTablesAlone) {
    struct Case {
        tagL2BG_GAMMA_REQUEST request;
        int code;
    };
    // Each request differs from an acceptable one in a single field, in the order condition,
    // device, document, tables, order, input bits and output bits, so each code belongs to one
    // check.
    const Case cases[] = {
        {{1, 0x1080, 0, 3, 1, 16, 16}, 37}, {{8, 0x1081, 0, 3, 1, 16, 16}, 34},
        {{8, 0x1080, 4, 3, 1, 16, 16}, 36}, {{8, 0x1080, 0, 2, 1, 16, 16}, 31},
        {{8, 0x1080, 0, 3, 7, 16, 16}, 16}, {{8, 0x1080, 0, 3, 1, 10, 16}, 28},
        {{8, 0x1080, 0, 3, 1, 16, 9}, 29},
    };
    std::vector<uint8_t> f = SecondBaseFile({{'M', 0, 2, IdentityTable()}});
    for (const Case& c : cases) {
        Loaded l = Load(f, c.request);
        EXPECT_EQ(l.code, c.code);
        EXPECT_EQ(l.info.bytesPerEntry + l.info.entries + l.info.tables, 0u);
        // A refusal comes before anything is reported or written, unlike a failed search, which
        // still delivers straight maps.
        EXPECT_EQ(l.bytes, 0xDEADu);
        EXPECT_EQ(l.tables[7], 0xBEEF);
    }
}

TEST(LoadSecondBaseGamma, StraightMapsOfEveryShape) {
    std::vector<uint8_t> noModule = BuildParameterFile({{0x10500, {{kProduct, 0x1080, {1}}}}});
    Loaded bytes8 = Load(noModule, Request(8, 0, 1, 1, 8, 8));
    // The file lacks the gamma module. The code says so, yet the table is filled and can be used.
    EXPECT_EQ(bytes8.code, 211);
    EXPECT_EQ(bytes8.bytes, 256u);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes8.tables.data());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(b[i], i);

    Loaded wide = Load(noModule, Request(8, 0, 3, 1, 8, 16));
    EXPECT_EQ(wide.bytes, 3u * 512);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(wide.tables[2 * 256 + i], 257 * i);
}

TEST(LoadSecondBaseGamma, TablesReachingPastTheSubBlockAreNotRead) {
    std::vector<uint8_t> sub = SerializeSecondBaseGamma({{'M', 0, 2, IdentityTable()}});
    // The first pass leaves only 100 bytes for a table of 131072. The second claims three
    // descriptors, at least 64 bytes with the header, in a sub-block cut to 40.
    for (int damage = 0; damage < 2; ++damage) {
        std::vector<uint8_t> bad = sub;
        if (damage == 0)
            WriteLE32(bad, 16 + 12, uint32_t(bad.size()) - 100); // data offset near the end
        else
            WriteLE32(bad, 12, 3); // descriptors past the end are claimed
        bad.resize(damage == 0 ? bad.size() : 40);
        Loaded l =
            Load(BuildParameterFile({{0x10700, {{kProduct, 0x1080, bad}}}}), Request(8, 1, 1));
        EXPECT_EQ(l.code, 215) << damage;
        EXPECT_TRUE(IsStraight16(&l.tables[0]));
        EXPECT_EQ(l.info.device, 0xF000u);
    }
}
