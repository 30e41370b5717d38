#include "makerlibs/QXAM7731.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A 16-bit RGB image with unequal width and height.
struct SRgb16 {
    uint32_t w, h;
    std::vector<uint16_t> px;
    SRgb16(uint32_t width, uint32_t height) : w(width), h(height), px(size_t(width) * height * 3) {}
    void Set(uint32_t x, uint32_t y, uint32_t c, double v) {
        px[(size_t(y) * w + x) * 3 + c] = uint16_t(std::lround(std::clamp(v, 0.0, 65535.0)));
    }
    QXAM_IMAGE_INFO Info(bool negative) const {
        return {0, 0, w, h, 3, 16, 75, 75, 1, uint16_t(negative), w * 6};
    }
};

struct SResult {
    int32_t err;
    std::vector<uint16_t> a, b, ag;
    uint16_t B(uint32_t input, uint32_t c) const { return b[size_t(input) * 3 + c]; }
};

SResult Compute(const SRgb16& image, bool negative, uint8_t ratio, uint16_t br = 0, uint16_t bg = 0,
                uint16_t bb = 0, uint8_t hq = 1) {
    SResult r{0, std::vector<uint16_t>(kQXAMEntries * 3), std::vector<uint16_t>(kQXAMEntries * 3),
              std::vector<uint16_t>(kQXAMAgWords, 4096)};
    const QXAM_IMAGE_INFO info = image.Info(negative);
    const QXAM_SCAN_INFO scan{2400, 2400, 16, 3000, 2000};
    r.err = DoAgFunc(image.px.data(), &info, r.ag.data(), r.a.data(), r.b.data(), &scan, 0, &hq,
                     ratio, br, bg, bb);
    return r;
}

// Positive film: the transmittance is the light, in every channel alike, whatever the area
// holds: black at 0 and white at full scale, the entry equal to the input at ratio 100.
TEST(QXAM7731, PositiveTransmittanceIsTheLightInEveryChannel) {
    SRgb16 image(200, 150);
    const double lo[3] = {1000, 4000, 8000}, hi[3] = {61000, 50000, 40000};
    for (uint32_t y = 0; y < image.h; ++y)
        for (uint32_t x = 0; x < image.w; ++x)
            for (uint32_t c = 0; c < 3; ++c) {
                const double t = (double(y * image.w + x) + 0.5) / double(image.w * image.h);
                image.Set(x, y, c, lo[c] + t * (hi[c] - lo[c]));
            }
    const SResult r = Compute(image, false, 100);
    ASSERT_EQ(r.err, kQXAMNoErr);
    for (uint32_t c = 0; c < 3; ++c) {
        for (const uint32_t v : {0u, 1000u, 8000u, 32768u, 50001u, 65535u})
            EXPECT_EQ(r.B(v, c), v) << c;
        EXPECT_EQ(r.ag[kQXAMAgBlack + c], 0) << c;
        EXPECT_EQ(r.ag[kQXAMAgWhite + c], 65535) << c;
        EXPECT_EQ(r.ag[kQXAMAgBase + c], 0) << c;
    }
    // Curve A is the automatic exposure: equal to B at ratio 100.
    EXPECT_EQ(r.a, r.b);
    // The driver's exposure words stay.
    EXPECT_EQ(r.ag[2], 4096);
    EXPECT_EQ(r.ag[8], 4096);
    EXPECT_EQ(r.ag[18], 4096);

    // Another content gives the same curves: nothing is stretched to the area.
    SRgb16 other(90, 130);
    for (uint32_t y = 0; y < other.h; ++y)
        for (uint32_t x = 0; x < other.w; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                other.Set(x, y, c, (x == 3 && y == 5) ? 0.0 : 20000.0 + 100.0 * c);
    EXPECT_EQ(Compute(other, false, 100).b, r.b);

    // Twice the light: the quarter point becomes the half; A stays at ratio 100.
    const SResult bright = Compute(image, false, 200);
    ASSERT_EQ(bright.err, kQXAMNoErr);
    EXPECT_NEAR(bright.B(16384, 1), 32768, 1);
    EXPECT_EQ(bright.B(40000, 1), 65535);
    EXPECT_EQ(bright.a, r.b);
    const SResult dark = Compute(image, false, 50);
    EXPECT_NEAR(dark.B(65535, 1), 32768, 1);
}

// A negative with an orange mask: an unexposed border, a density ramp of 0 to 1.2 above the base
// inside it, equal in the three channels (a grey scene).
SRgb16 GreyNegative(const double base[3]) {
    SRgb16 image(180, 120);
    const uint32_t border = 6;
    for (uint32_t y = 0; y < image.h; ++y)
        for (uint32_t x = 0; x < image.w; ++x) {
            const bool edge = x < border || y < border || x >= image.w - border ||
                              y >= image.h - border;
            const double d = edge ? 0.0 : 1.2 * double(x - border) / double(image.w - 2 * border - 1);
            for (uint32_t c = 0; c < 3; ++c)
                image.Set(x, y, c, base[c] * std::pow(10.0, -d));
        }
    return image;
}

// Every channel has the same contrast above its own base, so the positive must come out grey:
// black at the base, white at the density 1.4 above it, whatever the mask's colour. In between,
// light follows exposure: the density 0.7 gives (10^(0.7 / 0.6) - 1) / (10^(1.4 / 0.6) - 1) of
// full scale, 4180.
TEST(QXAM7731, NegativeRemovesTheMaskAndInvertsAGreyScene) {
    const double base[3] = {52000, 30000, 14000};
    const SRgb16 image = GreyNegative(base);
    for (const bool given : {true, false}) {
        const SResult r = given ? Compute(image, true, 100, 52000, 30000, 14000) : Compute(image, true, 100);
        ASSERT_EQ(r.err, kQXAMNoErr);
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(r.ag[kQXAMAgBase + c], base[c], base[c] * 0.002) << c << given;
        // Equal densities give equal outputs in the three channels (within 1 %).
        for (const double d : {0.2, 0.5, 0.8, 1.0}) {
            const uint16_t red = r.B(uint32_t(base[0] * std::pow(10.0, -d)), 0);
            for (uint32_t c = 1; c < 3; ++c)
                EXPECT_NEAR(r.B(uint32_t(base[c] * std::pow(10.0, -d)), c), red, 655) << d << c;
        }
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(r.B(uint32_t(base[c]), c), 0) << c;
            EXPECT_NEAR(r.B(uint32_t(std::lround(base[c] * std::pow(10.0, -0.7))), c), 4180, 20)
                << c;
            EXPECT_EQ(r.B(uint32_t(base[c] * std::pow(10.0, -1.4)) - 2, c), 65535) << c;
            EXPECT_LT(r.B(uint32_t(base[c] * std::pow(10.0, -1.2)), c), 65535) << c;
            EXPECT_NEAR(r.ag[kQXAMAgWhite + c], base[c] * std::pow(10.0, -1.4), 1) << c;
        }
        // Denser is brighter: the curves fall.
        for (uint32_t i = 1000; i < 65535; i += 997)
            EXPECT_GE(r.B(i - 997, 1), r.B(i, 1));
    }
}

// With the base given, nothing but the base sets the curves: a denser subject, opaque dust or a
// subject of one colour in the area leave them as they are.
TEST(QXAM7731, NegativeCurvesComeFromTheBaseNotTheContent) {
    const double base[3] = {52000, 30000, 14000};
    SRgb16 image = GreyNegative(base);
    const SResult plain = Compute(image, true, 100, 52000, 30000, 14000);
    for (uint32_t y = 40; y < 70; ++y)
        for (uint32_t x = 20; x < 140; ++x) {
            image.Set(x, y, 0, base[0] * std::pow(10.0, -1.9));                // a red subject
            image.Set(x, y, 2, (x % 7 == 0) ? 0.0 : base[2] * std::pow(10.0, -0.1)); // dust
        }
    const SResult busy = Compute(image, true, 100, 52000, 30000, 14000);
    ASSERT_EQ(busy.err, kQXAMNoErr);
    EXPECT_EQ(busy.b, plain.b);
    EXPECT_EQ(busy.ag, plain.ag);
}

// An area inside a frame, with no unexposed film on its border and no base given: a dense
// background (what the border shows) around a thinner subject. The measured base cannot be
// darker than the subject: each channel's thinnest region is taken for the base.
TEST(QXAM7731, NegativeAreaWithoutUnexposedBorderTakesItsThinnestForTheBase) {
    const double base[3] = {52000, 30000, 14000};
    const double background[3] = {1.0, 0.4, 0.9}; // densities above the base
    const double subject[3] = {0.3, 0.9, 0.9};
    SRgb16 image(160, 110);
    for (uint32_t y = 0; y < image.h; ++y)
        for (uint32_t x = 0; x < image.w; ++x) {
            const bool inSubject = x >= 50 && x < 90 && y >= 30 && y < 80;
            for (uint32_t c = 0; c < 3; ++c)
                image.Set(x, y, c,
                          base[c] * std::pow(10.0, -(inSubject ? subject[c] : background[c])));
        }
    const SResult r = Compute(image, true, 100);
    ASSERT_EQ(r.err, kQXAMNoErr);
    auto out = [&](const double* d, uint32_t c) {
        return r.B(uint32_t(std::lround(base[c] * std::pow(10.0, -d[c]))), c);
    };
    // (The quantiles are read from 16-value bins: a few levels of the ends.)
    constexpr int kBin = 70;
    EXPECT_NEAR(out(subject, 0), 0, kBin); // red: the subject is the thinner
    EXPECT_GT(out(background, 0), 1000);
    EXPECT_NEAR(out(background, 1), 0, kBin); // green: the background is
    EXPECT_GT(out(subject, 1), 1000);
    EXPECT_EQ(out(background, 2), out(subject, 2)); // blue is flat
    EXPECT_NEAR(r.ag[kQXAMAgBase + 0], base[0] * std::pow(10.0, -0.3), 40);
    EXPECT_NEAR(r.ag[kQXAMAgBase + 1], base[1] * std::pow(10.0, -0.4), 40);
}

TEST(QXAM7731, SampledMatchesEveryPixelOnALargeImage) {
    SRgb16 image(1500, 800);
    for (uint32_t y = 0; y < image.h; ++y)
        for (uint32_t x = 0; x < image.w; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                image.Set(x, y, c, 2000 + (x * 37 + y * 11 + c * 5000) % 50000);
    // Without a base given the negative's base is measured: the border, held to the area's
    // thinnest samples, which the sampled histogram gives as the full one does.
    const SResult hq = Compute(image, true, 100, 0, 0, 0, 1);
    const SResult fast = Compute(image, true, 100, 0, 0, 0, 0);
    ASSERT_EQ(hq.err, 0);
    ASSERT_EQ(fast.err, 0);
    for (uint32_t c = 0; c < 3; ++c)
        EXPECT_NEAR(fast.ag[kQXAMAgBase + c], hq.ag[kQXAMAgBase + c], 300);
}

// 8-bit samples count as v x 257: a negative whose border is 200 and inside 60 has its base at
// 200 x 257 and its inside at the density log10(200 / 60) above it.
TEST(QXAM7731, EightBitSamplesReadOnTheSixteenBitScale) {
    const uint32_t w = 64, h = 40;
    std::vector<uint8_t> px(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                px[(size_t(y) * w + x) * 3 + c] =
                    (x < 4 || y < 4 || x >= w - 4 || y >= h - 4) ? 200 : 60;
    QXAM_IMAGE_INFO info{0, 0, w, h, 3, 8, 75, 75, 1, 1, w * 3};
    const QXAM_SCAN_INFO scan{600, 600, 8, 100, 100};
    std::vector<uint16_t> a(kQXAMEntries * 3), b(kQXAMEntries * 3), ag(kQXAMAgWords);
    ASSERT_EQ(DoAgFunc(px.data(), &info, ag.data(), a.data(), b.data(), &scan, 0, nullptr, 100, 0,
                       0, 0),
              kQXAMNoErr);
    EXPECT_EQ(ag[kQXAMAgBase], 200 * 257);
    const double d = std::log10(200.0 / 60.0);
    const double expect = (std::pow(10.0, d / 0.6) - 1) / (std::pow(10.0, 1.4 / 0.6) - 1) * 65535;
    EXPECT_NEAR(b[size_t(60 * 257) * 3], expect, 30);
}

TEST(QXAM7731, RefusesDamagedArgumentsAndWritesNothing) {
    SRgb16 image(20, 10);
    for (auto& v : image.px)
        v = 30000;
    const QXAM_SCAN_INFO scan{600, 600, 8, 100, 100};
    struct SCase {
        const char* what;
        QXAM_IMAGE_INFO info;
        uint8_t ratio;
        uint32_t reserved;
        int32_t expect;
    };
    const QXAM_IMAGE_INFO ok = image.Info(false);
    auto with = [&](auto change) {
        QXAM_IMAGE_INFO i = ok;
        change(i);
        return i;
    };
    const SCase cases[] = {
        {"one channel", with([](auto& i) { i.channels = 1; }), 100, 0, kQXAMBadArgument},
        {"12 bits", with([](auto& i) { i.bits = 12; }), 100, 0, kQXAMBadArgument},
        {"empty area", with([](auto& i) { i.width = 0; }), 100, 0, kQXAMBadArgument},
        {"past the row", with([](auto& i) { i.left = 5; i.width = 16; }), 100, 0, kQXAMBadArgument},
        {"ratio 49", ok, 49, 0, kQXAMBadArgument},
        {"ratio 201", ok, 201, 0, kQXAMBadArgument},
        {"reserved", ok, 100, 1, kQXAMBadArgument},
        {"ratio 50", ok, 50, 0, kQXAMNoErr},
        {"ratio 200", ok, 200, 0, kQXAMNoErr},
    };
    for (const SCase& k : cases) {
        std::vector<uint16_t> a(kQXAMEntries * 3, 7), b(kQXAMEntries * 3, 7), ag(kQXAMAgWords, 7);
        EXPECT_EQ(DoAgFunc(image.px.data(), &k.info, ag.data(), a.data(), b.data(), &scan,
                           k.reserved, nullptr, k.ratio, 0, 0, 0),
                  k.expect)
            << k.what;
        if (k.expect != kQXAMNoErr) {
            EXPECT_EQ(b[0], 7) << k.what;
            EXPECT_EQ(ag[kQXAMAgBlack], 7) << k.what;
        }
    }
    std::vector<uint16_t> a(kQXAMEntries * 3), b(kQXAMEntries * 3), ag(kQXAMAgWords);
    const QXAM_IMAGE_INFO info = ok;
    EXPECT_EQ(DoAgFunc(nullptr, &info, ag.data(), a.data(), b.data(), &scan, 0, nullptr, 100, 0, 0,
                       0),
              kQXAMBadArgument);
    EXPECT_EQ(DoAgFunc(image.px.data(), &info, ag.data(), a.data(), nullptr, &scan, 0, nullptr,
                       100, 0, 0, 0),
              kQXAMBadArgument);
    SRgb16 black(20, 10);
    const QXAM_IMAGE_INFO blackInfo = black.Info(true);
    EXPECT_EQ(DoAgFunc(black.px.data(), &blackInfo, ag.data(), a.data(), b.data(), &scan, 0,
                       nullptr, 100, 0, 0, 0),
              kQXAMNoSignal);
}

} // namespace
