// Software dust removal's block of the image-processing parameter file ("FTPPSB  ", module
// 0x10400): its rows as readable data, the writer that lays them out (little-endian) as the
// file holds them, and the values shipped for this scanner.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace fv::filters {

struct Dera2DocumentRow {
    uint16_t documentClass;
    uint8_t method; // 0 copy, 1 photo, 2 text
};

struct Dera2PhotoEntry {
    uint16_t resolution;
    uint8_t level;
    uint8_t nearDistance, farDistance;
    uint16_t startThreshold;
    uint8_t redBand, uniformity, greenBand, blueBand;
    uint16_t radius; // tenths of a pixel
    uint8_t medianThreshold;
};

// Groups: contrast, background width, keep width, percentage.
struct Dera2TextEntry {
    uint16_t resolution;
    uint8_t level;
    uint16_t radius; // tenths of a pixel
    std::array<uint8_t, 4> bright;
    std::array<uint8_t, 4> dark;
};

struct Dera2ParameterBlock {
    std::vector<uint16_t> resolutions;
    std::vector<Dera2DocumentRow> documents;
    uint8_t gammaNumerator = 1, gammaDenominator = 1;
    std::vector<Dera2PhotoEntry> photo;
    std::vector<Dera2TextEntry> text;

    std::vector<uint8_t> Serialize() const;
};

inline constexpr uint32_t kDera2ShippedTimeStamp = 0x20061101;

Dera2ParameterBlock ShippedDera2Parameters();

} // namespace fv::filters
