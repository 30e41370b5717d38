// Exact division of 32-bit values by a divisor fixed for a whole image, through one
// multiplication and a shift in place of a hardware divide per sample:
// floor(n / d) = floor(n × m / 2^(32 + s)) with s = ceil(log2 d) and m = ceil(2^(32 + s) / d).
// The rounding error of m, m × d - 2^(32 + s), is below d <= 2^s, so n times it stays below
// 2^(32 + s) for every n < 2^32 and never reaches the next quotient.
#pragma once

#include <cstdint>

struct ReciprocalDivider {
    uint64_t multiplier = 0;
    uint32_t shift = 0;

    // d >= 1.
    explicit ReciprocalDivider(uint32_t d) {
        while ((uint64_t(1) << shift) < d)
            ++shift;
        const unsigned __int128 scale = (unsigned __int128)1 << (32 + shift);
        multiplier = uint64_t((scale + d - 1) / d);
    }
    uint32_t operator()(uint32_t n) const {
        return uint32_t(((unsigned __int128)n * multiplier) >> (32 + shift));
    }
};
