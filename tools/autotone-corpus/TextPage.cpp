/*
 * Sets pseudo-randomly chosen words line by line in a font and returns the page as a one-channel
 * image. FreeType renders each glyph, whose bitmap is gathered as ink coverage in a page-sized
 * buffer; the coverage turns into paper and ink levels only after the layout is done. The words
 * follow from the seed and the word list alone. Smart pointers hold the FreeType library and face,
 * so the early returns release them too.
 */
#include "TextPage.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>

namespace fv::autotone::corpus {

namespace {

struct LibraryCloser {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceCloser {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using LibraryHandle = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;
using FaceHandle = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

constexpr const char* kWords[] = {
    "the",     "scanner", "reads",  "each",     "line",    "of",      "a",       "page",
    "and",     "lamp",    "light",  "falls",    "on",      "paper",   "where",   "ink",
    "remains", "dark",    "while",  "margins",  "stay",    "white",   "tone",    "curve",
    "maps",    "levels",  "to",     "output",   "values",  "contrast","document","printed",
    "letters", "with",    "serifs", "numbers",  "1998",    "42",      "invoice", "total",
    "Monday",  "Report",  "Quick",  "brown",    "fox",     "jumps",   "over",    "lazy",
};

} // namespace

std::optional<CorpusImage> RenderTextPage(const PageStyle& style) {
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0)
        return std::nullopt;
    LibraryHandle library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(library.get(), style.fontPath.c_str(), 0, &rawFace) != 0)
        return std::nullopt;
    // Declared after the library and therefore destroyed before it. `FT_Done_FreeType` also
    // discards the faces of its library, so the opposite order would release the face twice.
    FaceHandle face(rawFace);
    // A width of 0 tells FreeType to use the height for both.
    if (FT_Set_Pixel_Sizes(face.get(), 0, style.pixelSize) != 0)
        return std::nullopt;

    CorpusImage page;
    page.width = style.width;
    page.height = style.height;
    page.colors = 1;
    // Coverage of ink, 0..1, composed over the paper at the end.
    std::vector<float> cover(size_t(style.width) * style.height, 0.0f);
    const int64_t margin = std::max<int64_t>(8, style.pixelSize);
    const int64_t lineStep = style.pixelSize * 3 / 2;
    uint32_t state = style.seed * 2654435761u + 1;
    auto nextWord = [&state, &style]() -> const char* {
        // The low bits of such a generator repeat after short periods, so the word index is taken
        // from the upper 16 bits.
        state = state * 1664525u + 1013904223u;
        if (style.words != nullptr && !style.words->empty())
            return (*style.words)[(state >> 16) % style.words->size()].c_str();
        return kWords[(state >> 16) % std::size(kWords)];
    };
    // With pixel size 20 and height 100, the margin is 20 and the step 30: baselines fall at 40
    // and 70, and 100 would break the bottom margin.
    for (int64_t baseline = margin + style.pixelSize; baseline + margin < int64_t(style.height);
         baseline += lineStep) {
        int64_t pen = margin;
        bool lineFull = false;
        while (!lineFull) {
            const char* word = nextWord();
            for (const char* ch = word; *ch != 0; ++ch) {
                // The cast keeps bytes above 127 from turning into huge codes by sign extension. A
                // glyph that fails to load is skipped without moving the pen.
                if (FT_Load_Char(face.get(), FT_ULong(static_cast<unsigned char>(*ch)),
                                 FT_LOAD_RENDER) != 0)
                    continue;
                const FT_GlyphSlot g = face->glyph;
                // Advances come in 1/64 pixel. The test precedes drawing, so a line may end in the
                // middle of a word.
                if (pen + int64_t(g->advance.x >> 6) + margin >= int64_t(style.width)) {
                    lineFull = true;
                    break;
                }
                const FT_Bitmap& bm = g->bitmap;
                for (unsigned row = 0; row < bm.rows; ++row)
                    for (unsigned col = 0; col < bm.width; ++col) {
                        const int64_t x = pen + g->bitmap_left + col;
                        // `bitmap_top` counts upwards from the baseline: baseline 40 and top 15
                        // put the first row at 25.
                        const int64_t y = baseline - g->bitmap_top + row;
                        if (x < 0 || y < 0 || x >= int64_t(style.width) ||
                            y >= int64_t(style.height))
                            continue;
                        float& c = cover[size_t(y) * style.width + size_t(x)];
                        // The maximum keeps ink already laid down where the boxes of neighbouring
                        // glyphs overlap.
                        c = std::max(c, bm.buffer[row * bm.pitch + int(col)] / 255.0f);
                    }
                pen += g->advance.x >> 6;
            }
            pen += style.pixelSize / 3; // the space between words
            if (pen + margin >= int64_t(style.width))
                lineFull = true;
        }
    }
    page.samples.resize(cover.size());
    // With paper 240 and ink 25, coverage 0.5 gives 132.5.
    for (size_t i = 0; i < cover.size(); ++i)
        page.samples[i] = style.paper + (style.ink - style.paper) * cover[i];
    return page;
}

} // namespace fv::autotone::corpus
