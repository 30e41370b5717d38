/*
 * Checks the gamma analysis of photographs on histograms built in memory, with no image file or
 * parameter file involved. The ver10 cases use 256 bins and read back a code, a gamma and a
 * highlight and shadow pair; the ver11 cases use 65536 bins and read back a code, a gamma and a
 * set of levels. Two helpers hold the default arguments, so a test states only what it varies. The
 * tests share no state, and the sample count given with a histogram is the sum of its bins.
 */
#include "AutoToneTestSupport.h"

#include "imaging/autotone/AnalyzeGammaPhoto.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fv::autotone::test;

namespace {

struct Ver10 {
    uint32_t code;
    double gamma;
    unsigned short highlight, shadow;
};

// Sums the bins itself, so the sample count cannot disagree with the histogram. The remaining
// arguments are fixed and p04 alone varies. The histogram must have 256 bins, because only its
// pointer is passed on.
Ver10 Analyze10(const std::vector<uint32_t>& h, unsigned short p04) {
    uint32_t samples = 0;
    for (uint32_t c : h)
        samples += c;
    Ver10 r{};
    r.code = AnalyzeGammaPhoto_ver10(h.data(), samples, 100, 100, 280, p04, 10, 10, 0.001f,
                                     &r.gamma, &r.highlight, &r.shadow);
    return r;
}

// Starts from zeroed fields, so p063 to p066 stay 0 and the shoulders take nothing unless a test
// sets them. The value 65535 in p007 keeps the change limit out of play, since the distances it is
// compared with add up to at most 65535 while midtoneMax is not below midtoneMin.
PhotoVer11Parameters Params11() {
    PhotoVer11Parameters p{};
    p.fractionUnit = 0.0001;
    p.p001 = p.p002 = 100;
    p.p003 = 280;
    p.p007 = 65535;
    p.p012 = 1;
    p.p013 = 10;
    p.p014 = 10;
    p.p015 = 10;
    p.p016 = 10;
    p.p017 = 1;
    p.p021 = 1;
    p.p022 = 5;
    p.p023 = 10;
    p.p024 = 10000;
    p.p031 = 1;
    p.p032 = 5;
    p.p033 = 10;
    p.p034 = 10000;
    return p;
}

} // namespace

TEST(AnalyzeGammaPhoto, Ver10WorkedExamples) {
    std::vector<uint32_t> uniform(256, 100);
    std::vector<uint32_t> single(256, 0);
    // Holds as many samples as the uniform histogram, 256 * 100 = 25600, so the two differ in
    // shape and not in weight.
    single[100] = 25600;
    struct Case {
        const char* what;
        const std::vector<uint32_t>* histogram;
        unsigned short p04;
        unsigned short shadow, highlight;
        uint32_t code;
    };
    // With p04 at 0 the data picks the class; 6 and 7 force one. Bit 0x0008 in the last code
    // reports the change limit: shadow and highlight end up 226 - 99 = 127 apart although the data
    // occupies one bin.
    const Case cases[] = {
        {"uniform, shortened", &uniform, 0, 1, 253, 0x3000},
        {"uniform, full range", &uniform, 7, 0, 255, 0x3090},
        {"uniform, no adjustment", &uniform, 6, 2, 253, 0x3080},
        {"single bin, dark-side hold and change limit", &single, 0, 99, 226, 0x3048},
    };
    for (const Case& c : cases) {
        Ver10 r = Analyze10(*c.histogram, c.p04);
        EXPECT_EQ(r.shadow, c.shadow) << c.what;
        EXPECT_EQ(r.highlight, c.highlight) << c.what;
        EXPECT_EQ(r.code, c.code) << c.what;
        // The bounds come from the 280 passed in Analyze10: a gamma stays between 100/280 and
        // 280/100.
        EXPECT_GE(r.gamma, 1 / 2.8) << c.what;
        EXPECT_LE(r.gamma, 2.8) << c.what;
    }
}

TEST(AnalyzeGammaPhoto, Ver10ForcedClasses) {
    std::vector<uint32_t> uniform(256, 100);
    const uint32_t codes[] = {0x3010, 0x3020, 0x3030, 0x3040, 0x3050, 0x3080, 0x3090};
    for (unsigned short p04 = 1; p04 <= 7; ++p04) {
        Ver10 r = Analyze10(uniform, p04);
        // The mask drops bit 0x0008, which the change limit may add to a forced class. For p04 = 4
        // both 0x3040 and 0x3048 pass.
        EXPECT_EQ(r.code & 0xFFF7, codes[p04 - 1]) << p04;
        // 127 is the least distance the change limit leaves between shadow and highlight, and it
        // must hold for forced classes too.
        EXPECT_GE(r.highlight - r.shadow, 127) << p04;
    }
}

TEST(AnalyzeGammaPhoto, Ver10DarkImagesGetABrighteningGamma) {
    std::vector<uint32_t> dark(256, 0);
    // The counts fall from 20001 at level 0 to about 7358 at level 30 and 5 at level 255. Adding 1
    // keeps the bright bins from becoming empty.
    for (int i = 0; i < 256; ++i)
        dark[i] = uint32_t(20000 * std::exp(-i / 30.0)) + 1;
    Ver10 r = Analyze10(dark, 0);
    EXPECT_LT(r.gamma, 1.0);
    EXPECT_GE(r.gamma, 1 / 2.8);
}

TEST(AnalyzeGammaPhoto, Ver10EmptyHistogramGivesTheStraightCurve) {
    std::vector<uint32_t> empty(256, 0);
    Ver10 r = Analyze10(empty, 0);
    // Exact comparison is intended: without samples the result is the constant 1.0 and not a
    // fitted value.
    EXPECT_EQ(r.gamma, 1.0);
    EXPECT_EQ(r.shadow, 0);
    EXPECT_EQ(r.highlight, 255);
}

TEST(AnalyzeGammaPhoto, GammaSelection) {
    EXPECT_DOUBLE_EQ(SelectPhotoGamma(4.0, 100, 100, 280), 2.8);
    EXPECT_DOUBLE_EQ(SelectPhotoGamma(0.25, 100, 100, 280), 1 / 2.8);
    // The strength is an exponent in percent: 2.0 at 50 gives 2^(50/100). The second argument
    // serves gammas above 1 and the third those below 1, which is why the next two lines vary the
    // third one.
    EXPECT_DOUBLE_EQ(SelectPhotoGamma(2.0, 50, 100, 280), std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(SelectPhotoGamma(0.5, 100, 50, 280), std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(SelectPhotoGamma(0.5, 100, 0, 280), 1.0) << "no effect";
    EXPECT_EQ(SelectPhotoGamma(-2.0, 50, 50, 280), 1.0) << "a falling fit: straight gamma";
}

TEST(AnalyzeGammaPhoto, Ver11MidtoneChangeLimitMovesTheHighlightThresholds) {
    std::vector<uint32_t> h(65536, 0);
    for (uint32_t i = 20000; i <= 40000; ++i)
        h[i] = 10;
    // Both ends of the loop are included, so 40000 - 20000 + 1 = 20001 levels hold 10 samples
    // each.
    const uint32_t samples = 20001 * 10;
    PhotoVer11Parameters free = Params11();
    double g1 = 0, g2 = 0;
    PhotoLevels a{}, b{};
    EXPECT_EQ(AnalyzeGammaPhoto_ver11(h.data(), samples, free, &g1, &a), 0x3080u);
    PhotoVer11Parameters limited = Params11();
    // The data spans 20000 levels, which leaves 65535 - 20000 = 45535 levels outside it. That
    // exceeds 30000, so the limit has to act and the code gains bit 0x0008.
    limited.p007 = 30000;
    EXPECT_EQ(AnalyzeGammaPhoto_ver11(h.data(), samples, limited, &g2, &b), 0x3088u);
    EXPECT_GT(b.midtoneMax, a.midtoneMax);
    // The catchlight moves by the same amount as midtoneMax, so their distance is the same with
    // and without the limit.
    EXPECT_EQ(b.catchlight - a.catchlight, b.midtoneMax - a.midtoneMax);
    // The limit is met exactly: the parts outside the midtones add up to 30000, which puts the
    // midtones 65535 - 30000 = 35535 levels apart.
    EXPECT_EQ((65535 - b.midtoneMax) + b.midtoneMin, 30000);
    EXPECT_GE(b.highlightMax, b.midtoneMax);
    EXPECT_LE(b.shadowMin, b.midtoneMin);
    EXPECT_GT(g1, 0.0);
}

TEST(AnalyzeGammaPhoto, Ver11LevelsAreOrderedFromCatchlightToSolid) {
    std::vector<uint32_t> h(65536, 0);
    for (uint32_t i = 5000; i < 60000; ++i)
        h[i] = 1 + (i / 7) % 5;
    uint32_t samples = 0;
    for (uint32_t c : h)
        samples += c;
    PhotoVer11Parameters p = Params11();
    // Non-zero shoulders are needed here: they separate highlightMin from midtoneMax and shadowMax
    // from midtoneMin, which the strict comparisons below rely on.
    p.p063 = p.p066 = 2500;
    p.p064 = p.p065 = 1000;
    double gamma = 0;
    PhotoLevels l{};
    AnalyzeGammaPhoto_ver11(h.data(), samples, p, &gamma, &l);
    EXPECT_GE(l.catchlight, l.highlightMax);
    EXPECT_GE(l.highlightMax, l.midtoneMax);
    EXPECT_GT(l.midtoneMax, l.highlightMin) << "the light shoulder starts below midtoneMax";
    EXPECT_GT(l.midtoneMax, l.midtoneMin);
    EXPECT_GT(l.shadowMax, l.midtoneMin);
    EXPECT_GE(l.midtoneMin, l.shadowMin);
    EXPECT_GE(l.shadowMin, l.solid);
}

TEST(AnalyzeGammaPhoto, Ver11SingleLevelGivesStraightGamma) {
    std::vector<uint32_t> h(65536, 0);
    h[30000] = 5000;
    double gamma = 0;
    PhotoLevels l{};
    EXPECT_EQ(AnalyzeGammaPhoto_ver11(h.data(), 5000, Params11(), &gamma, &l), 0x3080u);
    EXPECT_EQ(gamma, 1.0) << "one level sample: no slope to fit";
    for (unsigned short level :
         {l.highlightMax, l.highlightMin, l.midtoneMax, l.midtoneMin, l.shadowMax, l.shadowMin})
        EXPECT_EQ(level, 30000);
    // The two outer levels lie one step outside the only occupied level, so they stay distinct
    // from the six in between.
    EXPECT_EQ(l.catchlight, 30001);
    EXPECT_EQ(l.solid, 29999);

    std::vector<uint32_t> empty(65536, 0);
    EXPECT_EQ(AnalyzeGammaPhoto_ver11(empty.data(), 0, Params11(), &gamma, &l), 0x3080u);
    EXPECT_EQ(gamma, 1.0);
}

TEST(AnalyzeGammaPhoto, Ver11TakesParameterWordsAtTheirLimits) {
    // A parameter file's words read as anything up to the 32-bit limits; the change limit
    // (p007) and the shoulder amounts (p063 to p066) meet the levels in sums and differences.
    std::vector<uint32_t> h(65536, 0);
    for (uint32_t i = 20000; i <= 40000; ++i)
        h[i] = 10;
    const uint32_t samples = 20001 * 10;
    const int kMax = std::numeric_limits<int>::max();
    const int kMin = std::numeric_limits<int>::min();
    // Runs one extreme setting and checks the order of the levels each time, so a sum or
    // difference that wraps around shows up even where the caller compares nothing else.
    const auto analyze = [&](int p007, int shoulder, uint32_t& code) {
        PhotoVer11Parameters p = Params11();
        p.p007 = p007;
        p.p063 = p.p064 = p.p065 = p.p066 = shoulder;
        double gamma = 0;
        PhotoLevels l{};
        code = AnalyzeGammaPhoto_ver11(h.data(), samples, p, &gamma, &l);
        EXPECT_GE(l.highlightMax, l.midtoneMax);
        EXPECT_LE(l.shadowMin, l.midtoneMin);
        return l;
    };
    uint32_t code = 0;
    // The run without limit and shoulders is the baseline for the comparisons below, so a wrong
    // code ends the test here.
    const PhotoLevels free = analyze(65535, 0, code);
    ASSERT_EQ(code, 0x3080u);

    // A change limit below every distance spreads the midtones to both ends.
    PhotoLevels l = analyze(kMin, 0, code);
    EXPECT_EQ(code, 0x3088u);
    EXPECT_EQ(l.midtoneMax, 65535);
    EXPECT_EQ(l.midtoneMin, 0);
    // One above every distance, and shoulders that reach below everything, change nothing.
    for (const auto& [p007, shoulder] : {std::pair{kMax, 0}, std::pair{65535, kMin}}) {
        l = analyze(p007, shoulder, code);
        EXPECT_EQ(code, 0x3080u);
        EXPECT_EQ(l.midtoneMax, free.midtoneMax) << p007 << " " << shoulder;
        EXPECT_EQ(l.midtoneMin, free.midtoneMin) << p007 << " " << shoulder;
    }
    // Shoulders wider than any range close both midtones onto the median level, 30000.
    l = analyze(65535, kMax, code);
    EXPECT_EQ(code, 0x3080u);
    // Half of the 200010 samples lie on either side of level 30000; the tolerance of 1 allows for
    // rounding at the median.
    EXPECT_NEAR(l.midtoneMax, 30000, 1);
    EXPECT_EQ(l.midtoneMin, l.midtoneMax);
}
