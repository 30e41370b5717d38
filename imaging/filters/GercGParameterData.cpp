#include "imaging/filters/GercGParameterData.h"

#include "imaging/filters/ParamFile.h"
#include "imaging/filters/SubBlockWriter.h"

namespace fv::filters {

namespace {

constexpr char kTag[8] = {'G', 'G', 'P', 'P', 'S', 'B', ' ', ' '};

} // namespace

std::vector<uint8_t> GercGParameterBlock::Serialize() const {
    std::vector<uint8_t> out = StartSubBlock(kTag, 0x20000);
    uint8_t* p = AppendTable(out, uint32_t(resolutions.size()), 16) + 16;
    for (const auto& r : resolutions) {
        SetWordIntel(p, r.lowest);
        SetWordIntel(p + 4, r.highest);
        p += 16;
    }
    p = AppendTable(out, uint32_t(documents.size()), 16) + 16;
    for (const auto& d : documents) {
        SetWordIntel(p, d.documentClass);
        SetWordIntel(p + 2, d.key);
        p += 16;
    }
    p = AppendTable(out, uint32_t(seeps.size()), 32) + 16;
    for (const auto& s : seeps) {
        for (size_t i = 0; i < 5; ++i) {
            SetWordIntel(p + 2 * i, s.y[i]);
            SetWordIntel(p + 16 + 2 * i, s.x[i]);
        }
        p += 32;
    }
    p = AppendTable(out, uint32_t(rows.size()), 32) + 16;
    for (const auto& r : rows) {
        p[0] = r.kind;
        p[1] = r.subKind;
        SetWordIntel(p + 2, r.key);
        SetDwordIntel(p + 4, r.maxResolution);
        p[8] = r.level;
        p[16] = r.function;
        SetWordIntel(p + 18, r.seepRadius);
        SetDwordIntel(p + 20, r.seepIndex);
        SetWordIntel(p + 24, r.histogramRadius);
        p[26] = r.ratioNumerator;
        p[27] = r.ratioDenominator;
        p += 32;
    }
    CloseSubBlock(out, kTag);
    return out;
}

GercGParameterBlock ShippedGercGParameters() {
    GercGParameterBlock b;
    b.resolutions = {{50, 6400}};
    b.documents = {{0x0000, 0}, {0x1000, 0}, {0x2000, 0}, {0x3000, 0}, {0xF000, 0}};
    // Neighbours within a few levels (of three channels) count fully, beyond about 25 levels
    // (strongest level), 8 (middle) or 5 (weakest) not at all: at the lower levels the
    // texture of a photograph stays as it is.
    b.seeps = {{{1000, 1000, 500, 0, 0}, {0, 20, 50, 80, 1000}},
               {{1000, 1000, 500, 0, 0}, {0, 8, 16, 32, 1000}},
               {{1000, 1000, 500, 0, 0}, {0, 5, 10, 20, 1000}}};
    // Chosen with tools/filter-corpus on one half of its photographs carrying film grain of
    // 1, 2 and 3 pixels (spread 8 levels) at 1200, 2400 and 4800 dpi, checked on the other
    // half: the largest cut of the grain's spread while no clean photograph has more than 5 %
    // of its samples moved by more than 2 levels at the middle level (1.5 % on average), and
    // about 5 % on average at the strongest. The grain filter cannot cut more without moving
    // the texture of clean photographs: the cut is 2 to 3 % at the middle level and 3 to 9 %
    // at the strongest, far from the half a user may hope for.
    // The strongest level is there for grainy film and is held to another goal: it comes
    // closer to the clean original than the best plain Gaussian blur of the grainy scan. With
    // the 5 % cap it fell 0.8 to 1.7 dB behind the Gaussian at 10 levels of grain; the wider
    // curve, larger windows and three eighths of the extremes beat it on both halves at every
    // case (+0.8 to +2.0 dB; grain of 6 and 10 levels at 1200 dpi, 8 at 2400 and 4800) and
    // move about a quarter of a clean photograph's samples by more than 2 levels.
    struct Step {
        uint32_t maxResolution;
        uint8_t level;
        uint16_t seepRadius, histogramRadius; // tenths of a pixel
        uint8_t ratioNumerator;               // eighths
    };
    const Step steps[] = {{1200, 0, 15, 30, 1}, {2400, 0, 15, 50, 1}, {6400, 0, 15, 50, 1},
                          {1200, 1, 15, 30, 1}, {2400, 1, 15, 50, 1}, {6400, 1, 15, 50, 1},
                          {1200, 2, 25, 30, 3}, {2400, 2, 30, 35, 3}, {6400, 2, 30, 35, 3}};
    const uint32_t seepOfLevel[3] = {2, 1, 0};
    for (uint8_t kind = 0; kind < 2; ++kind)
        for (uint8_t subKind = 0; subKind < (kind == 1 ? 2 : 1); ++subKind)
            for (const Step& step : steps) {
                GercGParameterRow r;
                r.kind = kind;
                r.subKind = subKind;
                r.maxResolution = step.maxResolution;
                r.level = step.level;
                // Reflective originals have no grain: their rows copy.
                r.function = kind;
                r.seepRadius = step.seepRadius;
                r.histogramRadius = step.histogramRadius;
                r.ratioNumerator = step.ratioNumerator;
                r.seepIndex = seepOfLevel[step.level];
                r.ratioDenominator = 8;
                b.rows.push_back(r);
            }
    return b;
}

} // namespace fv::filters
