/*
 * Builds the tone table for text from a 256-bin histogram, weighting each bin by the logarithm of
 * its count so that large counts do not swamp small ones. AdaptiveGammaText first calls
 * AnalyzeGammaText for a gamma and three levels, then computes each table entry from them. The
 * analysis narrows the range twice, by sample counts and then by log weights inside that range.
 * Parameters, entry size, output range and table length come from the shared AutoTone() workspace,
 * which must be filled in before either call.
 */
#include "imaging/autotone/AdaptiveGammaText.h"

#include "imaging/autotone/AutoToneCommon.h"
#include "imaging/autotone/AutoToneWorkspace.h"

#include <cmath>

namespace {

using fv::autotone::LimitEntry;
using fv::autotone::StoreEntry;
using fv::autotone::TruncInt32;
using fv::autotone::TruncUInt32;

constexpr int kChangeLimit = 128;
constexpr double kGammaLimit = 280 / 100.0;
constexpr uint32_t kExposureClipLimited = 0x0008;

// Positions in the 15 words of the _ver10 parameters.
constexpr int kText01 = 7;
constexpr int kTextContrast = 8;
constexpr int kText05 = 9;
constexpr int kText06 = 10;

double Log10(double v) {
    return std::log(v) / std::log(10.0);
}

int32_t Signed(uint32_t v) {
    return static_cast<int32_t>(v);
}

// Opens a range narrower than two levels by one at each end and shifts it back when it leaves
// 0..255: 100 and 100 become 99 and 101, 254 and 255 become 253 and 255.
void Widen(int& iMin, int& iMax) {
    if (iMin + 1 >= iMax) {
        ++iMax;
        --iMin;
    }
    if (iMax > 255) {
        iMax = 255;
        iMin = 253;
    }
    if (iMin < 0) {
        iMin = 0;
        iMax = 2;
    }
}

uint32_t ClipCount(float unit, uint32_t samples, unsigned short amount) {
    uint32_t clip = TruncUInt32(double(unit) * (double(samples) * amount));
    return clip < 1 ? 1 : clip;
}

} // namespace

uint32_t AnalyzeGammaText(const uint32_t* histogram, uint32_t samples, double* gamma,
                          unsigned short* highlight, unsigned short* middle,
                          unsigned short* shadow) {
    AutoToneWorkspace& w = AutoTone();
    const uint32_t* v = w.IPPforSTAD.Ver10Parameters;
    const unsigned short p01 = static_cast<unsigned short>(v[kText01]);
    const float f1 = w.IPPforSTAD.Ratio8;
    const uint32_t sumMin = ClipCount(f1, samples, static_cast<unsigned short>(v[kText06]));
    const uint32_t sumMax =
        samples - ClipCount(f1, samples, static_cast<unsigned short>(v[kText05]));

    int iMin = -1;
    int iMax = -1;
    uint32_t running = 0;
    for (int i = 0; i < 256; ++i) {
        running += histogram[i];
        if (iMin == -1 && Signed(running) >= Signed(sumMin))
            iMin = i;
        if (iMax == -1 && Signed(running) >= Signed(sumMax))
            iMax = i;
    }
    Widen(iMin, iMax);

    double localHeap[256];
    // The stack buffer stands in when the workspace has no scratch buffer; either way all 256
    // entries are written below before they are read.
    double* logHeap = w.LogHeap ? w.LogHeap : localHeap;
    double logSum = 0;
    for (int i = 0; i < 256; ++i) {
        logHeap[i] = histogram[i] != 0 && i >= iMin && i <= iMax ? Log10(histogram[i]) : 0.0;
        logSum += logHeap[i];
    }
    // Every bin of the range holds fewer than two samples: there is no weight to place the
    // levels by, and a straight table (only the block's contrast exponent applied) is built.
    if (logSum == 0) {
        *gamma = 1.0;
        *shadow = 0;
        *middle = 128;
        *highlight = 255;
        return kExposureText;
    }
    const double logSumHalf = logSum / 2;

    // Half of the smallest non-zero weight, about 0.15, separates weighted bins from empty ones
    // without testing for an exact zero.
    const double logMin = Log10(2) / 2;
    logSum = 0;
    iMin = 0;
    iMax = 255;
    int halfLow = -1;
    int halfHigh = -1;
    for (int i = 0; i < 256; ++i) {
        logSum += logHeap[i];
        // iMin ends one bin below the first weighted bin, while iMax ends on the last weighted bin
        // itself: weights only in 10..200 give 9 and 200.
        if (logSum < logMin)
            iMin = i;
        if (logHeap[i] > logMin)
            iMax = i;
        if (halfHigh != -1)
            continue;
        if (logSum == logSumHalf) {
            halfLow = halfHigh = i;
        } else if (logSum < logSumHalf) {
            halfLow = i;
        } else {
            halfHigh = i;
            if (halfLow == -1)
                halfLow = i;
        }
    }
    Widen(iMin, iMax);
    // A low bin 100 of weight 1 and a high bin 101 of weight 3 give (101 + 300) / 4 = 100.25. The
    // high bin was the first to reach the half, so its weight is above zero and the divisor cannot
    // vanish.
    const double pHalf = (logHeap[halfLow] * halfHigh + halfLow * logHeap[halfHigh]) /
                         (logHeap[halfHigh] + logHeap[halfLow]);

    uint32_t exposure = kExposureText;
    if (iMin < 0)
        iMin = 0;
    if (iMax > 255)
        iMax = 255;
    if (iMin > iMax) {
        iMin = 0;
        iMax = 255;
    }
    const int maxDif = 255 - iMax;
    const int minDif = iMin;
    // The two cuts may take 128 levels together, and the larger one gives way: iMin 100 and iMax
    // 195 cut 100 and 60, so iMin becomes 128 - 60 = 68.
    if (maxDif + minDif > kChangeLimit) {
        if (maxDif > minDif)
            iMax = 255 - (kChangeLimit - minDif);
        else
            iMin = kChangeLimit - maxDif;
        exposure += kExposureClipLimited;
    }

    const int boundary23 = TruncInt32(pHalf + 0.5);
    const int boundary12 = (iMin + boundary23) / 2;
    const int boundary34 = (iMax + boundary23) / 2;
    double zone[4] = {};
    for (int i = iMin; i <= iMax; ++i) {
        int z = i <= boundary12 ? 0 : i <= boundary23 ? 1 : i <= boundary34 ? 2 : 3;
        zone[z] += logHeap[i];
    }
    // The gamma follows from the share of weight in the two outer zones: a share of 0.5 with p01
    // at 100 gives 1 / 0.5 = 2, while 0.25 would give 4 and is limited to 2.8.
    const double resultGamma = (zone[0] + zone[3]) / (zone[0] + zone[1] + zone[2] + zone[3]);
    double select = 1 / std::pow(resultGamma, p01 / 100.0);
    if (select > kGammaLimit)
        select = kGammaLimit;
    else if (select < 1 / kGammaLimit)
        select = 1 / kGammaLimit;

    *gamma = select;
    *highlight = static_cast<unsigned short>(iMax);
    *middle = static_cast<unsigned short>(boundary23);
    *shadow = static_cast<unsigned short>(iMin);
    return exposure;
}

uint32_t AdaptiveGammaText(const uint32_t* histogram, uint32_t samples, const tagSTAD_IMAGE_INFO*,
                           tagSTAD_GAMMA_INFO*, void* table) {
    const AutoToneWorkspace& w = AutoTone();
    double gamma = 1.0;
    unsigned short highlight = 255;
    unsigned short middle = 128;
    unsigned short shadow = 0;
    const uint32_t exposure =
        AnalyzeGammaText(histogram, samples, &gamma, &highlight, &middle, &shadow);
    const double gammaL = gamma;
    const double gammaH = gamma;

    // A word of 100 is neutral; 50 gives contrast 150 and exponent 1.5, 150 gives contrast 50 and
    // exponent 100 / 150 = 0.67. The unsigned word may exceed 200, hence the signed 64-bit
    // subtraction.
    const int64_t contrast = 200 - int64_t(w.IPPforSTAD.Ver10Parameters[kTextContrast]);
    const double gamma2 = contrast <= 100 ? 100.0 / double(200 - contrast) : contrast / 100.0;

    const bool bytes = w.GenerateGammaUnitSize == 1;
    const double scale = bytes ? 1.0 : 256.0;
    const double s = shadow * scale;
    const double m = middle * scale;
    const double h = highlight * scale;
    const double unitRange = w.GenerateGammaUnitRange;
    const double range1 = m - s;
    const double range2 = h - m;
    const double range = h - s;
    const double height1 = TruncInt32(unitRange * (m - s) / (h - s));
    const double height2 = unitRange - height1;

    for (uint32_t n = 0; n < w.GenerateGammaTableSize; ++n) {
        // A shorter table still spans the 16-bit range: 4096 entries step by 16. The levels were
        // scaled by 256 to match.
        const double level = bytes ? n : double(65536 / w.GenerateGammaTableSize) * n;
        int32_t entry;
        if (level <= s) {
            entry = 0;
        } else if (level >= h) {
            entry = w.GenerateGammaUnitRange;
        } else {
            // Both segments yield height1 at the middle level, so they join without a jump. Each
            // is entered only when its own range is above zero, so equal shadow and middle levels
            // cause no division by zero.
            double weight = level < m
                                ? std::pow((level - s) / range1, gammaL) * height1
                                : unitRange - std::pow((h - level) / range2, gammaH) * height2;
            double value = unitRange * weight * std::pow((level - s) / range, gamma2) / (level - s);
            entry = LimitEntry(TruncInt32(value), w.GenerateGammaUnitRange);
        }
        StoreEntry(table, w.GenerateGammaUnitSize, n, entry);
    }
    return exposure;
}
