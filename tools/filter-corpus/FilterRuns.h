// The four filters run over a whole corpus image through their streaming interfaces, the way
// the final-image processor feeds them, on 8-bit samples; and the parameter file that holds
// the blocks under trial.
#pragma once

#include "Sources.h"

#include "imaging/filters/AusmParameterData.h"
#include "imaging/filters/Dera2ParameterData.h"
#include "imaging/filters/GercGParameterData.h"
#include "imaging/filters/MoireTables.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace fv::filters::corpus {

// The blocks of one trial; the shipped ones by default.
struct Blocks {
    AusmParameterBlock unsharp = ShippedAusmParameters();
    GercGParameterBlock grain = ShippedGercGParameters();
    Dera2ParameterBlock dust = ShippedDera2Parameters();

    std::vector<uint8_t> File() const;
};

// Each run answers the filtered image, or nothing when a library call fails (its code in
// `code` when given).
// The unsharp mask of a reflective scan (photograph class) in `mode` 0 or 1.
std::optional<Image> RunUnsharp(const Image& image, const std::vector<uint8_t>& file, uint32_t dpi,
                                uint16_t mode, int* code = nullptr);
// Grain correction of a film scan at library level 0, 1 or 2.
std::optional<Image> RunGrain(const Image& image, const std::vector<uint8_t>& file, uint32_t dpi,
                              uint16_t level, bool negative, int* code = nullptr);
// Software dust removal at library level 0, 1 or 2 for a document class (0x3000 photograph,
// 0x1000 text), in bands of 48 lines.
std::optional<Image> RunDust(const Image& image, const std::vector<uint8_t>& file, uint32_t dpi,
                             uint16_t level, uint16_t documentCode, int* code = nullptr);
// Moire removal with the built-in table, one band, reduced by the given factors.
std::optional<Image> RunDescreen(const Image& image, uint32_t dpi, uint16_t xReduction,
                                 uint16_t yReduction, int* code = nullptr);
// A filter pattern applied the way moire removal applies it (weights renormalised over the
// taps inside the image, one output pixel per reduction step), to try patterns the table
// does not choose.
Image ApplyPattern(const Image& image, const MoirePattern& pattern, uint16_t xReduction,
                   uint16_t yReduction);
// The image reduced by averaging blocks, the reference for reduced output.
Image Reduce(const Image& image, uint16_t xReduction, uint16_t yReduction);

} // namespace fv::filters::corpus
