/*
 * Checks the tone curves computed for red, green and blue from gamma, black, white and mid points,
 * contrast, brightness, balance and gray balance. The tests start from settings that leave the
 * input unchanged and alter a few of them, so a deviation from the identity belongs to those
 * settings. In the setting arrays index 1 acts on red, 2 on green and 3 on blue, while the tested
 * uses of index 0 act on the colours together. The lower-level table, spline and black-white
 * functions are also called directly.
 */
#include "imaging/autotone/MakeToneCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

tagMAKETONEPARAM Neutral(uint32_t n) {
    tagMAKETONEPARAM p{};
    p.EntryCount = n;
    p.OutputRange = n;
    p.Order = 0;
    // 128 is the neutral middle of the byte-sized settings, and a gamma of 1 leaves the curve
    // straight.
    for (int c = 0; c < 4; ++c) {
        p.BlackPoint[c] = 0;
        p.WhitePoint[c] = n - 1;
        p.MidPoint[c] = n / 2;
        p.GrayBalance[c] = 128;
        p.Brightness[c] = p.Contrast[c] = p.Balance[c] = 128;
        p.Gamma[c] = 1.0f;
    }
    return p;
}

struct Curves {
    std::vector<tagMRGBSETD> rows;
    uint32_t R(uint32_t i) const { return rows[i].Red; }
    uint32_t G(uint32_t i) const { return rows[i].Green; }
    uint32_t B(uint32_t i) const { return rows[i].Blue; }
};

// Both points lie at the origin, so no part of the power curve is replaced.
const KunekuneData kNoShoulder{2, {0, 0}, {0, 0}};

Curves Make(const tagMAKETONEPARAM& p, const KunekuneData& shoulder = kNoShoulder) {
    std::vector<tagMRGBSETD> in(p.EntryCount);
    // An identity input makes each output row show the curve itself.
    for (uint32_t i = 0; i < p.EntryCount; ++i)
        in[i] = {i, i, i, i};
    // The 7 shows which rows and columns were written.
    Curves out{std::vector<tagMRGBSETD>(p.EntryCount, {7, 7, 7, 7})};
    const unsigned char flags = 0;
    MakeToneCurve(&flags, &p, in.data(), out.rows.data(), &shoulder);
    return out;
}

} // namespace

TEST(MakeToneCurve, NeutralSettingsGiveTheIdentity) {
    for (uint32_t n : {256u, 65536u}) {
        Curves c = Make(Neutral(n));
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(c.R(i), i) << n;
            ASSERT_EQ(c.G(i), i) << n;
            ASSERT_EQ(c.B(i), i) << n;
        }
        EXPECT_EQ(c.rows[5].Master, 7u) << "the master column is not written";
    }
}

TEST(MakeToneCurve, OrderAndOutputRange) {
    tagMAKETONEPARAM p = Neutral(256);
    p.Order = 1;
    p.OutputRange = 65536;
    Curves reversed = Make(p);
    EXPECT_EQ(reversed.R(255), 0u);
    // Output is scaled by 65536 / 256 = 256, so the highest value is 255 * 256 = 65280 and not
    // 65535.
    EXPECT_EQ(reversed.R(0), 255u * 256);
    p.Order = 2;
    EXPECT_EQ(Make(p).R(10), 7u) << "nothing written";
    for (uint32_t n : {1u, 65537u}) {
        tagMAKETONEPARAM bad = Neutral(256);
        bad.EntryCount = n;
        // The buffers have 256 rows whatever the count claims, so the refusal has to come before
        // rows are read or written.
        std::vector<tagMRGBSETD> in(256), out(256, {7, 7, 7, 7});
        MakeToneCurve(nullptr, &bad, in.data(), out.data(), &kNoShoulder);
        EXPECT_EQ(out[0].Red, 7u) << n;
    }
}

TEST(MakeToneCurve, ContrastBrightnessAndBalance) {
    tagMAKETONEPARAM contrast = Neutral(256);
    contrast.Contrast[0] = 64;
    Curves c = Make(contrast);
    // 64 halves the slope around 128: 128 - 128 / 2 = 64 at the bottom and 128 + 127 / 2, cut to
    // 191, at the top.
    EXPECT_EQ(c.R(0), 64u);
    EXPECT_EQ(c.R(128), 128u);
    EXPECT_EQ(c.B(255), 191u);

    tagMAKETONEPARAM strong = Neutral(256);
    strong.Contrast[2] = 200;
    Curves s = Make(strong);
    EXPECT_LT(s.G(64), 64u);
    EXPECT_GT(s.G(192), 192u);
    EXPECT_EQ(s.G(0), 0u);
    EXPECT_EQ(s.R(64), 64u) << "only green";

    tagMAKETONEPARAM bright = Neutral(256);
    bright.Brightness[0] = 192;
    Curves b = Make(bright);
    for (uint32_t i = 0; i <= 127; ++i)
        ASSERT_EQ(b.R(i), i + 64) << i;
    // Up to 127 brightness adds 64; above that the curve flattens to arrive at 255 without
    // clipping the light tones.
    EXPECT_GT(b.R(200), 200u);
    EXPECT_LT(b.R(200), 255u);
    EXPECT_EQ(b.R(255), 255u);

    tagMAKETONEPARAM balance = Neutral(256);
    balance.Balance[1] = 255;
    balance.Balance[3] = 0;
    Curves l = Make(balance);
    // Balance 255 almost doubles red, so 200 would pass the top and is held at 255. Balance 0
    // halves blue.
    EXPECT_EQ(l.R(100), 198u);
    EXPECT_EQ(l.R(200), 255u);
    EXPECT_EQ(l.B(100), 50u);
    EXPECT_EQ(l.G(100), 100u);
}

TEST(MakeToneCurve, GrayBalance) {
    tagMAKETONEPARAM p = Neutral(256);
    p.GrayBalance[1] = 0;
    Curves c = Make(p); // mean (0 + 128 + 128) / 3 = 85
    // Red has balance 0, so no ratio to the mean exists: the first entry becomes the mean and the
    // others the top value.
    EXPECT_EQ(c.R(0), 85u);
    for (uint32_t i = 1; i < 256; ++i)
        ASSERT_EQ(c.R(i), 255u);
    // Green is scaled by mean over balance, 85 / 128: 128 gives 85, and 255 gives 169.3, cut to
    // 169.
    EXPECT_EQ(c.G(128), 85u);
    EXPECT_EQ(c.G(255), 169u);
}

TEST(MakeToneCurve, GammaAndPoints) {
    tagMAKETONEPARAM gamma = Neutral(256);
    gamma.Gamma[1] = 2.0f;
    Curves g = Make(gamma);
    for (uint32_t i : {0u, 16u, 64u, 200u, 255u})
        EXPECT_EQ(g.R(i), uint32_t(std::pow(i / 255.0, 0.5) * 255)) << i;
    EXPECT_EQ(g.G(64), 64u);

    tagMAKETONEPARAM points = Neutral(256);
    points.BlackPoint[0] = 16;
    points.WhitePoint[0] = 240;
    points.MidPoint[0] = 128;
    Curves bw = Make(points);
    for (uint32_t i = 0; i <= 16; ++i)
        ASSERT_EQ(bw.R(i), 0u);
    for (uint32_t i = 240; i < 256; ++i)
        ASSERT_EQ(bw.B(i), 255u);
    // (128 - 16) / (240 - 16) is one half, and 127.5 is cut to 127.
    EXPECT_EQ(bw.G(128), 127u);

    tagMAKETONEPARAM darkMid = points;
    darkMid.MidPoint[0] = 180;
    EXPECT_LT(Make(darkMid).R(128), 100u) << "a higher mid point darkens";
}

TEST(MakeToneCurve, StrongGammaShoulderJoinsThePowerCurve) {
    tagMAKETONEPARAM p = Neutral(65536);
    p.Gamma[0] = 2.2f;
    const KunekuneData shoulder{3, {0, 1500, 3000}, {0, 500, 3000}};
    Curves c = Make(p, shoulder);
    auto power = [](double x) { return std::pow(x / 65535.0, 1 / 2.2) * 65535; };
    EXPECT_EQ(c.R(0), 0u);
    EXPECT_LT(c.R(700), uint32_t(power(700))) << "the shoulder lowers the steep start";
    // One entry before the join the shoulder must be within 2 % of the power curve, about 235 of
    // 11770, so no visible step remains.
    EXPECT_NEAR(double(c.R(1499)), power(1500), power(1500) * 0.02);
    EXPECT_EQ(c.R(1500), uint32_t(power(1500)));
    EXPECT_EQ(c.R(40000), uint32_t(power(40000)));
    for (uint32_t i = 1; i < 65536; ++i)
        ASSERT_GE(c.R(i), c.R(i - 1)) << i;
}

// Red has its mid point below its black point, green a white point beyond the 256 entries, and
// blue a huge gray balance. Only the range of the output is required here, not a particular shape.
TEST(MakeToneCurve, OutOfRangeSettingsStayInsideTheTables) {
    tagMAKETONEPARAM p = Neutral(256);
    p.BlackPoint[1] = 200;
    p.MidPoint[1] = 100; // mid below black
    p.WhitePoint[2] = 900;
    p.GrayBalance[3] = 5000;
    Curves c = Make(p);
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_LE(c.R(i), 255u);
        ASSERT_LE(c.G(i), 255u);
        ASSERT_LE(c.B(i), 255u);
    }
}

TEST(CalcToneTableGamma, RefusedPoints) {
    std::vector<uint32_t> t(256);
    auto calc = [&](uint32_t a, std::vector<ToneCurvePoint> pts, uint32_t m = 256) {
        return Calc_Tone_Table_Gamma(a, uint32_t(pts.size()), pts.data(), m, t.data());
    };
    // 16 stands for the entry count, 48 for the number of points, 64 for the output range, 32 and
    // 33 for an x or y outside its range, and 34 for x values that do not rise. Two and three
    // points are both tried, since they lead to a line and a spline.
    EXPECT_EQ(calc(1, {{0, 0}, {1, 1}}), 16);
    EXPECT_EQ(calc(256, {{0, 0}}), 48);
    EXPECT_EQ(calc(256, {{0, 0}, {1, 1}}, 1), 64);
    EXPECT_EQ(calc(256, {{5, 0}, {5, 1}}), 34);
    EXPECT_EQ(calc(256, {{5, 0}, {256, 1}}), 32);
    EXPECT_EQ(calc(256, {{5, 256}, {6, 1}}), 33);
    EXPECT_EQ(calc(256, {{0, 0}, {100, 50}, {300, 60}}), 32);
    EXPECT_EQ(calc(256, {{0, 0}, {100, 256}, {200, 60}}), 33);
    EXPECT_EQ(calc(256, {{0, 0}, {100, 50}, {100, 60}}), 34);
    // The points also repeat their x, but the count is checked first, so the code is 48 and not
    // 34.
    EXPECT_EQ(calc(256, std::vector<ToneCurvePoint>(300, {0, 0})), 48);
}

TEST(CalcToneTableGamma, LineAndSplineTables) {
    std::vector<uint32_t> t(256);
    const ToneCurvePoint line[] = {{10, 20}, {110, 120}};
    ASSERT_EQ(Calc_Tone_Table_Gamma(256, 2, line, 256, t.data()), 0);
    // Before the first point and after the last the table holds that point's value, 20 and 120.
    // Between them 60 gives 20 + 50 = 70.
    EXPECT_EQ(t[0], 20u);
    EXPECT_EQ(t[60], 70u);
    EXPECT_EQ(t[200], 120u);

    // Points on one line leave the spline nothing to bend, so it must equal i / 2 with the
    // fraction cut off.
    const ToneCurvePoint straight[] = {{0, 0}, {64, 32}, {128, 64}, {192, 96}};
    ASSERT_EQ(Calc_Tone_Table_Gamma(256, 4, straight, 256, t.data()), 0);
    for (uint32_t i = 0; i < 192; ++i)
        ASSERT_EQ(t[i], i / 2) << i;
    EXPECT_EQ(t[255], t[192]) << "entries after the last point repeat";
}

TEST(CalcToneTableGamma, NaturalSpline) {
    const double x[] = {0, 1, 2};
    const double y[] = {0, 1, 0};
    double z[3];
    maketable_Gamma(3, x, y, z);
    EXPECT_DOUBLE_EQ(z[0], 0.0);
    // z holds a sixth of the second derivative, which is -3 at the middle point and 0 at the ends.
    EXPECT_DOUBLE_EQ(z[1], -0.5);
    // The chord gives 0.5, and the cubic term adds -0.5 * (0.125 - 0.5) = 0.1875.
    EXPECT_DOUBLE_EQ(spline_Gamma(3, 0.5, x, y, z), 0.6875);
    EXPECT_DOUBLE_EQ(spline_Gamma(3, 1.5, x, y, z), 0.6875);
    EXPECT_DOUBLE_EQ(spline_Gamma(3, 1.0, x, y, z), 1.0);
}

TEST(MakeToneCurve, BlackWhiteCurve) {
    std::vector<double> curve(256, -1);
    MakeBlackWhiteCurve(curve.data(), 51, 204, 0, 255, 256);
    EXPECT_EQ(curve[51], 0.0);
    // 51 of the 153 levels between black and white are passed at 102, which gives 255 / 3 = 85.
    EXPECT_DOUBLE_EQ(curve[102], 255.0 * (255.0 * 102 / 255 - 51) / 153);
    EXPECT_EQ(curve[205], 255.0);
}
