// The built-in tables of moire removal: accepted resolutions, the products with their rows of
// patterns, and the sixteen 13 x 13 filter patterns.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace fv::filters {

inline constexpr int kMoirePatternSize = 13;
inline constexpr int kMoirePatternCount = 16;

using MoirePattern = std::array<uint8_t, kMoirePatternSize * kMoirePatternSize>;

struct MoireTableRow {
    uint32_t inXResolution, inYResolution, outXResolution, outYResolution;
    uint16_t xReduction, yReduction;
    uint8_t pattern;
};

struct MoireProduct {
    const char* productId; // 16 characters, blank-padded
    std::span<const MoireTableRow> rows;
};

std::span<const uint32_t> MoireResolutions();
std::span<const MoireProduct> MoireProducts();
const MoirePattern& MoireFilterPattern(int number);

} // namespace fv::filters
