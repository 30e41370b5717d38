#include "imaging/autotone/CalculateFuncTable.h"

#include "imaging/autotone/AutoToneCommon.h"

#include <cmath>
#include <cstdint>

namespace {

using fv::autotone::LimitEntry;
using fv::autotone::LoadEntry;
using fv::autotone::StoreEntry;
using fv::autotone::TruncInt32;

constexpr double kSmallest = 0.001;
constexpr double kFallbackSlant = 0.0001;
constexpr double kTolerance = 0.001;

// The table's geometry and its level scales. A byte table works on 8-bit levels (the high
// byte of each 16-bit level), a 16-bit table on 16-bit levels. For the shapes in use (256 byte
// entries, 65536 16-bit entries) entry index and level coincide; for other shapes levels are
// mapped onto entries so that every index stays inside the table.
struct Geometry {
    int unitSize;
    int unitRange;
    uint32_t tableSize;

    bool Valid() const { return tableSize >= 2 && tableSize <= 65536; }
    bool Bytes() const { return unitSize == 1; }
    int Shift(unsigned short level) const { return Bytes() ? level >> 8 : level; }
    // The level at which entry i is evaluated.
    int64_t EntryLevel(uint32_t i) const {
        return Bytes() ? int64_t(i) : int64_t(65536 / tableSize) * i;
    }
    // The entry that holds a level.
    uint32_t Index(int64_t level) const {
        int64_t i = Bytes() ? level : level / (65536 / tableSize);
        if (i < 0)
            return 0;
        return i >= tableSize ? tableSize - 1 : uint32_t(i);
    }
    double Step() const { return Bytes() ? 257.0 : 65535.0 / (tableSize - 1); }
    // The base-table entry read for table entry i.
    uint32_t BaseIndex(uint32_t i) const {
        int32_t j = TruncInt32(Step() * i);
        return j > 65535 ? 65535u : uint32_t(j);
    }
    // A base-table value (or index) on the table's level scale.
    double BaseLevel(double v) const { return Bytes() ? v / 257.0 : v; }
};

void Store(const Geometry& g, void* table, uint32_t i, double value) {
    StoreEntry(table, g.unitSize, i, LimitEntry(TruncInt32(value), g.unitRange));
}

// The first pass: 0 up to and including the lower limit, unitRange from the upper limit, the
// curve between. `curve` maps the fraction (x - L) / R to an entry value.
template <typename Curve>
void FirstPass(const Geometry& g, unsigned short upper, unsigned short lower, void* table,
               Curve curve) {
    int u = g.Shift(upper);
    int l = g.Shift(lower);
    double range = u - l == 0 ? 1 : u - l;
    for (uint32_t i = 0; i < g.tableSize; ++i) {
        int64_t x = g.EntryLevel(i);
        if (x <= l)
            StoreEntry(table, g.unitSize, i, 0);
        else if (x >= u)
            StoreEntry(table, g.unitSize, i, g.unitRange);
        else
            Store(g, table, i, curve(double(x - l), range));
    }
}

// The points both shoulder forms share, on the table's level scale.
struct Shoulders {
    int catchlight;
    int upperConnectX;
    int lowerConnectX;
    int solid;
    int upperConnectY;
    int lowerConnectY;
    double upperSlant;
    double lowerSlant;
    int upperCross;
    int lowerCross;
};

// Light shoulder: from the connect point to the catchlight, a branch of the hyperbola mapped
// onto the interval from the first-pass value to full light.
template <typename LevelOf>
void LightShoulder(const Geometry& g, const Shoulders& s, double fractionUnit, int p041,
                   void* table, LevelOf levelOf) {
    if (std::isnan(s.upperSlant) || !(s.upperCross < s.catchlight) ||
        !(s.upperConnectX < s.upperCross))
        return;
    double c = p041 * fractionUnit;
    int divisor = s.upperCross - s.lowerConnectX;
    // With the dark connect point on the cross point there is no ratio to scale by; the
    // curvature is kept as given.
    if (divisor != 0) {
        double ratio = double(s.catchlight - s.upperCross) / divisor;
        if (ratio < kSmallest)
            ratio = kSmallest;
        if (ratio < 1)
            c *= ratio;
    }
    if (c < kSmallest)
        c = kSmallest;
    double scaleX = 1.0 / (s.upperCross - s.upperConnectX);
    double xMin = scaleX * (s.upperConnectX - s.upperCross);
    double xMax = scaleX * (s.catchlight - s.upperCross);
    double yMin = FuncHyperbora2(c, s.upperSlant, xMin);
    double yMax = FuncHyperbora2(c, s.upperSlant, xMax);
    if (yMax == yMin)
        return;
    double scaleY = (g.unitRange - s.upperConnectY) / (yMax - yMin);
    double shift1 = (s.upperConnectY - g.unitRange) - scaleY * yMin;
    double shift2 = scaleY * -yMax;
    double shift = g.unitRange + (shift1 - shift2 > 0 ? shift1 : shift2);
    uint32_t first = g.Index(s.upperConnectX);
    uint32_t end = g.Index(s.catchlight);
    for (uint32_t k = first; k < end; ++k) {
        double x = (levelOf(k) - s.upperCross) * scaleX;
        Store(g, table, k, 0.5 + (FuncHyperbora2(c, s.upperSlant, x) * scaleY + shift));
    }
}

// Dark shoulder: from the connect point down to the solid level, mapped onto the interval from
// zero to the first-pass value.
template <typename LevelOf>
void DarkShoulder(const Geometry& g, const Shoulders& s, double fractionUnit, int p051, void* table,
                  LevelOf levelOf) {
    if (std::isnan(s.lowerSlant) || !(s.solid < s.lowerCross) || !(s.solid < s.lowerConnectX) ||
        !(s.lowerCross < s.lowerConnectX))
        return;
    double c = p051 * fractionUnit;
    double ratio = double(s.lowerCross - s.solid) / (s.lowerConnectX - s.solid);
    if (ratio < kSmallest)
        ratio = kSmallest;
    if (ratio < 1)
        c *= ratio;
    if (c < kSmallest)
        c = kSmallest;
    double scaleX = 1.0 / (s.lowerConnectX - s.lowerCross);
    double xMin = scaleX * (s.solid - s.lowerCross);
    double xMax = scaleX * (s.lowerConnectX - s.lowerCross);
    double yMin = FuncHyperbora1(c, s.lowerSlant, xMin);
    double yMax = FuncHyperbora1(c, s.lowerSlant, xMax);
    if (yMax == yMin)
        return;
    double scaleY = s.lowerConnectY / (yMax - yMin);
    double shift1 = s.lowerConnectY - scaleY * yMax;
    double shift2 = scaleY * -yMin;
    double shift = shift1 - shift2 > 0 ? shift1 : shift2;
    uint32_t last = g.Index(s.lowerConnectX);
    uint32_t stop = g.Index(s.solid);
    for (uint32_t k = last; k > stop; --k) {
        double x = (levelOf(k) - s.lowerCross) * scaleX;
        Store(g, table, k, 0.5 + (FuncHyperbora1(c, s.lowerSlant, x) * scaleY + shift));
    }
}

Shoulders ReadPoints(const Geometry& g, unsigned short catchlight, unsigned short highlightMin,
                     unsigned short shadowMax, unsigned short solid, const void* table) {
    Shoulders s{};
    s.catchlight = g.Shift(catchlight);
    s.upperConnectX = g.Shift(highlightMin);
    s.lowerConnectX = g.Shift(shadowMax);
    s.solid = g.Shift(solid);
    s.upperConnectY = LoadEntry(table, g.unitSize, g.Index(s.upperConnectX));
    s.lowerConnectY = LoadEntry(table, g.unitSize, g.Index(s.lowerConnectX));
    return s;
}

} // namespace

void CalculateLineFuncTable(int unitSize, int unitRange, int tableSize, unsigned short upper,
                            unsigned short lower, void* table) {
    const Geometry g{unitSize, unitRange, uint32_t(tableSize)};
    if (!g.Valid())
        return;
    FirstPass(g, upper, lower, table,
              [&](double d, double range) { return unitRange * d / range; });
}

void CalculatePowerFuncTable(double gamma, int unitSize, int unitRange, int tableSize,
                             unsigned short upper, unsigned short lower, void* table) {
    const Geometry g{unitSize, unitRange, uint32_t(tableSize)};
    if (!g.Valid())
        return;
    FirstPass(g, upper, lower, table,
              [&](double d, double range) { return std::pow(d / range, gamma) * unitRange; });
}

void CalculatePowerFuncTable2(double gamma, int unitSize, int unitRange, int tableSize,
                              unsigned short upper, unsigned short lower,
                              const unsigned short* baseTable, void* table) {
    const Geometry g{unitSize, unitRange, uint32_t(tableSize)};
    if (!g.Valid())
        return;
    int u = g.Shift(baseTable[upper]);
    int l = g.Shift(baseTable[lower]);
    double range = u - l == 0 ? 1 : u - l;
    for (uint32_t i = 0; i < g.tableSize; ++i) {
        double f = g.BaseLevel(baseTable[g.BaseIndex(i)]) - l;
        if (f < kTolerance)
            f = 0;
        if (range - f < kTolerance)
            f = range;
        Store(g, table, i, std::pow(f / range, gamma) * unitRange);
    }
}

double FuncHyperbora1(double c, double s, double x) {
    return ((-x) - std::sqrt(4 * c / s + x * x)) * (-s) / 2;
}

double FuncHyperbora2(double c, double s, double x) {
    return (std::sqrt(4 * c / s + x * x) - x) * (-s) / 2;
}

void CalculateHyperboraFuncTable(double gamma, int unitSize, int unitRange, int tableSize,
                                 unsigned short catchlight, unsigned short,
                                 unsigned short highlightMin, unsigned short midtoneMax,
                                 unsigned short midtoneMin, unsigned short shadowMax,
                                 unsigned short, unsigned short solid, double fractionUnit,
                                 int p041, int, int, int p051, int, int, void* table) {
    const Geometry g{unitSize, unitRange, uint32_t(tableSize)};
    if (!g.Valid())
        return;
    Shoulders s = ReadPoints(g, catchlight, highlightMin, shadowMax, solid, table);
    int upperLimit = g.Shift(midtoneMax);
    int lowerLimit = g.Shift(midtoneMin);
    // Equal midtone limits leave the power curve without a range; the range of 1 that the
    // first pass uses stands for it.
    double range = upperLimit - lowerLimit == 0 ? 1 : upperLimit - lowerLimit;
    auto slant = [&](int connect) {
        // A connect point below the lower limit has no slope (NaN): its shoulder is not built.
        double v = std::pow((connect - lowerLimit) / range, gamma - 1) * unitRange * gamma / range;
        return v < kSmallest ? kSmallest : v;
    };
    s.upperSlant = slant(s.upperConnectX);
    s.lowerSlant = slant(s.lowerConnectX);
    s.upperCross =
        TruncInt32(0.99 + s.upperConnectX + (unitRange - s.upperConnectY) / s.upperSlant);
    s.lowerCross = TruncInt32(s.lowerConnectX - s.lowerConnectY / s.lowerSlant);
    if (s.upperCross > unitRange)
        s.upperCross = unitRange;
    if (s.lowerCross < 0)
        s.lowerCross = 0;
    auto levelOf = [&](uint32_t k) { return double(g.EntryLevel(k)); };
    LightShoulder(g, s, fractionUnit, p041, table, levelOf);
    DarkShoulder(g, s, fractionUnit, p051, table, levelOf);
}

void CalculateHyperboraFuncTable2(double, int unitSize, int unitRange, int tableSize,
                                  unsigned short catchlight, unsigned short,
                                  unsigned short highlightMin, unsigned short midtoneMax,
                                  unsigned short midtoneMin, unsigned short shadowMax,
                                  unsigned short, unsigned short solid, double fractionUnit,
                                  int p041, int, int, int p051, int, int, const unsigned short*,
                                  void* table) {
    const Geometry g{unitSize, unitRange, uint32_t(tableSize)};
    if (!g.Valid())
        return;
    Shoulders s = ReadPoints(g, catchlight, highlightMin, shadowMax, solid, table);
    s.upperCross = g.Shift(midtoneMax) + 1;
    s.lowerCross = g.Shift(midtoneMin) - 1;
    s.upperSlant = kFallbackSlant;
    if (s.upperConnectX < s.upperCross) {
        s.upperSlant = double(unitRange - s.upperConnectY) / (s.upperCross - s.upperConnectX);
        if (s.upperSlant < kSmallest)
            s.upperSlant = kSmallest;
    }
    s.lowerSlant = kFallbackSlant;
    if (s.lowerCross < s.lowerConnectX) {
        s.lowerSlant = double(s.lowerConnectY) / (s.lowerConnectX - s.lowerCross);
        if (s.lowerSlant < kSmallest)
            s.lowerSlant = kSmallest;
    }
    if (s.upperCross > unitRange)
        s.upperCross = unitRange;
    if (s.lowerCross < 0)
        s.lowerCross = 0;
    auto levelOf = [&](uint32_t k) { return g.BaseLevel(g.BaseIndex(k)); };
    LightShoulder(g, s, fractionUnit, p041, table, levelOf);
    DarkShoulder(g, s, fractionUnit, p051, table, levelOf);
}
