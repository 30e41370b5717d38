// Building delivered lines from the ring of recent raw lines. A line lives in ring line i of a
// ring of N lines; the colours of one pixel were sensed `lineDiff` lines apart and, on a
// staggered sensor at its optical resolution, the two pixels of a pair a further `stagger` lines
// apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fv::driver {

// The ring lines that hold colours 0, 1 and 2 of the line to deliver at ring index `index`.
// In the normal order colour 0 comes from the oldest line and colour 2 from the newest; with
// the blue-first order the other way round.
struct RingLines {
    uint32_t colour[3];
};
RingLines ColourRingLines(uint32_t index, uint32_t lineDiff, uint32_t ringSize, bool bgrOrder);
// The same lines `stagger` lines later in the ring.
RingLines DelayedRingLines(const RingLines& lines, uint32_t stagger, uint32_t ringSize);

// Fills `bytes` bytes of `out` with samples of `sampleBytes` bytes, sample c of each pixel of
// three samples taken from ring line lines.colour[c] at the same position.
void AssembleColourLine(const uint8_t* const* ring, const RingLines& lines, size_t sampleBytes,
                        uint8_t* out, size_t bytes);
// Fills `bytes` bytes of `out` pixel pair by pixel pair (a pixel being `samplesPerPixel`
// samples): the first pixel of each pair from `first`, the second from `second`.
void AssembleStaggerLine(const uint8_t* const* ring, const RingLines& first,
                         const RingLines& second, size_t samplesPerPixel, size_t sampleBytes,
                         uint8_t* out, size_t bytes);

} // namespace fv::driver
