// Packed pixel rasters for the tests of the rotation and the transfers: a source whose pixels
// all differ, and the same turned pixel by pixel as an independent expectation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fv::test {

// A packed pixel raster, rows padded to whole bytes, line art most significant bit first.
struct Raster {
    Raster() = default;
    Raster(uint32_t w, uint32_t h, uint32_t b)
        : width(w), height(h), bits(b), rowBytes((w * b + 7) / 8), bytes(size_t(rowBytes) * h) {}

    uint64_t Get(uint32_t x, uint32_t y) const {
        const uint8_t* row = &bytes[size_t(y) * rowBytes];
        if (bits == 1)
            return (row[x / 8] >> (7 - x % 8)) & 1;
        uint64_t v = 0;
        for (uint32_t j = 0; j < bits / 8; ++j)
            v = v << 8 | row[x * (bits / 8) + j];
        return v;
    }
    void Set(uint32_t x, uint32_t y, uint64_t v) {
        uint8_t* row = &bytes[size_t(y) * rowBytes];
        if (bits == 1) {
            row[x / 8] = uint8_t((row[x / 8] & ~(0x80 >> (x % 8))) | (v ? 0x80 >> (x % 8) : 0));
            return;
        }
        for (uint32_t j = bits / 8; j-- > 0; v >>= 8)
            row[x * (bits / 8) + j] = uint8_t(v);
    }
    Raster Cut(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) const {
        Raster part(w, h, bits);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                part.Set(x, y, Get(x0 + x, y0 + y));
        return part;
    }
    bool operator==(const Raster& o) const {
        if (width != o.width || height != o.height || bits != o.bits)
            return false;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                if (Get(x, y) != o.Get(x, y))
                    return false;
        return true;
    }

    uint32_t width = 0, height = 0, bits = 0, rowBytes = 0;
    std::vector<uint8_t> bytes;
};

// A source whose pixels all differ (a pattern for line art).
inline Raster PatternRaster(uint32_t w, uint32_t h, uint32_t bits) {
    Raster src(w, h, bits);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            if (bits == 1) {
                src.Set(x, y, (x * 3 + y * 5) % 7 < 3);
                continue;
            }
            uint64_t v = 0;
            for (uint32_t j = 0; j < bits / 8; ++j)
                v = v << 8 | uint8_t((y * w + x) * 11 + j * 37 + 5);
            src.Set(x, y, v);
        }
    return src;
}

// The source turned `rotation` quarter turns clockwise, pixel by pixel.
inline Raster Turned(const Raster& src, unsigned rotation) {
    const uint32_t W = src.width, H = src.height;
    const bool quarter = rotation % 2 == 1;
    Raster out(quarter ? H : W, quarter ? W : H, src.bits);
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x) {
            uint64_t v = 0;
            switch (rotation) {
            case 0:
                v = src.Get(x, y);
                break;
            case 1:
                v = src.Get(y, H - 1 - x);
                break;
            case 2:
                v = src.Get(W - 1 - x, H - 1 - y);
                break;
            default:
                v = src.Get(W - 1 - y, x);
                break;
            }
            out.Set(x, y, v);
        }
    return out;
}

} // namespace fv::test
