// Tone curves from outside (a profile's curves): the reversed curve the colour worlds use must
// be the one Little CMS makes of the same table, whatever the table holds. The input's first
// two bytes give the number of points of the reversed curve (2 to 4,097), the rest the
// table's entries as little-endian 16-bit values.
// fuzz-link: fvcolorsync PkgConfig::LCMS2
#include "colorsync/OutputShaper.h"

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const cmsUInt32Number samples = 2 + (uint32_t(data[0]) | uint32_t(data[1]) << 8) % 4096;
    std::vector<cmsUInt16Number> table((size - 2) / 2);
    if (table.size() > 4096)
        return 0;
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = cmsUInt16Number(data[2 + 2 * i] | data[3 + 2 * i] << 8);
    cmsToneCurve* curve =
        cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
    if (!curve)
        return 0;
    cmsToneCurve* want = cmsReverseToneCurveEx(samples, curve);
    cmsToneCurve* got = fv::colorsync::ReverseToneCurve(nullptr, curve, samples);
    if (!want != !got)
        __builtin_trap();
    if (want &&
        cmsGetToneCurveEstimatedTableEntries(want) != cmsGetToneCurveEstimatedTableEntries(got))
        __builtin_trap();
    if (want && std::memcmp(cmsGetToneCurveEstimatedTable(want), cmsGetToneCurveEstimatedTable(got),
                            samples * sizeof(cmsUInt16Number)) != 0)
        __builtin_trap();
    if (want)
        cmsFreeToneCurve(want);
    if (got)
        cmsFreeToneCurve(got);
    cmsFreeToneCurve(curve);
    return 0;
}
