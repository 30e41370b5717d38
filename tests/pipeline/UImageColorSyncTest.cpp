/*
 * Checks in-place colour matching by comparing DoColorSync's output with a reference conversion
 * made from the same profile bytes. The fixture opens an sRGB and a linear profile and builds one
 * colour world from them; the tests then match images through it and look at pixels, padding and
 * result codes.
 */
#include "pipeline/imageops/UImage.h"

#include "UImageTestImages.h"
#include "platform/colorsync/TestProfiles.h"

#include <gtest/gtest.h>

#include <vector>

using uimage_test::Image;

namespace {

class UImageColorSync : public ::testing::Test {
protected:
    void SetUp() override {
        src_ = colorsync_test::Open(srgb_);
        dst_ = colorsync_test::Open(linear_);
        ASSERT_EQ(NCWNewColorWorld(&world_, src_, dst_), 0);
    }
    void TearDown() override {
        // The world goes first, then the profiles it was built from.
        CWDisposeColorWorld(world_);
        CMCloseProfile(src_);
        CMCloseProfile(dst_);
    }
    std::vector<unsigned char> srgb_ = colorsync_test::SRGBBytes();
    std::vector<unsigned char> linear_ = colorsync_test::LinearRGBBytes();
    CMProfileRef src_ = nullptr, dst_ = nullptr;
    CMWorldRef world_ = nullptr;
};

} // namespace

TEST_F(UImageColorSync, LongLinesAreMatchedPieceByPieceExactlyOnce) {
    // 25000 pixels a line, two lines with padding: three pieces a line. Matching is not
    // idempotent, so a pixel matched twice or left out shows.
    const uint32_t width = 25000;
    const uint32_t rowBytes = width * 3 + 5;
    Image img(24, width, 2, rowBytes);
    std::vector<unsigned char> line(size_t(width) * 3);
    // Values run from 40 to 219, and as 7 and 180 share no factor, all 180 of them turn up.
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = uint8_t(40 + (i * 7) % 180);
    for (uint32_t y = 0; y < 2; ++y)
        std::copy(line.begin(), line.end(), img.Line(y));
    const auto want = colorsync_test::Reference(srgb_, linear_, TYPE_RGB_8, line, width);

    EXPECT_EQ(UImage::DoColorSync(img.param, world_), 0);
    for (uint32_t y = 0; y < 2; ++y) {
        EXPECT_TRUE(std::equal(want.begin(), want.end(), img.Line(y))) << y;
        EXPECT_EQ(img.Line(y)[width * 3], 0xEE); // padding untouched
    }
}

TEST_F(UImageColorSync, SixteenBitBuffersAndOtherFormats) {
    Image wide(48, 2, 1, 12, uimage_test::Wide({1000, 30000, 60000, 65535, 0, 32768}));
    // Matching overwrites the buffer, so the reference needs a copy of the samples taken first.
    const std::vector<unsigned char> before(wide.bytes.begin(), wide.bytes.begin() + 12);
    const auto want = colorsync_test::Reference(srgb_, linear_, TYPE_RGB_16, before, 2);
    EXPECT_EQ(UImage::DoColorSync(wide.param, world_), 0);
    EXPECT_EQ(std::vector<unsigned char>(wide.bytes.begin(), wide.bytes.begin() + 12), want);

    // Formats other than 24 and 48 bits are left alone, even without a world.
    Image xrgb(32, 1, 1, 4, {0, 10, 128, 240});
    EXPECT_EQ(UImage::DoColorSync(xrgb.param, world_), 0);
    EXPECT_EQ(xrgb.bytes[2], 128);
    EXPECT_EQ(UImage::DoColorSync(xrgb.param, nullptr), 0);
    Image rgb(24, 1, 1, 3, {10, 128, 240});
    // The format is judged before the world: the 32-bit image passes with no world, while a 24-bit
    // one fails with -43 and keeps its pixels.
    EXPECT_EQ(UImage::DoColorSync(rgb.param, nullptr), -43);
    EXPECT_EQ(rgb.bytes[1], 128);
}
