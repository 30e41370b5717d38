/*
 * Checks that a colour world turns pixels into exactly the bytes a direct Little CMS transform
 * gives, in place or into a second bitmap, and that unusable profiles, layouts and arguments come
 * back as particular error codes. A test opens its profiles from byte vectors, builds a world on
 * them, wraps a pixel vector in a bitmap and looks at the vector after CWMatchBitmap. The world is
 * disposed of before the two profiles it was built from.
 */
#include "colorsync/ColorSync.h"

#include "TestProfiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace colorsync_test;

namespace {

struct World {
    CMProfileRef src = nullptr, dst = nullptr;
    CMWorldRef world = nullptr;
    // A failed EXPECT_EQ does not leave the constructor, so world can still be null afterwards;
    // tests that depend on it assert w.world first.
    World(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
        : src(Open(a)), dst(Open(b)) {
        EXPECT_EQ(NCWNewColorWorld(&world, src, dst), 0);
    }
    ~World() {
        CWDisposeColorWorld(world);
        CMCloseProfile(src);
        CMCloseProfile(dst);
    }
};

// The bitmap points into the vector, so a match writes straight into it, and the vector must not
// be resized while the bitmap is in use. rowBytes is the distance between line starts, padding
// included.
CMBitmap Bitmap(std::vector<unsigned char>& bytes, long width, long height, long rowBytes,
                long pixelSize, CMBitmapColorSpace space) {
    return CMBitmap{
        reinterpret_cast<char*>(bytes.data()), width, height, rowBytes, pixelSize, space, 0, 0};
}

} // namespace

TEST(ColorSync, MatchesEachLayoutAsLittleCmsDoes) {
    const auto srgb = SRGBBytes();
    const auto linear = LinearRGBBytes();
    World w(srgb, linear);
    ASSERT_TRUE(w.world);
    EXPECT_FALSE(CWIsIdentity(w.world));

    std::vector<unsigned char> rgb = {10, 128, 240, 200, 50, 90};
    const auto want24 = Reference(srgb, linear, TYPE_RGB_8, rgb, 2);
    CMBitmap b24 = Bitmap(rgb, 2, 1, 6, 24, cmRGB24Space);
    EXPECT_EQ(CWMatchBitmap(w.world, &b24, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(rgb, want24);
    // If neither side converted anything, the comparison above would still pass; this shows that
    // the values really moved.
    EXPECT_NE(rgb[1], 128);

    // On a little-endian host the three samples are 0x1000, 0x8000 and 0xF0FF.
    std::vector<unsigned char> wide = {0x00, 0x10, 0x00, 0x80, 0xFF, 0xF0};
    const auto want48 = Reference(srgb, linear, TYPE_RGB_16, wide, 1);
    CMBitmap b48 = Bitmap(wide, 1, 1, 6, 48, cmRGB48LSpace);
    EXPECT_EQ(CWMatchBitmap(w.world, &b48, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(wide, want48);

    // xRGB over two lines with padding: the pad byte and the padding stay.
    std::vector<unsigned char> xrgb = {7, 10, 128, 240, 0xEE, 8, 200, 50, 90};
    // A line is one 4-byte pixel and one byte of padding, so the second line starts at index 5.
    // The vector ends with the last pixel, at 9 bytes and not 10, so nothing may be touched after
    // it.
    CMBitmap b32 = Bitmap(xrgb, 1, 2, 5, 32, cmXRGB32Space);
    EXPECT_EQ(CWMatchBitmap(w.world, &b32, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::vector<unsigned char>(xrgb.begin() + 1, xrgb.begin() + 4),
              std::vector<unsigned char>(want24.begin(), want24.begin() + 3));
    EXPECT_EQ(std::vector<unsigned char>(xrgb.begin() + 6, xrgb.end()),
              std::vector<unsigned char>(want24.begin() + 3, want24.end()));
    EXPECT_EQ(xrgb[0], 7);
    EXPECT_EQ(xrgb[4], 0xEE);
    EXPECT_EQ(xrgb[5], 8);

    // Into a separate bitmap, the source left alone.
    std::vector<unsigned char> from = {10, 128, 240}, to(3, 0);
    CMBitmap in = Bitmap(from, 1, 1, 3, 24, cmRGB24Space);
    CMBitmap out = Bitmap(to, 1, 1, 3, 24, cmRGB24Space);
    EXPECT_EQ(CWMatchBitmap(w.world, &in, nullptr, nullptr, &out), 0);
    EXPECT_EQ(from, (std::vector<unsigned char>{10, 128, 240}));
    EXPECT_EQ(to, std::vector<unsigned char>(want24.begin(), want24.begin() + 3));
}

TEST(ColorSync, SameProfileBytesMakeAnIdentityWorld) {
    const auto srgb = SRGBBytes();
    World w(srgb, srgb);
    ASSERT_TRUE(w.world);
    EXPECT_TRUE(CWIsIdentity(w.world));
    std::vector<unsigned char> rgb = {10, 128, 240};
    CMBitmap b = Bitmap(rgb, 1, 1, 3, 24, cmRGB24Space);
    EXPECT_EQ(CWMatchBitmap(w.world, &b, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(rgb, (std::vector<unsigned char>{10, 128, 240}));
}

TEST(ColorSync, RefusesWhatItCannotUse) {
    CMProfileRef ref = nullptr;
    // Longer than the 128-byte ICC header, so it is the content that is refused and not a missing
    // header.
    const std::vector<unsigned char> junk(200, 0x41);
    CMProfileLocation loc{};
    loc.locType = cmBufferBasedProfile;
    loc.u.bufferLoc = {junk.data(), uint32_t(junk.size())};
    EXPECT_EQ(CMOpenProfile(&ref, &loc), cmProfileError);
    EXPECT_EQ(ref, nullptr);
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
    const auto gray = Save(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    // A gray profile opens (its header can be read) but joins no world.
    loc.u.bufferLoc = {gray.data(), uint32_t(gray.size())};
    ASSERT_EQ(CMOpenProfile(&ref, &loc), 0);
    const auto srgbForGray = SRGBBytes();
    CMProfileRef rgb = Open(srgbForGray);
    // Starts non-null, so that the null check below proves the failed call cleared it.
    CMWorldRef grayWorld = reinterpret_cast<CMWorldRef>(1);
    EXPECT_EQ(NCWNewColorWorld(&grayWorld, ref, rgb), cmProfileError);
    EXPECT_EQ(grayWorld, nullptr);
    EXPECT_EQ(NCWNewColorWorld(&grayWorld, rgb, ref), cmProfileError);
    CMCloseProfile(rgb);
    CMCloseProfile(ref);
    loc.locType = 2;
    EXPECT_EQ(CMOpenProfile(&ref, &loc), cmParameterError);

    const auto srgb = SRGBBytes();
    const auto linear = LinearRGBBytes();
    World w(srgb, linear);
    std::vector<unsigned char> px(64, 0);
    struct Bad {
        long width, height, rowBytes, pixelSize;
        CMBitmapColorSpace space;
        CMError expected;
    };
    // An unknown space is a method error; a known space with impossible numbers is a parameter
    // error. Four 3-byte pixels need 12 bytes a line, not 6, and 48 bits a pixel contradict the
    // 24-bit space.
    for (const Bad& bad : {Bad{1, 1, 3, 24, 0x1234, cmMethodError},
                           Bad{4, 2, 6, 24, cmRGB24Space, cmParameterError}, // lines overlap
                           Bad{1, 1, 6, 48, cmRGB24Space, cmParameterError}}) {
        CMBitmap b = Bitmap(px, bad.width, bad.height, bad.rowBytes, bad.pixelSize, bad.space);
        EXPECT_EQ(CWMatchBitmap(w.world, &b, nullptr, nullptr, nullptr), bad.expected);
    }
    CMBitmap ok = Bitmap(px, 1, 1, 3, 24, cmRGB24Space);
    EXPECT_EQ(CWMatchBitmap(nullptr, &ok, nullptr, nullptr, nullptr), cmParameterError);
    CMWorldRef none = nullptr;
    EXPECT_EQ(NCWNewColorWorld(&none, w.src, nullptr), cmParameterError);
}
