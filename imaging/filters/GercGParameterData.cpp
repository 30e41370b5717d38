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
    // Grain differs from its neighbours by a few levels: those count fully, differences of
    // about 20 levels (of three channels) and more not at all.
    b.seeps = {{{1000, 1000, 500, 0, 0}, {0, 20, 50, 80, 1000}}};
    for (uint8_t kind = 0; kind < 2; ++kind)
        for (uint8_t subKind = 0; subKind < (kind == 1 ? 2 : 1); ++subKind)
            for (uint8_t level = 0; level < 3; ++level)
                for (uint32_t maxResolution : {1200u, 6400u}) {
                    GercGParameterRow r;
                    r.kind = kind;
                    r.subKind = subKind;
                    r.maxResolution = maxResolution;
                    r.level = level;
                    // Reflective originals have no grain: their rows copy.
                    r.function = kind;
                    const bool fine = maxResolution > 1200;
                    r.seepRadius = uint16_t((fine ? 20 : 15) + 5 * level);
                    r.histogramRadius = uint16_t((fine ? 25 : 20) + 5 * level);
                    // Negatives show more grain in the shadows: a larger share is corrected.
                    r.ratioNumerator = uint8_t(1 + level + subKind);
                    r.ratioDenominator = 8;
                    b.rows.push_back(r);
                }
    return b;
}

} // namespace fv::filters
