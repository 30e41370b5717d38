// The defects a scanner sees, made on a clean original: optical blur, clustered-dot halftone
// screens scanned at a resolution, film grain, dust specks, hairs and scratches. Every
// change is drawn from a fixed generator seeded by the caller, so every run sees the same
// samples.
#pragma once

#include "Sources.h"

#include <cstdint>
#include <vector>

namespace fv::filters::corpus {

// A defective image with the pixels the defects touch (1 in `mask`) and, for specks, the
// pixels of each speck.
struct Defective {
    Image image;
    std::vector<uint8_t> mask;                 // one byte per pixel
    std::vector<std::vector<uint32_t>> specks; // pixel indices of each speck
    std::vector<double> speckDiameters;        // in pixels
};

// Samples rounded to whole levels, as a scanner delivers them.
Image Quantize(const Image& image);
Image GaussianBlur(const Image& image, double sigma);
Image ScannerNoise(const Image& image, double sigma, uint32_t seed);

// The original printed with clustered-dot screens of `lpi` lines per inch (cyan 15, magenta
// 75, yellow 0 degrees; black 45 degrees for grey) and scanned at `dpi`: each pixel integrates
// the print over its area (4 x 4 points), the lens blurs slightly and the sensor adds noise.
// The original is taken as the continuous tone the print reproduces at that resolution.
Image Halftone(const Image& original, uint32_t dpi, double lpi, uint32_t seed);

// Film grain: Gaussian noise blurred to clumps of about `size` pixels with a spread of `spread`
// levels, shared in part by the three colour layers.
Image FilmGrain(const Image& original, double size, double spread, uint32_t seed);

// Round specks of the given diameters (pixels), spread over the image on a jittered grid of
// `spacing` pixels; `level` is the dust's level (dark on prints, bright on negatives).
Defective DustSpecks(const Image& original, const std::vector<double>& diameters, double spacing,
                     float level, uint32_t seed);

// Hairs (curved strokes `width` pixels wide, 20 to 60 long) and straight scratches drawn over
// an image that may already carry specks.
void AddHairs(Defective& d, int count, double width, float level, uint32_t seed);
void AddScratches(Defective& d, int count, double width, float level, uint32_t seed);

// Chessboard distance of every pixel to the nearest pixel of the mask (a large value when
// the mask is empty).
std::vector<uint32_t> DistanceToMask(const std::vector<uint8_t>& mask, uint32_t width,
                                     uint32_t height);

} // namespace fv::filters::corpus
