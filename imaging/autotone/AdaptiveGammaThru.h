// Tone-table builders for through and colour-managed output: fixed levels (first generation)
// or the levels of the photograph analysis with a straight midtone segment and hyperbolic
// shoulders (second generation); and the copy of one table into the other two.
#pragma once

#include "imaging/autotone/AdaptiveGammaGenerate.h"
#include "imaging/autotone/AnalyzeGammaPhoto.h"

#include <cstdint>

inline constexpr uint32_t kExposureThrough = 128;

uint32_t AdaptiveGammaThru_ver10(const uint32_t* histogram, uint32_t samples,
                                 unsigned char switchValue, const tagSTAD_IMAGE_INFO* image,
                                 tagSTAD_GAMMA_INFO* gamma, void* tableR, void* tableG,
                                 void* tableB);
uint32_t AdaptiveGammaThru_ver11(const uint32_t* histogram, uint32_t samples,
                                 unsigned char switchValue, const tagSTAD_IMAGE_INFO* image,
                                 tagSTAD_GAMMA_INFO* gamma, void* tableR, void* tableG,
                                 void* tableB);
uint32_t AdaptiveGammaCMM_ver11(const uint32_t* histogram, uint32_t samples,
                                const tagSTAD_IMAGE_INFO* image, tagSTAD_GAMMA_INFO* gamma,
                                void* tableR, void* tableG, void* tableB);

// A straight line between the midtone limits, then the shoulders.
void AdaptiveGammaThruCalulateType3(double gamma, const PhotoLevels& levels,
                                    const PhotoVer11Parameters& p, void* table);
void AdaptiveGammaCMM_CalulateType3(double gamma, const PhotoLevels& levels,
                                    const PhotoVer11Parameters& p, void* table);
// With the second base gamma switched on: the photograph curve type 3; the base table is not
// used.
void AdaptiveGammaThruCalulateType4(double gamma, const PhotoLevels& levels,
                                    const PhotoVer11Parameters& p, const unsigned short* baseTable,
                                    void* table);

// Copies entry i of the source into the second and third tables.
void TriplexToneMap(int unitSize, int entries, const void* source, void* second, void* third);

// The parameter set of the through and colour-managed analyses from a 22-word run.
PhotoVer11Parameters ThruVer11Set(const uint32_t* run, double fractionUnit);
