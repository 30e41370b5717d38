/*
 * Checks the conversion of colour pixels to gray and of gray or colour pixels to black and white.
 * Each test builds a source Image, and a destination one unless the conversion is in place, then
 * compares the bytes written and, where the call changes it, the descriptor. Destination buffers
 * start out filled with 0xEE, so bytes that a conversion must leave alone can be recognised
 * afterwards. Black-and-white results are 0 and 255 in an 8-bit destination, and set bits for
 * black in a bilevel one.
 */
#include "pipeline/imageops/UImage.h"

#include "UImageTestImages.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using uimage_test::Image;
using uimage_test::Samples16;
using uimage_test::Wide;

TEST(UImageGray, ColourPixelsBecomeWeightedOrGreenGray) {
    struct Case {
        std::vector<unsigned char> rgb;
        bool greenOnly;
        unsigned char gray;
    };
    // The weights are (3 R + 6 G + B) / 10 with the fraction dropped: pure red gives 765 / 10 = 76
    // and pure blue 255 / 10 = 25. With greenOnly the G sample is taken as it is.
    const std::vector<Case> cases = {
        {{255, 255, 255}, false, 255}, {{255, 0, 0}, false, 76},    {{0, 0, 255}, false, 25},
        {{10, 200, 30}, true, 200},    {{10, 200, 30}, false, 126}, // (30 + 1200 + 30) / 10
    };
    for (const Case& c : cases) {
        Image src(24, 1, 1, 3, c.rgb);
        Image dst(8, 1, 1, 1);
        UImage::DoColorToGray(src.param, dst.param, c.greenOnly);
        EXPECT_EQ(dst.bytes[0], c.gray)
            << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
    }
}

TEST(UImageGray, WritesEveryDestinationFormat) {
    Image src(24, 1, 1, 3, {255, 0, 0}); // gray 76
    struct Case {
        uint32_t bits;
        std::vector<unsigned char> expected;
    };
    // 76 × 257 = 0x4C4C repeats the byte in both halves, which maps 255 to 65535. In the 32-bit
    // case the leading byte is not written and keeps the 0xEE of the buffer.
    const std::vector<Case> cases = {
        {8, {76}},
        {16, Wide({76 * 257})},
        {24, {76, 76, 76}},
        {32, {0xEE, 76, 76, 76}},
        {48, Wide({76 * 257, 76 * 257, 76 * 257})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Image dst(c.bits, 1, 1, c.bits / 8);
        UImage::DoColorToGray(src.param, dst.param, false);
        EXPECT_EQ(std::vector<unsigned char>(dst.bytes.begin(), dst.bytes.begin() + c.bits / 8),
                  c.expected);
    }
    // 16-bit sources give 16-bit gray; an 8-bit destination takes its high byte.
    Image wide(48, 1, 1, 6, Wide({0, 0x1234, 0}));
    Image to16(16, 1, 1, 2), to8(8, 1, 1, 1);
    UImage::DoColorToGray(wide.param, to16.param, false);
    UImage::DoColorToGray(wide.param, to8.param, false);
    // 0x1234 is 4660, and 4660 × 6 / 10 = 2796 = 0x0AEC, so the 8-bit result is 0x0A.
    EXPECT_EQ(Samples16(to16.bytes.data(), 1)[0], 0x1234 * 6 / 10);
    EXPECT_EQ(to8.bytes[0], (0x1234 * 6 / 10) >> 8);
}

TEST(UImageGray, InPlaceFormPacksAndUpdatesTheDescriptor) {
    // xRGB, two lines of two pixels, 12 bytes apart.
    Image img(32, 2, 2, 12,
              {0, 255, 0, 0, 0, 10, 200, 30, 1, 1, 1, 1, 0, 0, 0, 255, 0, 255, 255, 255});
    UImage::DoColorToGray(img.param, false);
    EXPECT_EQ(img.param.bits, 8u);
    EXPECT_EQ(img.param.rowBytes, 2u);
    // The second line moves from offset 12 to offset 2, right behind the first, and the four
    // padding bytes of value 1 are dropped. The gray values are 76, 126, 25 and 255.
    EXPECT_EQ(std::vector<unsigned char>(img.bytes.begin(), img.bytes.begin() + 4),
              (std::vector<unsigned char>{76, 126, 25, 255}));

    Image wide(48, 1, 1, 6, Wide({65535, 65535, 65535}));
    UImage::DoColorToGray(wide.param, true);
    EXPECT_EQ(wide.param.bits, 16u);
    EXPECT_EQ(wide.param.rowBytes, 2u);
    EXPECT_EQ(Samples16(wide.bytes.data(), 1)[0], 65535);

    // An image that is already gray passes through with its depth and samples unchanged.
    Image gray(8, 1, 1, 1, {5});
    UImage::DoColorToGray(gray.param, false);
    EXPECT_EQ(gray.param.bits, 8u);
    EXPECT_EQ(gray.bytes[0], 5);
}

TEST(UImageBW, ThresholdKindsAndSources) {
    // The power comes to about 173.9 and is cut to 173, not rounded.
    EXPECT_EQ(UImage::ChangeGammaOfThreshold(128, 1.8), 173u); // 255 × (128/255)^(1/1.8)
    EXPECT_EQ(UImage::ChangeGammaOfThreshold(255, 1.8), 255u);
    EXPECT_EQ(UImage::ChangeGammaOfThreshold(0, 1.8), 0u);

    struct Case {
        uint32_t kind;
        uint32_t threshold;
        uint32_t effective; // the first sample level that is white
    };
    const std::vector<Case> cases = {
        {1, 100, 100}, {2, 127, 140}, {2, 128, 142}, {2, 255, 255}, {2, 0, 0}, {3, 128, 173},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " threshold " << c.threshold);
        // Nothing lies below level 0, and effective - 1 would wrap to 255, so there is no dark
        // sample to test.
        if (c.effective == 0)
            continue;
        // Two neighbouring levels pin the threshold down exactly: the one below must turn black
        // and the threshold itself white.
        Image src(8, 2, 1, 2, {uint8_t(c.effective - 1), uint8_t(c.effective)});
        Image dst(8, 2, 1, 2);
        UImage::DoConvertToBW(src.param, dst.param, c.threshold, c.kind, false);
        EXPECT_EQ(dst.bytes[0], 0);
        EXPECT_EQ(dst.bytes[1], 255);
    }

    // The sample: G of colour, high byte of 16-bit values.
    struct Source {
        uint32_t bits;
        std::vector<unsigned char> below, at;
    };
    // The other channels pull the opposite way, 255 beside the dark green and 0 beside the light
    // one, so reading the wrong channel or a weighted gray gives the wrong answer. 99 × 256 + 255
    // is one step below 100 × 256, yet its high byte is still 99.
    const std::vector<Source> sources = {
        {24, {255, 99, 255}, {0, 100, 0}},
        {32, {255, 255, 99, 255}, {0, 0, 100, 0}},
        {16, Wide({99 * 256 + 255}), Wide({100 * 256})},
        {48, Wide({65535, 99 * 256 + 255, 65535}), Wide({0, 100 * 256, 0})},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.bits);
        std::vector<unsigned char> data(s.below);
        data.insert(data.end(), s.at.begin(), s.at.end());
        Image src(s.bits, 2, 1, uint32_t(data.size()), data);
        Image dst(8, 2, 1, 2);
        UImage::DoConvertToBW(src.param, dst.param, 100, 1, false);
        EXPECT_EQ(dst.bytes[0], 0);
        EXPECT_EQ(dst.bytes[1], 255);
    }
}

TEST(UImageBW, BilevelOutputSetsBlackBitsAndRowBytes) {
    // Ten pixels: dark at 0, 2, 9; light elsewhere.
    Image src(8, 10, 1, 10, {0, 255, 0, 255, 255, 255, 255, 255, 255, 0});
    Image dst(1, 10, 1, 99);
    // The row bytes of 99 passed in are replaced by the packed size for ten pixels, 2.
    UImage::DoConvertToBW(src.param, dst.param, 128, 1, false);
    EXPECT_EQ(dst.param.rowBytes, 2u);
    // Pixels 0 and 2 are 0x80 + 0x20 = 0xA0, and pixel 9 is the second bit of the next byte, 0x40.
    EXPECT_EQ(dst.bytes[0], 0xA0);
    EXPECT_EQ(dst.bytes[1], 0x40);

    // kind 0, a bilevel source or a colour destination: nothing happens.
    for (auto [srcBits, dstBits, kind] :
         {std::tuple{8u, 1u, 0u}, std::tuple{1u, 8u, 1u}, std::tuple{8u, 24u, 1u}}) {
        Image s(srcBits, 8, 1, 8, std::vector<unsigned char>(8, 0));
        Image d(dstBits, 8, 1, 77);
        UImage::DoConvertToBW(s.param, d.param, 128, kind, false);
        // The odd row bytes of 77 and the 0xEE fill show that neither the descriptor nor the start
        // of the buffer was written.
        EXPECT_EQ(d.param.rowBytes, 77u);
        EXPECT_EQ(d.bytes[0], 0xEE);
    }
}
