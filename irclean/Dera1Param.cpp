// Reads the library's block (module 0x10300) of the image-processing parameter file. Every
// offset and size taken from the file is checked against the bytes actually given.
#include "irclean/Dera1Steps.h"

#include <cstring>

namespace {

constexpr uint32_t kModuleId = 0x10300;
constexpr uint32_t kFileVersion = 0x10000;
constexpr uint32_t kSubBlockVersion = 0x10005;
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kDirectoryRow = 16;
constexpr uint32_t kProductRow = 32;
constexpr uint32_t kRowsOffset = 96;
constexpr uint32_t kRowSize = 160;
constexpr uint32_t kRowCount = 24;
// 96 + 24 * 160 = 3936 bytes, the header and the full table of rows.
constexpr uint32_t kSubBlockMinimum = kRowsOffset + kRowCount * kRowSize;
constexpr uint32_t kScaleCentreMin = 4000;
constexpr uint32_t kScaleCentreMax = 6300;

// Whether [offset, offset + length) lies inside a buffer of `size` bytes.
bool Inside(uint64_t offset, uint64_t length, uint64_t size) {
    // Comparing with size - offset avoids a sum that could wrap, and the first test keeps that
    // difference from going below 0. Offset 90 with length 20 in 100 bytes fails, as 20 > 10.
    return offset <= size && length <= size - offset;
}

uint16_t U16(const uint8_t* p) {
    return uint16_t(IntelToDW(p, 2));
}
uint32_t U32(const uint8_t* p) {
    return IntelToDW(p, 4);
}

// A ratio of two u16 at `at`; false when the divisor is 0.
bool Ratio(const uint8_t* row, uint32_t at, double& out) {
    // The dividend comes first and the divisor two bytes later: 15 and 10 give 1.5. On a zero
    // divisor out keeps its old value.
    uint16_t divisor = U16(row + at + 2);
    if (divisor == 0)
        return false;
    out = double(U16(row + at)) / double(divisor);
    return true;
}

// Copies one table row into the parameters. It does no bounds checks, so the caller must have made
// sure that all kRowSize bytes are there.
uint8_t ReadRow(const uint8_t* row, tagDERA1_CORRECT_PARAM* p) {
    bool ok = true;
    p->wThrMode = U16(row + 16);
    // The &= does not short-circuit: reading goes on after a zero divisor, and the failure is
    // returned once at the end.
    ok &= Ratio(row, 18, p->dThrCoefLow);
    ok &= Ratio(row, 22, p->dThrCoefHigh);
    p->wSpreadLimit = U16(row + 26);
    p->wIrFloor = U16(row + 28);
    p->wShiftRangeY = U16(row + 32);
    p->wShiftRangeX = U16(row + 34);
    p->wShiftStepY = U16(row + 36);
    p->wShiftStepX = U16(row + 38);
    p->wBlockSkip = U16(row + 40);
    p->wMinBandRows = U16(row + 42);
    p->wBlockSize = U16(row + 48);
    p->wSurround = U16(row + 50);
    p->wBlockThrMode = U16(row + 64);
    ok &= Ratio(row, 66, p->dBlockCoefLow);
    ok &= Ratio(row, 70, p->dBlockCoefHigh);
    ok &= Ratio(row, 74, p->dMinBlockDev);
    ok &= Ratio(row, 80, p->dDarkBlockFactor);
    p->wIrReduce = U16(row + 96);
    p->wMixColourLow = U16(row + 98);
    p->wMixColourHigh = U16(row + 100);
    p->wMixGrayLow = U16(row + 102);
    p->wMixGrayHigh = U16(row + 104);
    ok &= Ratio(row, 106, p->dSpreadSplit);
    p->wDarkLevel = U16(row + 112);
    ok &= Ratio(row, 114, p->dDarkFactor);
    p->wStatTopBin = U16(row + 118);
    p->wExpandRadius = U16(row + 128);
    p->wPatternMaxRun = U16(row + 130);
    p->wPatternTolerance = U16(row + 132);
    p->wPatternPasses = U16(row + 134);
    p->wDiagonal = U16(row + 136);
    p->wDiagonalReach = U16(row + 138);
    p->wDiagonalTolerance = U16(row + 140);
    p->wOctagonReach = U16(row + 142);
    p->wOctagonMinHits = U16(row + 144);
    p->wBrightLimit = U16(row + 146);
    p->wCorrectLimit = U16(row + 148);
    p->wAverageWeightPattern = U16(row + 150);
    p->wAverageWeightOctagon = U16(row + 152);
    if (!ok)
        return kDera1SubBlockContent;
    if (p->wStatTopBin > 255)
        return kDera1ParamRange;
    return kDera1Ok;
}

} // namespace

// Builds the value byte by byte, lowest first, so the result does not depend on the host's byte
// order or on alignment. Bytes 0x34 0x12 with width 2 give 0x1234; a width above 4 reads just 4
// bytes.
uint32_t IntelToDW(const uint8_t* bytes, uint32_t width) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < width && i < 4; ++i)
        v |= uint32_t(bytes[i]) << (8 * i);
    return v;
}

// Assembled unsigned, so that the top byte can be shifted into the sign bit; eight bytes of 0xFF
// give -1.
int64_t IntelToI64(const uint8_t* bytes) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(bytes[i]) << (8 * i);
    return static_cast<int64_t>(v);
}

// Converts before dividing, so 3 / 2 gives 1.5. The caller excludes a zero denominator.
double I64divI64(int64_t numerator, int64_t denominator) {
    return double(numerator) / double(denominator);
}

// Finds the library's module in the file's directory. The outputs are set on success alone, with
// the offset counted from the start of the file.
uint8_t Get_ProductParamBlkInfo(const uint8_t* data, uint32_t size, uint32_t* offset,
                                uint32_t* blockSize) {
    if (!data || !offset || !blockSize)
        return kDera1NullPointer;
    // The size test has to come first, because the tag and version are read from the bytes it
    // vouches for.
    if (size < kHeaderSize || std::memcmp(data, "FVIPPDEF", 8) != 0 ||
        U32(data + 8) != kFileVersion)
        return kDera1ParamFileHeader;
    if (U32(data + 12) != size)
        return kDera1ParamFileSize;
    uint32_t rows = U32(data + 16);
    for (uint32_t r = 0; r < rows; ++r) {
        // Computed in 64 bits: the row count comes from the file, and a 32-bit product would wrap
        // for large values of r.
        uint64_t at = kHeaderSize + uint64_t(r) * kDirectoryRow;
        // A row count larger than the block can hold ends the search here, and the module is then
        // reported as absent.
        if (!Inside(at, kDirectoryRow, size))
            break;
        if (U32(data + at) != kModuleId)
            continue;
        uint32_t moduleSize = U32(data + at + 8);
        uint32_t moduleOffset = U32(data + at + 12);
        // A module that does not lie inside the file is as good as absent.
        if (!Inside(moduleOffset, moduleSize, size))
            return kDera1NoModule;
        *blockSize = moduleSize;
        *offset = moduleOffset;
        return kDera1Ok;
    }
    return kDera1NoModule;
}

// Looks up the product's row inside the module. The offset returned counts from the start of the
// block, not of the file.
uint8_t Get_ProductParamSubBlkInfo(const uint8_t* block, uint32_t blockSize, const char* productId,
                                   uint32_t* offset, uint32_t* subSize) {
    if (!block || !productId || !offset || !subSize)
        return kDera1NullPointer;
    if (blockSize < kHeaderSize || std::memcmp(block, "IPPB    ", 8) != 0 ||
        U32(block + 8) != kModuleId)
        return kDera1ModuleTag;
    if (U32(block + 12) != blockSize)
        return kDera1ModuleSize;
    // Exactly 16 characters are required, so the 16-byte comparison below cannot read past the end
    // of productId. The limit of 17 also stops the scan on a longer string.
    if (strnlen(productId, 17) != 16)
        return kDera1Internal;
    uint32_t rows = U32(block + 16);
    for (uint32_t r = 0; r < rows; ++r) {
        uint64_t at = kHeaderSize + uint64_t(r) * kProductRow;
        if (!Inside(at, kProductRow, blockSize))
            break;
        if (std::memcmp(block + at, productId, 16) != 0)
            continue;
        uint32_t size = U32(block + at + 24);
        uint32_t where = U32(block + at + 28);
        // Unlike a module outside the file, a sub-block outside its module gets a size error of
        // its own.
        if (!Inside(where, size, blockSize))
            return kDera1SubBlockSize;
        *subSize = size;
        *offset = where;
        return kDera1Ok;
    }
    return kDera1NoProduct;
}

// Fills scale first and then param from the matching row. A failure can leave either partly
// filled, so the caller must not use them then.
uint8_t Set_SubBlkInfo(const uint8_t* sub, uint32_t size, const tagDERA1_IMAGE_INFO* visInfo,
                       tagDERA1_CORRECT_PARAM* param, tagDERA1_SCALE_PARAM* scale, uint16_t level) {
    if (!sub || !visInfo || !param || !scale)
        return kDera1NullPointer;
    if (size < 8 || U32(sub) != size)
        return kDera1SubBlockSize;
    // The minimum size covers the fixed offsets read below and all 24 rows, so none of those reads
    // needs a check of its own.
    if (U32(sub + 4) != kSubBlockVersion || size < kSubBlockMinimum)
        return kDera1SubBlockContent;
    double* coefs[4] = {&scale->dCoef1, &scale->dCoef2, &scale->dCoef3, &scale->dCoef4};
    for (int k = 0; k < 4; ++k) {
        // Each coefficient is a pair of 64-bit integers. For k = 3 they start at 64 and 72, ending
        // right before the scale centre at 80.
        int64_t num = IntelToI64(sub + 16 + 16 * k);
        int64_t den = IntelToI64(sub + 24 + 16 * k);
        if (den == 0)
            return kDera1SubBlockContent;
        *coefs[k] = I64divI64(num, den);
    }
    scale->dwScaleCentre = U32(sub + 80);
    if (scale->dwScaleCentre < kScaleCentreMin || scale->dwScaleCentre > kScaleCentreMax)
        return kDera1SubBlockContent;
    for (uint32_t r = 0; r < kRowCount; ++r) {
        const uint8_t* row = sub + kRowsOffset + r * kRowSize;
        // The first row that fits film type, horizontal resolution and level is used. A row whose
        // stored size differs is passed over, and without a match the call fails.
        if (U32(row) == kRowSize && U32(row + 4) == visInfo->cNegative &&
            U32(row + 8) == visInfo->dwResX && U32(row + 12) == level)
            return ReadRow(row, param);
    }
    return kDera1SubBlockContent;
}

// Narrows the data from file to module to product sub-block, each offset relative to the level
// before. A nonzero code from one level is returned unchanged and stops the search.
uint8_t Set_Correct_Param(const uint8_t* paramData, uint32_t paramSize,
                          const tagDERA1_IMAGE_INFO* visInfo, tagDERA1_CORRECT_PARAM* param,
                          tagDERA1_SCALE_PARAM* scale, const char* productId, uint16_t level) {
    if (!paramData || !visInfo || !param || !scale || !productId)
        return kDera1NullPointer;
    uint32_t moduleOffset = 0, moduleSize = 0;
    if (uint8_t rc = Get_ProductParamBlkInfo(paramData, paramSize, &moduleOffset, &moduleSize))
        return rc;
    const uint8_t* block = paramData + moduleOffset;
    uint32_t subOffset = 0, subSize = 0;
    if (uint8_t rc = Get_ProductParamSubBlkInfo(block, moduleSize, productId, &subOffset, &subSize))
        return rc;
    return Set_SubBlkInfo(block + subOffset, subSize, visInfo, param, scale, level);
}
