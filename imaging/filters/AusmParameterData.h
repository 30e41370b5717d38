// The unsharp mask's block of the image-processing parameter file ("AUPPSB  ", module
// 0x10100): its rows as readable data, the writer that lays them out byte for byte
// (little-endian) as the file holds them, and the values shipped for this scanner.
#pragma once

#include "imaging/filters/ParamFile.h"

#include <array>
#include <cstdint>
#include <vector>

namespace fv::filters {

struct AusmDocumentRow {
    uint16_t code; // the top four bits of a document code
    uint8_t key;
};

// A seep curve in thousandths: weight y at difference x (x over 0 ... 765).
struct AusmSeepCurveRow {
    std::array<uint16_t, 5> y;
    std::array<uint16_t, 5> x;
};

// Amounts in percent, thresholds in tenths of an 8-bit level.
struct AusmChannelSetRow {
    uint16_t a, b, c, t1, t2, t3;
};

struct AusmParameterRow {
    uint8_t sourceKind = 0;
    uint8_t negativeFilm = 0;
    uint8_t filmVariant = 0;
    uint8_t documentKey = 0;
    uint8_t mode = 0;
    uint32_t maxResolution = 0;
    uint8_t tableSelector = 1;
    uint8_t seepOn = 0;
    uint16_t seepRadius = 15; // tenths of a pixel
    uint32_t seepRowIndex = 0;
    uint8_t ausmOn = 0;
    uint16_t ausmRadius = 15;
    uint8_t filterKind = 0;
    std::array<AusmChannelSetRow, 3> sets{};
};

struct AusmParameterBlock {
    uint32_t firstTableRows = 0; // the first table is not consulted; its rows are zero
    std::vector<AusmDocumentRow> documents;
    std::vector<AusmSeepCurveRow> seepCurves;
    std::vector<AusmParameterRow> rows;

    std::vector<uint8_t> Serialize() const;
};

inline constexpr uint32_t kAusmShippedTimeStamp = 0x20061101;

AusmParameterBlock ShippedAusmParameters();

// The stronger setting of mode 1 made from mode 0's set: a quarter again of the high amount
// (at most 400 %), reached at two thirds of the contrast. Half again, as shipped before, took
// a sharp photograph below what a user cannot see (37 dB) once mode 0 sat near that bound.
AusmChannelSetRow StrongerAusmSet(const AusmChannelSetRow& set);

} // namespace fv::filters
