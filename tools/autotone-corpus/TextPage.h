// Text pages of the automatic-tone corpus: paragraphs set in a TrueType face with FreeType,
// dark ink on light paper, as a scanner sees a printed page.
#pragma once

#include "CorpusImage.h"

#include <optional>
#include <string>
#include <vector>

namespace fv::autotone::corpus {

struct PageStyle {
    std::string fontPath; // a TrueType face
    uint32_t pixelSize;   // em size in pixels
    uint32_t width, height;
    float paper = 240; // level of the paper
    float ink = 25;    // level of full ink
    uint32_t seed = 1; // chooses the words
    // Words to draw from in place of the built-in list (a page with punctuation).
    const std::vector<std::string>* words = nullptr;
};

// Nothing when the face cannot be opened.
std::optional<CorpusImage> RenderTextPage(const PageStyle& style);

} // namespace fv::autotone::corpus
