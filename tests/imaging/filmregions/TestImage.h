// A small 48-bit preview for the film search's unit tests, filled by rectangles.
#pragma once

#include "imaging/regions/film/CapsTypes.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace fv::test {

struct STestImage {
    CAPS2_IMAGE_INFO info{};
    std::vector<uint8_t> px;

    STestImage(int32_t width, int32_t height, uint16_t gray = 0) {
        info.width = uint16_t(width);
        info.height = uint16_t(height);
        info.bytesPerLine = uint16_t(width * 6);
        px.assign(size_t(width) * size_t(height) * 6, 0);
        Fill(0, 0, width, height, gray, gray, gray);
    }
    void Set(int32_t x, int32_t y, uint16_t r, uint16_t g, uint16_t b) {
        const uint16_t v[3] = {r, g, b};
        std::memcpy(&px[(size_t(y) * info.width + size_t(x)) * 6], v, 6);
    }
    // Columns x0 <= x < x1, rows y0 <= y < y1.
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t r, uint16_t g, uint16_t b) {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                Set(x, y, r, g, b);
    }
    void Gray(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t v) {
        Fill(x0, y0, x1, y1, v, v, v);
    }
    uint8_t* Pixels() { return px.data(); }
};

} // namespace fv::test
