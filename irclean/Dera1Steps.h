// The steps of one band: parameter reading, pixel access, registration and thresholding,
// defect detection and covering. Exported with the entry; each returns a result code of
// Dera1.h unless said otherwise.
#pragma once

#include "irclean/Dera1.h"

// --- Parameter block (module 0x10300 of the image-processing parameter file) ----------------
DERA1_EXPORT uint8_t Set_Correct_Param(const uint8_t* paramData, uint32_t paramSize,
                                       const tagDERA1_IMAGE_INFO* visInfo,
                                       tagDERA1_CORRECT_PARAM* param, tagDERA1_SCALE_PARAM* scale,
                                       const char* productId, uint16_t level);
DERA1_EXPORT uint8_t Get_ProductParamBlkInfo(const uint8_t* data, uint32_t size, uint32_t* offset,
                                             uint32_t* blockSize);
DERA1_EXPORT uint8_t Get_ProductParamSubBlkInfo(const uint8_t* moduleBlock, uint32_t blockSize,
                                                const char* productId, uint32_t* offset,
                                                uint32_t* subSize);
DERA1_EXPORT uint8_t Set_SubBlkInfo(const uint8_t* subBlock, uint32_t size,
                                    const tagDERA1_IMAGE_INFO* visInfo,
                                    tagDERA1_CORRECT_PARAM* param, tagDERA1_SCALE_PARAM* scale,
                                    uint16_t level);
// This and the next two hand back the converted value itself, so they have no way to return a
// result code.
DERA1_EXPORT uint32_t IntelToDW(const uint8_t* bytes, uint32_t width);
DERA1_EXPORT int64_t IntelToI64(const uint8_t* bytes);
DERA1_EXPORT double I64divI64(int64_t numerator, int64_t denominator);

// --- Pixel access ---------------------------------------------------------------------------
// A colour is three u32 (one for gray).
DERA1_EXPORT void GetPixelValue(const tagDERA1_IMAGE_INFO* info, const uint8_t* data, uint32_t x,
                                uint32_t y, uint32_t* colour);
DERA1_EXPORT void SetPixelValue(const tagDERA1_IMAGE_INFO* info, uint8_t* data, uint32_t x,
                                uint32_t y, const uint32_t* colour);
// Checks a visible and an infrared record for a pair of the same size: 16 to 21.
DERA1_EXPORT uint8_t CheckImageInfo(const tagDERA1_IMAGE_INFO* vis, const tagDERA1_IMAGE_INFO* ir);
// Whether a resolution is one the library works at (400 to 4800 dpi).
DERA1_EXPORT uint8_t IsDera1Resolution(uint32_t dpi);

// --- Band pipeline --------------------------------------------------------------------------
DERA1_EXPORT void ResetParams(tagDERA1_WORK* work, const tagDERA1_CORRECT_PARAM* param);
DERA1_EXPORT uint8_t Band_division(const tagDERA1_IMAGE_INFO* visInfo, uint8_t* visData,
                                   const tagDERA1_IMAGE_INFO* irInfo, uint8_t* irData,
                                   const tagDERA1_CORRECT_PARAM* param,
                                   const tagDERA1_SCALE_PARAM* scale, uint8_t* rescaled,
                                   uint16_t step, Dera1Relay relay);

// --- Registration and thresholding ----------------------------------------------------------
DERA1_EXPORT uint8_t IrScaleDown(const uint8_t* irData, const tagDERA1_IMAGE_INFO* irInfo,
                                 uint8_t* rescaled, const tagDERA1_IMAGE_INFO* rescaledInfo,
                                 const tagDERA1_SCALE_PARAM* scale, uint16_t step,
                                 Dera1Relay relay);
// Works in place on a gray 8-bit band and reports no progress. An empty band, one with no dark
// pixels at its sides and one that lies wholly at or below wIrFloor all come back unchanged with
// kDera1Ok.
DERA1_EXPORT uint8_t IrShadowErase(uint8_t* rescaled, const tagDERA1_IMAGE_INFO* rescaledInfo,
                                   const tagDERA1_CORRECT_PARAM* param);
// Adds to histogram and slideSums, so both must hold zeros before a band's first call if they are
// to describe that band alone. gwBandNo and gwBandCnt must be set beforehand, as they decide when
// the remembered slide is cleared or borrowed. The slides are written only when the result is
// kDera1Ok; the infrared pixels are read, not changed.
DERA1_EXPORT uint8_t SlideWithBlkdiv(const uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo,
                                     uint8_t* rescaled, const tagDERA1_IMAGE_INFO* rescaledInfo,
                                     uint32_t* histogram, uint32_t (*slideSums)[32], int8_t* slideY,
                                     int8_t* slideX, double thrCoef,
                                     const tagDERA1_CORRECT_PARAM* param, uint16_t step,
                                     Dera1Relay relay);
// visData must point into a larger band, with room on every side for the shift range times its
// step plus the resolution's border; irData needs no such room. Sums within the range are added
// to, so the caller clears them first, while those outside it are overwritten. flag only has to be
// nonzero. kDera1NothingFound means that no run lay wholly inside the block.
DERA1_EXPORT uint8_t Slidecorrect(const uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo,
                                  const uint8_t* irData, const tagDERA1_IMAGE_INFO* irInfo,
                                  uint16_t threshold, uint32_t (*slideSums)[32],
                                  const tagDERA1_CORRECT_PARAM* param, uint32_t flag);
// With tables = 1, slideSums is a single table over both directions. With any other count its
// first rows, up to 21, are separate vertical tables, and slideX is not written. Slides count in
// steps, not pixels: a slide of 3 with a step of 2 means 6 pixels.
DERA1_EXPORT uint8_t Calc_Slidevalue(uint32_t (*slideSums)[32], int8_t* slideY, int8_t* slideX,
                                     uint16_t tables, const tagDERA1_CORRECT_PARAM* param);
// Returns 0 for a defect and 1 for none, not a code of Dera1.h, and in the second case leaves
// first and last untouched. rowLimit is the last row that may be read, not a row count, and y must
// not lie beyond it. The run is reported from y downwards; rows above y are not looked at.
DERA1_EXPORT uint8_t GetDefectArea(const uint8_t* irData, const tagDERA1_IMAGE_INFO* irInfo,
                                   uint16_t threshold, uint32_t x, uint32_t y, uint32_t rowLimit,
                                   uint32_t* first, uint32_t* last);
// Returns the sum itself. Three values are read from colour for three channels, otherwise just the
// first.
DERA1_EXPORT uint32_t CalcPixelSum(const tagDERA1_IMAGE_INFO* info, const uint32_t* colour);
// Both arrays must hold 32 values, that is one full row of a sums table.
DERA1_EXPORT void CalcSum_Sum_of_density(uint32_t* sums, const uint32_t* add);
// slideX is in steps and must lie within -10 to 10. At 0 the call succeeds without touching the
// band or looking at histogram and param, which may then be null. Run it before mixing, which
// pairs pixels of the same column.
DERA1_EXPORT uint8_t IrMove(uint8_t* rescaled, const tagDERA1_IMAGE_INFO* rescaledInfo,
                            int8_t slideX, const uint32_t* histogram,
                            const tagDERA1_CORRECT_PARAM* param, uint16_t step, Dera1Relay relay);
// thrCoef, blockCoef, mean and spread must not be null in either mode, though they are written
// only when mixing. When mixing, histogram is both input and output: it must arrive holding the
// band's levels and is then counted anew. Without mixing it is added to, as sums is in both modes,
// so these need clearing first. Mixing rewrites the infrared pixels, so a second mixing pass would
// blend already blended levels.
DERA1_EXPORT uint8_t IrReduce_Threshold(const uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo,
                                        uint8_t* irData, const tagDERA1_IMAGE_INFO* irInfo,
                                        uint32_t* histogram, tagDERA1_WORK* sums, int8_t slideY,
                                        double* thrCoef, double* blockCoef, double* mean,
                                        double* spread, const tagDERA1_CORRECT_PARAM* param,
                                        uint16_t step, Dera1Relay relay);
// histogram and sums must come from the same pass and the same wIrFloor, since the mean is dIrSum
// divided by the pixels counted above the floor. thrCoef is a fraction of the peak level in mode
// 0, where it must lie between 0 and 1, and a multiple of a spread below the mean in modes 1 and
// 2. threshold is written only on kDera1Ok; lowPixels tells whether any pixel was at or below the
// floor.
DERA1_EXPORT uint8_t Calc_Threshold(const uint32_t* histogram, const tagDERA1_WORK* sums,
                                    uint16_t* threshold, double thrCoef,
                                    const tagDERA1_CORRECT_PARAM* param, uint8_t* lowPixels);

// --- Defect detection -----------------------------------------------------------------------
DERA1_EXPORT uint8_t Extract_Expand_Resample_Average(
    uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo, uint8_t* mask,
    const tagDERA1_IMAGE_INFO* maskInfo, const uint16_t* threshold, int8_t slideY, double blockCoef,
    double irMean, const tagDERA1_CORRECT_PARAM* param, uint16_t step, Dera1Relay relay);
DERA1_EXPORT uint8_t BlockingDetectDefect(const uint8_t* visData,
                                          const tagDERA1_IMAGE_INFO* visInfo, uint8_t* mask,
                                          const tagDERA1_IMAGE_INFO* maskInfo, uint16_t threshold,
                                          double blockCoef, double irMean,
                                          const tagDERA1_CORRECT_PARAM* param, uint16_t step,
                                          Dera1Relay relay);
// Returns the threshold itself, and CalcBlockDeviation below likewise its value, so neither can
// report an error code.
DERA1_EXPORT uint16_t CalcBlockThreshold(uint32_t count, const tagDERA1_CORRECT_PARAM* param,
                                         const uint32_t* histogram, double sum, double sumSq,
                                         double coef);
DERA1_EXPORT double CalcBlockDeviation(uint32_t count, double sum, double sumSq);
DERA1_EXPORT uint8_t ExpandDefect(const uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo,
                                  uint8_t* mask, const tagDERA1_IMAGE_INFO* maskInfo,
                                  uint16_t threshold, const tagDERA1_CORRECT_PARAM* param,
                                  uint16_t step, Dera1Relay relay);
DERA1_EXPORT void MakeSearchPattern(int32_t* halfWidths, uint16_t radius);

// --- Defect covering ------------------------------------------------------------------------
// Mask values of the covering steps.
enum : uint8_t {
    // The values from 4 to 64 are single bits, but 0 has none of them and 255 has them all. A bit
    // test alone would therefore take a clean pixel for a marked one, so compare with kMaskClean
    // first.
    kMaskDefect = 0,
    kMaskWidened = 1,
    kMaskPatternH = 4,
    kMaskPatternV = 8,
    kMaskOctagon = 16,
    kMaskDiagonal = 32,
    kMaskPattern = 64,
    kMaskClean = 255,
};

DERA1_EXPORT uint8_t CoverDefect(uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo,
                                 uint8_t* mask, const tagDERA1_IMAGE_INFO* maskInfo,
                                 uint16_t threshold, int32_t offset,
                                 const tagDERA1_CORRECT_PARAM* param, uint16_t step,
                                 Dera1Relay relay);
DERA1_EXPORT uint8_t PatternCoverDefect(uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo,
                                        uint8_t* mask, const tagDERA1_IMAGE_INFO* maskInfo,
                                        uint16_t threshold, int32_t offset,
                                        const tagDERA1_CORRECT_PARAM* param, uint16_t step,
                                        Dera1Relay relay);
DERA1_EXPORT uint8_t OctagonDiagonalDefect(uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo,
                                           uint8_t* mask, const tagDERA1_IMAGE_INFO* maskInfo,
                                           uint16_t threshold, int32_t offset,
                                           const tagDERA1_CORRECT_PARAM* param, uint16_t step,
                                           Dera1Relay relay);
DERA1_EXPORT uint8_t OctagonCoverDefect(uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo,
                                        uint8_t* mask, const tagDERA1_IMAGE_INFO* maskInfo,
                                        uint16_t threshold, int32_t offset,
                                        const tagDERA1_CORRECT_PARAM* param, uint16_t step,
                                        Dera1Relay relay);
DERA1_EXPORT uint8_t AverageDefect(uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo,
                                   uint8_t* mask, const tagDERA1_IMAGE_INFO* maskInfo,
                                   uint16_t threshold, int32_t offset,
                                   const tagDERA1_CORRECT_PARAM* param, uint16_t step,
                                   Dera1Relay relay);
DERA1_EXPORT uint8_t OctagonSearch(const uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo,
                                   const uint8_t* mask, const tagDERA1_IMAGE_INFO* maskInfo,
                                   uint32_t x, int32_t maskRow, uint8_t direction, int32_t offset,
                                   const tagDERA1_CORRECT_PARAM* param, uint32_t* colour,
                                   uint32_t* distance, uint8_t selector);
DERA1_EXPORT uint8_t CalcDiagonalLineInterpolation(const tagDERA1_IMAGE_INFO* info,
                                                   const uint32_t (*colours)[3],
                                                   const uint32_t* distances, uint32_t tolerance,
                                                   uint32_t* colour);
// Returns the difference itself rather than a result code, as GetLevelDiff below does.
DERA1_EXPORT uint32_t CalcLevelDiff(const tagDERA1_IMAGE_INFO* info, const uint32_t* a,
                                    const uint32_t* b);
DERA1_EXPORT void CorrectPixel(uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo, uint8_t* mask,
                               const tagDERA1_IMAGE_INFO* maskInfo,
                               const tagDERA1_CORRECT_PARAM* param, uint32_t x, uint32_t visRow,
                               uint32_t maskRow, const uint32_t* current, const uint32_t* colour,
                               uint8_t maskValue);
DERA1_EXPORT uint8_t UpdataMinMaxLevel(const tagDERA1_IMAGE_INFO* info, const uint32_t* sample,
                                       const uint32_t* reference, uint32_t* minimum,
                                       uint32_t* maximum, uint32_t tolerance);
DERA1_EXPORT uint32_t GetLevelDiff(const tagDERA1_IMAGE_INFO* info, const uint32_t* maximum,
                                   const uint32_t* minimum);
DERA1_EXPORT void ReverceArray(const tagDERA1_IMAGE_INFO* info, uint32_t (*colours)[3],
                               uint32_t count);
