// Profile records as the settings file brings them back: the input's first 640 bytes are a
// record (shorter inputs are padded with zeros). Filling it from the named profile, finding
// its profile again as source and destination, and opening a colour world from it as both
// source and destination must end in a profile, a world or a clear failure, never a crash;
// whatever is opened is closed.
// fuzz-link: PkgConfig::LCMS2
#include "pipeline/color/ColorMatching.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SCMMProfInfo record{};
    std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
    const SCMMProfInfo original = record;

    for (bool isSource : {true, false}) {
        CMProfileRef prof = GetProfileReference(&record, isSource);
        if (prof)
            CMCloseProfile(prof);
    }
    CMWorldRef world = reinterpret_cast<CMWorldRef>(1);
    const short opened = cmm_Open(&record, &record, &world);
    if ((opened == 0) != (world != nullptr))
        __builtin_trap();
    if (world)
        cmm_Close(world);
    // Looking a record up never changes it.
    if (std::memcmp(&record, &original, sizeof record) != 0)
        __builtin_trap();

    SCMMProfInfo filled = record;
    const short result = GetProfileNameAndHeader(&filled, false);
    if (result == 0 && std::memcmp(filled.fileName, record.fileName, sizeof record.fileName) != 0)
        __builtin_trap();
    return 0;
}
