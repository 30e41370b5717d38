// The scanner's infrared dust-removal tuning for the image-processing parameter file: the
// sub-block of module 0x10300 (scale polynomial and 24 parameter rows, one per film kind,
// resolution and correction level) and the writer that lays it out byte for byte
// (little-endian) as the file holds it. Compiled into the parameter-file generator too.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace fv::irclean {

inline constexpr uint32_t kIrModuleId = 0x10300;
// The scanner's device name and seven blanks: the product id the data source passes.
inline constexpr char kIrProductId[17] = "QX-88015K       ";
inline constexpr uint16_t kIrDeviceOption = 0x3100;

// A quotient of two u16 as the rows store it.
struct Ratio16 {
    uint16_t numerator;
    uint16_t denominator;
};

// One 160-byte parameter row, keyed by film kind, resolution and level.
struct IrParameterRow {
    uint32_t negative;
    uint32_t resolution;
    uint32_t level;
    uint16_t thrMode;
    Ratio16 thrCoefLow, thrCoefHigh;
    uint16_t spreadLimit;
    uint16_t irFloor;
    uint16_t shiftRangeY, shiftRangeX;
    uint16_t shiftStepY, shiftStepX;
    uint16_t blockSkip;
    uint16_t minBandRows;
    uint16_t blockSize;
    uint16_t surround;
    uint16_t blockThrMode;
    Ratio16 blockCoefLow, blockCoefHigh;
    Ratio16 minBlockDev;
    Ratio16 darkBlockFactor;
    uint16_t irReduce;
    uint16_t mixColourLow, mixColourHigh, mixGrayLow, mixGrayHigh;
    Ratio16 spreadSplit;
    uint16_t darkLevel;
    Ratio16 darkFactor;
    uint16_t statTopBin;
    uint16_t expandRadius;
    uint16_t patternMaxRun;
    uint16_t patternTolerance;
    uint16_t patternPasses;
    uint16_t diagonal;
    uint16_t diagonalReach;
    uint16_t diagonalTolerance;
    uint16_t octagonReach;
    uint16_t octagonMinHits;
    uint16_t brightLimit;
    uint16_t correctLimit;
    uint16_t averageWeightPattern, averageWeightOctagon;
};

// The scale polynomial's coefficients as 64-bit quotients, and its centre at 1200 dpi.
struct IrScaleData {
    std::array<std::array<int64_t, 2>, 4> coefficients;
    uint32_t centre;
};

struct IrParameterBlock {
    IrScaleData scale;
    std::vector<IrParameterRow> rows; // at most 24; missing rows stay zero (never match)

    std::vector<uint8_t> Serialize() const;
};

// The shipped tuning: negative and positive film at 600, 1200, 2400 and 4800 dpi, levels 0
// (strongest) to 2.
IrParameterBlock ShippedIrParameters();

struct IrParameterSubBlock {
    uint32_t moduleId;
    std::array<char, 16> productId;
    uint16_t deviceOption;
    uint32_t timeStamp;
    std::vector<uint8_t> bytes;
};

std::vector<IrParameterSubBlock> IrParameterSubBlocks();

} // namespace fv::irclean
