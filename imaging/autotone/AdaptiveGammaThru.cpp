/*
 * Fills one or three tone tables for output that passes through or is colour managed. The first
 * generation ignores the histogram and works from fixed levels or from the ends of the base gamma
 * tables. The second generation and the colour-managed builder share Ver11Builder, which unpacks a
 * 22-word parameter run, analyses the histogram once and applies the same gamma and levels to
 * every table it builds. Table count, entry size and range come from the shared AutoTone()
 * workspace, which must be filled in beforehand.
 */
#include "imaging/autotone/AdaptiveGammaThru.h"

#include "imaging/autotone/AdaptiveGammaCalulate.h"
#include "imaging/autotone/AdaptiveGammaPhoto.h"
#include "imaging/autotone/AutoToneCommon.h"
#include "imaging/autotone/AutoToneWorkspace.h"
#include "imaging/autotone/CalculateFuncTable.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

constexpr unsigned short kThruHighlight = 255;
constexpr unsigned short kThruShadow = 0;
// The middle of the 256 base-table entries belonging to level 255, 65280 + 127 = 65407; a base
// table must reach at least that far.
constexpr int kThruHighlightIndex = 255 * 256 + 127;
constexpr int kGammaLimit = 280;

// Positions of the parameters of one 22-word run (the word at +52 is not read).
enum ThruRun {
    // Words 4..7, 8..11, 14..16 and 17..19 form groups named by their first position; ThruVer11Set
    // adds the offset within the group.
    kRun012 = 0,
    kRun013 = 1,
    kRun016 = 2,
    kRun017 = 3,
    kRun021 = 4,
    kRun031 = 8,
    kRun007 = 12,
    kRun041 = 14,
    kRun051 = 17,
    kRun063 = 20,
    kRun066 = 21,
};

// A count other than 3 means one table, and the second and third pointers are then left alone.
int TableCount() {
    return AutoTone().GenerateNumberOfGammaTable == 3 ? 3 : 1;
}

using Type3 = void (*)(double, const PhotoLevels&, const PhotoVer11Parameters&, void*);

// With throughBase set, type3 goes unused. The base pointers are only handed on to a curve that
// ignores them, so they may be null here.
uint32_t Ver11Builder(const uint32_t* histogram, uint32_t samples, const uint32_t* run,
                      bool throughBase, Type3 type3, void* const tables[3]) {
    AutoToneWorkspace& w = AutoTone();
    const PhotoVer11Parameters p = ThruVer11Set(run, w.IPPforSTAD.Ver11Unit);
    double gamma = 1.0;
    PhotoLevels levels{};
    uint32_t exposure = AnalyzeGammaPhoto_ver11(histogram, samples, p, &gamma, &levels);
    const unsigned short* bases[3] = {w.pBaseGammaR, w.pBaseGammaG, w.pBaseGammaB};
    for (int c = 0; c < TableCount(); ++c) {
        if (throughBase)
            AdaptiveGammaThruCalulateType4(gamma, levels, p, bases[c], tables[c]);
        else
            type3(gamma, levels, p, tables[c]);
    }
    return exposure;
}

} // namespace

PhotoVer11Parameters ThruVer11Set(const uint32_t* run, double fractionUnit) {
    auto at = [&](int i) { return static_cast<int>(run[i]); };
    PhotoVer11Parameters p{};
    p.fractionUnit = fractionUnit;
    // Zero strengths make SelectPhotoGamma raise to the power 0, so the gamma is 1 whatever slope
    // the analysis fits.
    p.p001 = 0;
    p.p002 = 0;
    p.p003 = kGammaLimit;
    p.p007 = at(kRun007);
    p.p012 = at(kRun012);
    p.p013 = at(kRun013);
    // Turns a fixed share of 1 percent into parameter units: a unit of 1/65536 gives 655.36, cut
    // to 655. The unit must not be zero.
    p.p014 = p.p015 = fv::autotone::TruncInt32(0.01 / fractionUnit);
    p.p016 = at(kRun016);
    p.p017 = at(kRun017);
    p.p021 = at(kRun021);
    p.p022 = at(kRun021 + 1);
    p.p023 = at(kRun021 + 2);
    p.p024 = at(kRun021 + 3);
    p.p031 = at(kRun031);
    p.p032 = at(kRun031 + 1);
    p.p033 = at(kRun031 + 2);
    p.p034 = at(kRun031 + 3);
    p.p041 = at(kRun041);
    p.p042 = at(kRun041 + 1);
    p.p043 = at(kRun041 + 2);
    p.p051 = at(kRun051);
    p.p052 = at(kRun051 + 1);
    p.p053 = at(kRun051 + 2);
    p.p063 = at(kRun063);
    p.p066 = at(kRun066);
    p.p064 = p.p065 = fv::autotone::TruncInt32(0.0001 / fractionUnit);
    return p;
}

uint32_t AdaptiveGammaThru_ver10(const uint32_t*, uint32_t, unsigned char switchValue,
                                 const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void* tableR,
                                 void* tableG, void* tableB) {
    const AutoToneWorkspace& w = AutoTone();
    void* const tables[3] = {tableR, tableG, tableB};
    const int count = TableCount();
    if (BuildsThroughSecondBase(switchValue) && w.pBaseGammaR) {
        const unsigned short* bases[3] = {w.pBaseGammaR, w.pBaseGammaG, w.pBaseGammaB};
        // One pair of output limits serves all tables. Highlight entries of 65000, 64000 and 64500
        // with first entries of 200, 100 and 300 give 65000 and 100, and a range of 64901 that
        // counts both ends.
        int outMax = bases[0][kThruHighlightIndex];
        int outMin = bases[0][0];
        for (int c = 1; c < count; ++c) {
            outMax = std::max<int>(outMax, bases[c][kThruHighlightIndex]);
            outMin = std::min<int>(outMin, bases[c][0]);
        }
        int outRange = outMax - outMin + 1;
        for (int c = 0; c < count; ++c)
            AdaptiveGammaThruCalulateType2(outMax, outMin, outRange, bases[c], tables[c]);
    } else {
        for (int c = 0; c < count; ++c)
            AdaptiveGammaThruCalulateType1(kThruHighlight, kThruShadow, tables[c]);
    }
    return kExposureThrough;
}

uint32_t AdaptiveGammaThru_ver11(const uint32_t* histogram, uint32_t samples,
                                 unsigned char switchValue, const tagSTAD_IMAGE_INFO*,
                                 tagSTAD_GAMMA_INFO*, void* tableR, void* tableG, void* tableB) {
    void* const tables[3] = {tableR, tableG, tableB};
    return Ver11Builder(histogram, samples, AutoTone().IPPforSTAD.ThruVer11Parameters,
                        BuildsThroughSecondBase(switchValue), AdaptiveGammaThruCalulateType3,
                        tables);
}

uint32_t AdaptiveGammaCMM_ver11(const uint32_t* histogram, uint32_t samples,
                                const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void* tableR,
                                void* tableG, void* tableB) {
    void* const tables[3] = {tableR, tableG, tableB};
    // The curve passed here forwards to the through curve, so the parameter run and the fixed
    // false are what set this builder apart.
    return Ver11Builder(histogram, samples, AutoTone().IPPforSTAD.CmmVer11Parameters, false,
                        AdaptiveGammaCMM_CalulateType3, tables);
}

void AdaptiveGammaThruCalulateType3(double gamma, const PhotoLevels& l,
                                    const PhotoVer11Parameters& p, void* table) {
    const AutoToneWorkspace& w = AutoTone();
    const int size = static_cast<int>(w.GenerateGammaTableSize);
    // Both calls get the same table and the same midtone limits, so the straight part and the
    // shoulders refer to the same joining levels. Limits go in maximum first; a swapped pair would
    // pass the compiler unnoticed.
    CalculateLineFuncTable(w.GenerateGammaUnitSize, w.GenerateGammaUnitRange, size, l.midtoneMax,
                           l.midtoneMin, table);
    CalculateHyperboraFuncTable(gamma, w.GenerateGammaUnitSize, w.GenerateGammaUnitRange, size,
                                l.catchlight, l.highlightMax, l.highlightMin, l.midtoneMax,
                                l.midtoneMin, l.shadowMax, l.shadowMin, l.solid, p.fractionUnit,
                                p.p041, p.p042, p.p043, p.p051, p.p052, p.p053, table);
}

void AdaptiveGammaCMM_CalulateType3(double gamma, const PhotoLevels& l,
                                    const PhotoVer11Parameters& p, void* table) {
    AdaptiveGammaThruCalulateType3(gamma, l, p, table);
}

void AdaptiveGammaThruCalulateType4(double gamma, const PhotoLevels& l,
                                    const PhotoVer11Parameters& p, const unsigned short*,
                                    void* table) {
    AdaptiveGammaPhotoCalulateType3(gamma, l, p, table);
}

void TriplexToneMap(int unitSize, int entries, const void* source, void* second, void* third) {
    if (entries <= 0)
        return;
    // Unit sizes other than 1 count as two bytes. memcpy must not get overlapping blocks, so a
    // target equal to the source is skipped; one that overlaps it partly is not allowed.
    const size_t bytes = size_t(entries) * (unitSize == 1 ? 1 : 2);
    for (void* target : {second, third})
        if (target != source)
            std::memcpy(target, source, bytes);
}
