/*
 * Fills tone tables with a power curve or a straight line between a shadow and a highlight level.
 * The four public functions differ only in the curve they pass to one of two templates: Type1
 * takes the level from the entry's own position, Type2 from a base table's output there. Entry
 * count, entry size and largest value come from the shared auto-tone workspace, which must
 * therefore be set for the current table before a call.
 */
#include "imaging/autotone/AdaptiveGammaCalulate.h"

#include "imaging/autotone/AutoToneCommon.h"
#include "imaging/autotone/AutoToneWorkspace.h"

#include <cmath>

namespace {

using fv::autotone::LimitEntry;
using fv::autotone::StoreEntry;
using fv::autotone::TruncInt32;

// Writes every entry: 0 up to the shadow, the largest value from the highlight, and the curve
// of the fraction (x - shadow) / range between. Levels are 8-bit, widened for 16-bit tables.
template <typename Curve>
void Type1(unsigned short highlight, unsigned short shadow, void* table, Curve curve) {
    const AutoToneWorkspace& w = AutoTone();
    const bool bytes = w.GenerateGammaUnitSize == 1;
    // An 8-bit shadow of 16 becomes 4096 on the 16-bit scale.
    const double high = bytes ? highlight : highlight * 256.0;
    const double low = bytes ? shadow : shadow * 256.0;
    const double range = high - low;
    for (uint32_t i = 0; i < w.GenerateGammaTableSize; ++i) {
        // Spreads the entries over the 16-bit scale: with 4096 entries the step is 16, so entry
        // 256 stands for level 4096.
        double x = bytes ? i : double(65536 / w.GenerateGammaTableSize) * i;
        int32_t entry;
        // The order of the tests matters: if shadow and highlight meet or cross, every entry ends
        // in one of the first two branches and the curve never divides by a zero range.
        if (x <= low)
            entry = 0;
        else if (x >= high)
            entry = w.GenerateGammaUnitRange;
        else
            entry = LimitEntry(TruncInt32(curve(x - low, range)), w.GenerateGammaUnitRange);
        StoreEntry(table, w.GenerateGammaUnitSize, i, entry);
    }
}

// Writes every entry from the base table's output at the entry, placed between shadow and
// highlight (16-bit levels) and limited to that interval before the curve is applied.
template <typename Curve>
void Type2(int highlight, int shadow, const unsigned short* baseTable, void* table, Curve curve) {
    const AutoToneWorkspace& w = AutoTone();
    const bool bytes = w.GenerateGammaUnitSize == 1;
    // Equal levels would divide by zero; a range of 1 turns the curve into a step just above the
    // shadow.
    const double range = highlight - shadow == 0 ? 1.0 : double(highlight - shadow);
    // Both steps bring the last entry to the end of the base table: 255 * 257 = 65535. The base
    // table therefore needs 65536 entries.
    const double step = bytes ? 257.0 : 65535.0 / (w.GenerateGammaTableSize - 1);
    for (uint32_t i = 0; i < w.GenerateGammaTableSize; ++i) {
        int32_t j = TruncInt32(step * i);
        if (j > 65535)
            j = 65535;
        // With shadow 10000 and highlight 50000, a base output of 30000 gives 20000 / 40000 = 0.5.
        double level = int32_t(baseTable[j]) - shadow;
        if (level < 0)
            level = 0;
        if (level > range)
            level = range;
        int32_t entry = LimitEntry(TruncInt32(curve(level / range)), w.GenerateGammaUnitRange);
        StoreEntry(table, w.GenerateGammaUnitSize, i, entry);
    }
}

} // namespace

// A gamma below 1 lifts the middle levels and one above 1 lowers them; the end points stay.
void AdaptiveGammaPhotoCalulateType1(double gamma, unsigned short highlight, unsigned short shadow,
                                     void* table) {
    const double unitRange = AutoTone().GenerateGammaUnitRange;
    Type1(highlight, shadow, table,
          [&](double d, double range) { return std::pow(d / range, gamma) * unitRange; });
}

void AdaptiveGammaThruCalulateType1(unsigned short highlight, unsigned short shadow, void* table) {
    const double unitRange = AutoTone().GenerateGammaUnitRange;
    Type1(highlight, shadow, table, [&](double d, double range) { return unitRange * d / range; });
}

void AdaptiveGammaPhotoCalulateType2(double gamma, int highlight, int shadow, int,
                                     const unsigned short* baseTable, void* table) {
    const double unitRange = AutoTone().GenerateGammaUnitRange;
    Type2(highlight, shadow, baseTable, table,
          [&](double f) { return std::pow(f, gamma) * unitRange; });
}

// Gives the line that the photo form would give with a gamma of 1.
void AdaptiveGammaThruCalulateType2(int highlight, int shadow, int, const unsigned short* baseTable,
                                    void* table) {
    const double unitRange = AutoTone().GenerateGammaUnitRange;
    Type2(highlight, shadow, baseTable, table, [&](double f) { return f * unitRange; });
}
