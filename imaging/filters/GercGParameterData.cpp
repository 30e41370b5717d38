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
    // Neighbours within a few levels of the centre (of three channels, in thousandths of the
    // difference scale 0 to 765) count fully, beyond the curve's last point not at all.
    b.seeps = {
        // The strongest level: full weight up to 15 levels, half at 38, none from 61.
        {{1000, 1000, 500, 0, 0}, {0, 20, 50, 80, 1000}},
        // Levels 0 and 1 up to 1200 dpi: full weight up to 31 and 46 levels, then none.
        {{1000, 1000, 0, 0, 0}, {0, 40, 41, 42, 1000}},
        {{1000, 1000, 0, 0, 0}, {0, 60, 61, 62, 1000}},
        // Level 0 up to 2400 and 6400 dpi, level 1 up to 2400 and 6400 dpi.
        {{1000, 1000, 500, 0, 0}, {0, 1, 20, 40, 1000}},
        {{1000, 1000, 500, 0, 0}, {0, 4, 8, 40, 1000}},
        {{1000, 1000, 500, 0, 0}, {0, 12, 16, 40, 1000}},
        {{1000, 1000, 500, 0, 0}, {0, 12, 20, 40, 1000}},
    };
    // Chosen with tools/filter-corpus on one half of its photographs carrying film grain
    // (1 pixel at 1200 dpi with a spread of 6, 8 and 10 levels; 2 pixels at 2400 and 3 at
    // 4800 dpi, spread 8), checked on the other half. Every level is held to one goal: it
    // comes closer to the clean original than the best plain Gaussian blur of the grainy
    // scan, with a margin that rises by the level (0.15, 0.5 and about 0.85 dB on the
    // choosing half), for the least texture of a clean photograph moved. The lower levels
    // were held before to moving at most 2.5 and 5 % of a clean photograph's samples by more
    // than 2 levels; they then left 92 to 99 % of the grain and fell up to 1.7 dB behind the
    // plain Gaussian at 1200 dpi. Now, on the held-out half, level 0 is +0.2 to +1.8 dB ahead
    // of it and level 1 +0.4 to +1.8 dB; at 1200 dpi, where the grain is finest, they move
    // about a fifth of a clean photograph's samples, as the strongest level does (at 2400 and
    // 4800 dpi a few per cent). The strongest level (+0.8 to +2.0 dB) is unchanged.
    struct Step {
        uint32_t maxResolution;
        uint8_t level;
        uint16_t seepRadius, histogramRadius; // tenths of a pixel
        uint8_t ratioNumerator;               // eighths
        uint32_t seep;                        // index of the seep curve
    };
    const Step steps[] = {
        {1200, 0, 40, 15, 4, 1}, {2400, 0, 15, 80, 1, 3}, {6400, 0, 15, 80, 1, 4},
        {1200, 1, 20, 20, 3, 2}, {2400, 1, 50, 20, 2, 5}, {6400, 1, 50, 25, 2, 6},
        {1200, 2, 25, 30, 3, 0}, {2400, 2, 30, 35, 3, 0}, {6400, 2, 30, 35, 3, 0}};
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
                r.seepIndex = step.seep;
                r.ratioDenominator = 8;
                b.rows.push_back(r);
            }
    return b;
}

} // namespace fv::filters
