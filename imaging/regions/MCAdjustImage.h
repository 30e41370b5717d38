// Straightening and trimming of one picture found on the glass: the picture is resampled
// upright with a margin all round, its real edges are found by the strongest change of mean
// brightness near each side, and a white border can be cut off as well.
#pragma once

#include "imaging/regions/MCParam.h"
#include "imaging/regions/MCTypes.h"

// Straightens and trims `picture` (corners 0, 1 and 3 used, in units of the working
// resolution, like the source's origin) out of an 8-bit gray or 24-bit colour image. On
// success result holds the new image's width, height, row bytes, resolutions and depth (its
// origin is left alone) and *resultPixels a kNewPtr block the caller frees with kDisposePtr.
// Flags bit 0 allows cutting off a white border. 0; 3 for a depth other than 8 or 24 bits
// (nothing allocated); 224 when memory runs out, the settings hold no working resolution,
// the picture's top or left edge has no length, or the straightened image would not fit the
// record's 16-bit sizes.
int MC_AdjustImage(const MC_IMAGE_INFO* source, const void* sourcePixels,
                   const MC_PICTURE_INFO* picture, MC_IMAGE_INFO* result, void** resultPixels,
                   int flags);

// The steps, for Pixel8 and Pixel24 images.
template <class T>
int Rotate(const MC_IMAGE_INFO* source, const T* pixels, MC_IMAGE_INFO* result, T** resultPixels,
           const MC_PICTURE_INFO* picture, MC_POINT margin);
template <class T>
int Trimming(MC_IMAGE_INFO* image, T** pixels, const MC_PARAM* param, int flags);
template <class T>
void Snakes(const MC_IMAGE_INFO* image, const T* pixels, MC_RECT* rect, MC_POINT start,
            MC_POINT range, MC_POINT adjust, double maxDiff, double whiteTh);
template <class T>
int CheckWhiteFrame(const MC_IMAGE_INFO* image, const T* pixels, const MC_RECT* rect, MC_POINT band,
                    MC_POINT inset, double outerTh, double innerTh);
// Mean 8-bit luminance over columns left .. right - 1 and rows top .. bottom - 1, clipped to
// the image; NaN when nothing is left.
template <class T>
double CalcMean(const MC_IMAGE_INFO* image, const T* pixels, int32_t left, int32_t top,
                int32_t right, int32_t bottom);

// Bilinear sample at a position with 12 fraction bits; 128 outside the image.
Pixel8 GetPixelColor(const MC_IMAGE_INFO* image, const Pixel8* pixels, int64_t x, int64_t y);
Pixel24 GetPixelColor(const MC_IMAGE_INFO* image, const Pixel24* pixels, int64_t x, int64_t y);
