// Images of the automatic-tone corpus: decoded photographs and rendered pages held as float
// planes on the 8-bit scale, the scanner-like changes applied to them, and their layout as
// the preview records the automatic tone reads.
#pragma once

#include "imaging/autotone/AdaptiveGammaGenerate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fv::autotone::corpus {

struct CorpusImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t colors = 0; // 1 or 3
    // Samples in 0..255 (fractions allowed), interleaved by pixel.
    std::vector<float> samples;

    float& At(uint32_t x, uint32_t y, int c) {
        return samples[(size_t(y) * width + x) * colors + size_t(c)];
    }
    float At(uint32_t x, uint32_t y, int c) const {
        return samples[(size_t(y) * width + x) * colors + size_t(c)];
    }
};

// Decodes a PNG held in memory into one grey or three colour channels (alpha is dropped,
// palettes expanded, 16-bit samples scaled to 0..255). Nothing when the data is not a PNG
// this reader can decode or would exceed `maxPixels`.
std::optional<CorpusImage> DecodePng(const uint8_t* data, size_t size,
                                     uint64_t maxPixels = 16u << 20);
std::optional<CorpusImage> ReadPngFile(const std::string& path);

// The scanner-like changes. The noise is Gaussian with the given sigma in 8-bit levels, from
// a fixed generator seeded by `seed`, so that every run sees the same samples.
CorpusImage AddNoise(const CorpusImage& image, double sigma, uint32_t seed);
// A slight optical blur: the 3x3 binomial kernel, edges repeated.
CorpusImage Blur(const CorpusImage& image);
// Contrast reduced about mid-grey to `factor` of its span (0.5: levels 64..191).
CorpusImage ReduceContrast(const CorpusImage& image, double factor);
// Halves both dimensions by averaging 2x2 blocks (a lower scan resolution).
CorpusImage HalfSize(const CorpusImage& image);
// One grey channel (luma weights 0.299, 0.587, 0.114) of a colour image.
CorpusImage ToGrey(const CorpusImage& image);

// A preview as the automatic tone takes it: the flatbed device, the whole image as area,
// 16-bit tables requested; 16-bit samples least significant byte first.
struct Preview {
    tagSTAD_IMAGE_INFO info{};
    std::vector<uint8_t> pixels;
};
Preview MakePreview(const CorpusImage& image, uint16_t bits, uint32_t resolution);

} // namespace fv::autotone::corpus
