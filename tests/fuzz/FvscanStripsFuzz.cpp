// fvscan's checks of what a source sends in a memory transfer: the image info, then strips
// (header and data) until the input ends. Every row handed on must lie inside the buffer.
// fuzz-link: fvscan_lib
#include "ExitStatus.h"
#include "StripAssembler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;

    bool Take(void* out, size_t n) {
        if (size < n)
            return false;
        if (n == 0)
            return true;
        std::memcpy(out, data, n);
        data += n;
        size -= n;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    uint8_t invert = 0;
    TW_IMAGEINFO info{};
    if (!in.Take(&invert, 1) || !in.Take(&info, sizeof info))
        return 0;
    try {
        const fv::scan::ImageShape shape = fv::scan::ShapeFromImageInfo(info);
        uint64_t sum = 0;
        fv::scan::StripAssembler strips(
            shape,
            [&](const uint8_t* row, uint32_t) {
                // Touches every byte the row claims, so that a row past the buffer shows.
                for (uint64_t i = 0; i < shape.rowBytes; ++i)
                    sum += row[i];
            },
            (invert & 1) != 0);
        for (;;) {
            TW_IMAGEMEMXFER strip{};
            uint16_t bufferSize = 0;
            if (!in.Take(&strip, sizeof strip) || !in.Take(&bufferSize, sizeof bufferSize))
                break;
            std::vector<uint8_t> buffer(bufferSize);
            in.Take(buffer.data(), std::min<size_t>(bufferSize, in.size));
            strips.Take(strip, buffer.data(), buffer.size());
        }
        volatile uint64_t keep = sum;
        (void)keep;
    } catch (const fv::scan::ScanError&) {
    }
    return 0;
}
