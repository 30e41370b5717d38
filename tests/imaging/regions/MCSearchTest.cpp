/*
 * Follows the search for pictures from the reduction of the scan, through the split into object
 * and background, to the list of results. ImagePreprocessing averages blocks down to the working
 * resolution and converts to linear 16-bit colour, WhiteBlack4Book marks background as 255, and
 * MC_SearchOnImage returns the pictures found. Entry 0 of the result describes the overall area
 * and is counted too, so an empty glass gives a count of 1. The fixture resets the shared settings
 * around each test.
 */
#include "RegionTestSupport.h"

#include "imaging/regions/MCSearch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

MC_PARAM PlainParam() {
    MC_PARAM p{};
    p.BasisResolution = 75;
    p.MinAngle = 80;
    p.MaxAngle = 100;
    p.NgPaper = 5;
    p.WhiteBlack_eth = 12000;
    p.WhiteBlack_sth = 9000;
    p.WhiteBlack_vth = 30000;
    p.WhiteBlack_start_edge = 2;
    p.WhiteBlack_end_edge = 6;
    p.NoiseS = 40;
    p.MinLength = 30;
    return p;
}

MC_IMAGE_INFO Gray(uint16_t w, uint16_t h, uint16_t dpi) {
    MC_IMAGE_INFO info{};
    info.width = w;
    info.height = h;
    info.xResolution = info.yResolution = dpi;
    info.rowBytes = w;
    info.bitsPerPixel = 8;
    return info;
}

class MultiCropSearch : public ::testing::Test {
protected:
    void SetUp() override { MC_GetParam() = PlainParam(); }
    void TearDown() override { MC_GetParam() = MC_PARAM{}; }
};

TEST_F(MultiCropSearch, LinearTableAndBlockReduction) {
    // The values fit 65535 x (v / 255) to the power 1.8, cut to an integer: 64 gives 5442.8 and is
    // stored as 5442.
    const uint16_t* t = MC_LinearTable();
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 3);
    EXPECT_EQ(t[64], 5442);
    EXPECT_EQ(t[128], 18953);
    EXPECT_EQ(t[255], 65535);

    // 150 dpi at 75: 2 x 2 blocks, the odd last row and column ignored; a block of 100, 100,
    // 156 and 156 has the mean 128.
    MC_IMAGE_INFO info = Gray(301, 301, 150);
    std::vector<uint8_t> pixels(301 * 301);
    // The odd last row and column are black, so a block that took them in would come out darker
    // than the expected mean.
    for (int y = 0; y < 301; ++y)
        for (int x = 0; x < 301; ++x)
            pixels[y * 301 + x] = (x == 300 || y == 300) ? 0 : (y % 2 ? 156 : 100);
    MC_IMAGE_INFO reduced{};
    const MC_PARAM& p = MC_GetParam();
    auto image = ImagePreprocessing(&info, pixels.data(), &reduced, &p);
    ASSERT_TRUE(image);
    EXPECT_EQ(reduced.width, 150);
    EXPECT_EQ(reduced.height, 150);
    const Pixel48 last = image[150 * 150 - 1];
    // The mean is taken before the table is applied: 128 maps to 18953, while averaging the table
    // values of 100 and 156 would give about 19600. Gray ends up equally in all three channels.
    EXPECT_EQ(last.red, 18953);
    EXPECT_EQ(last.green, 18953);
    EXPECT_EQ(last.blue, 18953);
}

TEST_F(MultiCropSearch, RefusedImagesAndSettings) {
    std::vector<uint8_t> pixels(400 * 400 * 6, 255);
    // Each case breaks one condition of an otherwise usable call. An image 1 pixel wide at 150
    // dpi, for example, holds no whole block, because a basis of 75 needs blocks of 2 x 2.
    struct {
        const char* what;
        MC_IMAGE_INFO info;
        // Null where the image itself is the reason for the refusal and the plain settings stay.
        void (*tweak)(MC_PARAM&);
    } cases[] = {
        {"16-bit gray",
         [] {
             auto i = Gray(200, 200, 75);
             i.bitsPerPixel = 16;
             i.rowBytes = 400;
             return i;
         }(),
         nullptr},
        {"48-bit colour",
         [] {
             auto i = Gray(200, 200, 75);
             i.bitsPerPixel = 48;
             i.rowBytes = 1200;
             return i;
         }(),
         nullptr},
        {"narrower than a block", Gray(1, 200, 150), nullptr},
        {"reduced below 12 pixels", Gray(11, 200, 75), nullptr},
        {"rows shorter than the width",
         [] {
             auto i = Gray(200, 200, 75);
             i.rowBytes = 100;
             return i;
         }(),
         nullptr},
        // Refused before a pixel is read: its working images alone would take 25 GB.
        {"absurd size", Gray(65535, 65535, 75), nullptr},
        {"no working resolution", Gray(200, 200, 75), [](MC_PARAM& p) { p.BasisResolution = 0; }},
        {"working above the image's", Gray(200, 200, 75),
         [](MC_PARAM& p) { p.BasisResolution = 150; }},
        {"edge band beyond the image", Gray(200, 200, 75),
         [](MC_PARAM& p) { p.ImagePreprocessing_len = 199; }},
        {"side band beyond the image", Gray(200, 200, 75),
         [](MC_PARAM& p) { p.WhiteBlack_end_edge = 300; }},
        {"negative band", Gray(200, 200, 75), [](MC_PARAM& p) { p.WhiteBlack_start_edge = -1; }},
    };
    for (auto& c : cases) {
        // Starts again from good settings, so that one case's change cannot cause the refusal of
        // the next.
        MC_GetParam() = PlainParam();
        if (c.tweak)
            c.tweak(MC_GetParam());
        MC_SEARCH_RESULT result{};
        EXPECT_EQ(MC_SearchOnImage(&c.info, pixels.data(), &result), 224) << c.what;
        EXPECT_EQ(result.count, 0) << c.what;
    }
}

TEST_F(MultiCropSearch, WhiteGlassHasNoRegionAndOneDarkPhotoIsFound) {
    MC_IMAGE_INFO info = Gray(200, 160, 75);
    std::vector<uint8_t> pixels(200 * 160, 255);
    MC_SEARCH_RESULT result{};
    ASSERT_EQ(MC_SearchOnImage(&info, pixels.data(), &result), 0);
    EXPECT_EQ(result.count, 1);
    // Without a picture, entry 0 spans the whole image, up to its last pixel.
    EXPECT_EQ(result.picture[0].max, (MC_POINT{199, 159}));

    for (int y = 40; y < 100; ++y)
        for (int x = 50; x < 150; ++x)
            pixels[y * 200 + x] = 60;
    result = {};
    ASSERT_EQ(MC_SearchOnImage(&info, pixels.data(), &result), 0);
    ASSERT_EQ(result.count, 2);
    // The gradient marks one more pixel on each side as object.
    EXPECT_EQ(result.picture[1].corner[0], (MC_POINT{49, 39}));
    EXPECT_EQ(result.picture[1].corner[2], (MC_POINT{150, 100}));
    // With a single picture the overall entry equals it.
    EXPECT_EQ(result.picture[0], result.picture[1]);
}

TEST_F(MultiCropSearch, BackgroundNeedsEveryTestStrictly) {
    // One darker column (6) gives |gx| = 4 x 1000 in the columns beside it.
    MC_IMAGE_INFO reduced{};
    reduced.width = 9;
    reduced.height = 9;
    // Bright enough to pass the brightness settings, so the gradient limit alone decides the
    // result.
    std::vector<Pixel48> image(81, Pixel48{60000, 60000, 60000});
    for (int y = 0; y < 9; ++y)
        image[y * 9 + 6] = Pixel48{59000, 59000, 59000};
    MC_PARAM p = PlainParam();
    p.WhiteBlack_start_edge = p.WhiteBlack_end_edge = 0;
    // The limit is strict: a gradient of 4000 is background only below 4001, not at 4000.
    for (int32_t eth : {4000, 4001}) {
        p.WhiteBlack_eth = eth;
        auto binary = WhiteBlack4Book(&reduced, image.data(), &p);
        ASSERT_TRUE(binary);
        // Columns 2 and 4 on either side are equal, so the gradient is 0 and the pixel is
        // background with both limits.
        EXPECT_EQ(binary[4 * 9 + 3], 255) << eth;
        EXPECT_EQ(binary[4 * 9 + 5] == 255, eth == 4001) << eth;
        EXPECT_EQ(binary[4 * 9 + 0], 255) << eth; // the side fill copies the inner neighbour
    }
}

} // namespace
