// The tone-table builder for text: shadow, middle and highlight levels and a gamma from the
// log-weighted 256-bin working histogram, and one table of two power segments meeting at the
// middle level, shaped by the block's contrast exponent.
#pragma once

#include "imaging/autotone/AdaptiveGammaGenerate.h"

#include <cstdint>

inline constexpr uint32_t kExposureText = 0x1000;

// Returns 0x1000, or 0x1008 when the clip limit cut in; levels are 0..255.
uint32_t AnalyzeGammaText(const uint32_t* histogram, uint32_t samples, double* gamma,
                          unsigned short* highlight, unsigned short* middle,
                          unsigned short* shadow);
// Writes the first table only; returns the analysis result.
uint32_t AdaptiveGammaText(const uint32_t* histogram, uint32_t samples,
                           const tagSTAD_IMAGE_INFO* image, tagSTAD_GAMMA_INFO* gamma, void* table);
