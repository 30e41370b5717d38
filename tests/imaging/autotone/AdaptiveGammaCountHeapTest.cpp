/*
 * Checks the histograms that counting leaves in the shared workspace: sample values per channel,
 * and absolute differences between horizontal and vertical neighbours. A count takes its image
 * record and pixels, clears the earlier figures and fills the heaps together with their sample
 * totals, so results have to be read before the next count. The last test covers the separate step
 * that spreads a 256-bin histogram over 65536 bins.
 */
#include "AutoToneTestSupport.h"

#include "imaging/autotone/AdaptiveGammaCountHeap.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace fv::autotone;
using namespace fv::autotone::test;

namespace {

uint32_t Sum(const uint32_t* heap, size_t bins) {
    return std::accumulate(heap, heap + bins, 0u);
}

} // namespace

TEST(AdaptiveGammaCountHeap, TotalsOfAFiftyByFiftyArea) {
    WorkingBuffers buffers;
    AutoToneWorkspace& w = AutoTone();
    TestImage image = MakeImage(50, 50, 1, 8);
    // Values reach 49 + 2 * 49 = 147 and so fit a byte without wrapping, which would disturb the
    // constant differences.
    for (uint32_t y = 0; y < 50; ++y)
        for (uint32_t x = 0; x < 50; ++x)
            SetSample(image, x, y, 0, x + 2 * y);
    AdaptiveGammaCountHeap_MONO_8bit(&image.info, image.pixels.data());
    EXPECT_EQ(w.SampleOfDensityMONO, 2500u);
    EXPECT_EQ(Sum(w.HeapDensityM, 256), 2500u);
    // Horizontal neighbours differ by 1, vertical ones by 2: no zero differences.
    EXPECT_EQ(w.HeapEdgeMx[1], 2450u);
    // 50 columns with 49 vertical pairs each make 2450.
    EXPECT_EQ(w.HeapEdgeMy[2], 2450u);
    EXPECT_EQ(w.SampleOfEdgeMx, 2450u);
    EXPECT_EQ(w.SampleOfEdgeMy, 2450u);

    TestImage uniform = MakeImage(50, 50, 1, 8);
    std::fill(uniform.pixels.begin(), uniform.pixels.end(), 90);
    AdaptiveGammaCountHeap_MONO_8bit(&uniform.info, uniform.pixels.data());
    EXPECT_EQ(w.HeapDensityM[90], 2500u);
    // All 2450 pairs differ by 0 and count twice; the sample total below includes the doubling.
    EXPECT_EQ(w.HeapEdgeMx[0], 4900u) << "bin 0 doubled";
    EXPECT_EQ(w.SampleOfEdgeMx, 4900u);
    EXPECT_EQ(w.HeapEdgeMy[0], 4900u);
    EXPECT_EQ(w.HeapDensityM[3], 0u) << "the earlier count was cleared";
}

TEST(AdaptiveGammaCountHeap, SixteenBitByteOrders) {
    WorkingBuffers buffers;
    AutoToneWorkspace& w = AutoTone();
    TestImage image = MakeImage(50, 50, 1, 16);
    // The Upper reader takes the second byte of a pair as the high one and sees 0x1234, the Lower
    // reader takes the first and sees 0x3412.
    for (size_t i = 0; i < image.pixels.size(); i += 2) {
        image.pixels[i] = 0x34;
        image.pixels[i + 1] = 0x12;
    }
    AdaptiveGammaCountHeap_MONO_Upper16bit(&image.info, image.pixels.data());
    EXPECT_EQ(w.HeapDensityM2[0x1234], 2500u);
    EXPECT_EQ(w.HeapDensityM[0x12], 2500u);
    AdaptiveGammaCountHeap_MONO_Lower16bit(&image.info, image.pixels.data());
    EXPECT_EQ(w.HeapDensityM2[0x3412], 2500u);
    EXPECT_EQ(w.HeapDensityM2[0x1234], 0u);
    EXPECT_EQ(w.HeapDensityM[0x34], 2500u);

    TestImage rgb = MakeImage(50, 50, 3, 16);
    for (uint32_t y = 0; y < 50; ++y)
        for (uint32_t x = 0; x < 50; ++x)
            for (int c = 0; c < 3; ++c)
                SetSample(rgb, x, y, c, 0x1000u * (c + 1) + x);
    AdaptiveGammaCountHeap_RGB_Upper48bit(&rgb.info, rgb.pixels.data());
    // Column x holds one value in all 50 lines, hence 50 per 16-bit bin, while the 8-bit heap goes
    // by the high byte and gathers all 2500 samples in one bin.
    EXPECT_EQ(w.HeapDensityR2[0x1000 + 7], 50u);
    EXPECT_EQ(w.HeapDensityG2[0x2000 + 49], 50u);
    EXPECT_EQ(w.HeapDensityB[0x30], 2500u);
    EXPECT_EQ(w.SampleOfDensityRGB, 2500u);
    EXPECT_EQ(w.HeapEdgeGx[0], 2 * 2450u) << "the high bytes never change";
}

TEST(AdaptiveGammaCountHeap, OnlyTheAreaCounts) {
    WorkingBuffers buffers;
    AutoToneWorkspace& w = AutoTone();
    TestImage image = MakeImage(60, 70, 3, 8);
    // Spare line bytes and a 255 background make a wrong line step or area start show up as counts
    // in bin 255.
    image.info.BytesPerLine += 3;
    image.pixels.assign(size_t(image.info.BytesPerLine) * 70, 255);
    image.info.AreaPixelStart = 4;
    image.info.AreaLineStart = 9;
    image.info.AreaPixels = 50;
    image.info.AreaLines = 51;
    for (uint32_t y = 9; y < 60; ++y)
        for (uint32_t x = 4; x < 54; ++x) {
            SetSample(image, x, y, 0, 10);
            SetSample(image, x, y, 1, 20);
            SetSample(image, x, y, 2, (x + y) % 2 ? 30 : 40);
        }
    AdaptiveGammaCountHeap_RGB_24bit(&image.info, image.pixels.data());
    EXPECT_EQ(w.HeapDensityR[10], 2550u);
    EXPECT_EQ(w.HeapDensityG[20], 2550u);
    EXPECT_EQ(w.HeapDensityB[30] + w.HeapDensityB[40], 2550u);
    EXPECT_EQ(w.HeapDensityR[255] + w.HeapDensityB[255], 0u);
    EXPECT_EQ(w.SampleOfDensityRGB, 2550u);
    // The 30/40 checkerboard makes neighbours differ by 10 both ways: 49 pairs in each of 51
    // lines, and 50 pairs in each of 50 columns.
    EXPECT_EQ(w.HeapEdgeBx[10], 49u * 51);
    EXPECT_EQ(w.HeapEdgeBy[10], 50u * 50);
    EXPECT_EQ(w.SampleOfEdgeRy, 2u * 50 * 50);
}

TEST(AdaptiveGammaCountHeap, ExpansionSpreadsFromTheMiddle) {
    // The output starts at 7 so that bins left unwritten would spoil the sum.
    std::vector<uint32_t> small(256, 0), large(65536, 7);
    small[0] = 3;
    // 513 = 2 * 256 + 1: each of the 256 wide bins gets 2 and the odd one goes to offset 127. A
    // remainder of 3 lands on 126, 127 and 128.
    small[1] = 513;
    small[255] = 256;
    ExpandHeap256_to_65536(small.data(), large.data());
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t expected = (i == 126 || i == 127 || i == 128) ? 1 : 0;
        ASSERT_EQ(large[i], expected) << i;
    }
    EXPECT_EQ(large[256 + 127], 3u);
    EXPECT_EQ(large[256 + 128], 2u);
    EXPECT_EQ(large[256 + 0], 2u);
    EXPECT_EQ(large[255 * 256 + 3], 1u);
    EXPECT_EQ(Sum(large.data(), 65536), 3u + 513 + 256);
}
