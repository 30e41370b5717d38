// Reads arbitrary bytes as a film frame search settings file.
#include "imaging/regions/film/CapsParameter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!stream)
        return 0;
    auto param = std::make_unique<CapsParameter>();
    CAPS2_ReadSettings(stream, *param);
    std::fclose(stream);
    return 0;
}
