/*
 * Checks UImage's shared curves and its depth, gamma and layout conversions on tiny images whose
 * results can be worked out by hand. Many of the tables differ per channel, so a swapped channel
 * or a wrong order of stages shows in the numbers. Conversions that return a new buffer are held
 * in Owned, while in-place results are read from the image itself. The curve tests share one
 * UImage::Initialize, run by their fixture.
 */
#include "pipeline/imageops/UImage.h"

#include "UImageTestImages.h"
#include "core/support/CCommonRoutine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using uimage_test::Image;
using uimage_test::Samples16;
using uimage_test::Wide;

namespace {

// Frees the returned buffers with the toolbox's own dispose call, as delete would not match their
// allocator. Taking void* lets one deleter serve both sample types, and unique_ptr does not call
// it for null.
struct FreePtr {
    void operator()(void* p) const { kDisposePtr(static_cast<char*>(p)); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreePtr>;

// Distinct 16-bit tables: red v + 1, green v + 2, blue v + 3 (wrapping), so each output tells
// which table it came through.
struct Tables16 {
    std::vector<uint16_t> r = Make(1), g = Make(2), b = Make(3);
    static std::vector<uint16_t> Make(uint16_t add) {
        std::vector<uint16_t> t(65536);
        for (uint32_t i = 0; i < 65536; ++i)
            t[i] = uint16_t(i + add);
        return t;
    }
};

// The curves are state shared through UImage, built once for the group and released after its last
// test. A test that releases them has to build them again.
class UImageCurves : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(UImage::Initialize(), 0); }
    static void TearDownTestSuite() { UImage::Terminate(); }
};

} // namespace

TEST_F(UImageCurves, SharedCurvesHoldTheDegammaAndSoftGammaValues) {
    const uint8_t* d8 = UImage::GetDefDegammaCurve8();
    const uint16_t* d16 = UImage::GetDefDegammaCurve16();
    const uint16_t* soft = UImage::GetSoftGamma18Curve();
    ASSERT_TRUE(d8 && d16 && soft);
    EXPECT_EQ(d8[0], 0);
    // (128 / 255)^1.8 is about 0.2892; times 255 that is 73.7, cut to 73, and times 65535 it is
    // the 18953 below.
    EXPECT_EQ(d8[128], 73);
    EXPECT_EQ(d8[255], 255);
    EXPECT_EQ(d16[128], 18953);
    EXPECT_EQ(d16[255], 65535);
    // The inverse curve: (32768 / 65535)^(1 / 1.8) is about 0.6804 of full scale.
    EXPECT_EQ(soft[32768], 44590);
    EXPECT_EQ(soft[65535], 65535);
    // The 16-bit table must not carry the 8-bit table's entries.
    EXPECT_EQ(d16[64], uint16_t(std::pow(64 / 255.0, 1.8) * 65535));
    EXPECT_TRUE(UImage::IsColorSync48bit());
}

TEST_F(UImageCurves, TerminateReleasesAndInitializeRebuilds) {
    UImage::Terminate();
    EXPECT_EQ(UImage::GetDefDegammaCurve8(), nullptr);
    EXPECT_EQ(UImage::GetSoftGamma18Curve(), nullptr);
    // The other tests of the group need this too, as they expect the curves to be there whatever
    // the order.
    ASSERT_EQ(UImage::Initialize(), 0);
    EXPECT_EQ(UImage::GetDefDegammaCurve8()[128], 73);
}

TEST(UImageDepth, EightToSixteenBitsByTablesAndBy257) {
    Tables16 t;
    struct Case {
        uint32_t bits;
        std::vector<unsigned char> pixels;
        std::vector<uint16_t> byTables;
        std::vector<uint16_t> by257;
    };
    // By tables, gray 200 gives 202 and a red of 1 gives 2; by 257, 200 gives 51400 and 255 gives
    // exactly 65535, so white stays white. In the 32-bit case the lead byte 77 must not reach the
    // output, which has three samples a pixel.
    const std::vector<Case> cases = {
        {8, {0, 200}, {2, 202}, {0, 51400}}, // gray: green table
        {24, {1, 2, 3, 255, 0, 9}, {2, 4, 6, 256, 2, 12}, {257, 514, 771, 65535, 0, 2313}},
        {32, {77, 1, 2, 3, 77, 255, 0, 9}, {2, 4, 6, 256, 2, 12}, {257, 514, 771, 65535, 0, 2313}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const uint32_t pixelBytes = c.bits / 8;
        // Two lines, the second padded by 2 bytes, to see that output lines are packed.
        std::vector<unsigned char> data(c.pixels);
        data.insert(data.end(), {0xEE, 0xEE});
        data.insert(data.end(), c.pixels.begin(), c.pixels.end());
        Image img(c.bits, 2, 2, 2 * pixelBytes + 2, data);
        Owned<uint16_t> tabled(UImage::DoApplyGammaAnd8bitTo16bit(img.param, t.r.data(), t.g.data(),
                                                                  t.b.data(), nullptr));
        Owned<uint16_t> widened(UImage::Do8bitTo16bit(img.param, nullptr));
        ASSERT_TRUE(tabled && widened);
        // Samples in one packed output line: 2 for gray, 6 for colour. The second line has to
        // start right there, with no gap for the source's pad bytes.
        const size_t perLine = c.byTables.size();
        for (size_t line = 0; line < 2; ++line) {
            EXPECT_EQ(std::vector<uint16_t>(tabled.get() + line * perLine,
                                            tabled.get() + (line + 1) * perLine),
                      c.byTables);
            EXPECT_EQ(std::vector<uint16_t>(widened.get() + line * perLine,
                                            widened.get() + (line + 1) * perLine),
                      c.by257);
        }
    }
    Image wide(16, 1, 1, 2);
    EXPECT_EQ(UImage::Do8bitTo16bit(wide.param, nullptr), nullptr);
}

TEST(UImageDepth, SixteenToEightKeepsHighBytesPackedOrInANewBuffer) {
    // Lines of one 48-bit pixel padded to 8 bytes.
    std::vector<unsigned char> data =
        Wide({0x1234, 0xABCD, 0x00FF, 0xEEEE, 0x8000, 0x7FFF, 0x0100, 0xEEEE});
    Image img(48, 1, 2, 8, data);
    // The copying call has to come first: it leaves the source whole for the in-place call, which
    // then overwrites it.
    Owned<unsigned char> copy(UImage::Do16bitTo8bit(img.param, true));
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::vector<unsigned char>(copy.get(), copy.get() + 6),
              (std::vector<unsigned char>{0x12, 0xAB, 0x00, 0x80, 0x7F, 0x01}));
    // In place the image's own pointer comes back, so it must not go into Owned, which would free
    // it.
    EXPECT_EQ(UImage::Do16bitTo8bit(img.param, false), img.bytes.data());
    EXPECT_EQ(std::vector<unsigned char>(img.bytes.begin(), img.bytes.begin() + 6),
              (std::vector<unsigned char>{0x12, 0xAB, 0x00, 0x80, 0x7F, 0x01}));

    // 0x00FF becomes 0x00 and 0x7F80 becomes 0x7F: the low byte is dropped, not rounded.
    Image gray(16, 3, 1, 6, Wide({0xFF00, 0x00FF, 0x7F80}));
    ASSERT_TRUE(UImage::Do16bitTo8bit(gray.param, false));
    EXPECT_EQ(std::vector<unsigned char>(gray.bytes.begin(), gray.bytes.begin() + 3),
              (std::vector<unsigned char>{0xFF, 0x00, 0x7F}));
    Image bytes(24, 1, 1, 3);
    EXPECT_EQ(UImage::Do16bitTo8bit(bytes.param, true), nullptr);
}

TEST(UImageGamma, EightBitUserGammaPerChannelKeepsPadAndPacks) {
    std::vector<uint8_t> r(256), g(256), b(256);
    for (int i = 0; i < 256; ++i) {
        r[i] = uint8_t(255 - i);
        g[i] = uint8_t(i / 2);
        b[i] = uint8_t(i | 1);
    }
    // xRGB, two lines of one pixel, the first line padded by 4 bytes.
    Image xrgb(32, 1, 2, 8, {9, 10, 20, 30, 0xEE, 0xEE, 0xEE, 0xEE, 7, 100, 200, 4});
    // First pixel: 255 - 10 = 245, 20 / 2 = 10, 30 | 1 = 31. The second moves from offset 8 to 4,
    // where the lead byte keeps the 0xEE of the old padding instead of bringing its 7 along.
    UImage::DoApply8bitUserGamma(xrgb.param, r.data(), g.data(), b.data(), nullptr);
    // In place the lines become packed; the pad byte of each written pixel is left alone.
    EXPECT_EQ(std::vector<unsigned char>(xrgb.bytes.begin(), xrgb.bytes.begin() + 8),
              (std::vector<unsigned char>{9, 245, 10, 31, 0xEE, 155, 100, 5}));

    Image gray(8, 3, 1, 3, {0, 100, 255});
    std::vector<unsigned char> out(3 * 5, 0);
    // Gray goes through the green table: 100 / 2 = 50 and 255 / 2 = 127.
    UImage::DoApply8bitUserGamma(gray.param, r.data(), g.data(), b.data(), out.data());
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 3),
              (std::vector<unsigned char>{0, 50, 127}));
    EXPECT_EQ(gray.bytes[1], 100); // the source is untouched when out is given
}

TEST(UImageGamma, SixteenBitUserGammaOneAndTwoStages) {
    Tables16 t;
    std::vector<uint16_t> twice(65536);
    for (uint32_t i = 0; i < 65536; ++i)
        twice[i] = uint16_t(i * 2);

    Image rgb(48, 1, 1, 6, Wide({10, 20, 30}));
    UImage::DoApply16bitUserGamma(rgb.param, t.r.data(), t.g.data(), t.b.data());
    EXPECT_EQ(Samples16(rgb.bytes.data(), 3), (std::vector<uint16_t>{11, 22, 33}));

    Image gray(16, 2, 1, 4, Wide({10, 65535}));
    UImage::DoApply16bitUserGamma(gray.param, t.r.data(), t.g.data(), t.b.data());
    EXPECT_EQ(Samples16(gray.bytes.data(), 2), (std::vector<uint16_t>{12, 1}));

    // Two stages: second(first(v)); first adds 1, 2, 3, second doubles (green) or adds.
    Image two(48, 1, 1, 6, Wide({10, 20, 30}));
    // The last three tables are the first stage. Red is 10 + 1 + 1 = 12, green (20 + 2) * 2 = 44,
    // where the other order would give 42, and blue 30 + 3 + 3 = 36.
    UImage::DoApply16bitUserGamma(two.param, t.r.data(), twice.data(), t.b.data(), t.r.data(),
                                  t.g.data(), t.b.data());
    EXPECT_EQ(Samples16(two.bytes.data(), 3), (std::vector<uint16_t>{12, 44, 36}));
    // 128: three components of one gray value, all through the green tables.
    Image grayWide(128, 1, 1, 6, Wide({10, 10, 10}));
    UImage::DoApply16bitUserGamma(grayWide.param, t.r.data(), twice.data(), t.b.data(), t.r.data(),
                                  t.g.data(), t.b.data());
    EXPECT_EQ(Samples16(grayWide.bytes.data(), 3), (std::vector<uint16_t>{24, 24, 24}));

    Image rgb48(48, 2, 1, 12, Wide({0, 1, 2, 65535, 65534, 65533}));
    UImage::DoApplyGammaRGB48(rgb48.param, t.r.data(), t.g.data(), t.b.data());
    EXPECT_EQ(Samples16(rgb48.bytes.data(), 6), (std::vector<uint16_t>{1, 3, 5, 0, 0, 0}));
    // One-stage 128 is not a format of that form.
    Image untouched(128, 1, 1, 6, Wide({10, 10, 10}));
    UImage::DoApply16bitUserGamma(untouched.param, t.r.data(), t.g.data(), t.b.data());
    EXPECT_EQ(Samples16(untouched.bytes.data(), 3), (std::vector<uint16_t>{10, 10, 10}));
}

TEST(UImageXRGB, RawAndXRGBConvertBothWays) {
    unsigned char pixel[4] = {1, 1, 1, 1};
    const unsigned char gray = 9;
    // A one-component source is spread over three channels and the lead byte is set to 0.
    CopyPixel_(pixel, &gray, 1);
    EXPECT_EQ(std::vector<unsigned char>(pixel, pixel + 4),
              (std::vector<unsigned char>{0, 9, 9, 9}));

    const std::vector<unsigned char> raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<unsigned char> xrgb(2 * 12, 0xEE); // 2 lines of 2 pixels, 12 bytes apart
    // Only the 8 pixel bytes of each 12-byte line are written, so the last 4 keep their 0xEE; the
    // raw side is packed at 6 bytes a line.
    UImage::RawDataToXRGB(2, 2, 12, raw.data(), xrgb.data());
    EXPECT_EQ(xrgb,
              (std::vector<unsigned char>{0, 1, 2, 3, 0, 4,  5,  6,  0xEE, 0xEE, 0xEE, 0xEE,
                                          0, 7, 8, 9, 0, 10, 11, 12, 0xEE, 0xEE, 0xEE, 0xEE}));
    std::vector<unsigned char> back(12, 0);
    // Drops the lead bytes and steps over the line padding, so the round trip gives back the
    // packed bytes.
    UImage::XRGBToRawData(2, 2, 12, xrgb.data(), back.data());
    EXPECT_EQ(back, raw);
}
