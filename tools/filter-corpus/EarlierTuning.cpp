// The rows shipped before the filter corpus chose new ones, kept so that the tool can show
// what the new values change.
#include "Search.h"

namespace fv::filters::corpus {

namespace {

AusmParameterBlock EarlierUnsharp() {
    AusmParameterBlock block;
    block.firstTableRows = 1;
    // Photographs and others key 0, text 1, illustrations 2.
    block.documents = {{0x0000, 0}, {0x1000, 1}, {0x2000, 2}, {0x3000, 1}, {0xF000, 0}};
    // Film grain: neighbours within a few levels count fully, beyond about 25 levels of the
    // three channels not at all.
    block.seepCurves = {{{1000, 800, 300, 0, 0}, {0, 10, 25, 35, 1000}}};

    struct Step {
        uint32_t maxResolution;
        uint16_t radius;
    };
    const Step steps[] = {{600, 15}, {1200, 20}, {2400, 30}, {4800, 40}};
    // Strength per document key: high amount and middle threshold (tenths of a level).
    const uint16_t amount[3] = {120, 180, 150};
    const uint16_t middle[3] = {40, 30, 35};

    struct Source {
        uint8_t kind, negative, variant;
    };
    const Source sources[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 2},
                              {1, 1, 0}, {1, 1, 1}, {1, 1, 2}};
    for (const Source& src : sources)
        for (uint8_t key = 0; key < 3; ++key)
            for (uint8_t mode = 0; mode < 2; ++mode)
                for (const Step& step : steps) {
                    AusmParameterRow r;
                    r.sourceKind = src.kind;
                    r.negativeFilm = src.negative;
                    r.filmVariant = src.variant;
                    r.documentKey = key;
                    r.mode = mode;
                    r.maxResolution = step.maxResolution;
                    r.seepOn = src.kind == 1;
                    r.seepRadius = 15;
                    r.ausmOn = 1;
                    r.ausmRadius = step.radius;
                    r.filterKind = 1;
                    // The stronger setting of mode 1 adds half again.
                    const uint16_t c = uint16_t(mode == 1 ? amount[key] * 3 / 2 : amount[key]);
                    const AusmChannelSetRow set{20, 0, c, 10, middle[key], 240};
                    r.sets = {set, set, set};
                    block.rows.push_back(r);
                }
    return block;
}

GercGParameterBlock EarlierGrain() {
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

Dera2ParameterBlock EarlierDust() {
    Dera2ParameterBlock b;
    b.resolutions = {50,  72,  75,  96,  100,  150,  200,  240,  300,
                     360, 400, 600, 800, 1200, 1600, 2400, 3200, 4800};
    // Text and illustrations are cleaned as documents, the rest as photographs.
    b.documents = {{0x0000, 1}, {0x1000, 2}, {0x2000, 2}, {0x3000, 1}, {0xF000, 1}};
    b.gammaNumerator = 10;
    b.gammaDenominator = 10;
    for (uint16_t dpi : b.resolutions) {
        // A speck of dust covers more pixels at higher resolutions.
        const uint16_t radius = dpi <= 300 ? 15 : dpi <= 600 ? 25 : dpi <= 1200 ? 35 : 55;
        for (uint8_t level = 0; level < 3; ++level) {
            b.photo.push_back({dpi, level, 1, 2, uint16_t(150 - 30 * level), 32, 60, 32, 32, radius,
                               uint8_t(40 - 10 * level)});
            const uint8_t contrast = uint8_t(100 - 20 * level);
            b.text.push_back({dpi, level, radius, {contrast, 40, 20, 70}, {contrast, 40, 20, 70}});
        }
    }
    return b;
}

} // namespace

Blocks EarlierBlocks() {
    Blocks b;
    b.unsharp = EarlierUnsharp();
    b.grain = EarlierGrain();
    b.dust = EarlierDust();
    return b;
}

} // namespace fv::filters::corpus
