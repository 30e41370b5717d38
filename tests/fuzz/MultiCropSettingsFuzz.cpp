// Reads arbitrary bytes as a multi-crop settings file.
#include "imaging/regions/MCParam.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!stream)
        return 0;
    MC_PARAM param{};
    MC_ReadSettings(stream, param);
    std::fclose(stream);
    return 0;
}
