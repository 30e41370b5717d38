// The software colour-masking matrix: per output channel R, G, B, nine fixed-point
// coefficients (8192 = 1.0) multiplying r, g, b, r², g², b², r·g, g·b, b·r. With count 3 only
// the first three terms are used.
#pragma once

#include <cstdint>

inline constexpr int32_t kMaskingOne = 8192;
inline constexpr int kMaskingTerms = 9;
inline constexpr int kDownloadMaskingValues = 27;

struct SMasking {
    int32_t count; // 9 second order, 3 linear
    int32_t m[3][kMaskingTerms];
};
