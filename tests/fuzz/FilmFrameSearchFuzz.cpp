// Runs the film frame search and the scan-area choice over arbitrary settings and a small
// arbitrary preview: the first bytes up to a NUL are settings text, the next six give the
// preview's width and height and the search mode, the rest are its 48-bit pixels.
#include "imaging/regions/film/CapsParameter.h"
#include "imaging/regions/film/CapsSearch.h"
#include "imaging/regions/film/CapsSelectScanArea.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    if (!end || size_t(end - data) + 7 > size)
        return 0;
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size_t(end - data), "r");
    if (!stream)
        return 0;
    CapsParameter& param = CAPS2_GetParam();
    param = CapsParameter{};
    const int read = CAPS2_ReadSettings(stream, param);
    std::fclose(stream);
    if (read != 0)
        return 0;

    const uint8_t* header = end + 1;
    CAPS2_IMAGE_INFO info{};
    info.width = uint16_t(header[0] | (header[1] << 8)) % 160;
    info.height = uint16_t(header[2] | (header[3] << 8)) % 400;
    info.bytesPerLine = uint16_t(info.width * 6 + (header[5] & 1) * 6);
    const int mode = header[4] % 5;
    const uint8_t* pixels = header + 6;
    const size_t available = size - size_t(pixels - data);
    // Exactly the preview's bytes, so that a read past them is caught.
    std::vector<uint8_t> image(size_t(info.bytesPerLine) * info.height);
    if (!image.empty())
        std::memcpy(image.data(), pixels, std::min(available, image.size()));

    auto result = std::make_unique<CAPS2_SEARCH_RESULT>();
    if (CAPS2_SearchOnPreview(&info, image.data(), result.get(), mode) != 0)
        return 0;
    for (int i = 0; i < result->count; ++i) {
        CAPS2_FRAME_INFO f = result->frame[i];
        CAPS2_SelectScanArea(&f, 3, f.areaHeight - 4, f.areaWidth - 4);
        CAPS2_SelectScanArea(&f, 2, 1.5);
        CAPS2_SelectScanArea(&f, 4, 100, 80);
    }
    return 0;
}
