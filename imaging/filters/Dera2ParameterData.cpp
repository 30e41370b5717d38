#include "imaging/filters/Dera2ParameterData.h"

#include "imaging/filters/ParamFile.h"
#include "imaging/filters/SubBlockWriter.h"

#include <algorithm>
#include <array>

namespace fv::filters {

namespace {

constexpr char kTag[8] = {'F', 'T', 'P', 'P', 'S', 'B', ' ', ' '};

} // namespace

std::vector<uint8_t> Dera2ParameterBlock::Serialize() const {
    std::vector<uint8_t> out = StartSubBlock(kTag, 0x20001);
    uint8_t* p = AppendTable(out, resolutions.size(), 16) + 16;
    for (uint16_t r : resolutions) {
        SetWordIntel(p, r);
        p += 16;
    }
    p = AppendTable(out, documents.size(), 16) + 16;
    for (const auto& d : documents) {
        SetWordIntel(p, d.documentClass);
        p[2] = d.method;
        p += 16;
    }
    p = AppendTable(out, photo.size(), 32);
    p[4] = gammaNumerator;
    p[5] = gammaDenominator;
    p += 16;
    for (const auto& e : photo) {
        SetWordIntel(p, e.resolution);
        p[2] = e.level;
        uint8_t* v = p + 16;
        v[0] = e.nearDistance;
        v[1] = e.farDistance;
        SetWordIntel(v + 2, e.startThreshold);
        v[4] = e.redBand;
        v[5] = e.uniformity;
        v[6] = e.greenBand;
        v[7] = e.blueBand;
        SetWordIntel(v + 8, e.radius);
        v[10] = e.medianThreshold;
        p += 32;
    }
    p = AppendTable(out, text.size(), 32) + 16;
    for (const auto& e : text) {
        SetWordIntel(p, e.resolution);
        p[2] = e.level;
        uint8_t* v = p + 16;
        SetWordIntel(v, e.radius);
        for (size_t i = 0; i < 4; ++i) {
            v[4 + i] = e.bright[i];
            v[10 + i] = e.dark[i];
        }
        p += 32;
    }
    CloseSubBlock(out, kTag);
    return out;
}

Dera2ParameterBlock ShippedDera2Parameters() {
    Dera2ParameterBlock b;
    b.resolutions = {50,  72,  75,  96,  100,  150,  200,  240,  300,
                     360, 400, 600, 800, 1200, 1600, 2400, 3200, 4800};
    // Text and illustrations are cleaned as documents, the rest as photographs.
    b.documents = {{0x0000, 1}, {0x1000, 2}, {0x2000, 2}, {0x3000, 1}, {0xF000, 1}};
    b.gammaNumerator = 10;
    b.gammaDenominator = 10;
    // Chosen with tools/filter-corpus at 300, 600 and 1200 dpi on one half of its photographs
    // and text pages carrying dark specks up to 80, 130 and 200 micrometres (levels 0, 1 and
    // 2), hairs and a scratch, and checked on the other half: on text pages every speck on the
    // paper goes while letters and punctuation of 7 to 10 point text stay; on photographs the
    // most specks go that leave the texture of the clean photograph in place (about 1 % of its
    // pixels move, on average). The photo method keeps specks on textured areas, where its
    // window is not uniform: about a quarter of all specks on photographs go. At 200 dpi and
    // below the text method looks through a 3 x 3 window: a full stop or the dot of an i of 7
    // to 10 point text is two or three pixels across there and would fit the 5 x 5 window's
    // inside and go as a speck; the small window keeps every glyph pixel of the text pages
    // (150 dpi) and still takes about half of the specks, those that fall on one pixel.
    // The photo method at 200 dpi and below is held to another goal: a page with little text
    // on it, under a scanner's noise, can be typed as a photograph there (its figures lie
    // among those of grass and gravel), and the photo method then meets full stops and thin
    // strokes the size of the specks. Its rows there (a 1-pixel window, tests 4 pixels away, a
    // start threshold of 300 (120 at the strongest level), 80 % of the window in one band of
    // 8 levels) keep all but 1 % of the ink of the corpus' pages (the rows of 300 dpi erased 8
    // to 87 % of it) and still take 7 to 9 % of the specks on photographs, against a quarter
    // before: at that resolution a speck of dust and a full stop look alike to the method.
    // 1600 dpi and above take the 1200 dpi rows with the mask widened in proportion.
    struct PhotoRow {
        uint8_t nearDistance, farDistance;
        uint16_t startThreshold;
        uint8_t band, uniformity;
        uint16_t radius; // tenths of a pixel
        uint8_t medianThreshold;
    };
    struct TextRow {
        uint16_t radius; // tenths of a pixel
        std::array<uint8_t, 4> group;
    };
    struct Step {
        uint16_t upTo; // dpi
        PhotoRow photo[3];
        TextRow text[3];
    };
    const Step steps[] = {
        {200,
         {{4, 4, 300, 8, 80, 10, 40}, {4, 4, 300, 8, 80, 10, 40}, {4, 4, 120, 8, 80, 10, 10}},
         {{15, {40, 40, 20, 70}}, {15, {40, 40, 20, 70}}, {15, {40, 40, 20, 70}}}},
        {300,
         {{1, 1, 150, 16, 70, 25, 10}, {1, 1, 120, 24, 70, 25, 20}, {1, 4, 150, 16, 50, 40, 20}},
         {{25, {40, 40, 20, 70}}, {25, {40, 40, 20, 70}}, {25, {40, 40, 20, 70}}}},
        {600,
         {{1, 1, 120, 24, 60, 40, 10}, {1, 1, 200, 32, 60, 30, 30}, {1, 1, 200, 48, 70, 40, 30}},
         {{25, {40, 20, 20, 70}}, {30, {100, 40, 20, 70}}, {40, {100, 40, 20, 70}}}},
        {1200,
         {{1, 1, 150, 24, 60, 40, 30}, {1, 1, 150, 16, 50, 50, 30}, {1, 1, 150, 16, 60, 80, 40}},
         {{50, {40, 20, 20, 70}}, {60, {100, 40, 20, 70}}, {80, {100, 40, 20, 70}}}},
    };
    for (uint16_t dpi : b.resolutions) {
        const Step& step = *std::find_if(std::begin(steps), std::end(steps) - 1,
                                         [dpi](const Step& st) { return dpi <= st.upTo; });
        // A speck of dust covers more pixels at higher resolutions.
        const auto widen = [dpi](uint16_t radius) {
            return uint16_t(
                std::min<uint32_t>(320, dpi > 1200 ? uint32_t(radius) * dpi / 1200 : radius));
        };
        for (uint8_t level = 0; level < 3; ++level) {
            const PhotoRow& p = step.photo[level];
            b.photo.push_back({dpi, level, p.nearDistance, p.farDistance, p.startThreshold, p.band,
                               p.uniformity, p.band, p.band, widen(p.radius), p.medianThreshold});
            const TextRow& t = step.text[level];
            b.text.push_back({dpi, level, widen(t.radius), t.group, t.group});
        }
    }
    return b;
}

} // namespace fv::filters
