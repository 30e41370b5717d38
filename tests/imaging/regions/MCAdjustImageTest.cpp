/*
 * Checks how a found picture is cut out of a scan: Rotate resamples the area inside four corners
 * plus a margin, Trimming cuts the borders off a pixel block, and MC_AdjustImage refuses unusable
 * depths, settings and corners before it delivers an image. The settings sit in one shared record
 * behind MC_GetParam, which the fixture fills before each test and clears afterwards. Result
 * pixels come back through a pointer, and the caller releases them with kDisposePtr.
 */
#include "imaging/regions/MCAdjustImage.h"
#include "core/support/CCommonRoutine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

MC_PARAM TrimParam() {
    MC_PARAM p{};
    // Equal to the resolution that Gray writes, so settings and images are at the same scale.
    p.BasisResolution = 75;
    p.MaxDiff = 30;
    p.WhiteTh = 100;
    p.Trimming_adjust = 1;
    p.Trimming_range = 12;
    p.Trimming_white_range = 2;
    p.Trimming_outer_th = 200;
    p.Trimming_inner_th = 180;
    p.Trimming_inner_range = 4;
    p.Trimming_wf_adjust = 1;
    p.Trimming_wf_range = 12;
    p.Trimming_wf_start = 2;
    return p;
}

MC_IMAGE_INFO Gray(uint16_t w, uint16_t h) {
    MC_IMAGE_INFO info{};
    info.width = w;
    info.height = h;
    info.xResolution = info.yResolution = 75;
    info.rowBytes = w;
    info.bitsPerPixel = 8;
    return info;
}

class Straightening : public ::testing::Test {
protected:
    void SetUp() override { MC_GetParam() = TrimParam(); }
    void TearDown() override { MC_GetParam() = MC_PARAM{}; }
};

TEST_F(Straightening, UprightPictureIsResampledWithItsMargin) {
    MC_IMAGE_INFO source = Gray(400, 300);
    std::vector<Pixel8> pixels(400 * 300);
    // The gradient differs between neighbouring pixels, so a shift by one row or column changes
    // the compared values.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            pixels[y * 400 + x].gray = uint8_t((x * 7 + y * 13) & 255);
    MC_PICTURE_INFO picture{};
    const MC_POINT corners[4] = {{100, 50}, {300, 50}, {300, 200}, {100, 200}};
    std::copy(corners, corners + 4, picture.corner);
    MC_IMAGE_INFO result{};
    Pixel8* out = nullptr;
    ASSERT_EQ(Rotate<Pixel8>(&source, pixels.data(), &result, &out, &picture, MC_POINT{5, 5}), 0);
    // The margin counts on both sides: 200 + 2 x 5 = 210 wide and 150 + 2 x 5 = 160 high. Output
    // pixel (0, 0) is therefore source pixel (95, 45), and the last one is (95 + 209, 45 + 159) =
    // (304, 204).
    EXPECT_EQ(result.width, 210);
    EXPECT_EQ(result.height, 160);
    EXPECT_EQ(out[0].gray, pixels[45 * 400 + 95].gray);
    EXPECT_EQ(out[159 * 210 + 209].gray, pixels[204 * 400 + 304].gray);
    kDisposePtr(reinterpret_cast<char*>(out));

    // Outside the source the samples are mid-gray; half-way between two pixels they blend.
    const Pixel8 two[4] = {{0}, {200}, {0}, {200}};
    // Positions are given in 1/4096 of a pixel: 2048 lies half-way between 0 and 200 and gives
    // 100, while 4096 is the last column.
    MC_IMAGE_INFO small = Gray(2, 2);
    EXPECT_EQ(GetPixelColor(&small, two, -1, 0).gray, 128);
    EXPECT_EQ(GetPixelColor(&small, two, 4096, 0).gray, 128); // needs a right neighbour
    EXPECT_EQ(GetPixelColor(&small, two, 2048, 0).gray, 100);
}

TEST_F(Straightening, WhiteBorderIsCutOnlyWhenAllowed) {
    // A photograph (rows and columns 5 .. 94 x 5 .. 74) with a 5-pixel white border on a dark
    // glass: the first search stops at the border, the white-frame search at the content.
    MC_IMAGE_INFO info = Gray(100, 80);
    for (int flags : {0, 1}) {
        // Trimming takes the address of the pointer, so the block comes from kNewPtr and whatever
        // the pointer holds afterwards is released with kDisposePtr.
        Pixel8* pixels = reinterpret_cast<Pixel8*>(kNewPtr(100 * 80));
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool photo = x >= 5 && x <= 94 && y >= 5 && y <= 74;
                const bool content = x >= 10 && x <= 89 && y >= 10 && y <= 69;
                pixels[y * 100 + x].gray = content ? 100 : photo ? 250 : 40;
            }
        MC_IMAGE_INFO image = info;
        ASSERT_EQ(Trimming<Pixel8>(&image, &pixels, &MC_GetParam(), flags), 0);
        if (flags) {
            // Three pixels less than the content in each direction: columns 10 to 89 are 80 pixels
            // and leave 77, rows 10 to 69 are 60 and leave 57. Without the flag the same loss
            // applies to the photograph, 90 x 70 becoming 87 x 67.
            EXPECT_EQ(image.width, 77);
            EXPECT_EQ(image.height, 57);
            for (int i = 0; i < 77 * 57; ++i)
                ASSERT_EQ(pixels[i].gray, 100) << i;
        } else {
            EXPECT_EQ(image.width, 87);
            EXPECT_EQ(image.height, 67);
            EXPECT_EQ(pixels[0].gray, 250);
        }
        kDisposePtr(reinterpret_cast<char*>(pixels));
    }
}

TEST_F(Straightening, RefusedDepthsSettingsAndPictures) {
    MC_IMAGE_INFO source = Gray(100, 100);
    // Two bytes per pixel, enough for the 16-bit case as well.
    std::vector<uint8_t> pixels(100 * 100 * 2, 200);
    MC_PICTURE_INFO picture{};
    const MC_POINT corners[4] = {{10, 10}, {60, 10}, {60, 60}, {10, 60}};
    std::copy(corners, corners + 4, picture.corner);
    MC_IMAGE_INFO result{};
    void* out = nullptr;

    source.bitsPerPixel = 16;
    EXPECT_EQ(MC_AdjustImage(&source, pixels.data(), &picture, &result, &out, 0), 3);
    EXPECT_EQ(out, nullptr);
    source.bitsPerPixel = 8;
    MC_GetParam().BasisResolution = 0;
    EXPECT_EQ(MC_AdjustImage(&source, pixels.data(), &picture, &result, &out, 0), 224);
    MC_GetParam().BasisResolution = 75;
    // Two equal corners leave a side of length zero.
    picture.corner[1] = picture.corner[0];
    EXPECT_EQ(MC_AdjustImage(&source, pixels.data(), &picture, &result, &out, 0), 224);
    picture.corner[1] = {60, 10};
    picture.corner[3] = {10, 70000}; // taller than a record can describe
    EXPECT_EQ(MC_AdjustImage(&source, pixels.data(), &picture, &result, &out, 0), 224);
    EXPECT_EQ(out, nullptr);

    picture.corner[3] = {10, 60};
    // Preset to show that a successful call keeps this field of the result record.
    result.originX = 7;
    ASSERT_EQ(MC_AdjustImage(&source, pixels.data(), &picture, &result, &out, 1), 0);
    EXPECT_EQ(result.bitsPerPixel, 8);
    EXPECT_EQ(result.originX, 7);
    EXPECT_GT(result.width, 0);
    kDisposePtr(static_cast<char*>(out));
}

} // namespace
