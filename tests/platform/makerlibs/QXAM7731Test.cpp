#include "makerlibs/QXAM7731.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A 16-bit RGB image with unequal width and height.
struct SImage {
    uint32_t w, h;
    std::vector<uint16_t> px;
    SImage(uint32_t width, uint32_t height) : w(width), h(height), px(size_t(width) * height * 3) {}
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

SResult Compute(const SImage& image, bool negative, uint8_t ratio, uint16_t br = 0, uint16_t bg = 0,
            uint16_t bb = 0, uint8_t hq = 1) {
    SResult r{0, std::vector<uint16_t>(kQXAMEntries * 3), std::vector<uint16_t>(kQXAMEntries * 3),
              std::vector<uint16_t>(kQXAMAgWords, 4096)};
    const QXAM_IMAGE_INFO info = image.Info(negative);
    const QXAM_SCAN_INFO scan{2400, 2400, 16, 3000, 2000};
    r.err = DoAgFunc(image.px.data(), &info, r.ag.data(), r.a.data(), r.b.data(), &scan, 0, &hq,
                     ratio, br, bg, bb);
    return r;
}

// Positive film: the values of each channel spread evenly over [lo, hi]; the points are then
// lo + 0.5 % and hi - 0.5 % of the spread.
TEST(QXAM7731, PositiveStretchesEachChannelBetweenItsQuantiles) {
    SImage image(200, 150);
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
        const double black = lo[c] + 0.005 * (hi[c] - lo[c]);
        const double white = hi[c] - 0.005 * (hi[c] - lo[c]);
        const double mid = (black + white) / 2;
        EXPECT_LE(r.B(uint32_t(black) - 40, c), 0 + 0) << c;
        EXPECT_NEAR(r.B(uint32_t(mid), c), 32768, 200) << c;
        EXPECT_EQ(r.B(uint32_t(white) + 40, c), 65535) << c;
        EXPECT_NEAR(r.ag[kQXAMAgBlack + c], black, 20) << c;
        EXPECT_NEAR(r.ag[kQXAMAgWhite + c], white, 20) << c;
        EXPECT_EQ(r.ag[kQXAMAgBase + c], 0) << c;
        // Curve A is the automatic exposure: equal to B at ratio 100.
        EXPECT_EQ(r.a, r.b);
    }
    // The driver's exposure words stay.
    EXPECT_EQ(r.ag[2], 4096);
    EXPECT_EQ(r.ag[8], 4096);
    EXPECT_EQ(r.ag[18], 4096);

    // Twice the light: the quarter point becomes the half; A stays at ratio 100.
    const SResult bright = Compute(image, false, 200);
    ASSERT_EQ(bright.err, kQXAMNoErr);
    const double black = lo[1] + 0.005 * (hi[1] - lo[1]), white = hi[1] - 0.005 * (hi[1] - lo[1]);
    EXPECT_NEAR(bright.B(uint32_t(black + (white - black) / 4), 1), 32768, 200);
    EXPECT_EQ(bright.B(uint32_t(black + (white - black) * 0.6), 1), 65535);
    EXPECT_EQ(bright.a, r.b);
    const SResult dark = Compute(image, false, 50);
    EXPECT_NEAR(dark.B(uint32_t(white), 1), 32768, 200);
}

// A neutral grey scene on a negative with an orange mask: every channel has the same contrast
// above its own base, so the positive must come out grey, black at the base and white at the
// densest patch, whatever the mask's colour.
TEST(QXAM7731, NegativeRemovesTheMaskAndInvertsAGreyScene) {
    const double base[3] = {52000, 30000, 14000};
    SImage image(180, 120);
    // A 6-pixel unexposed border, then a density ramp of 0 to 1.2 above the base.
    const uint32_t border = 6;
    for (uint32_t y = 0; y < image.h; ++y)
        for (uint32_t x = 0; x < image.w; ++x) {
            const bool edge = x < border || y < border || x >= image.w - border ||
                              y >= image.h - border;
            const double d = edge ? 0.0 : 1.2 * double(x - border) / double(image.w - 2 * border - 1);
            for (uint32_t c = 0; c < 3; ++c)
                image.Set(x, y, c, base[c] * std::pow(10.0, -d));
        }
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
        // The base is black and the densest 0.5 % white; in between, light follows exposure:
        // with white density W, the density W/2 gives (10^(W/2/0.6) - 1) / (10^(W/0.6) - 1).
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(r.B(uint32_t(base[c]), c), 0) << c;
            EXPECT_EQ(r.B(uint32_t(base[c] * std::pow(10.0, -1.2)) - 20, c), 65535) << c;
            const double white = std::log10(base[c] / r.ag[kQXAMAgWhite + c]);
            EXPECT_GT(white, 1.15);
            const double expect =
                (std::pow(10.0, white / 2 / 0.6) - 1) / (std::pow(10.0, white / 0.6) - 1) * 65535;
            EXPECT_NEAR(r.B(uint32_t(base[c] * std::pow(10.0, -white / 2)), c), expect, 300) << c;
        }
        // Denser is brighter: the curves fall.
        for (uint32_t i = 1000; i < 65535; i += 997)
            EXPECT_GE(r.B(i - 997, 1), r.B(i, 1));
    }
}

// An area inside a frame, with no unexposed film on its border: a dense background (what the
// border shows) around a thinner subject. The measured base cannot be darker than the subject,
// so each channel's thinner region is black and its denser one white, whichever it is.
TEST(QXAM7731, NegativeAreaWithoutUnexposedBorderStillSpansEachChannel) {
    const double base[3] = {52000, 30000, 14000};
    const double background[3] = {1.0, 0.4, 0.9}; // densities above the base
    const double subject[3] = {0.3, 0.9, 0.9};
    SImage image(160, 110);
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
    EXPECT_NEAR(out(background, 0), 65535, kBin); // red: the background is the denser
    EXPECT_NEAR(out(subject, 0), 0, kBin);
    EXPECT_NEAR(out(background, 1), 0, kBin); // green: the subject is
    EXPECT_NEAR(out(subject, 1), 65535, kBin);
    // Blue is flat: both regions the same, neither white.
    EXPECT_EQ(out(background, 2), out(subject, 2));
    EXPECT_LT(out(background, 2), 65535);
}

TEST(QXAM7731, SampledMatchesEveryPixelOnALargeImage) {
    SImage image(1500, 800);
    for (uint32_t y = 0; y < image.h; ++y)
        for (uint32_t x = 0; x < image.w; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                image.Set(x, y, c, 2000 + (x * 37 + y * 11 + c * 5000) % 50000);
    const SResult hq = Compute(image, false, 100, 0, 0, 0, 1);
    const SResult fast = Compute(image, false, 100, 0, 0, 0, 0);
    ASSERT_EQ(hq.err, 0);
    ASSERT_EQ(fast.err, 0);
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(fast.ag[kQXAMAgBlack + c], hq.ag[kQXAMAgBlack + c], 300);
        EXPECT_NEAR(fast.ag[kQXAMAgWhite + c], hq.ag[kQXAMAgWhite + c], 300);
    }
}

TEST(QXAM7731, EightBitSamplesReadOnTheSixteenBitScale) {
    const uint32_t w = 64, h = 40;
    std::vector<uint8_t> px(size_t(w) * h * 3);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint8_t(20 + (i / 3) % 200); // 20 .. 219 in every channel
    QXAM_IMAGE_INFO info{0, 0, w, h, 3, 8, 75, 75, 1, 0, w * 3};
    const QXAM_SCAN_INFO scan{600, 600, 8, 100, 100};
    std::vector<uint16_t> a(kQXAMEntries * 3), b(kQXAMEntries * 3), ag(kQXAMAgWords);
    ASSERT_EQ(DoAgFunc(px.data(), &info, ag.data(), a.data(), b.data(), &scan, 0, nullptr, 100, 0,
                       0, 0),
              kQXAMNoErr);
    EXPECT_NEAR(ag[kQXAMAgBlack], 21 * 257, 257);
    EXPECT_NEAR(ag[kQXAMAgWhite], 218 * 257, 257);
}

TEST(QXAM7731, RefusesDamagedArgumentsAndWritesNothing) {
    SImage image(20, 10);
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
    SImage black(20, 10);
    const QXAM_IMAGE_INFO blackInfo = black.Info(true);
    EXPECT_EQ(DoAgFunc(black.px.data(), &blackInfo, ag.data(), a.data(), b.data(), &scan, 0,
                       nullptr, 100, 0, 0, 0),
              kQXAMNoSignal);
}

} // namespace
