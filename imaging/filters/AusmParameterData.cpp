#include "imaging/filters/AusmParameterData.h"

#include "imaging/filters/ParamFile.h"
#include "imaging/filters/SubBlockWriter.h"

#include <algorithm>

namespace fv::filters {

namespace {

constexpr char kTag[8] = {'A', 'U', 'P', 'P', 'S', 'B', ' ', ' '};

void PutParameterRow(std::vector<uint8_t>& out, const AusmParameterRow& r) {
    const size_t at = out.size();
    out.resize(at + 96, 0);
    uint8_t* p = &out[at];
    p[0] = r.sourceKind;
    p[1] = r.negativeFilm;
    p[2] = r.filmVariant;
    p[3] = r.documentKey;
    p[4] = r.mode;
    SetDwordIntel(p + 6, r.maxResolution);
    p[10] = r.tableSelector;
    p[16] = r.seepOn;
    SetWordIntel(p + 18, r.seepRadius);
    SetDwordIntel(p + 20, r.seepRowIndex);
    p[32] = r.ausmOn;
    SetWordIntel(p + 34, r.ausmRadius);
    p[36] = r.filterKind;
    for (size_t k = 0; k < 3; ++k) {
        uint8_t* s = p + 48 + 16 * k;
        const AusmChannelSetRow& set = r.sets[k];
        const uint16_t values[6] = {set.a, set.b, set.c, set.t1, set.t2, set.t3};
        for (int i = 0; i < 6; ++i)
            SetWordIntel(s + 2 * i, values[i]);
    }
}

} // namespace

std::vector<uint8_t> AusmParameterBlock::Serialize() const {
    std::vector<uint8_t> out = StartSubBlock(kTag, 0x20000);

    AppendTable(out, firstTableRows, 0);
    out.resize(out.size() + 16 * size_t(firstTableRows), 0);
    AppendTable(out, uint32_t(documents.size()), 0);
    for (const auto& d : documents) {
        const size_t at = out.size();
        out.resize(at + 16, 0);
        SetWordIntel(&out[at], d.code);
        out[at + 2] = d.key;
    }
    AppendTable(out, uint32_t(seepCurves.size()), 0);
    for (const auto& c : seepCurves) {
        const size_t at = out.size();
        out.resize(at + 32, 0);
        for (size_t i = 0; i < 5; ++i) {
            SetWordIntel(&out[at + 2 * i], c.y[i]);
            SetWordIntel(&out[at + 16 + 2 * i], c.x[i]);
        }
    }
    AppendTable(out, uint32_t(rows.size()), 0);
    for (const auto& r : rows)
        PutParameterRow(out, r);

    CloseSubBlock(out, kTag);
    return out;
}

AusmChannelSetRow StrongerAusmSet(const AusmChannelSetRow& set) {
    AusmChannelSetRow strong = set;
    strong.c = uint16_t(std::min<uint32_t>(uint32_t(set.c) * 5u / 4u, 400));
    strong.t3 = uint16_t(std::max<uint32_t>(set.t2, set.t3 * 2u / 3u));
    return strong;
}

AusmParameterBlock ShippedAusmParameters() {
    AusmParameterBlock block;
    block.firstTableRows = 1;
    // Photographs and others key 0, text 1, illustrations 2.
    block.documents = {{0x0000, 0}, {0x1000, 1}, {0x2000, 2}, {0x3000, 0}, {0xF000, 0}};
    // Film grain: neighbours within a few levels count fully, beyond about 25 levels of the
    // three channels not at all.
    block.seepCurves = {{{1000, 800, 300, 0, 0}, {0, 10, 25, 35, 1000}}};

    // The sharpening of photographs at each resolution step, chosen with tools/filter-corpus
    // on one half of its photographs and checked on the other. The bound comes first: no
    // sharp photograph of the choosing half may be moved by more than a user can see (PSNR at
    // least 40 dB to the original, no halo wider than a pixel) with 3 dB to spare for
    // pictures it never saw, in either mode. Within it, the row gains most on photographs
    // blurred as a well-focused scan is (a Gaussian of sigma 0.6 pixel at 600 dpi, 0.9 at
    // 1200, 1.5 at 2400), and at least what ImageMagick's `-unsharp 0x1` gains at the
    // strength that moves the sharp photographs as far. The 3 x 3 disc fell 0.1 to 0.3 dB
    // behind that peer: its mean is a narrow high-pass that spends the change the bound allows
    // on the finest texture, and the truncated dosage drops the small corrections. The disc
    // of radius 2.9 (the 5 x 5 block) at 8 % on every contrast above a level is close to the
    // peer's Gaussian and comes out ahead of it at every step (mode 0 +0.01 to +0.04 dB, mode
    // 1 +0.03 to +0.06 dB on the choosing half). Wider discs ring on sharp edges.
    // The last step reaches 9600 dpi, the most the data source scans: beyond the optical
    // 4800 dpi the image is enlarged, and takes the sharpening of the optical limit.
    struct Step {
        uint32_t maxResolution;
        uint8_t filterKind;
        uint16_t radius;       // tenths of a pixel
        AusmChannelSetRow set; // amounts in percent, thresholds in tenths of a level
    };
    const Step steps[] = {{600, 0, 29, {0, 0, 8, 0, 0, 10}},
                          {1200, 0, 29, {0, 0, 8, 0, 0, 10}},
                          {2400, 0, 29, {0, 0, 8, 0, 0, 10}},
                          {9600, 0, 29, {0, 0, 8, 0, 0, 10}}};
    // Text is sharpened half as much again as photographs, illustrations a quarter (percent).
    const uint16_t strength[3] = {100, 150, 125};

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
                    r.filterKind = step.filterKind;
                    AusmChannelSetRow set = step.set;
                    set.c =
                        uint16_t(std::min<uint32_t>(uint32_t(set.c) * strength[key] / 100, 400));
                    if (mode == 1)
                        set = StrongerAusmSet(set);
                    r.sets = {set, set, set};
                    block.rows.push_back(r);
                }
    return block;
}

} // namespace fv::filters
