// Lays out the image-processing parameter file ("FVIPPDEF"): the header, the module
// directory and one module block per module id, each with its product rows and sub-blocks.
// All numbers are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace fv::mkparams {

struct ParamSubBlock {
    uint32_t moduleId;
    std::array<char, 16> productId; // the device name, blank-padded, no terminator
    uint16_t deviceOption;
    uint32_t timeStamp;
    std::vector<uint8_t> bytes;
};

// Modules in ascending id; product rows in the order given; every sub-block starts on a
// four-byte boundary of its module block. Throws std::length_error when the file would not
// fit 32-bit offsets.
std::vector<uint8_t> BuildParamFile(const std::vector<ParamSubBlock>& subBlocks);

} // namespace fv::mkparams
