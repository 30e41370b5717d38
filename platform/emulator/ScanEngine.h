// The emulated chip's line production: each raw line as the chip delivers it, pixel-interleaved,
// from the scene under the sensor through the analog front end, the shading rule and the gamma
// tables, in 8- or 16-bit samples or one bit per pixel.
//
// The sensor's three colour rows lie 32/2400 inch apart with red leading: at a carriage position
// p, red sees row p, green p - 32 and blue p - 64. On the staggered sensor the even pixels lie a
// further 4/2400 inch behind. The host's realignment takes colour c of an output line from the
// raw line c x 32 / pitch later, and the even pixels at the optical resolution 4 / pitch lines
// later still, which lines all three colours and both pixel halves up on one physical row.
//
// Shading (when enabled): out = clamp((raw - dark) x gain / 8192), gain 8192 being 1.0, with the
// dark and gain words of the pixel's slot. Gamma (8-bit samples, when enabled): the tables hold
// for each output code the first input that gives it, so a rising table gives the largest code
// whose entry is not above the input and a falling one the smallest such code. Without gamma an
// 8-bit sample is the high byte of the 16-bit one.
#pragma once

#include "emulator/Analog.h"
#include "emulator/AnalogModel.h"
#include "emulator/ChipSettings.h"
#include "emulator/Scene.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace fv::emulator {

class Chip;

// What the chip fixes for one scan besides its image settings.
struct ScanSetup {
    double firstRow = 0.0; // carriage position of line 0, 1/2400 inch
    double pitch = 0.0;    // carriage travel per line (0: the carriage stays)
    std::array<ChannelResponse, 3> response{};
    // The lamp's light on exposure e (line e - firstExposure) is the response's, times
    // `flickerDip` when e is odd (1: a steady lamp).
    uint64_t firstExposure = 0;
    float flickerDip = 1.0f;
    // Per output pixel, when shading is on.
    std::array<std::vector<uint16_t>, 3> dark;
    std::array<std::vector<uint16_t>, 3> gain;
    // 65536 entries per colour, when 8-bit gamma is on.
    std::array<std::vector<uint8_t>, 3> gamma;
    // What lights the scene.
    Illumination illumination = Illumination::Reflected;
    // The sensor's departures from the ideal (null: the ideal sensor), and per colour and
    // output pixel the mean response and dark signal of the pixel's footprint.
    std::shared_ptr<const AnalogModel> analog;
    std::array<std::vector<float>, 3> columnResponse;
    std::array<std::vector<float>, 3> columnDark;
};

// Distance of colour row c behind the red row, and of the even pixels behind the odd ones.
constexpr int32_t kColourRowSpacing = 32;
constexpr int32_t kStaggerSpacing = 4;

// The setup of a scan from the chip's memories and front end, as the chip holds them now, in
// the light of the flatbed lamp (`light` of its steady level while the chip has it on).
ScanSetup ReadScanSetup(const Chip& chip, const ImageSettings& image, double firstRow,
                        double pitch, float light = 1.0f);
// The same in the light of the lamp that `illumination` names (`light`: its light, 0 when
// dark), through the sensor that `analog` describes (null: the ideal sensor).
ScanSetup ReadScanSetup(const Chip& chip, const ImageSettings& image, double firstRow,
                        double pitch, float light, Illumination illumination,
                        std::shared_ptr<const AnalogModel> analog);
// The 8-bit output of a gamma table for every 16-bit input.
std::vector<uint8_t> GammaLookup(std::span<const uint16_t> table, bool falling);

class ScanEngine {
public:
    ScanEngine(const Scene& scene, const ImageSettings& image, ScanSetup setup);

    const ImageSettings& Image() const { return image_; }
    uint32_t BytesPerLine() const { return image_.BytesPerLine(); }

    // Writes raw line `line` (BytesPerLine bytes) into `out`.
    void ProduceLine(uint32_t line, std::span<uint8_t> out);

private:
    struct CachedRow {
        bool valid = false;
        int32_t y = 0;
        float light = 1.0f;
        std::vector<uint16_t> samples;
        std::vector<float> values; // before noise, through the analog model
    };

    // The scene as the output pixels see it, colour c, the line's middle on row y, into
    // reflectance_.
    void FillScene(int c, int32_t y);
    // Raw samples of colour c on physical row y (cached: a carriage that stays sees one row).
    const std::vector<uint16_t>& Row(int c, int32_t y, bool even, float light);
    // The same through the analog model, before its noise.
    const std::vector<float>& RowValues(int c, int32_t y, bool even, float light);
    void NoisyLine(uint32_t line, int c, int32_t y, float light, std::vector<uint16_t>& samples);
    uint16_t Shade(int c, size_t k, uint16_t raw) const;
    void Pack(std::span<uint8_t> out);

    const Scene& scene_;
    ImageSettings image_;
    ScanSetup setup_;
    std::array<int, 3> colours_{};
    std::vector<float> reflectance_;
    std::vector<float> fine_; // the scene at every sensor cell, when pixels average them
    std::array<std::array<CachedRow, 2>, 3> cache_;
    // The samples of the line being built, per colour, before shading.
    std::array<std::vector<uint16_t>, 3> line_;
    std::vector<uint16_t> evenSamples_;
    std::vector<uint16_t> shaded_; // one channel of the line being packed, shaded
};

} // namespace fv::emulator
