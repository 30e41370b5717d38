/*
 * Checks the tone curve tables that UImage builds from gamma, brightness, contrast, black, middle
 * and white settings, and the translation of curve point blocks. Most tests start from Neutral,
 * for which the output must equal the linear input curve, then change one setting and look at the
 * entries it should move. Tables come in two sizes with different input types, bytes at 256
 * entries and 16-bit words at 65536, and settings on the 0 .. 255 scale have to fit both.
 */
#include "pipeline/imageops/UImage.h"

#include "classlib/LException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Identity8() {
    std::vector<uint8_t> t(256);
    MakeLinearCurve(t.data(), 256);
    return t;
}

std::vector<uint16_t> Identity16() {
    std::vector<uint16_t> t(65536);
    MakeLinearCurve(t.data(), 65536);
    return t;
}

// Neutral settings (gamma 1.0 everywhere) over the given input curves.
SToneParam Neutral(const void* curve) {
    // The defaults leave the master gamma at 1.8 and the curves null, so both are replaced here.
    // The curve is borrowed: it must outlive p, and its element type must suit the table size,
    // which the void pointer cannot check.
    SToneParam p{};
    UImage::GetDefaultParam(p);
    p.gamma[0] = 1.0;
    for (auto& c : p.curve)
        c = curve;
    return p;
}

} // namespace

TEST(UImageTone, LinearCurves) {
    const auto bytes = Identity8();
    EXPECT_EQ(bytes.front(), 0);
    EXPECT_EQ(bytes[200], 200);
    EXPECT_EQ(bytes.back(), 255);
    const auto wide = Identity16();
    EXPECT_EQ(wide[40000], 40000);
}

TEST(UImageTone, DefaultParametersAreNeutralButForTheMasterGamma) {
    SToneParam p;
    // The fill pattern exposes fields that GetDefaultParam does not set: they keep 0x5A bytes
    // instead of a zero that might look right.
    std::memset(&p, 0x5A, sizeof p);
    UImage::GetDefaultParam(p);
    EXPECT_EQ(p.gamma[0], 1.8);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(p.brightness[c], 128u);
        EXPECT_EQ(p.contrast[c], 128u);
        EXPECT_EQ(p.black[c], 0u);
        EXPECT_EQ(p.middle[c], 128u);
        EXPECT_EQ(p.white[c], 255u);
        EXPECT_EQ(p.grayBalance[c], 128u);
        EXPECT_EQ(p.curve[c], nullptr);
        if (c > 0) {
            EXPECT_EQ(p.gamma[c], 1.0);
        }
    }
    EXPECT_EQ(p.pointCount[0], 0x5A5A); // the editor's points are not touched
}

TEST(UImageTone, NeutralSettingsGiveIdentityTablesAtBothSizes) {
    const auto in8 = Identity8();
    std::vector<uint16_t> r(256), g(256), b(256);
    UImage::MakeToneCurve(Neutral(in8.data()), r.data(), g.data(), b.data(), 256, nullptr);
    // The entries are 16 bits wide, but a 256-entry table still holds output levels of 0 .. 255.
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(r[i], i);
        ASSERT_EQ(g[i], i);
        ASSERT_EQ(b[i], i);
    }
    // At 65536 entries the 0 .. 255 points are scaled: white 255 → 65535 and middle 128 →
    // 32768 must land on the neutral points, or the curve bends.
    const auto in16 = Identity16();
    std::vector<uint16_t> r16(65536), g16(65536), b16(65536);
    UImage::MakeToneCurve(Neutral(in16.data()), r16.data(), g16.data(), b16.data(), 65536, nullptr);
    EXPECT_EQ(r16, in16);
    EXPECT_EQ(g16, in16);
    EXPECT_EQ(b16, in16);
}

TEST(UImageTone, WhitePointsScaleWithTheTableSize) {
    // A white point of 127 on the 0 .. 255 scale: 127 at 256 entries, 127 × 257 at 65536.
    const auto in8 = Identity8();
    SToneParam p8 = Neutral(in8.data());
    p8.white[0] = 127;
    // Keeps the middle point about halfway between black at 0 and the new white at 127.
    p8.middle[0] = 64;
    std::vector<uint16_t> r8(256);
    UImage::MakeToneCurve(p8, r8.data(), nullptr, nullptr, 256, nullptr);
    EXPECT_LT(r8[126], 255);
    EXPECT_EQ(r8[127], 255);

    const auto in16 = Identity16();
    SToneParam p16 = Neutral(in16.data());
    p16.white[0] = 127;
    p16.middle[0] = 64;
    std::vector<uint16_t> r16(65536);
    UImage::MakeToneCurve(p16, r16.data(), nullptr, nullptr, 65536, nullptr);
    // The white point lies at 127 × 257 = 32639. Sixty entries before it the curve must still be
    // below the top, which shows that the point was scaled and not used as entry 127.
    EXPECT_LT(r16[127 * 257 - 60], 65535);
    EXPECT_EQ(r16[127 * 257], 65535);
}

TEST(UImageTone, InputCurvesAreReadPerChannelAndNullTablesSkipped) {
    // A falling red input curve inverts red only; bytes at 256 entries, words above.
    auto in8 = Identity8();
    std::vector<uint8_t> fall8(256);
    for (int i = 0; i < 256; ++i)
        fall8[i] = uint8_t(255 - i);
    SToneParam p = Neutral(in8.data());
    // Index 0 belongs to the master curve, 1 to red and 3 to blue.
    p.curve[1] = fall8.data();
    std::vector<uint8_t> r(256, 1), b(256, 1);
    // The byte form takes no table size; its tables have 256 entries.
    UImage::MakeToneCurve(p, r.data(), nullptr, b.data(), nullptr);
    EXPECT_EQ(r[0], 255);
    EXPECT_EQ(r[255], 0);
    EXPECT_EQ(b[10], 10);

    auto in16 = Identity16();
    std::vector<uint16_t> fall16(65536);
    for (uint32_t i = 0; i < 65536; ++i)
        fall16[i] = uint16_t(65535 - i);
    SToneParam q = Neutral(in16.data());
    q.curve[3] = fall16.data();
    std::vector<uint16_t> g16(65536), b16(65536);
    UImage::MakeToneCurve(q, nullptr, g16.data(), b16.data(), 65536, nullptr);
    EXPECT_EQ(g16[1000], 1000);
    // 65535 - 1000 = 64535, while green keeps the linear value.
    EXPECT_EQ(b16[1000], 64535);
}

TEST(UImageTone, DefaultToneCurveIsTheMasterGammaOnAllThreeChannels) {
    std::vector<uint16_t> r = Identity16();
    std::vector<uint16_t> g = Identity16();
    std::vector<uint16_t> b = Identity16();
    UImage::GetDefaultToneCurve(r.data(), g.data(), b.data(), nullptr);
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b);
    // The points include both ends, which must stay in place. Entry 32768 should come to about
    // 44590, within a tolerance of 2.
    for (uint32_t i : {0u, 4096u, 32768u, 65535u}) {
        const double expected = std::pow(i / 65535.0, 1 / 1.8) * 65535;
        EXPECT_NEAR(g[i], expected, 2.0) << i;
    }
}

TEST(UImageTone, BrightnessContrastGammaAndBlackMiddleWhiteIdentity) {
    // Tables start at 7, so an entry that is not written cannot pass for part of the identity.
    std::vector<uint8_t> out(256, 7);
    UImage::CurveFromBCG(out.data(), 128, 128, 1.0, nullptr);
    EXPECT_EQ(out, Identity8());

    const uint32_t balance[4] = {128, 128, 128, 128};
    std::vector<uint8_t> r(256, 7), g(256, 7), b(256, 7), one(256, 7);
    UImage::CurveFromBlackMiddleWhite(r.data(), g.data(), b.data(), 0, 128, 255, balance, nullptr);
    EXPECT_EQ(r, Identity8());
    EXPECT_EQ(g, Identity8());
    EXPECT_EQ(b, Identity8());
    // The form with a single table must agree with the three-channel one for the same neutral
    // points.
    UImage::CurveFromBlackMiddleWhite(one.data(), 0, 128, 255, balance, nullptr);
    EXPECT_EQ(one, Identity8());
}

TEST(UImageTone, SettingsMoveTheCurveTheWayTheyShould) {
    std::vector<uint8_t> bright(256), gamma(256);
    UImage::CurveFromBCG(bright.data(), 200, 128, 1.0, nullptr);
    UImage::CurveFromBCG(gamma.data(), 128, 128, 1.8, nullptr);
    EXPECT_GT(bright[100], 100);
    // The expected value is about 173.9, and the tolerance of 1 allows for rounding either way.
    EXPECT_NEAR(gamma[128], std::pow(128 / 255.0, 1 / 1.8) * 255, 1.0);

    const uint32_t balance[4] = {128, 128, 128, 128};
    std::vector<uint8_t> r(256), g(256), b(256);
    UImage::CurveFromBlackMiddleWhite(r.data(), g.data(), b.data(), 50, 128, 200, balance, nullptr);
    // Black at 50 and white at 200 must reach the ends of the output range exactly at those
    // entries. An equal balance of 128 leaves the three channels alike.
    EXPECT_EQ(r[50], 0);
    EXPECT_EQ(r[200], 255);
    EXPECT_EQ(g, r);
    EXPECT_EQ(b, r);
}

TEST(UImageTone, MissingCurvesAndBadSizesAreRefused) {
    SToneParam p{};
    UImage::GetDefaultParam(p);
    std::vector<uint16_t> out(256);
    // GetDefaultParam leaves the curve pointers null, so there is no input to read.
    EXPECT_THROW(UImage::MakeToneCurve(p, out.data(), out.data(), out.data(), 256, nullptr),
                 LException);
    const auto in = Identity8();
    p = Neutral(in.data());
    // out holds 256 entries, so the request for 65537 has to be refused before anything is
    // written.
    for (uint32_t n : {0u, 1u, 65537u})
        EXPECT_THROW(UImage::MakeToneCurve(p, out.data(), nullptr, nullptr, n, nullptr),
                     LException);
}

TEST(UImageTone, CurvePointBlocksAreTranslated) {
    // A null block gives a neutral curve of two points. Its values are checked before the next
    // call, which overwrites the same record.
    KunekuneData* neutral = UImage::TranslateWDParam(nullptr);
    EXPECT_EQ(neutral->Count, 2);
    EXPECT_EQ(neutral->X[0], 0);
    EXPECT_EQ(neutral->Y[1], 0);

    // Word 0 is the count, word 1 is skipped, and x and y alternate from word 2 on, so the third
    // point is words 6 and 7.
    std::vector<uint32_t> block = {3, 0xDEAD, 10, 20, 30, 40, 50, 60};
    KunekuneData* k = UImage::TranslateWDParam(block.data());
    EXPECT_EQ(k, neutral); // one shared record
    EXPECT_EQ(k->Count, 3);
    EXPECT_EQ(k->X[2], 50);
    EXPECT_EQ(k->Y[2], 60);
    // Entries past the count read as 0.
    EXPECT_EQ(k->X[3], 0);

    // A count beyond the 15 pairs the record holds is cut to 15.
    std::vector<uint32_t> big(2 + 2 * 15, 7);
    // The block really holds 15 pairs, so trusting the count of 1000 would read far past its end.
    // Y[14] comes from word 2 + 2 × 14 + 1 = 31, the last one.
    big[0] = 1000;
    k = UImage::TranslateWDParam(big.data());
    EXPECT_EQ(k->Count, 15);
    EXPECT_EQ(k->Y[14], 7);
}
