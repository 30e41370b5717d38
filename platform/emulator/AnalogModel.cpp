#include "emulator/AnalogModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fv::emulator {
namespace {

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A stream of numbers from one seed, the same on every run.
class Stream {
public:
    explicit Stream(uint64_t seed) : state_(Mix(seed)) {}

    uint64_t Next() { return Mix(state_++); }
    // Uniform in (0, 1).
    double Uniform() { return (double(Next() >> 11) + 0.5) / double(uint64_t(1) << 53); }
    double Gaussian() {
        const double u = Uniform();
        const double v = Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
    }

private:
    uint64_t state_;
};

// Separate streams for the separate parts of the model, so that changing one leaves the others.
enum StreamKind : uint64_t { kResponseStream = 1, kDarkStream = 2, kNoiseStream = 3, kDriftStream = 4 };

uint64_t StreamSeed(uint64_t seed, uint64_t kind, uint64_t index = 0) {
    return Mix(Mix(seed ^ (kind << 56)) ^ index);
}

} // namespace

AnalogModel::AnalogModel(const AnalogModelOptions& options) : options_(options) {
    const double spread = options_.fixedPatternPercent / 100.0;
    for (size_t c = 0; c < 3; ++c) {
        Stream response(StreamSeed(options_.seed, kResponseStream, c));
        Stream dark(StreamSeed(options_.seed, kDarkStream, c));
        response_[c].resize(kSensorPixels);
        dark_[c].resize(kSensorPixels);
        for (int32_t x = 0; x < kSensorPixels; ++x) {
            const double g = std::clamp(response.Gaussian(), -3.0, 3.0);
            response_[c][size_t(x)] = float((1.0 + spread * g) * Falloff(x));
            const double u = 2.0 * dark.Uniform() - 1.0;
            dark_[c][size_t(x)] = float(options_.darkSignal * (1.0 + 0.5 * u));
        }
    }
    if (options_.darkNoise > 0.0f) {
        Stream noise(StreamSeed(options_.seed, kNoiseStream));
        noise_.resize(kNoiseTable);
        for (float& n : noise_)
            n = float(noise.Gaussian());
    }
    Stream drift(StreamSeed(options_.seed, kDriftStream));
    for (double& phase : driftPhase_)
        phase = 2.0 * std::numbers::pi * drift.Uniform();
}

float AnalogModel::Falloff(int32_t x) const {
    const double half = kSensorPixels / 2.0;
    const double d = (std::clamp(x, 0, kSensorPixels - 1) + 0.5 - half) / half;
    return float(1.0 - options_.falloffPercent / 100.0 * d * d);
}

float AnalogModel::Response(int channel, int32_t x) const {
    return response_[size_t(channel)][size_t(std::clamp(x, 0, kSensorPixels - 1))];
}

float AnalogModel::DarkSignal(int channel, int32_t x) const {
    return dark_[size_t(channel)][size_t(std::clamp(x, 0, kSensorPixels - 1))];
}

void AnalogModel::Columns(int channel, int32_t x0, int32_t pitch, std::span<float> response,
                          std::span<float> dark) const {
    const int32_t width = std::max(pitch, 1);
    for (size_t k = 0; k < response.size() && k < dark.size(); ++k) {
        const int64_t first = int64_t(x0) + int64_t(k) * pitch;
        if (width == 2) {
            // At half the optical resolution the chip reads one of the staggered sensor's two
            // rows, the odd pixels, and its shift register runs two places behind: the pixel of
            // the pair two before. That is the pixel whose white level the film engine sends for
            // the pair from its 2400 dpi calibration; the flatbed and infrared engines measure
            // at 1200 dpi through the same read-out and see the same pixels.
            const auto x = int32_t(std::clamp<int64_t>((first | 1) - 4, 0, kSensorPixels - 1));
            response[k] = Response(channel, x);
            dark[k] = DarkSignal(channel, x);
            continue;
        }
        double r = 0.0;
        double d = 0.0;
        for (int32_t i = 0; i < width; ++i) {
            const auto x = int32_t(std::clamp<int64_t>(first + i, 0, kSensorPixels - 1));
            r += Response(channel, x);
            d += DarkSignal(channel, x);
        }
        response[k] = float(r / width);
        dark[k] = float(d / width);
    }
}

float AnalogModel::Drift(uint64_t micros) const {
    const double t = double(micros);
    const double swing = 0.6 * std::sin(2.0 * std::numbers::pi * t / kDriftPeriodMicros[0] +
                                        driftPhase_[0]) +
                         0.4 * std::sin(2.0 * std::numbers::pi * t / kDriftPeriodMicros[1] +
                                        driftPhase_[1]);
    return float(1.0 + options_.driftPercent / 100.0 * swing);
}

void AnalogModel::AddNoise(uint64_t exposure, int channel, int half, float rms,
                           std::span<const float> in, std::span<uint16_t> out) const {
    const size_t n = std::min(in.size(), out.size());
    if (noise_.empty() || rms <= 0.0f) {
        for (size_t k = 0; k < n; ++k)
            out[k] = uint16_t(std::clamp(in[k], 0.0f, 65535.0f));
        return;
    }
    // Each line reads the table from its own place with its own odd step, which visits every
    // entry once before repeating.
    const uint64_t h = Mix(options_.seed ^ Mix(exposure * 6 + uint64_t(channel) * 2 + uint64_t(half)));
    constexpr size_t mask = kNoiseTable - 1;
    size_t i = size_t(h) & mask;
    const size_t step = (size_t(h >> 32) | 1) & mask;
    const float* table = noise_.data();
    for (size_t k = 0; k < n; ++k) {
        out[k] = uint16_t(std::clamp(in[k] + rms * table[i], 0.0f, 65535.0f));
        i = (i + step) & mask;
    }
}

} // namespace fv::emulator
