/*
 * Exercises a parameter store against big-endian parameter files written into a temporary
 * directory. Each test builds file images, writes them under the names the descriptors carry,
 * makes a store loaded with those descriptors and asks it for blocks by header. A file has to be
 * on disk before the first request for it, because a failed load is remembered. Files get
 * different base numbers, so the first gamma entry tells which file answered. The store is a
 * single shared instance that the fixture deletes after each test.
 */
#include "core/params/CParamDB.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// File names of the fixture, by string-list item.
std::string NameOf(int16_t item) { return "item" + std::to_string(item) + ".prm"; }

// Big-endian file contents.
struct FileImage {
    std::vector<unsigned char> bytes;
    explicit FileImage(size_t size) : bytes(size, 0) {}
    void Put16(size_t offset, uint16_t v) {
        bytes.at(offset) = uint8_t(v >> 8);
        bytes.at(offset + 1) = uint8_t(v);
    }
    // A set is 56 bytes: 27 big-endian coefficients at 0 to 53 and the scale at 54. Negative
    // coefficients are stored in two's complement, so -2048 becomes F8 00.
    void Masking(size_t offset, std::vector<int16_t> coefficients, int16_t scale) {
        for (size_t i = 0; i < coefficients.size(); ++i)
            Put16(offset + 2 * i, uint16_t(coefficients[i]));
        Put16(offset + 54, uint16_t(scale));
    }
    // Entry i of each table holds i + base.
    void Gamma(size_t offset, int channels, uint16_t base) {
        // Tables lie 0x20000 bytes apart, 65536 entries of two bytes, and entries wrap at 16 bits:
        // with base 100 the last entry of table 1 is 65535 + 101 = 65636, stored as 100.
        for (int c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < 65536; ++i)
                Put16(offset + 0x20000 * c + 2 * i, uint16_t(i + base + c));
    }
    std::string str() const { return std::string(bytes.begin(), bytes.end()); }
};

class CParamDBTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint32_t i = 0; i < sNumOfDDP; ++i) {
            const SDDParamRow& row = sDDParam[i];
            SPDBDesc d{row.kind, row.id, row.key, row.byte, row.flags, {}, row.offset, row.size,
                       row.swapUnit};
            fv::pstr::FromC(NameOf(row.item).c_str(), d.fileName, sizeof(d.fileName));
            descs_.push_back(d);
        }
    }
    // Tests must not delete the store they are using: the current one is deleted here, while the
    // temporary directories still exist, and deleting null does nothing when no store is left.
    void TearDown() override { delete CParamDB::GetDB(); }
    // A new store replaces (and deletes) the current one.
    CParamDB* MakeStore() {
        auto* db = new CParamDB;
        for (const SPDBDesc& d : descs_)
            db->AddData(d);
        return db;
    }
    void Write(int16_t item, const FileImage& image) {
        fv::test::WriteFile(prefs_ / NameOf(item), image.str());
    }
    // The blocks follow without gaps: masking at 0 (0x38 bytes), three gamma tables at 0x38
    // (0x60000 bytes), masking at 0x60038 and one gamma table at 0x60070, which ends at the file's
    // size of 0x80070.
    static FileImage ColourFile(uint16_t base) {
        FileImage f(0x80070);
        std::vector<int16_t> masking(27, 0);
        masking[0] = 4096;
        masking[1] = -2048;
        f.Masking(0, masking, 8192);
        f.Gamma(0x38, 3, base);
        f.Masking(0x60038, masking, 8192);
        f.Gamma(0x60070, 1, base);
        return f;
    }

    // Members are initialised in this order and destroyed in reverse, so each directory must
    // precede the guard that takes its path.
    fv::test::TempDir home_;
    fv::test::ScopedEnv homeEnv_{"HOME", home_.path()};
    fv::test::TempDir prefs_;
    fv::test::ScopedEnv localEnv_{"FV_LOCAL_PREFERENCES_DIR", prefs_.path()};
    std::vector<SPDBDesc> descs_;
};

const uint16_t* U16(void* p) { return static_cast<const uint16_t*>(p); }

TEST_F(CParamDBTest, AnswersBlocksInHostOrderAndConvertsMasking) {
    Write(10, ColourFile(100)); // positive film
    Write(8, ColourFile(200));  // negative film
    FileImage blocks(0x180);
    blocks.bytes[0x80] = 0xAB; // curve-point blocks are not swapped
    blocks.bytes[0x81] = 0xCD;
    Write(3, blocks);
    auto db = MakeStore();
    EXPECT_EQ(CParamDB::GetDB(), db);

    const uint16_t* gamma = U16(db->GetData({0, 1, 2, 0, 8}));
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma[0], 100);
    EXPECT_EQ(gamma[65535 + 65536], uint16_t(65535 + 100 + 1)); // green table, last entry

    const uint16_t* raw = U16(db->GetData({0, 1, 2, 0, 1}));
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(int16_t(raw[1]), -2048);
    EXPECT_EQ(raw[27], 8192);
    const uint16_t* converted = U16(db->GetData({0, 1, 2, 0, 2}));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted[0], 4096);
    // -2048 is 0xF800 in the raw block; converted it is sign and magnitude, 0x8000 | 0x0800. At
    // scale 8192 the magnitudes stay as they were.
    EXPECT_EQ(converted[1], 0x8800);
    EXPECT_EQ(converted[2], 0);

    const uint8_t* negativeBlock = static_cast<uint8_t*>(db->GetData({0, 1, 0, 1, 0x10000}));
    ASSERT_NE(negativeBlock, nullptr);
    EXPECT_EQ(negativeBlock[0], 0xAB);
    EXPECT_EQ(negativeBlock[1], 0xCD);
    EXPECT_EQ(U16(db->GetData({0, 1, 2, 1, 8}))[0], 200); // the negative file now in slot A

    for (SPDBHeader none : {SPDBHeader{0, 2, 2, 0, 8}, SPDBHeader{0, 1, 3, 0, 8},
                            SPDBHeader{0, 0, 2, 0, 0x40}})
        EXPECT_EQ(db->GetData(none), nullptr);
}

TEST_F(CParamDBTest, SwitchingFilesReleasesAndRereads) {
    FileImage flatbed(0x1000E0);
    flatbed.Gamma(0x38, 3, 7);
    std::vector<int16_t> masking(27, 0);
    flatbed.Masking(0, masking, 8192);
    Write(6, flatbed);
    Write(10, ColourFile(100));
    auto db = MakeStore();
    EXPECT_EQ(U16(db->GetData({0, 0, 2, 0, 8}))[0], 7);
    EXPECT_EQ(U16(db->GetData({0, 1, 2, 0, 8}))[0], 100);
    // Base 9 in place of 7 tells a new read from a kept copy.
    flatbed.Gamma(0x38, 3, 9);
    Write(6, flatbed); // the flatbed file was released: it is read anew
    EXPECT_EQ(U16(db->GetData({0, 0, 2, 0, 8}))[0], 9);
}

TEST_F(CParamDBTest, DamagedOrMissingFilesAnswerNull) {
    // A missing file is not tried again until the slot has loaded another.
    auto db = MakeStore();
    EXPECT_EQ(db->GetData({0, 1, 2, 0, 8}), nullptr);
    Write(10, ColourFile(100));
    EXPECT_EQ(db->GetData({0, 1, 2, 0, 8}), nullptr);
    Write(8, ColourFile(200));
    EXPECT_NE(db->GetData({0, 1, 2, 1, 8}), nullptr);
    EXPECT_NE(db->GetData({0, 1, 2, 0, 8}), nullptr);

    // A file shorter than its blocks, and a masking set of scale 0.
    FileImage shortFile(0x1000);
    shortFile.Masking(0, std::vector<int16_t>(27, 100), 0);
    Write(8, shortFile);
    auto fresh = MakeStore();
    EXPECT_EQ(fresh->GetData({0, 1, 2, 1, 8}), nullptr);
    EXPECT_EQ(fresh->GetData({0, 1, 2, 1, 2}), nullptr);
    EXPECT_EQ(fresh->GetData({0, 1, 2, 1, 1}), nullptr);
    EXPECT_EQ(CParamDB::GetDB(), fresh);
}

} // namespace
