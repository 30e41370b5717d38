// What each filter does to one corpus image, in the figures the tuning is judged by: PSNR and
// SSIM to the clean original before and after, inside and outside the defects, and what the
// filter does to the clean image itself.
#pragma once

#include "Defects.h"
#include "FilterRuns.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace fv::filters::corpus {

// The unsharp mask on a photograph blurred by a Gaussian of `blurSigma` pixels.
struct UnsharpFigures {
    double psnrBefore = 0, psnrAfter = 0;
    double ssimBefore = 0, ssimAfter = 0;
    // PSNR of ImageMagick's `-unsharp 0x1` on the same blurred image, when it is installed.
    std::optional<double> psnrMagick;
    // RMS of the change scanner noise (sigma 2) makes to the output, over its RMS at the input.
    double noiseGain = 0;
    // The same for ImageMagick's unsharp mask.
    std::optional<double> noiseGainMagick;
    // PSNR of the filtered clean original to itself: how far the filter moves a sharp image.
    double psnrClean = 0;
    // Share of the sharp original's samples that lie in a flat 3 x 3 neighbourhood (range at
    // most 2 kHaloLevels) and that the filter pushes more than kHaloLevels beyond its range:
    // an overshoot reaching past the pixels next to an edge, a halo wider than one pixel.
    double haloClean = 0;
};
// Overshoot a user does not see on a sharp photograph.
inline constexpr float kHaloLevels = 4;
// The ImageMagick figures use `-unsharp 0x<magickSigma>+<magickAmount>` (`0x1` by default).
std::optional<UnsharpFigures> EvaluateUnsharp(const Image& clean, const std::vector<uint8_t>& file,
                                              uint32_t dpi, uint16_t mode, double blurSigma,
                                              bool withMagick, double magickSigma = 1.0,
                                              double magickAmount = 1.0);
double HaloShare(const Image& original, const Image& filtered, float levels);
// ImageMagick's `-unsharp 0x<sigma>+<amount>` (the corpus' peer, never used by the product);
// nothing when it is not installed.
std::optional<Image> MagickUnsharp(const Image& image, double sigma = 1.0, double amount = 1.0);

// Grain correction of a film scan carrying grain of `size` pixels and `spread` levels.
struct GrainFigures {
    double spreadBefore = 0, spreadAfter = 0; // of the difference to the clean original
    double psnrBefore = 0, psnrAfter = 0, ssimBefore = 0, ssimAfter = 0;
    double cleanChanged = 0; // share of the clean image's samples moved by more than 2 levels
};
std::optional<GrainFigures> EvaluateGrain(const Image& clean, const std::vector<uint8_t>& file,
                                          uint32_t dpi, uint16_t level, double size, double spread,
                                          uint32_t seed);

// Software dust removal of specks (and, when asked, hairs and a scratch) on an image.
struct DustFigures {
    int specks = 0, removed = 0; // a speck is removed when 3/4 of its error to the clean is gone
    double psnrInsideBefore = 0, psnrInsideAfter = 0;
    double psnrOutsideBefore = 0, psnrOutsideAfter = 0;
    uint32_t reach = 0;    // the filter's reach in pixels
    double farChanged = 0; // share of pixels beyond the reach of every defect moved by more than 2
    double cleanChanged = 0; // share of the clean image's samples moved by more than 2 levels
    double inkChanged =
        0; // text pages: share of ink pixels of the clean page moved by more than 32
    uint32_t glyphLost = 0; // the same as a count: glyph pixels the filter erased or lightened
};
struct DustCase {
    std::vector<double> diameters; // of the specks, pixels
    float level = 30;              // dark on prints
    int hairs = 0;
    double hairWidth = 1.5;
    int scratches = 0;
    uint32_t seed = 1;
    // Text pages: count only the specks that lie on paper, clear of ink by `clearance` pixels
    // (a speck touching a letter is part of it to any filter).
    bool onPaperOnly = false;
    uint32_t clearance = 4;
};
std::optional<DustFigures> EvaluateDust(const Image& clean, const std::vector<uint8_t>& file,
                                        uint32_t dpi, uint16_t level, uint16_t documentCode,
                                        const DustCase& dust);

// Moire removal of a halftoned photograph, with the built-in table or with a given pattern,
// reducing by `reduction` in both directions as the scanner does for the lower output
// resolutions (a 300 dpi output is a 600 dpi scan reduced by 2). A reduced output is compared
// with the clean original averaged over the same blocks of pixels, and the screen's energy
// left is taken per pixel of the output against the screen's energy per pixel of the scan.
struct DescreenFigures {
    double psnrBefore = 0, psnrAfter = 0, ssimBefore = 0, ssimAfter = 0;
    double energyRemoved =
        0;                // of the screen: 1 - |F(screened) - F(clean)|^2 / |screened - clean|^2
    double psnrClean = 0; // of the filtered clean original to itself
};
std::optional<DescreenFigures> EvaluateDescreen(const Image& clean, const Image& screened,
                                                uint32_t dpi, const MoirePattern* pattern,
                                                uint16_t reduction = 1);
// PSNR of a Gaussian blur of the screened image, taken where the scanner's reduced pixels lie,
// to the clean one averaged over the blocks of the reduction.
double GaussianPsnr(const Image& clean, const Image& screened, double sigma,
                    uint16_t reduction = 1);
// The mean of each `reduction` x `reduction` block, each placed where the scanner's reduced
// pixel lies (the last part-blocks dropped).
Image BoxReduce(const Image& image, uint16_t reduction);

} // namespace fv::filters::corpus
