// A photograph-like colour image made for the benchmarks, the same for a given size and seed:
// a sky that darkens upwards over a ground of several octaves of value noise (foliage, grass),
// soft-edged objects of many sizes and colours, thin lines at all angles (branches, wires),
// smooth shading across the frame and sensor noise. Every row differs from every other, so a
// filter cannot profit from a repeated band as it could from a cycled pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fv::bench {

struct GeneratedPhoto {
    uint32_t width = 0;
    uint32_t height = 0;
    // Interleaved RGB, 16 bits a sample (host order), rows of width * 3 samples.
    std::vector<uint16_t> samples;

    // Rows [y, y + rows) as bytes of `bits` (8: the high byte of each sample; 16: host order)
    // appended to `out`.
    void AppendRows(uint32_t y, uint32_t rows, int bits, std::vector<uint8_t>& out) const;
    // The whole image as bytes of `bits`.
    std::vector<uint8_t> Bytes(int bits) const;
};

// Made once per size and seed in the process and kept.
const GeneratedPhoto& Photo(uint32_t width, uint32_t height, uint32_t seed = 7);

} // namespace fv::bench
