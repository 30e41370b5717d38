// Histogram counting over the analysed area: per channel a level histogram (8-bit and 16-bit
// levels) and the histograms of horizontal and vertical neighbour differences, with totals.
#pragma once

#include "imaging/autotone/AdaptiveGammaGenerate.h"

#include <cstdint>

// Each counter clears and fills exactly the histograms of its layout in the working state.
// `image` has passed the argument check.
void AdaptiveGammaCountHeap_MONO_8bit(const tagSTAD_IMAGE_INFO* image, const void* pixels);
void AdaptiveGammaCountHeap_MONO_Upper16bit(const tagSTAD_IMAGE_INFO* image, const void* pixels);
void AdaptiveGammaCountHeap_MONO_Lower16bit(const tagSTAD_IMAGE_INFO* image, const void* pixels);
void AdaptiveGammaCountHeap_RGB_24bit(const tagSTAD_IMAGE_INFO* image, const void* pixels);
void AdaptiveGammaCountHeap_RGB_Upper48bit(const tagSTAD_IMAGE_INFO* image, const void* pixels);
void AdaptiveGammaCountHeap_RGB_Lower48bit(const tagSTAD_IMAGE_INFO* image, const void* pixels);

// Spreads each of 256 bins over its 256 bins of the large histogram, from the middle outwards.
void ExpandHeap256_to_65536(const uint32_t* heap256, uint32_t* heap65536);
