// Fuzz target: the infrared library's reader of the image-processing parameter file. Any
// input must end in a result code, never in a read outside the given bytes.
// fuzz-link: Pallisk7731
#include "irclean/Dera1Steps.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX)
        return 0;
    static const uint32_t kResolutions[] = {600, 1200, 2400, 4800};
    for (uint32_t dpi : kResolutions)
        for (uint8_t negative = 0; negative < 2; ++negative) {
            tagDERA1_IMAGE_INFO vis{};
            vis.dwResX = vis.dwResY = dpi;
            vis.cNegative = negative;
            tagDERA1_CORRECT_PARAM param{};
            tagDERA1_SCALE_PARAM scale{};
            Set_Correct_Param(data, uint32_t(size), &vis, &param, &scale, "QX-88015K       ", 1);
        }
    return 0;
}
