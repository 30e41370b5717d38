// Measuring the preview: luminance and colour statistics over half-open rectangles
// x0 <= x < x1, y0 <= y < y1, and the transposed copy of a preview. A rectangle is clipped to
// the preview first; what is left of it may be empty.
#pragma once

#include "imaging/regions/RegionMemory.h"
#include "imaging/regions/film/CapsTypes.h"

#include <cstdint>

// The pixel at column x of line y (inside the preview).
Pixel48 CapsPixel(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x, int64_t y);

// Largest luminance; 0 for an empty rectangle.
int32_t CalcMax(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x0, int64_t y0,
                int64_t x1, int64_t y1);
// Smallest luminance; 65535 for an empty rectangle.
int32_t CalcMin(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x0, int64_t y0,
                int64_t x1, int64_t y1);
// Mean luminance over the pixels read; 0 for an empty rectangle.
double CalcMean(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x0, int64_t y0,
                int64_t x1, int64_t y1);
// Standard deviation of the luminance; 0 for an empty rectangle.
double CalcSigma(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x0, int64_t y0,
                 int64_t x1, int64_t y1);
// Per-channel maxima (0 when empty), minima (65535 when empty) and truncated means (0 when
// empty), each with the luminance of its red, green and blue.
CapsColour CalcMaxRGB(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x0, int64_t y0,
                      int64_t x1, int64_t y1);
CapsColour CalcMinRGB(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x0, int64_t y0,
                      int64_t x1, int64_t y1);
CapsColour CalcMeanRGB(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x0, int64_t y0,
                       int64_t x1, int64_t y1);

// A transposed, tightly packed copy of the preview (line x of the copy is column x of the
// preview), with `info` rewritten to describe it. Empty, and `info` unchanged, when memory
// fails or the copy's line length does not fit the record.
fv::regions::TWorkBlock<uint8_t> RotateImage(const uint8_t* pixels, CAPS2_IMAGE_INFO* info);

// A double truncated toward zero into 64 bits; NaN gives 0 and the ends saturate.
int64_t CapsTrunc(double v);
// A coordinate computed in 64 bits, saturated into a CapsRect field.
int32_t CapsCoord(int64_t v);
