/*
 * Samples a five-point curve by linear interpolation into whole percentages, one for each
 * difference from 0 to 765.
 */
#include "imaging/filters/SeepWeights.h"

#include <cmath>

namespace fv::filters {

std::array<uint8_t, kSeepWeightCount> BuildSeepWeights(const std::array<double, 10>& curve) {
    const auto x = [&](int i) { return curve[size_t(2 * i)]; };
    const auto y = [&](int i) { return curve[size_t(2 * i + 1)]; };
    std::array<uint8_t, kSeepWeightCount> table{};
    for (int d = 0; d < kSeepWeightCount; ++d) {
        const double v = d / 765.0;
        // j is the right end of the segment holding v and stops at 4, so v = 1 uses the last
        // segment.
        int j = 1;
        while (j < 4 && x(j) < v)
            ++j;
        const double w = y(j - 1) - (y(j - 1) - y(j)) * (v - x(j - 1)) / (x(j) - x(j - 1));
        table[size_t(d)] = uint8_t(std::trunc(100.0 * w));
    }
    return table;
}

} // namespace fv::filters
