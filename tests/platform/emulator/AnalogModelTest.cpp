#include "emulator/AnalogModel.h"
#include "emulator/ScanEngine.h"
#include "emulator/Scene.h"
#include "emulator/TestChart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace fv::emulator;
namespace chart = fv::emulator::chart;

namespace {

constexpr int32_t kPixels = AnalogModel::kSensorPixels;

struct Stats {
    double mean = 0.0;
    double rms = 0.0; // spread around the mean
};

template <class V>
Stats Measure(const V& values) {
    Stats s;
    for (auto v : values)
        s.mean += double(v);
    s.mean /= double(values.size());
    for (auto v : values)
        s.rms += (double(v) - s.mean) * (double(v) - s.mean);
    s.rms = std::sqrt(s.rms / double(values.size()));
    return s;
}

} // namespace

// The same seed gives the same sensor and the same noise, run after run; another seed another.
TEST(EmulatorAnalogModel, SeedRepeatsExactly) {
    const AnalogModel a(AnalogModelOptions::Realistic(7));
    const AnalogModel b(AnalogModelOptions::Realistic(7));
    const AnalogModel other(AnalogModelOptions::Realistic(8));
    size_t differ = 0;
    for (int c = 0; c < 3; ++c) {
        for (int32_t x = 0; x < kPixels; x += 37) {
            ASSERT_EQ(a.Response(c, x), b.Response(c, x));
            ASSERT_EQ(a.DarkSignal(c, x), b.DarkSignal(c, x));
            differ += a.Response(c, x) != other.Response(c, x);
        }
    }
    EXPECT_GT(differ, 1000u);
    const std::vector<float> in(500, 1000.0f);
    std::vector<uint16_t> first(500), again(500), next(500);
    a.AddNoise(12, 1, 0, 30.0f, in, first);
    b.AddNoise(12, 1, 0, 30.0f, in, again);
    a.AddNoise(13, 1, 0, 30.0f, in, next);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, next);
    EXPECT_EQ(a.Drift(5'000'000), b.Drift(5'000'000));
}

// Falloff is a parabola from 1 in the middle to 1 - 15 % at both ends, symmetric.
TEST(EmulatorAnalogModel, FalloffTowardBothEnds) {
    AnalogModelOptions options;
    options.falloffPercent = 15.0f;
    const AnalogModel model(options);
    const struct {
        int32_t x;
        float expected; // 1 - 0.15 d^2, d = (x + 0.5 - 11000) / 11000
    } cases[] = {{0, 0.850014f}, {kPixels - 1, 0.850014f}, {5500, 0.962507f}, {11000, 1.0f},
                 {-50, 0.850014f}};
    for (const auto& c : cases)
        EXPECT_NEAR(model.Falloff(c.x), c.expected, 1e-5) << c.x;
    for (int32_t x = 1; x < kPixels / 2; x += 101) {
        EXPECT_GT(model.Falloff(x), model.Falloff(x - 1));
        EXPECT_FLOAT_EQ(model.Falloff(x), model.Falloff(kPixels - 1 - x));
    }
    // Without fixed pattern the response is the falloff itself.
    EXPECT_EQ(model.Response(2, 123), model.Falloff(123));
    EXPECT_EQ(model.DarkSignal(0, 123), 0.0f);
}

// Per-pixel response: mean 1, rms spread 2 %, never beyond three times it; dark signal mean
// 300, spread within half of it either side; dark noise rms 30 around the signal.
TEST(EmulatorAnalogModel, FixedPatternDarkSignalAndNoiseStatistics) {
    AnalogModelOptions options = AnalogModelOptions::Realistic(3);
    options.falloffPercent = 0.0f;
    const AnalogModel model(options);
    for (int c = 0; c < 3; ++c) {
        std::vector<float> response(kPixels), dark(kPixels);
        for (int32_t x = 0; x < kPixels; ++x) {
            response[size_t(x)] = model.Response(c, x);
            dark[size_t(x)] = model.DarkSignal(c, x);
        }
        const Stats r = Measure(response);
        EXPECT_NEAR(r.mean, 1.0, 0.001) << c;
        EXPECT_NEAR(r.rms, 0.02, 0.001) << c;
        EXPECT_GE(*std::min_element(response.begin(), response.end()), 0.94f);
        EXPECT_LE(*std::max_element(response.begin(), response.end()), 1.06f);
        const Stats d = Measure(dark);
        EXPECT_NEAR(d.mean, 300.0, 3.0) << c;
        EXPECT_GE(*std::min_element(dark.begin(), dark.end()), 150.0f);
        EXPECT_LE(*std::max_element(dark.begin(), dark.end()), 450.0f);
    }
    const std::vector<float> in(20000, 1000.0f);
    std::vector<uint16_t> out(in.size());
    model.AddNoise(5, 0, 0, 30.0f, in, out);
    const Stats n = Measure(out);
    EXPECT_NEAR(n.mean, 999.5, 0.8); // samples are truncated to whole codes
    EXPECT_NEAR(n.rms, 30.0, 1.5);
    // Clamped to the 16-bit range.
    const std::vector<float> extremes{-500.0f, 70000.0f};
    std::vector<uint16_t> clamped(2);
    model.AddNoise(5, 0, 0, 30.0f, extremes, clamped);
    EXPECT_EQ(clamped, (std::vector<uint16_t>{0, 65535}));
}

// An output pixel sees the mean of the sensor pixels its footprint covers.
TEST(EmulatorAnalogModel, ColumnsAverageTheFootprint) {
    const AnalogModel model(AnalogModelOptions::Realistic(11));
    std::vector<float> response(3), dark(3);
    model.Columns(1, 100, 4, response, dark);
    for (size_t k = 0; k < 3; ++k) {
        float r = 0.0f, d = 0.0f;
        for (int32_t i = 0; i < 4; ++i) {
            r += model.Response(1, 100 + int32_t(k) * 4 + i);
            d += model.DarkSignal(1, 100 + int32_t(k) * 4 + i);
        }
        EXPECT_NEAR(response[k], r / 4, 1e-6) << k;
        EXPECT_NEAR(dark[k], d / 4, 1e-3) << k;
    }
}

// At 1200 dpi (a pitch of two sensor pixels) the chip reads the odd row of the staggered
// sensor, two places behind: each output pixel is one odd pixel, that of the pair two before
// its own (the pixel the film engine's 1200 dpi shading takes from its 2400 dpi planes), not a
// mean.
TEST(EmulatorAnalogModel, HalfResolutionReadsOneOddPixelTwoPairsBehind) {
    const AnalogModel model(AnalogModelOptions::Realistic(12));
    for (int32_t x0 : {100, 101}) {
        std::vector<float> response(4), dark(4);
        model.Columns(2, x0, 2, response, dark);
        for (size_t k = 0; k < 4; ++k) {
            // Pair (100, 101) reads 97, pair (102, 103) reads 99, ...
            const int32_t odd = 97 + 2 * int32_t(k);
            EXPECT_EQ(response[k], model.Response(2, odd)) << x0 << " " << k;
            EXPECT_EQ(dark[k], model.DarkSignal(2, odd)) << x0 << " " << k;
        }
    }
}

// The drift stays within its swing, moves over seconds, and is absent when not asked for.
TEST(EmulatorAnalogModel, LampDriftIsSlowAndBounded) {
    const AnalogModel model(AnalogModelOptions::Realistic(5));
    float low = 2.0f, high = 0.0f;
    for (uint64_t t = 0; t < 100'000'000; t += 250'000) {
        const float d = model.Drift(t);
        low = std::min(low, d);
        high = std::max(high, d);
        EXPECT_LT(std::abs(d - model.Drift(t + 10'000)), 2e-5f) << t; // slow: 10 ms apart
    }
    EXPECT_GE(low, 0.995f);
    EXPECT_LE(high, 1.005f);
    EXPECT_GT(high - low, 0.003f);
    EXPECT_EQ(AnalogModel(AnalogModelOptions{}).Drift(3'000'000), 1.0f);
    EXPECT_TRUE(AnalogModelOptions{}.Ideal());
    EXPECT_FALSE(AnalogModelOptions::Realistic(0).Ideal());
}

namespace {

// A scan of the white strip at 600 dpi across the glass, 16-bit, stationary, at front-end codes
// gain 145 and offset 86 (where the host's searches end), with shading as given.
struct WhiteScan {
    ImageSettings image;
    ScanSetup setup;

    explicit WhiteScan(std::shared_ptr<const AnalogModel> model, float light = 1.0f) {
        image.pixels = uint32_t(chart::kGlass.width / 4);
        image.firstX = chart::kGlass.x;
        image.pitchX = 4;
        image.sampleBytes = 2;
        setup.firstRow = 300; // on the strip, right of the mark
        for (auto& r : setup.response)
            r = MakeResponse(light, 145, 86);
        if (model) {
            for (size_t c = 0; c < 3; ++c) {
                setup.columnResponse[c].resize(image.pixels);
                setup.columnDark[c].resize(image.pixels);
                model->Columns(int(c), image.firstX, image.pitchX, setup.columnResponse[c],
                               setup.columnDark[c]);
            }
            setup.analog = std::move(model);
        }
    }

    // Per colour and pixel, the mean of `lines` lines.
    std::array<std::vector<double>, 3> Means(uint32_t lines, uint64_t firstExposure = 0) {
        setup.firstExposure = firstExposure;
        const Scene scene;
        ScanEngine engine(scene, image, setup);
        std::vector<uint8_t> line(engine.BytesPerLine());
        std::array<std::vector<double>, 3> means;
        for (auto& m : means)
            m.assign(image.pixels, 0.0);
        for (uint32_t j = 0; j < lines; ++j) {
            engine.ProduceLine(j, line);
            for (size_t k = 0; k < image.pixels; ++k)
                for (size_t c = 0; c < 3; ++c)
                    means[c][k] += (line[(k * 3 + c) * 2] | line[(k * 3 + c) * 2 + 1] << 8) /
                                   double(lines);
        }
        return means;
    }
};

double Spread(const std::vector<double>& v) {
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return (*high - *low) / *high;
}

} // namespace

// The model shows in a white scan as columns that differ by more than 10 % (the ideal sensor's
// are flat), and the chip's shading, built as the host builds it from 30 lines of the strip and
// 30 lines with the lamp off, makes a later scan flat to well within 1 %.
TEST(EmulatorAnalogModel, ShadingFromThirtyLinesMakesTheWhiteFlat) {
    EXPECT_EQ(Spread(WhiteScan(nullptr).Means(2)[1]), 0.0);
    for (uint64_t seed : {1u, 2u, 3u}) {
        const auto model = std::make_shared<const AnalogModel>(AnalogModelOptions::Realistic(seed));
        const auto white = WhiteScan(model).Means(30);
        const auto dark = WhiteScan(model, 0.0f).Means(30, 30);
        WhiteScan shaded(model);
        shaded.image.shading = true;
        for (size_t c = 0; c < 3; ++c) {
            EXPECT_GT(Spread(white[c]), 0.10) << seed;
            for (size_t k = 0; k < shaded.image.pixels; ++k) {
                // gain = target x 2^21 / (white - dark), target 220 (8-bit) as 16-bit words.
                const double difference = white[c][k] - dark[c][k];
                shaded.setup.dark[c].push_back(uint16_t(std::lround(dark[c][k])));
                shaded.setup.gain[c].push_back(uint16_t(std::lround(220.0 * 2097152 / difference)));
            }
        }
        const auto flat = shaded.Means(30, 60);
        for (size_t c = 0; c < 3; ++c) {
            EXPECT_LT(Spread(flat[c]), 0.01) << seed << " colour " << c;
            EXPECT_NEAR(flat[c][shaded.image.pixels / 2], 220.0 * 256, 220.0 * 256 * 0.01);
        }
    }
}
