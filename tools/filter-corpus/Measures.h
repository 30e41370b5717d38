// Image measures of the filter corpus: PSNR and SSIM against the clean original, over the
// whole image or the pixels inside or outside a mask, and the share of samples a filter moved.
#pragma once

#include "Sources.h"

#include <cstdint>
#include <vector>

namespace fv::filters::corpus {

// Which pixels a measure takes: all, those whose mask byte is set, or those whose byte is 0.
enum class Region { All, Inside, Outside };

// Mean squared error per sample over the region; 0 when the region is empty.
double MeanSquaredError(const Image& a, const Image& b, const std::vector<uint8_t>* mask = nullptr,
                        Region region = Region::All);
// PSNR in dB for a peak of 255, at most 99 (equal images).
double Psnr(const Image& a, const Image& b, const std::vector<uint8_t>* mask = nullptr,
            Region region = Region::All);
// Mean SSIM of the channels, Gaussian window of sigma 1.5 (11 x 11), the usual constants for a
// range of 255; with a mask, the mean of the SSIM map over the region.
double Ssim(const Image& a, const Image& b, const std::vector<uint8_t>* mask = nullptr,
            Region region = Region::All);
// Share of samples whose levels differ by more than `levels`.
double ChangedShare(const Image& a, const Image& b, double levels);
// Glyph pixels of a clean text page (test channel, green for colour, at most level 150) that
// `filtered` moves by more than 32 levels: the ink a filter erased or lightened.
size_t GlyphPixelsLost(const Image& clean, const Image& filtered);
size_t GlyphPixels(const Image& clean);
// GlyphPixelsLost as a share of the glyph pixels (0 for a page without ink).
double InkLost(const Image& clean, const Image& filtered);
// Standard deviation of a - b over all samples.
double DifferenceSpread(const Image& a, const Image& b);

} // namespace fv::filters::corpus
