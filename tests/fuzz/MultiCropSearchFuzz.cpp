// Runs the multi-crop search and the straightening over arbitrary settings and a small
// arbitrary preview: the first bytes up to a NUL are settings text, the next eight give the
// image's width, height, resolution and depth, the rest are its pixels.
#include "imaging/regions/MCAdjustImage.h"
#include "imaging/regions/MCParam.h"
#include "imaging/regions/MCSearch.h"

#include "core/support/CCommonRoutine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    if (!end || size_t(end - data) + 9 > size)
        return 0;
    const size_t textSize = size_t(end - data);
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), textSize, "r");
    if (!stream)
        return 0;
    MC_PARAM& param = MC_GetParam();
    param = MC_PARAM{};
    MC_ReadSettings(stream, param);
    std::fclose(stream);

    const uint8_t* header = end + 1;
    MC_IMAGE_INFO info{};
    info.width = uint16_t(header[0] | (header[1] << 8)) % 512;
    info.height = uint16_t(header[2] | (header[3] << 8)) % 512;
    info.xResolution = uint16_t(header[4] | (header[5] << 8));
    info.yResolution = info.xResolution;
    info.bitsPerPixel = (header[6] & 1) ? 24 : 8;
    info.rowBytes = uint16_t(info.width * (info.bitsPerPixel / 8));
    const uint8_t* pixels = header + 8;
    const size_t available = size - size_t(pixels - data);
    std::vector<uint8_t> image(size_t(info.rowBytes) * info.height, 255);
    if (!image.empty())
        std::memcpy(image.data(), pixels, std::min(available, image.size()));

    MC_SEARCH_RESULT result{};
    if (MC_SearchOnImage(&info, image.data(), &result) != 0)
        return 0;
    for (int i = 1; i < result.count && i < 16; ++i) {
        MC_IMAGE_INFO straight{};
        void* out = nullptr;
        MC_AdjustImage(&info, image.data(), &result.picture[i], &straight, &out, 1);
        kDisposePtr(static_cast<char*>(out));
    }
    return 0;
}
