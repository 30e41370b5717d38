// The emulated sensor's departures from the ideal one: the per-pixel response of each colour
// row (fixed pattern), a per-pixel dark signal, dark noise that changes from exposure to
// exposure, the optics' falloff toward both ends of the sensor, and the lamp's slow drift once it
// is warm. All of it comes from one seed, so that a run repeats exactly. The model acts on the
// light and the signal before the front end's offset and gain, and so before the chip's shading:
//     input = light x reflectance x response(x) x falloff(x) + dark(x) + noise
// in the 16-bit input units of Analog.h, where the ideal sensor has response 1, falloff 1 and
// no extra dark signal or noise.
//
// The sensor has kSensorPixels pixels at 2400 dpi, pixel x seeing physical x (1/2400 inch from
// its left end). A chip sampling at a lower resolution sums the pixels of each output pixel's
// footprint, so its output pixel sees their mean.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace fv::emulator {

struct AnalogModelOptions {
    uint64_t seed = 0;
    // The rms spread of the pixels' response, in per cent (clipped at three times it).
    float fixedPatternPercent = 0.0f;
    // The mean extra dark signal of a pixel, in input units; pixels spread by half of it
    // around the mean.
    float darkSignal = 0.0f;
    // The rms dark noise of one sample, in input units.
    float darkNoise = 0.0f;
    // The light lost at both ends of the sensor, in per cent (a parabola from the middle).
    float falloffPercent = 0.0f;
    // The largest swing of the lamp's light once warm, in per cent, slow (tens of seconds).
    float driftPercent = 0.0f;

    bool Ideal() const {
        return fixedPatternPercent == 0.0f && darkSignal == 0.0f && darkNoise == 0.0f &&
               falloffPercent == 0.0f && driftPercent == 0.0f;
    }
    // A sensor as a real one of this kind: 2 % fixed pattern, a dark signal of 300 with
    // noise of 30 (under 0.1 % of the white), 15 % falloff at the ends, 0.5 % drift.
    static AnalogModelOptions Realistic(uint64_t seed) {
        return {seed, 2.0f, 300.0f, 30.0f, 15.0f, 0.5f};
    }
};

class AnalogModel {
public:
    static constexpr int32_t kSensorPixels = 22000;
    // The periods of the drift's two slow swings.
    static constexpr double kDriftPeriodMicros[2] = {47e6, 13e6};

    explicit AnalogModel(const AnalogModelOptions& options);

    const AnalogModelOptions& Options() const { return options_; }

    // The falloff of the optics at sensor pixel x (1 in the middle).
    float Falloff(int32_t x) const;
    // Response and dark signal of sensor pixel x of colour row `channel`, falloff included in
    // the response (x outside the sensor takes its end pixel).
    float Response(int channel, int32_t x) const;
    float DarkSignal(int channel, int32_t x) const;
    // The mean response and dark signal over each of `pixels` output pixels at x0 + k x pitch,
    // each covering `pitch` sensor pixels; at a pitch of 2 (half the optical resolution) one
    // odd sensor pixel per output pixel: that of the pair two before its own.
    void Columns(int channel, int32_t x0, int32_t pitch, std::span<float> response,
                 std::span<float> dark) const;
    // The lamp's light, as a fraction of what it would give without drift, `micros` after it
    // was switched on.
    float Drift(uint64_t micros) const;
    // out[k] = clamp(in[k] + rms x noise) with the noise of exposure `exposure`, colour row
    // `channel` and pixel half `half` (each its own, the same in every run with this seed).
    void AddNoise(uint64_t exposure, int channel, int half, float rms, std::span<const float> in,
                  std::span<uint16_t> out) const;

private:
    static constexpr size_t kNoiseTable = 1 << 16;

    AnalogModelOptions options_;
    std::array<std::vector<float>, 3> response_;
    std::array<std::vector<float>, 3> dark_;
    std::vector<float> noise_; // unit gaussian values
    std::array<double, 2> driftPhase_{};
};

} // namespace fv::emulator
