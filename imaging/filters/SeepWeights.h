// The weight table shared by the filters' difference-weighted means: a curve of five points
// (x, y) in 0 ... 1 sampled at the 766 differences 0 ... 765 as a percentage.
#pragma once

#include <array>
#include <cstdint>

namespace fv::filters {

inline constexpr int kSeepWeightCount = 766;

// `curve` holds x0, y0, x1, y1, ... x4, y4 with x rising strictly from 0 to 1.
std::array<uint8_t, kSeepWeightCount> BuildSeepWeights(const std::array<double, 10>& curve);

} // namespace fv::filters
