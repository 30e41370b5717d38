#include "emulator/ScanEngine.h"

#include "emulator/Chip.h"
#include "emulator/MemoryLayout.h"

#include <algorithm>
#include <cmath>

namespace fv::emulator {
namespace {

constexpr uint32_t kUnitsPerInch = 2400;
constexpr uint32_t kUnityGainShift = 13; // 8192 is a gain of 1.0
// The shading memory of a full download starts with two empty slots.
constexpr size_t kLeadSlots = 2;
constexpr size_t kGammaInputs = 65536;

// The shading slot of output pixel k: in a full download the slot of the sensor pixel at the
// scan's own sampling (resolution H / S), after the lead slots; with area shading one slot per
// output pixel of the window.
size_t ShadingSlotOf(const ImageSettings& image, size_t k) {
    if (image.areaShading)
        return k;
    const uint32_t cell = image.speed * (kUnitsPerInch / image.opticalDpi);
    const auto x = uint32_t(image.firstX + int64_t(k) * image.pitchX);
    return x / std::max(1u, cell) + kLeadSlots;
}

// Shading of one sample (see ScanEngine.h); here, where the line loops can inline it.
inline uint16_t ShadeSample(uint16_t raw, uint32_t dark, uint32_t gain) {
    if (raw <= dark)
        return 0;
    const uint32_t v = ((raw - dark) * gain) >> kUnityGainShift;
    return uint16_t(std::min<uint32_t>(v, 65535));
}

} // namespace

std::vector<uint8_t> GammaLookup(std::span<const uint16_t> table, bool falling) {
    // best[x]: the largest (rising) or smallest (falling) code whose entry is x.
    std::vector<int> best(kGammaInputs, falling ? 256 : -1);
    for (size_t v = 0; v < table.size() && v < 256; ++v) {
        int& b = best[table[v]];
        b = falling ? std::min(b, int(v)) : std::max(b, int(v));
    }
    std::vector<uint8_t> lookup(kGammaInputs);
    int running = falling ? 256 : -1;
    for (size_t x = 0; x < kGammaInputs; ++x) {
        running = falling ? std::min(running, best[x]) : std::max(running, best[x]);
        lookup[x] = uint8_t(std::clamp(running, 0, 255));
    }
    return lookup;
}

ScanSetup ReadScanSetup(const Chip& chip, const ImageSettings& image, double firstRow,
                        double pitch, float light) {
    return ReadScanSetup(chip, image, firstRow, pitch, light, Illumination::Reflected, nullptr);
}

ScanSetup ReadScanSetup(const Chip& chip, const ImageSettings& image, double firstRow,
                        double pitch, float light, Illumination illumination,
                        std::shared_ptr<const AnalogModel> analog) {
    ScanSetup setup;
    setup.firstRow = firstRow;
    setup.pitch = pitch;
    setup.illumination = illumination;
    for (int c = 0; c < 3; ++c) {
        setup.response[size_t(c)] = illumination == Illumination::Reflected
                                        ? ChipResponse(chip, c, light)
                                        : ChipResponseInLight(chip, c, light);
    }
    if (analog) {
        for (size_t c = 0; c < 3; ++c) {
            setup.columnResponse[c].resize(image.pixels);
            setup.columnDark[c].resize(image.pixels);
            analog->Columns(int(c), image.firstX, image.pitchX, setup.columnResponse[c],
                            setup.columnDark[c]);
        }
        setup.analog = std::move(analog);
    }
    if (image.shading) {
        for (size_t c = 0; c < 3; ++c) {
            setup.dark[c].resize(image.pixels);
            setup.gain[c].resize(image.pixels);
        }
        for (size_t k = 0; k < image.pixels; ++k) {
            const ShadingSlot slot = ReadShadingSlot(chip, ShadingSlotOf(image, k));
            for (size_t c = 0; c < 3; ++c) {
                setup.dark[c][k] = slot.dark[c];
                setup.gain[c][k] = slot.gain[c];
            }
        }
    }
    if (image.gamma && image.sampleBytes == 1) {
        for (int c = 0; c < 3; ++c) {
            const auto table = ReadGammaTable(chip, c);
            setup.gamma[size_t(c)] = GammaLookup(table, image.fallingGamma);
        }
    }
    return setup;
}

ScanEngine::ScanEngine(const Scene& scene, const ImageSettings& image, ScanSetup setup)
    : scene_(scene), image_(image), setup_(std::move(setup)) {
    if (image_.channels == 3)
        colours_ = {0, 1, 2};
    else
        colours_ = {image_.channel, image_.channel, image_.channel};
    reflectance_.resize(image_.pixels);
    for (auto& line : line_)
        line.resize(image_.pixels);
}

// Each pixel shows the scene at its middle, as a sensor cell sees the middle of its aperture: an
// edge on a pixel's boundary lands on that boundary, not a pixel late.
//
// Film is seen by area: the line exposes while the carriage travels its pitch, so a pixel
// integrates the film over the rows it passes, and with the chip's averaging on it is the mean
// of the sensor cells it spans across. A coarse scan of film then shows a speck or an edge in
// proportion to the part of the pixel it covers, as a finer scan averaged down does. The flatbed
// keeps the middle sample: its lines are the full glass wide, where rows upon rows of samples
// for every line would cost each page scan many times over, and the chart's checks read its
// edges at the pixels' middles.
void ScanEngine::FillScene(int c, int32_t y) {
    const int32_t cell = int32_t(kUnitsPerInch / std::max(1u, image_.opticalDpi)) *
                         int32_t(std::max(1u, image_.speed));
    const bool film = setup_.illumination != Illumination::Reflected;
    const int32_t across = film && image_.average ? std::max(1, image_.pitchX / cell) : 1;
    // At most 32 rows a line (the travel of a 75 dpi line at the sensor's 2400 dpi).
    constexpr int32_t kMostRows = 32;
    const int32_t along =
        film ? std::clamp(int32_t(std::lround(setup_.pitch / double(cell))), 1, kMostRows) : 1;
    if (across == 1 && along == 1) {
        scene_.FillRow(y, c, image_.firstX + image_.pitchX / 2, image_.pitchX, reflectance_,
                       setup_.illumination);
        return;
    }
    const size_t pixels = reflectance_.size();
    fine_.resize(pixels * size_t(across));
    std::fill(reflectance_.begin(), reflectance_.end(), 0.0f);
    const int32_t x0 = across == 1 ? image_.firstX + image_.pitchX / 2
                                   : image_.firstX + image_.pitchX / across / 2;
    const int32_t step = across == 1 ? image_.pitchX : image_.pitchX / across;
    for (int32_t j = 0; j < along; ++j) {
        // Rows evenly over the line's travel, y being the row at its middle.
        const auto dy = int32_t(std::floor((j + 0.5) * setup_.pitch / along - setup_.pitch / 2));
        scene_.FillRow(y + dy, c, x0, step, fine_, setup_.illumination);
        const float* f = fine_.data();
        for (size_t k = 0; k < pixels; ++k) {
            float sum = 0.0f;
            for (int32_t i = 0; i < across; ++i)
                sum += *f++;
            reflectance_[k] += sum;
        }
    }
    const float scale = 1.0f / float(across * along);
    for (float& v : reflectance_)
        v *= scale;
}

const std::vector<uint16_t>& ScanEngine::Row(int c, int32_t y, bool even, float light) {
    CachedRow& row = cache_[size_t(c)][even ? 1 : 0];
    if (row.valid && row.y == y && row.light == light)
        return row.samples;
    FillScene(c, y);
    row.samples.resize(image_.pixels);
    const ChannelResponse& response = setup_.response[size_t(c)];
    for (size_t k = 0; k < image_.pixels; ++k)
        row.samples[k] = response.Sample(reflectance_[k] * light);
    row.valid = true;
    row.y = y;
    row.light = light;
    return row.samples;
}

const std::vector<float>& ScanEngine::RowValues(int c, int32_t y, bool even, float light) {
    CachedRow& row = cache_[size_t(c)][even ? 1 : 0];
    if (row.valid && row.y == y && row.light == light)
        return row.values;
    FillScene(c, y);
    row.values.resize(image_.pixels);
    const ChannelResponse& response = setup_.response[size_t(c)];
    const float* gain = setup_.columnResponse[size_t(c)].data();
    const float* dark = setup_.columnDark[size_t(c)].data();
    const float scale = response.scale * light;
    for (size_t k = 0; k < image_.pixels; ++k)
        row.values[k] = scale * reflectance_[k] * gain[k] + response.bias + response.level * dark[k];
    row.valid = true;
    row.y = y;
    row.light = light;
    return row.values;
}

// A line through the analog model: every exposure has its own noise, even where the carriage
// stands still and the row is the same.
void ScanEngine::NoisyLine(uint32_t line, int c, int32_t y, float light,
                           std::vector<uint16_t>& samples) {
    const AnalogModel& analog = *setup_.analog;
    const uint64_t exposure = setup_.firstExposure + line;
    const float rms = setup_.response[size_t(c)].level * analog.Options().darkNoise;
    analog.AddNoise(exposure, c, 0, rms, RowValues(c, y, false, light), samples);
    if (!image_.staggered)
        return;
    evenSamples_.resize(samples.size());
    analog.AddNoise(exposure, c, 1, rms, RowValues(c, y - kStaggerSpacing, true, light),
                    evenSamples_);
    for (size_t k = 0; k < samples.size(); k += 2)
        samples[k] = evenSamples_[k];
}

void ScanEngine::ProduceLine(uint32_t line, std::span<uint8_t> out) {
    const uint32_t used = image_.channels == 3 ? 3 : 1;
    // The middle of the line's pitch, as for the pixels across it.
    const double position = setup_.firstRow + setup_.pitch * (line + 0.5);
    // Far beyond the bed every row is the housing; keep the row number in range.
    const auto red = int32_t(std::clamp(std::floor(position), -1e9, 1e9));
    const float light = ((setup_.firstExposure + line) & 1) ? setup_.flickerDip : 1.0f;
    for (uint32_t i = 0; i < used; ++i) {
        const int c = colours_[i];
        const int32_t y = red - c * kColourRowSpacing;
        if (setup_.analog) {
            NoisyLine(line, c, y, light, line_[i]);
            continue;
        }
        const std::vector<uint16_t>& odd = Row(c, y, false, light);
        std::vector<uint16_t>& samples = line_[i];
        std::copy(odd.begin(), odd.end(), samples.begin());
        if (image_.staggered) {
            const std::vector<uint16_t>& even = Row(c, y - kStaggerSpacing, true, light);
            for (size_t k = 0; k < samples.size(); k += 2)
                samples[k] = even[k];
        }
    }
    Pack(out);
}

uint16_t ScanEngine::Shade(int c, size_t k, uint16_t raw) const {
    if (!image_.shading)
        return raw;
    return ShadeSample(raw, setup_.dark[size_t(c)][k], setup_.gain[size_t(c)][k]);
}

void ScanEngine::Pack(std::span<uint8_t> out) {
    const size_t pixels = image_.pixels;
    if (out.size() < BytesPerLine())
        return;
    if (image_.lineArt) {
        std::fill(out.begin(), out.begin() + BytesPerLine(), 0);
        const int c = colours_[0];
        const std::vector<uint8_t>& gamma = setup_.gamma[size_t(c)];
        for (size_t k = 0; k < pixels; ++k) {
            const uint16_t v = Shade(c, k, line_[0][k]);
            const uint8_t v8 = gamma.empty() ? uint8_t(v >> 8) : gamma[v];
            if (v8 < image_.lineArtThreshold)
                out[k / 8] |= uint8_t(0x80 >> (k % 8));
        }
        return;
    }
    const size_t used = image_.channels;
    uint8_t* p = out.data();
    for (size_t i = 0; i < used; ++i) {
        const int c = colours_[i];
        const std::vector<uint16_t>& samples = line_[i];
        const std::vector<uint8_t>& gamma = setup_.gamma[size_t(c)];
        const size_t stride = used * image_.sampleBytes;
        // The line's samples shaded once, then packed: the loops below see plain arrays.
        const uint16_t* shaded = samples.data();
        if (image_.shading) {
            shaded_.resize(pixels);
            const uint16_t* dark = setup_.dark[size_t(c)].data();
            const uint16_t* gain = setup_.gain[size_t(c)].data();
            for (size_t k = 0; k < pixels; ++k)
                shaded_[k] = ShadeSample(samples[k], dark[k], gain[k]);
            shaded = shaded_.data();
        }
        uint8_t* q = p + i * image_.sampleBytes;
        if (image_.sampleBytes == 2) {
            for (size_t k = 0; k < pixels; ++k, q += stride) {
                q[0] = uint8_t(shaded[k]);
                q[1] = uint8_t(shaded[k] >> 8);
            }
        } else if (gamma.empty()) {
            for (size_t k = 0; k < pixels; ++k, q += stride)
                *q = uint8_t(shaded[k] >> 8);
        } else {
            const uint8_t* table = gamma.data();
            for (size_t k = 0; k < pixels; ++k, q += stride)
                *q = table[shaded[k]];
        }
    }
}

} // namespace fv::emulator
