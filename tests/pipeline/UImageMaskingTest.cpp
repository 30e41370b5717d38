/*
 * Checks colour masking: a 3-row matrix applied to the pixels, and how such matrices are read from
 * a parameter store. Coefficients are fixed point with 8192 as 1.0; columns 0 to 2 weigh r, g and
 * b, and later columns weigh products of two samples. The first tests build matrices by hand and
 * compare the pixels. The fixture tests write a mask file, register its blocks in a CParamDB and
 * ask UImage for the matrix by key, in the form used on pixels or as an array of 27 words.
 */
#include "pipeline/imageops/UImage.h"

#include "UImageTestImages.h"
#include "core/params/CParamDB.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using uimage_test::Image;
using uimage_test::Samples16;
using uimage_test::Wide;

namespace {

// Rows may be shorter than the matrix, since the coefficients not given stay 0 from m{}. There
// must be three rows, because rows[c] is read for each channel.
SMasking Linear(std::vector<std::vector<int32_t>> rows, int32_t count = 3) {
    SMasking m{};
    m.count = count;
    for (int c = 0; c < 3; ++c)
        for (size_t k = 0; k < rows[c].size(); ++k)
            m.m[c][k] = rows[c][k];
    return m;
}

SMasking Identity(int32_t count) {
    return Linear({{8192}, {0, 8192}, {0, 0, 8192}}, count);
}

} // namespace

TEST(UImageMasking, IdentityLeavesEveryFormatUnchanged) {
    // With a count of 9 the second-order coefficients are present but zero, so both counts must
    // leave the pixels alone.
    for (int32_t count : {3, 9}) {
        SCOPED_TRACE(count);
        const SMasking m = Identity(count);
        Image rgb(24, 2, 1, 6, {0, 128, 255, 255, 1, 77});
        const auto rgbBefore = rgb.bytes;
        UImage::DoMaskingImage(rgb.param, &m);
        EXPECT_EQ(rgb.bytes, rgbBefore);
        Image xrgb(32, 2, 1, 8, {9, 0, 128, 255, 9, 255, 1, 77});
        const auto xrgbBefore = xrgb.bytes;
        UImage::DoMaskingImage(xrgb.param, &m);
        EXPECT_EQ(xrgb.bytes, xrgbBefore);
        Image wide(48, 1, 1, 6, Wide({0, 32768, 65535}));
        const auto wideBefore = wide.bytes;
        UImage::DoMaskingImage(wide.param, &m);
        EXPECT_EQ(wide.bytes, wideBefore);
    }
}

TEST(UImageMasking, RowsMixChannelsAndClamp) {
    // R = 1.5 R (clamps at the top), G = G - B (clamps at 0), B = (R + G) / 2.
    const SMasking m = Linear({{12288}, {0, 8192, -8192}, {4096, 4096}});
    Image rgb(24, 2, 1, 6, {100, 50, 60, 200, 90, 10});
    UImage::DoMaskingImage(rgb.param, &m);
    // For the second pixel 200 × 1.5 = 300 clamps to 255, and B is (200 + 90) / 2 = 145. Taken
    // from the new R and G it would be 167, so each row has to read the original samples.
    EXPECT_EQ(std::vector<unsigned char>(rgb.bytes.begin(), rgb.bytes.begin() + 6),
              (std::vector<unsigned char>{150, 0, 75, 255, 80, 145}));
    Image wide(48, 1, 1, 6, Wide({50000, 1000, 2000}));
    UImage::DoMaskingImage(wide.param, &m);
    // 75000 clamps to 65535, 1000 - 2000 clamps to 0, and 51000 / 2 = 25500.
    EXPECT_EQ(Samples16(wide.bytes.data(), 3), (std::vector<uint16_t>{65535, 0, 25500}));
    Image xrgb(32, 1, 1, 4, {42, 100, 50, 60});
    UImage::DoMaskingImage(xrgb.param, &m);
    EXPECT_EQ(std::vector<unsigned char>(xrgb.bytes.begin(), xrgb.bytes.begin() + 4),
              (std::vector<unsigned char>{42, 150, 0, 75}));
}

TEST(UImageMasking, SecondOrderTermsUseScaledProducts) {
    // R = r + 0.5 q(r·g); G = q(g·g); B = b - q(b·r).
    SMasking m{};
    // The coefficients below reach past the three linear columns: column 4 weighs g·g, 6 weighs
    // r·g and 8 weighs b·r.
    m.count = 9;
    m.m[0][0] = 8192;
    m.m[0][6] = 4096;
    m.m[1][4] = 8192;
    m.m[2][2] = 8192;
    m.m[2][8] = -8192;
    Image rgb(24, 1, 1, 3, {100, 200, 250});
    // q divides the product by the full scale and drops the fraction: 20000 / 255 = 78.4 gives 78.
    // So R = 100 + 78 / 2 = 139 and B = 250 - 98 = 152.
    UImage::DoMaskingImage(rgb.param, &m);
    // q(100·200) = 78, q(200·200) = 156, q(250·100) = 98.
    EXPECT_EQ(std::vector<unsigned char>(rgb.bytes.begin(), rgb.bytes.begin() + 3),
              (std::vector<unsigned char>{139, 156, 152}));
    Image wide(48, 1, 1, 6, Wide({65535, 32768, 65535}));
    UImage::DoMaskingImage(wide.param, &m);
    // q(65535·32768) = 32768, q(32768²) = 16384, q(65535·65535) = 65535.
    EXPECT_EQ(Samples16(wide.bytes.data(), 3), (std::vector<uint16_t>{65535, 16384, 0}));
}

TEST(UImageMasking, LinearDownloadArray) {
    // Three rows of nine words, so the diagonal lies at 0, 9 + 1 and 18 + 2. The start value of 7
    // shows that the zeros are really written.
    std::vector<uint16_t> out(27, 7);
    EXPECT_EQ(UImage::MakeLinearMasking(out.data()), out.data());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], (i == 0 || i == 10 || i == 20) ? 8192 : 0) << i;
}

// Gives each test its own mask file and store, with HOME and the preferences directory pointing at
// temporary directories.
class UImageMaskingStore : public ::testing::Test {
protected:
    // A file holding two masking sets (56 bytes each, big-endian) for film, negative, colour.
    void SetUp() override {
        std::string file(0x70, '\0');
        // The cast to unsigned before the shift keeps the sign out of the high byte: -2 is stored
        // as FF FE.
        auto put = [&](size_t at, int16_t v) {
            file[at] = char(uint16_t(v) >> 8);
            file[at + 1] = char(v & 0xFF);
        };
        // First set, scale 4096: R row doubles r, the r² term is -1.
        put(0, 4096);
        put(6, -2);
        // Word 10 is G from g and word 20 is B from b. Word 27, at byte 54, follows the 27
        // coefficients and holds the scale.
        put(2 * 10, 4096);
        put(2 * 20, 4096);
        put(54, 4096);
        // Second set, scale 0: unusable.
        put(0x38, 100);
        fv::test::WriteFile(prefs_ / "mask.prm", file);

        store_ = std::make_unique<CParamDB>();
        // One descriptor per set, told apart by its flag and its offset in the same file; each is
        // 0x38 bytes long.
        for (auto [flags, offset] : {std::pair{kPDBMasking1, 0u}, std::pair{kPDBMasking2, 0x38u}}) {
            SPDBDesc d{kPDBMatchIdByteKey, 1, 2, 1, flags, {}, offset, 0x38, 1};
            fv::pstr::FromC("mask.prm", d.fileName, sizeof(d.fileName));
            store_->AddData(d);
        }
    }

    // Members are built in this order and destroyed in reverse, so each directory must stand
    // before the variable that takes its path, and store_ goes first at the end.
    fv::test::TempDir home_;
    fv::test::ScopedEnv homeEnv_{"HOME", home_.path()};
    fv::test::TempDir prefs_;
    fv::test::ScopedEnv localEnv_{"FV_LOCAL_PREFERENCES_DIR", prefs_.path()};
    std::unique_ptr<CParamDB> store_;
};

TEST_F(UImageMaskingStore, SoftMatrixIsConvertedAndCachedByKey) {
    const SMasking* m = UImage::GetSoftMaskingData(1, 1, 2, false);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->count, 9);
    EXPECT_EQ(m->m[0][0], 8192);
    // Stored values become value × 8192 / scale: 4096 × 8192 / 4096 = 8192, and -2 becomes -4.
    EXPECT_EQ(m->m[0][3], -4);
    EXPECT_EQ(m->m[1][1], 8192);
    EXPECT_EQ(m->m[2][2], 8192);
    EXPECT_EQ(m->m[0][1], 0);
    // The same key answers the cached matrix even once the store is gone.
    store_.reset();
    EXPECT_EQ(UImage::GetSoftMaskingData(1, 1, 2, false)->m[0][3], -4);
}

TEST_F(UImageMaskingStore, MissingOrUnusableBlocksGiveTheIdentity) {
    // The first key has no block in the store; the second finds the set whose scale is 0.
    for (auto [negative, variant] : {std::pair{uint8_t(0), false}, std::pair{uint8_t(1), true}}) {
        const SMasking* m = UImage::GetSoftMaskingData(1, negative, 2, variant);
        ASSERT_NE(m, nullptr);
        Image rgb(24, 1, 1, 3, {10, 20, 30});
        UImage::DoMaskingImage(rgb.param, m);
        EXPECT_EQ(std::vector<unsigned char>(rgb.bytes.begin(), rgb.bytes.begin() + 3),
                  (std::vector<unsigned char>{10, 20, 30}));
    }
    // Once a block is there again it is used, not the identity kept from before.
    EXPECT_EQ(UImage::GetSoftMaskingData(1, 1, 2, false)->m[0][3], -4);
}

TEST_F(UImageMaskingStore, DownloadArrayIsCopiedOrLeftAlone) {
    std::vector<uint16_t> out(27, 7);
    UImage::GetDownloadMaskingData(1, 1, 2, false, out.data());
    EXPECT_EQ(out[0], 8192);
    EXPECT_EQ(out[3], 0x8000 | 4); // sign and magnitude
    std::vector<uint16_t> none(27, 7);
    // No block matches this key, and unlike GetSoftMaskingData this call supplies no identity: the
    // array keeps its 7s.
    UImage::GetDownloadMaskingData(1, 0, 2, false, none.data());
    EXPECT_EQ(none, std::vector<uint16_t>(27, 7));
}
