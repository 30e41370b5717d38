/*
 * Builds tone tables for photo and illustration types by two algorithms. The public functions pick
 * a parameter set and share one builder per algorithm; the builder analyses the histogram once for
 * a gamma and level limits, then fills one or three tables with them. The switch value and the
 * presence of a base table decide whether the curve is written directly or led through the second
 * base gamma. Table sizes and base pointers come from the working state, so these must be set
 * before a call. The exposure found by the analysis is returned.
 */
#include "imaging/autotone/AdaptiveGammaPhoto.h"

#include "imaging/autotone/AdaptiveGammaCalulate.h"
#include "imaging/autotone/AutoToneWorkspace.h"
#include "imaging/autotone/CalculateFuncTable.h"

#include <algorithm>

namespace {

// Passed to the _ver10 analysis and stored as p003 for _ver11, so a change affects both
// algorithms.
constexpr unsigned short kGammaLimit = 280;
// Added to the highlight index and subtracted from the shadow index, which widens the looked-up
// span at both ends.
constexpr int kHighlightIndexOffset = 127;

// Positions of the parameters of one 28-word run (the word at +68 is not read).
enum PhotoRun {
    // Each value is the index of a block's first word. Blocks 012, 021, 031, 041 and 051 span 6,
    // 4, 4, 3 and 3 words; index 17, between 002 and 041, is the gap.
    kRun012 = 0,
    kRun021 = 6,
    kRun031 = 10,
    kRun007 = 14,
    kRun001 = 15,
    kRun002 = 16,
    kRun041 = 18,
    kRun051 = 21,
    kRun063 = 24,
    // The last four words are stored in the order 063, 066, 064, 065, not by number.
    kRun066 = 25,
    kRun064 = 26,
    kRun065 = 27,
};

// Positions in the 15 words of the _ver10 parameters.
constexpr int kPhoto04 = 2;
constexpr int kPhoto01 = 3;
constexpr int kPhoto02 = 4;
constexpr int kPhoto05 = 5;
constexpr int kPhoto06 = 6;
constexpr int kIllustration01 = 11;
constexpr int kIllustration02 = 12;
constexpr int kIllustration05 = 13;
constexpr int kIllustration06 = 14;

// Parameters are stored as 32-bit words but used as 16-bit values: 0x00010005 becomes 5.
unsigned short Low16(uint32_t v) {
    return static_cast<unsigned short>(v & 0xFFFF);
}

// Anything other than three counts as one table, so the first table is built in either case.
int TableCount() {
    return AutoTone().GenerateNumberOfGammaTable == 3 ? 3 : 1;
}

uint32_t Ver10Builder(const uint32_t* histogram, uint32_t samples, unsigned char switchValue,
                      unsigned short p01, unsigned short p02, unsigned short p04,
                      unsigned short p05, unsigned short p06, void* const tables[3]) {
    AutoToneWorkspace& w = AutoTone();
    // The starting values, gamma 1 over the full 8-bit range, go to the analysis by address.
    double gamma = 1.0;
    unsigned short highlight = 255;
    unsigned short shadow = 0;
    uint32_t exposure =
        AnalyzeGammaPhoto_ver10(histogram, samples, p01, p02, kGammaLimit, p04, p05, p06,
                                w.IPPforSTAD.Ratio7, &gamma, &highlight, &shadow);
    const int count = TableCount();
    // pBaseGammaR stands for the whole set: with three tables the G and B bases are read too, so
    // all must be set together.
    if (BuildsThroughSecondBase(switchValue) && w.pBaseGammaR) {
        const unsigned short* bases[3] = {w.pBaseGammaR, w.pBaseGammaG, w.pBaseGammaB};
        // Turns 8-bit levels into 16-bit base table indices: highlight 200 gives 51327 and shadow
        // 20 gives 4993. Shadow 0 would give -127 and is held at 0.
        int iHighlight = std::min(highlight * 256 + kHighlightIndexOffset, 65535);
        int iShadow = std::max(shadow * 256 - kHighlightIndexOffset, 0);
        int outMax = bases[0][iHighlight];
        int outMin = bases[0][iShadow];
        // The channels share one output span, from the lowest shadow to the highest highlight;
        // separate spans would scale each channel differently.
        for (int c = 1; c < count; ++c) {
            outMax = std::max<int>(outMax, bases[c][iHighlight]);
            outMin = std::min<int>(outMin, bases[c][iShadow]);
        }
        // Both ends count: 60000 down to 1000 is 59001 values.
        int outRange = outMax - outMin + 1;
        for (int c = 0; c < count; ++c)
            AdaptiveGammaPhotoCalulateType2(gamma, outMax, outMin, outRange, bases[c], tables[c]);
    } else {
        // Without a base, each table is built from the same arguments.
        for (int c = 0; c < count; ++c)
            AdaptiveGammaPhotoCalulateType1(gamma, highlight, shadow, tables[c]);
    }
    return exposure;
}

uint32_t Ver11Builder(const uint32_t* histogram, uint32_t samples, unsigned char switchValue,
                      const uint32_t* run, void* const tables[3]) {
    AutoToneWorkspace& w = AutoTone();
    const PhotoVer11Parameters p = PhotoVer11Set(run, w.IPPforSTAD.Ver11Unit);
    double gamma = 1.0;
    PhotoLevels levels{};
    // One analysis serves all channels, so gamma and levels are common and only the base table
    // varies from channel to channel.
    uint32_t exposure = AnalyzeGammaPhoto_ver11(histogram, samples, p, &gamma, &levels);
    const unsigned short* bases[3] = {w.pBaseGammaR, w.pBaseGammaG, w.pBaseGammaB};
    const bool throughBase = BuildsThroughSecondBase(switchValue) && w.pBaseGammaR;
    for (int c = 0; c < TableCount(); ++c) {
        if (throughBase)
            AdaptiveGammaPhotoCalulateType4(gamma, levels, p, bases[c], tables[c]);
        else
            AdaptiveGammaPhotoCalulateType3(gamma, levels, p, tables[c]);
    }
    return exposure;
}

} // namespace

bool BuildsThroughSecondBase(unsigned char switchValue) {
    // Other values, the 0x33 of the switched-off types among them, ask for a direct curve.
    return switchValue == 0x11 || switchValue == 0x22;
}

// Translates the flat parameter run into separate fields, turning unsigned words into int. `run`
// has to hold 28 words, since index 27 is read. p003 is the one numbered field not taken from it.
PhotoVer11Parameters PhotoVer11Set(const uint32_t* run, double fractionUnit) {
    auto at = [&](int i) { return static_cast<int>(run[i]); };
    PhotoVer11Parameters p{};
    p.fractionUnit = fractionUnit;
    p.p001 = at(kRun001);
    p.p002 = at(kRun002);
    p.p003 = kGammaLimit;
    p.p007 = at(kRun007);
    p.p012 = at(kRun012);
    p.p013 = at(kRun012 + 1);
    p.p014 = at(kRun012 + 2);
    p.p015 = at(kRun012 + 3);
    p.p016 = at(kRun012 + 4);
    p.p017 = at(kRun012 + 5);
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
    p.p064 = at(kRun064);
    p.p065 = at(kRun065);
    return p;
}

// Two passes share one table: the power curve with the midtone limits comes first, then the
// hyperbola call gets the same table with the highlight and shadow limits as well. Swapping them
// would let the power pass write last.
void AdaptiveGammaPhotoCalulateType3(double gamma, const PhotoLevels& l,
                                     const PhotoVer11Parameters& p, void* table) {
    const AutoToneWorkspace& w = AutoTone();
    const int size = static_cast<int>(w.GenerateGammaTableSize);
    CalculatePowerFuncTable(gamma, w.GenerateGammaUnitSize, w.GenerateGammaUnitRange, size,
                            l.midtoneMax, l.midtoneMin, table);
    CalculateHyperboraFuncTable(gamma, w.GenerateGammaUnitSize, w.GenerateGammaUnitRange, size,
                                l.catchlight, l.highlightMax, l.highlightMin, l.midtoneMax,
                                l.midtoneMin, l.shadowMax, l.shadowMin, l.solid, p.fractionUnit,
                                p.p041, p.p042, p.p043, p.p051, p.p052, p.p053, table);
}

// The same two passes as Type3, with the base table handed to both. Ver11Builder takes this form
// only when pBaseGammaR is set.
void AdaptiveGammaPhotoCalulateType4(double gamma, const PhotoLevels& l,
                                     const PhotoVer11Parameters& p, const unsigned short* baseTable,
                                     void* table) {
    const AutoToneWorkspace& w = AutoTone();
    const int size = static_cast<int>(w.GenerateGammaTableSize);
    CalculatePowerFuncTable2(gamma, w.GenerateGammaUnitSize, w.GenerateGammaUnitRange, size,
                             l.midtoneMax, l.midtoneMin, baseTable, table);
    CalculateHyperboraFuncTable2(gamma, w.GenerateGammaUnitSize, w.GenerateGammaUnitRange, size,
                                 l.catchlight, l.highlightMax, l.highlightMin, l.midtoneMax,
                                 l.midtoneMin, l.shadowMax, l.shadowMin, l.solid, p.fractionUnit,
                                 p.p041, p.p042, p.p043, p.p051, p.p052, p.p053, baseTable, table);
}

// The image and gamma records are not read; the table geometry comes from the working state.
uint32_t AdaptiveGammaPhoto_ver10(const uint32_t* histogram, uint32_t samples,
                                  unsigned char switchValue, const tagSTAD_IMAGE_INFO*,
                                  tagSTAD_GAMMA_INFO*, void* tableR, void* tableG, void* tableB) {
    const uint32_t* v = AutoTone().IPPforSTAD.Ver10Parameters;
    void* const tables[3] = {tableR, tableG, tableB};
    return Ver10Builder(histogram, samples, switchValue, Low16(v[kPhoto01]), Low16(v[kPhoto02]),
                        Low16(v[kPhoto04]), Low16(v[kPhoto05]), Low16(v[kPhoto06]), tables);
}

// Uses the photo builder with words 11 to 14 of the same parameter array. There is no word for 04
// in this set, so a fixed 1 is passed.
uint32_t AdaptiveGammaIllustration_ver10(const uint32_t* histogram, uint32_t samples,
                                         unsigned char switchValue, const tagSTAD_IMAGE_INFO*,
                                         tagSTAD_GAMMA_INFO*, void* tableR, void* tableG,
                                         void* tableB) {
    const uint32_t* v = AutoTone().IPPforSTAD.Ver10Parameters;
    void* const tables[3] = {tableR, tableG, tableB};
    return Ver10Builder(histogram, samples, switchValue, Low16(v[kIllustration01]),
                        Low16(v[kIllustration02]), 1, Low16(v[kIllustration05]),
                        Low16(v[kIllustration06]), tables);
}

// The table step pairs this with HeapDensityW2, while the _ver10 functions get HeapDensityW.
uint32_t AdaptiveGammaPhoto_ver11(const uint32_t* histogram, uint32_t samples,
                                  unsigned char switchValue, const tagSTAD_IMAGE_INFO*,
                                  tagSTAD_GAMMA_INFO*, void* tableR, void* tableG, void* tableB) {
    void* const tables[3] = {tableR, tableG, tableB};
    return Ver11Builder(histogram, samples, switchValue, AutoTone().IPPforSTAD.PhotoVer11Parameters,
                        tables);
}

// Differs from the photo form only in the parameter run; both runs must follow the PhotoRun
// layout.
uint32_t AdaptiveGammaIllustration_ver11(const uint32_t* histogram, uint32_t samples,
                                         unsigned char switchValue, const tagSTAD_IMAGE_INFO*,
                                         tagSTAD_GAMMA_INFO*, void* tableR, void* tableG,
                                         void* tableB) {
    void* const tables[3] = {tableR, tableG, tableB};
    return Ver11Builder(histogram, samples, switchValue,
                        AutoTone().IPPforSTAD.IllustrationVer11Parameters, tables);
}
