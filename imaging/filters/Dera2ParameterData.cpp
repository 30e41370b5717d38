#include "imaging/filters/Dera2ParameterData.h"

#include "imaging/filters/ParamFile.h"
#include "imaging/filters/SubBlockWriter.h"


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
    b.resolutions = {50, 72, 75, 96, 100, 150, 200, 240, 300, 360, 400, 600, 800, 1200, 1600,
                     2400, 3200, 4800};
    // Text and illustrations are cleaned as documents, the rest as photographs.
    b.documents = {{0x0000, 1}, {0x1000, 2}, {0x2000, 2}, {0x3000, 1}, {0xF000, 1}};
    b.gammaNumerator = 10;
    b.gammaDenominator = 10;
    for (uint16_t dpi : b.resolutions) {
        // A speck of dust covers more pixels at higher resolutions.
        const uint16_t radius = dpi <= 300 ? 15 : dpi <= 600 ? 25 : dpi <= 1200 ? 35 : 55;
        for (uint8_t level = 0; level < 3; ++level) {
            b.photo.push_back({dpi, level, 1, 2, uint16_t(150 - 30 * level), 32, 60, 32, 32,
                               radius, uint8_t(40 - 10 * level)});
            const uint8_t contrast = uint8_t(100 - 20 * level);
            b.text.push_back({dpi, level, radius, {contrast, 40, 20, 70}, {contrast, 40, 20, 70}});
        }
    }
    return b;
}

} // namespace fv::filters
