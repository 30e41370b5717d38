// Shared helpers of the pixel operations: bytes per pixel, line addressing and the buffers
// that conversions allocate.
#pragma once

#include "pipeline/imageops/SImageParam.h"

#include <cstdint>
#include <cstring>

namespace imageops {

// Bytes per pixel of 8-, 16-, 24-, 32- and 48-bit data; 0 for other depths.
constexpr uint32_t BytesPerPixel(uint32_t bits) {
    switch (bits) {
    case 8:
        return 1;
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return 4;
    case 48:
        return 6;
    default:
        return 0;
    }
}

// True when the buffer can be walked as `height` lines of `width` pixels of `pixelBytes`:
// data is set and lines do not overlap.
inline bool Walkable(const SImageParam& p, uint32_t pixelBytes) {
    if (p.width == 0 || p.height == 0)
        return false;
    if (!p.data)
        return false;
    return p.height == 1 || uint64_t(p.rowBytes) >= uint64_t(p.width) * pixelBytes;
}

inline unsigned char* Line(const SImageParam& p, uint32_t y) {
    return p.data + size_t(y) * p.rowBytes;
}

inline uint16_t Load16(const unsigned char* at) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

inline void Store16(unsigned char* at, uint16_t v) {
    std::memcpy(at, &v, 2);
}

// (height + 4) packed lines of lineBytes from kNewPtr, or null when the size is absurd or
// memory runs out.
unsigned char* NewLines(uint32_t height, uint64_t lineBytes);

} // namespace imageops
