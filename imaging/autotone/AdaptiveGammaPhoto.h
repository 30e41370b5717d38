// Tone-table builders for photographs and illustrations in two generations, and the curve
// types 3 and 4 (a power curve through the midtones with hyperbolic shoulders, directly or
// through a base table).
#pragma once

#include "imaging/autotone/AdaptiveGammaGenerate.h"
#include "imaging/autotone/AnalyzeGammaPhoto.h"

#include <cstdint>

// Builders: (working histogram, its total, second-base-gamma switch, image, report, tables);
// each returns the analysis result. With one table only the first table is written.
uint32_t AdaptiveGammaPhoto_ver10(const uint32_t* histogram, uint32_t samples,
                                  unsigned char switchValue, const tagSTAD_IMAGE_INFO* image,
                                  tagSTAD_GAMMA_INFO* gamma, void* tableR, void* tableG,
                                  void* tableB);
uint32_t AdaptiveGammaPhoto_ver11(const uint32_t* histogram, uint32_t samples,
                                  unsigned char switchValue, const tagSTAD_IMAGE_INFO* image,
                                  tagSTAD_GAMMA_INFO* gamma, void* tableR, void* tableG,
                                  void* tableB);
uint32_t AdaptiveGammaIllustration_ver10(const uint32_t* histogram, uint32_t samples,
                                         unsigned char switchValue, const tagSTAD_IMAGE_INFO* image,
                                         tagSTAD_GAMMA_INFO* gamma, void* tableR, void* tableG,
                                         void* tableB);
uint32_t AdaptiveGammaIllustration_ver11(const uint32_t* histogram, uint32_t samples,
                                         unsigned char switchValue, const tagSTAD_IMAGE_INFO* image,
                                         tagSTAD_GAMMA_INFO* gamma, void* tableR, void* tableG,
                                         void* tableB);

// Curve type 3: CalculatePowerFuncTable between the midtone limits, then the shoulders.
void AdaptiveGammaPhotoCalulateType3(double gamma, const PhotoLevels& levels,
                                     const PhotoVer11Parameters& p, void* table);
// Curve type 4: the same through the base table.
void AdaptiveGammaPhotoCalulateType4(double gamma, const PhotoLevels& levels,
                                     const PhotoVer11Parameters& p, const unsigned short* baseTable,
                                     void* table);

// The parameter sets of the 65536-bin analysis of photographs and illustrations, read from
// the working parameter record.
PhotoVer11Parameters PhotoVer11Set(const uint32_t* run, double fractionUnit);
// The switches that build through the second base gamma.
bool BuildsThroughSecondBase(unsigned char switchValue);
