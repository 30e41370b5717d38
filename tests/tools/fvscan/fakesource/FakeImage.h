// The image the fake scanner serves, shared by the fake and the tests that check what fvscan
// wrote: every sample a simple function of its place, with different high and low bytes in
// 16-bit samples so that a wrong byte order shows.
#pragma once

#include <cstdint>

namespace fv::test::fakescan {

// The glass, in inches.
constexpr double kGlassWidth = 8.5;
constexpr double kGlassHeight = 11.5;

inline uint16_t Sample(uint32_t x, uint32_t y, uint32_t channel, uint16_t bits) {
    const uint32_t base = (x * 7 + y * 13 + channel * 85) & 0xFF;
    if (bits == 16)
        return static_cast<uint16_t>((base << 8) | ((x + 3 * y + channel) & 0xFF));
    if (bits == 1)
        return ((x * 5 + y * 3) % 7) < 3 ? 1 : 0;
    return static_cast<uint16_t>(base);
}

} // namespace fv::test::fakescan
