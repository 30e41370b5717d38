// The module sub-blocks of the image-processing parameter file, gathered from the modules
// that define their shipped values. Each image-processing module that reads its block from
// the file contributes here; modules without a contribution are absent from the file, and
// their readers report the module as not found.
#pragma once

#include "tools/mkparams/ParamFileWriter.h"

#include <vector>

namespace fv::mkparams {

// Automatic tone (0x10500) and second base gamma (0x10700), from the automatic-tone module;
// infrared dust removal (0x10300), from the infrared library; unsharp mask (0x10100),
// software dust removal (0x10400) and grain correction (0x10a00), from the correction filters.
std::vector<ParamSubBlock> ShippedSubBlocks();

} // namespace fv::mkparams
