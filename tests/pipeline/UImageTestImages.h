// Small hand-made images for the pixel-operation tests: a byte buffer with its descriptor, and
// 16-bit sample helpers.
#pragma once

#include "pipeline/imageops/SImageParam.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace uimage_test {

struct Image {
    std::vector<unsigned char> bytes;
    SImageParam param{};

    Image(uint32_t bits, uint32_t width, uint32_t height, uint32_t rowBytes,
          std::vector<unsigned char> data = {})
        : bytes(size_t(rowBytes) * height + 16, 0xEE) {
        std::copy_n(data.begin(), std::min(data.size(), bytes.size()), bytes.begin());
        param = SImageParam{bits, width, height, rowBytes, bytes.data()};
    }
    unsigned char* Line(uint32_t y) { return bytes.data() + size_t(y) * param.rowBytes; }
};

// 16-bit samples as host-order bytes.
inline std::vector<unsigned char> Wide(const std::vector<uint16_t>& samples) {
    std::vector<unsigned char> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

inline std::vector<uint16_t> Samples16(const unsigned char* at, size_t count) {
    std::vector<uint16_t> out(count);
    std::memcpy(out.data(), at, count * 2);
    return out;
}

} // namespace uimage_test
