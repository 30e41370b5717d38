// Grain correction's block of the image-processing parameter file ("GGPPSB  ", module
// 0x10a00): its rows as readable data, the writer that lays them out (little-endian) as the
// file holds them, and the values shipped for this scanner.
#pragma once

#include "imaging/filters/ParamFile.h"

#include <array>
#include <cstdint>
#include <vector>

namespace fv::filters {

struct GercGResolutionRow {
    uint16_t lowest, highest;
};

struct GercGDocumentRow {
    uint16_t documentClass; // high nibble of a document code
    uint16_t key;
};

// Weights y at differences x, both in thousandths.
struct GercGSeepRow {
    std::array<uint16_t, 5> y;
    std::array<uint16_t, 5> x;
};

struct GercGParameterRow {
    uint8_t kind = 1;    // 0 reflective, 1 film
    uint8_t subKind = 0; // 0 positive, 1 negative
    uint16_t key = 0;
    uint32_t maxResolution = 0;
    uint8_t level = 0;
    uint8_t function = 1; // 0 pass-through, 1 grain correction
    uint16_t seepRadius = 15;      // tenths of a pixel
    uint32_t seepIndex = 0;
    uint16_t histogramRadius = 15; // tenths of a pixel
    uint8_t ratioNumerator = 1, ratioDenominator = 4;
};

struct GercGParameterBlock {
    std::vector<GercGResolutionRow> resolutions;
    std::vector<GercGDocumentRow> documents;
    std::vector<GercGSeepRow> seeps;
    std::vector<GercGParameterRow> rows;

    std::vector<uint8_t> Serialize() const;
};

inline constexpr uint32_t kGercGShippedTimeStamp = 0x20061101;

GercGParameterBlock ShippedGercGParameters();

} // namespace fv::filters
