// Loading a tone curve into the controller's gamma memory. The chip maps a 16-bit sample to 8
// bits through an inverse table: entry v holds the first 16-bit input (in the curve's own
// direction) whose 8-bit output is v.
#pragma once

#include <array>
#include <cstdint>

namespace fv::driver {

constexpr int32_t kGammaCurveEntries = 65536;

// The inverse table of a monotonic 8-bit curve of 65536 entries, with its direction (+1
// rising, -1 falling, 0 constant) and clip flags (outputs the curve never reaches at its low or
// high end).
struct InverseGamma {
    std::array<uint16_t, 256> entries{};
    int direction = 0;
    bool lowClip = false;
    bool highClip = false;
};

// False for a curve that rises and falls.
bool MakeInverseGamma(const uint8_t* curve, InverseGamma& out);

} // namespace fv::driver

// Converts the 65536-entry 8-bit tone curve of `channel` (1 to 3; 4 shares the memory of 2)
// into the chip's inverse table and writes it with the channel's gamma mode. Takes only
// entries = 65536 and width = 1. Answers 1 when the table was written.
int SetGammaCurve(unsigned char channel, int entries, int width, void* curve);
