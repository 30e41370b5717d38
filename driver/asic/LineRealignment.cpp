/*
 * Maps a ring index to the raw lines that hold one pixel's colours, then copies samples from those
 * lines into an output line. The index functions return values below the ring size; the assembling
 * functions use them as subscripts without a check, so the ring must hold that many lines, each at
 * least as long as the output. A sample keeps its byte offset on the way.
 */
#include "driver/asic/LineRealignment.h"

#include <cstring>

namespace fv::driver {

RingLines ColourRingLines(uint32_t index, uint32_t lineDiff, uint32_t ringSize, bool bgrOrder) {
    const uint64_t i = index;
    const uint64_t n = ringSize;
    const uint64_t l = lineDiff;
    if (bgrOrder)
        return {{uint32_t((i + 2 * l) % n), uint32_t((i + l) % n), uint32_t(i % n)}};
    const uint64_t r = i % n;
    const uint64_t g = (r + l) % n;
    return {{uint32_t(r), uint32_t(g), uint32_t((g + l) % n)}};
}

RingLines DelayedRingLines(const RingLines& lines, uint32_t stagger, uint32_t ringSize) {
    RingLines delayed{};
    for (int c = 0; c < 3; ++c)
        delayed.colour[c] = uint32_t((uint64_t(lines.colour[c]) + stagger) % ringSize);
    return delayed;
}

namespace {

// Samples of a size known here move as single loads and stores, a pixel at a time.
template <size_t kSampleBytes>
void AssembleSamples(const uint8_t* const (&from)[3], uint8_t* out, size_t samples) {
    size_t s = 0;
    for (; s + 3 <= samples; s += 3) {
        for (size_t c = 0; c < 3; ++c) {
            const size_t offset = (s + c) * kSampleBytes;
            std::memcpy(out + offset, from[c] + offset, kSampleBytes);
        }
    }
    // One or two samples of an unfinished pixel may remain; they take colours 0 and 1.
    for (size_t c = 0; s < samples; ++s, ++c)
        std::memcpy(out + s * kSampleBytes, from[c] + s * kSampleBytes, kSampleBytes);
}

} // namespace

void AssembleColourLine(const uint8_t* const* ring, const RingLines& lines, size_t sampleBytes,
                        uint8_t* out, size_t bytes) {
    const uint8_t* const from[3] = {ring[lines.colour[0]], ring[lines.colour[1]],
                                    ring[lines.colour[2]]};
    if (sampleBytes == 1)
        return AssembleSamples<1>(from, out, bytes);
    if (sampleBytes == 2)
        return AssembleSamples<2>(from, out, bytes / 2);
    for (size_t s = 0; (s + 1) * sampleBytes <= bytes; ++s) {
        const size_t offset = s * sampleBytes;
        std::memcpy(out + offset, from[s % 3] + offset, sampleBytes);
    }
}

void AssembleStaggerLine(const uint8_t* const* ring, const RingLines& first,
                         const RingLines& second, size_t samplesPerPixel, size_t sampleBytes,
                         uint8_t* out, size_t bytes) {
    for (size_t s = 0; (s + 1) * sampleBytes <= bytes; ++s) {
        // With three samples per pixel, sample 4 belongs to pixel 1 and so comes from
        // second.colour[1].
        const size_t pixel = s / samplesPerPixel;
        const RingLines& lines = pixel % 2 == 0 ? first : second;
        const size_t offset = s * sampleBytes;
        std::memcpy(out + offset, ring[lines.colour[s % samplesPerPixel]] + offset, sampleBytes);
    }
}

} // namespace fv::driver
