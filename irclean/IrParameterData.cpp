#include "irclean/IrParameterData.h"

#include <cstring>

namespace fv::irclean {

namespace {

constexpr uint32_t kSubBlockVersion = 0x10005;
constexpr uint32_t kRowSize = 160;
constexpr uint32_t kRowsOffset = 96;
constexpr uint32_t kRowCount = 24;
constexpr uint32_t kSubBlockSize = kRowsOffset + kRowCount * kRowSize;
// 2024-01-01 00:00 UTC: the time stamp of this data set.
constexpr uint32_t kTimeStamp = 1704067200;

// What grows with the resolution: shift steps, blocks, reaches and the widening.
struct Geometry {
    uint32_t resolution;
    uint16_t shiftStep;
    uint16_t blockSkip;
    uint16_t blockSize;
    uint16_t surround;
    uint16_t expandRadius;
    uint16_t patternMaxRun;
    uint16_t diagonalReach;
    uint16_t octagonReach;
};
constexpr Geometry kGeometry[] = {
    {600, 1, 0, 32, 8, 1, 12, 12, 16},
    {1200, 1, 0, 48, 12, 1, 16, 16, 24},
    {2400, 2, 1, 64, 16, 2, 24, 24, 32},
    {4800, 4, 1, 96, 24, 3, 32, 32, 48},
};

// What the correction level changes: how far below the band's level a defect lies, and how
// far a found defect is widened. Level 0 is the strongest.
struct Sensitivity {
    uint32_t level;
    Ratio16 thrCoefLow, thrCoefHigh;
    Ratio16 blockCoefLow, blockCoefHigh;
    uint16_t extraRadius;
};
constexpr Sensitivity kSensitivity[] = {
    {0, {5, 2}, {2, 1}, {5, 2}, {2, 1}, 1},
    {1, {3, 1}, {5, 2}, {3, 1}, {5, 2}, 0},
    {2, {7, 2}, {3, 1}, {7, 2}, {3, 1}, 0},
};

IrParameterRow MakeRow(uint32_t negative, const Geometry& g, const Sensitivity& s) {
    IrParameterRow r{};
    r.negative = negative;
    r.resolution = g.resolution;
    r.level = s.level;
    r.thrMode = 1;
    r.thrCoefLow = s.thrCoefLow;
    r.thrCoefHigh = s.thrCoefHigh;
    r.spreadLimit = 16;
    r.irFloor = 24;
    r.shiftRangeY = 3;
    r.shiftRangeX = 3;
    r.shiftStepY = g.shiftStep;
    r.shiftStepX = g.shiftStep;
    r.blockSkip = g.blockSkip;
    r.minBandRows = 64;
    r.blockSize = g.blockSize;
    r.surround = g.surround;
    r.blockThrMode = 1;
    r.blockCoefLow = s.blockCoefLow;
    r.blockCoefHigh = s.blockCoefHigh;
    r.minBlockDev = {6, 1};
    r.darkBlockFactor = {1, 2};
    r.irReduce = 1;
    // The visible density only evens out what the dyes absorb of the infrared; at a weight
    // of 1/8 to 1/32 it printed the picture's edges into the infrared so deeply that blocks of
    // the picture were taken for dust (at 2400 and 4800 dpi up to 1 % of the pixels far from
    // any dust changed on photographs). 1/64, chosen on photographs with infrared twins at
    // 1200, 2400 and 4800 dpi (others held out), changes none of them and finds the same dust.
    r.mixColourLow = 63;
    r.mixColourHigh = 63;
    r.mixGrayLow = 63;
    r.mixGrayHigh = 63;
    r.spreadSplit = {20, 1};
    r.darkLevel = 32;
    r.darkFactor = {1, 2};
    r.statTopBin = 250;
    r.expandRadius = uint16_t(g.expandRadius + s.extraRadius);
    r.patternMaxRun = g.patternMaxRun;
    r.patternTolerance = 12;
    r.patternPasses = 1;
    r.diagonal = 1;
    r.diagonalReach = g.diagonalReach;
    r.diagonalTolerance = 24;
    r.octagonReach = g.octagonReach;
    r.octagonMinHits = 2;
    r.brightLimit = 0xFFFF;
    // A negative's visible scan comes inverted, so its dust is at or near full scale: nothing
    // is too bright to correct there. On a positive the brightest highlights are left alone.
    r.correctLimit = negative ? 256 : 250;
    r.averageWeightPattern = 8;
    r.averageWeightOctagon = 4;
    return r;
}

class Writer {
public:
    explicit Writer(size_t size) : bytes_(size, 0) {}
    void U16(size_t at, uint16_t v) {
        bytes_[at] = uint8_t(v);
        bytes_[at + 1] = uint8_t(v >> 8);
    }
    void U32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = uint8_t(v >> (8 * i));
    }
    void I64(size_t at, int64_t v) {
        for (int i = 0; i < 8; ++i)
            bytes_[at + i] = uint8_t(uint64_t(v) >> (8 * i));
    }
    void Ratio(size_t at, Ratio16 r) {
        U16(at, r.numerator);
        U16(at + 2, r.denominator);
    }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

void WriteRow(Writer& w, size_t at, const IrParameterRow& r) {
    w.U32(at + 0, kRowSize);
    w.U32(at + 4, r.negative);
    w.U32(at + 8, r.resolution);
    w.U32(at + 12, r.level);
    w.U16(at + 16, r.thrMode);
    w.Ratio(at + 18, r.thrCoefLow);
    w.Ratio(at + 22, r.thrCoefHigh);
    w.U16(at + 26, r.spreadLimit);
    w.U16(at + 28, r.irFloor);
    w.U16(at + 32, r.shiftRangeY);
    w.U16(at + 34, r.shiftRangeX);
    w.U16(at + 36, r.shiftStepY);
    w.U16(at + 38, r.shiftStepX);
    w.U16(at + 40, r.blockSkip);
    w.U16(at + 42, r.minBandRows);
    w.U16(at + 48, r.blockSize);
    w.U16(at + 50, r.surround);
    w.U16(at + 64, r.blockThrMode);
    w.Ratio(at + 66, r.blockCoefLow);
    w.Ratio(at + 70, r.blockCoefHigh);
    w.Ratio(at + 74, r.minBlockDev);
    w.Ratio(at + 80, r.darkBlockFactor);
    w.U16(at + 96, r.irReduce);
    w.U16(at + 98, r.mixColourLow);
    w.U16(at + 100, r.mixColourHigh);
    w.U16(at + 102, r.mixGrayLow);
    w.U16(at + 104, r.mixGrayHigh);
    w.Ratio(at + 106, r.spreadSplit);
    w.U16(at + 112, r.darkLevel);
    w.Ratio(at + 114, r.darkFactor);
    w.U16(at + 118, r.statTopBin);
    w.U16(at + 128, r.expandRadius);
    w.U16(at + 130, r.patternMaxRun);
    w.U16(at + 132, r.patternTolerance);
    w.U16(at + 134, r.patternPasses);
    w.U16(at + 136, r.diagonal);
    w.U16(at + 138, r.diagonalReach);
    w.U16(at + 140, r.diagonalTolerance);
    w.U16(at + 142, r.octagonReach);
    w.U16(at + 144, r.octagonMinHits);
    w.U16(at + 146, r.brightLimit);
    w.U16(at + 148, r.correctLimit);
    w.U16(at + 150, r.averageWeightPattern);
    w.U16(at + 152, r.averageWeightOctagon);
}

} // namespace

std::vector<uint8_t> IrParameterBlock::Serialize() const {
    Writer w(kSubBlockSize);
    w.U32(0, kSubBlockSize);
    w.U32(4, kSubBlockVersion);
    for (size_t k = 0; k < 4; ++k) {
        w.I64(16 + 16 * k, scale.coefficients[k][0]);
        w.I64(24 + 16 * k, scale.coefficients[k][1]);
    }
    w.U32(80, scale.centre);
    for (size_t i = 0; i < rows.size() && i < kRowCount; ++i)
        WriteRow(w, kRowsOffset + i * kRowSize, rows[i]);
    return w.Take();
}

IrParameterBlock ShippedIrParameters() {
    IrParameterBlock block;
    // The infrared pass images the film a little larger away from the lens axis: three
    // ten-thousandths of the distance, about the middle of the glass.
    block.scale.coefficients = {{{3, 10000}, {0, 1}, {0, 1}, {0, 1}}};
    block.scale.centre = 5100;
    for (uint32_t negative : {1u, 0u})
        for (const Geometry& g : kGeometry)
            for (const Sensitivity& s : kSensitivity)
                block.rows.push_back(MakeRow(negative, g, s));
    return block;
}

std::vector<IrParameterSubBlock> IrParameterSubBlocks() {
    std::array<char, 16> product{};
    std::memcpy(product.data(), kIrProductId, 16);
    return {{kIrModuleId, product, kIrDeviceOption, kTimeStamp, ShippedIrParameters().Serialize()}};
}

} // namespace fv::irclean
