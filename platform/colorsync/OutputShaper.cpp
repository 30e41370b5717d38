#include "colorsync/OutputShaper.h"

#include <lcms2_plugin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <numeric>
#include <vector>

namespace fv::colorsync {

namespace {

// Little CMS's conversion of a double to a 16-bit value: saturated, and floored through a
// magic number that first rounds to 1/65536, so that 2.9999999 gives 3, not 2.
cmsUInt16Number SaturateWord(double d) {
    d += 0.5;
    if (d <= 0)
        return 0;
    if (d >= 65535.0)
        return 0xffff;
    constexpr double kFixedMagic = 68719476736.0 * 1.5;
    const double shifted = (d - 32767.0) + kFixedMagic;
    const auto fixed = int32_t(uint32_t(std::bit_cast<uint64_t>(shifted)));
    return cmsUInt16Number((fixed >> 16) + 32767);
}

// The input value of point k of a reversed curve of the given number of points.
double PointValue(uint32_t k, uint32_t samples) {
    return double(k) * 65535.0 / double(samples - 1);
}

// The first point whose value is at least v, or samples when none is.
uint32_t FirstPointFrom(double v, uint32_t samples) {
    const double estimate = v * double(samples - 1) / 65535.0;
    uint32_t k = estimate <= 0 ? 0 : estimate >= double(samples) ? samples : uint32_t(estimate);
    while (k < samples && PointValue(k, samples) < v)
        ++k;
    while (k > 0 && PointValue(k - 1, samples) >= v)
        --k;
    return k;
}

// Points not given an interval yet, as a forest whose roots are the next such point (samples
// when there is none): each point is assigned once, and runs of assigned points are skipped.
class UnassignedPoints {
public:
    explicit UnassignedPoints(uint32_t samples) : next_(size_t(samples) + 1) {
        std::iota(next_.begin(), next_.end(), 0u);
    }
    uint32_t From(uint32_t k) {
        while (next_[k] != k) {
            next_[k] = next_[next_[k]];
            k = next_[k];
        }
        return k;
    }
    void Assign(uint32_t k) { next_[k] = k + 1; }

private:
    std::vector<uint32_t> next_;
};

// For each point of the reversed curve, the table interval Little CMS interpolates it in: of
// the intervals whose values span the point's value, the last one when the table rises
// overall (its last entry above its first) and the first one otherwise; -1 where none does.
std::vector<int32_t> IntervalsOf(const cmsUInt16Number* table, uint32_t entries, uint32_t samples) {
    std::vector<int32_t> interval(samples, -1);
    if (entries < 2)
        return interval;
    const bool lastWins = table[0] < table[entries - 1];
    UnassignedPoints open(samples);
    for (uint32_t n = 0; n + 1 < entries; ++n) {
        const uint32_t i = lastWins ? entries - 2 - n : n;
        const int low = std::min(table[i], table[i + 1]);
        const int high = std::max(table[i], table[i + 1]);
        for (uint32_t k = open.From(FirstPointFrom(low, samples));
             k < samples && PointValue(k, samples) <= high; k = open.From(k + 1)) {
            interval[k] = int32_t(i);
            open.Assign(k);
        }
    }
    return interval;
}

} // namespace

cmsToneCurve* ReverseToneCurve(cmsContext context, const cmsToneCurve* curve,
                               cmsUInt32Number samples) {
    const cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(curve);
    const cmsUInt16Number* table = cmsGetToneCurveEstimatedTable(curve);
    // Parametric curves have an analytic inverse of Little CMS's own.
    if (cmsGetToneCurveParametricType(curve) > 0 || samples < 2 || entries == 0 || !table)
        return cmsReverseToneCurveEx(samples, curve);
    const std::vector<int32_t> interval = IntervalsOf(table, entries, samples);
    const bool ascending = !(table[0] > table[entries - 1]);
    std::vector<cmsUInt16Number> out(samples);
    // A point in no interval takes the line of the last interpolated one before it.
    double a = 0, b = 0;
    for (uint32_t k = 0; k < samples; ++k) {
        const double y = PointValue(k, samples);
        if (const int32_t j = interval[k]; j >= 0) {
            const double x1 = table[j];
            const double x2 = table[j + 1];
            const double y1 = double(j) * 65535.0 / double(entries - 1);
            const double y2 = double(j + 1) * 65535.0 / double(entries - 1);
            if (x1 == x2) {
                out[k] = SaturateWord(ascending ? y2 : y1);
                continue;
            }
            a = (y2 - y1) / (x2 - x1);
            b = y2 - a * x2;
        }
        out[k] = SaturateWord(a * y + b);
    }
    return cmsBuildTabulatedToneCurve16(context, samples, out.data());
}

namespace {

// The tags that would give the profile's output direction instead of its matrix and curves.
constexpr std::array<cmsTagSignature, 7> kOutputTables = {
    cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigBToD0Tag,
    cmsSigBToD1Tag, cmsSigBToD2Tag, cmsSigBToD3Tag};

// Little CMS's factor from its 1.15 XYZ encoding to the 0..1 range of a pipeline's values.
constexpr double kMaxEncodableXYZ = 1.0 + 32767.0 / 32768.0;

bool BuildsMatrixShaperOutput(cmsHPROFILE profile) {
    const cmsProfileClassSignature cls = cmsGetDeviceClass(profile);
    if (cls == cmsSigLinkClass || cls == cmsSigAbstractClass || cls == cmsSigNamedColorClass)
        return false;
    if (cmsGetColorSpace(profile) != cmsSigRgbData || cmsGetPCS(profile) != cmsSigXYZData ||
        cmsGetEncodedICCversion(profile) >= 0x4000000 || !cmsIsMatrixShaper(profile))
        return false;
    for (cmsTagSignature tag : kOutputTables) {
        if (cmsIsTag(profile, tag))
            return false;
    }
    return true;
}

struct Curves {
    std::array<cmsToneCurve*, 3> curve{};
    ~Curves() {
        for (cmsToneCurve* c : curve) {
            if (c)
                cmsFreeToneCurve(c);
        }
    }
};

} // namespace

bool StoreOutputShaper(cmsHPROFILE profile) {
    if (!profile || !BuildsMatrixShaperOutput(profile))
        return false;
    const cmsContext context = cmsGetProfileContextID(profile);
    const auto* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigRedColorantTag));
    const auto* green = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigGreenColorantTag));
    const auto* blue = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigBlueColorantTag));
    const auto* redTRC = static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigRedTRCTag));
    const auto* greenTRC = static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigGreenTRCTag));
    const auto* blueTRC = static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigBlueTRCTag));
    if (!red || !green || !blue || !redTRC || !greenTRC || !blueTRC)
        return false;
    cmsMAT3 toXYZ{};
    _cmsVEC3init(&toXYZ.v[0], red->X, green->X, blue->X);
    _cmsVEC3init(&toXYZ.v[1], red->Y, green->Y, blue->Y);
    _cmsVEC3init(&toXYZ.v[2], red->Z, green->Z, blue->Z);
    cmsMAT3 fromXYZ{};
    if (!_cmsMAT3inverse(&toXYZ, &fromXYZ))
        return false;
    std::array<cmsFloat64Number, 9> matrix{};
    for (size_t i = 0; i < matrix.size(); ++i)
        matrix[i] = fromXYZ.v[i / 3].n[i % 3] * kMaxEncodableXYZ;
    Curves reversed;
    reversed.curve = {ReverseToneCurve(context, redTRC), ReverseToneCurve(context, greenTRC),
                      ReverseToneCurve(context, blueTRC)};
    for (cmsToneCurve* c : reversed.curve) {
        if (!c)
            return false;
    }
    cmsPipeline* lut = cmsPipelineAlloc(context, 3, 3);
    if (!lut)
        return false;
    const bool stored =
        cmsPipelineInsertStage(lut, cmsAT_END,
                               cmsStageAllocMatrix(context, 3, 3, matrix.data(), nullptr)) &&
        cmsPipelineInsertStage(lut, cmsAT_END,
                               cmsStageAllocToneCurves(context, 3, reversed.curve.data())) &&
        cmsWriteTag(profile, cmsSigBToA0Tag, lut);
    cmsPipelineFree(lut);
    return stored;
}

} // namespace fv::colorsync
