/*
 * Finds the shadow and highlight levels and the gamma of a photograph, in one analysis for 256
 * bins and one for 65536. Both build cumulative sums, look up the levels where given shares of the
 * samples are passed, estimate the median and move the levels outward when too much range would be
 * cut. A line fitted to the logarithms of the sums then gives the slope that SelectPhotoGamma
 * turns into a gamma. The sums live in two arrays shared by all calls and refilled by each
 * analysis, so the same analysis must not run twice at once.
 */
#include "imaging/autotone/AnalyzeGammaPhoto.h"

#include "imaging/autotone/AutoToneCommon.h"
#include "imaging/autotone/CharacterizeHeapOnLog.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

using fv::autotone::TruncInt32;
using fv::autotone::TruncUInt32;

constexpr int kLevelSamples = 11;
constexpr int kCountSamples = 11;
constexpr int kMaxPoints = kLevelSamples + kCountSamples;
constexpr int kChangeLimit10 = 128;
constexpr double kKatayori = 3.0;

// Cumulative histograms, kept out of the stack because of their size.
uint32_t SumHeap[256];
uint32_t SumHeap2[65536];

// A clip count above the sample total makes the target wrap; read as signed it is negative and the
// first bin reaches it. Totals therefore have to stay below 2^31.
int32_t Signed(uint32_t v) {
    return static_cast<int32_t>(v);
}

void Accumulate(const uint32_t* histogram, uint32_t* sum, int bins) {
    uint32_t running = 0;
    for (int i = 0; i < bins; ++i) {
        running += histogram[i];
        sum[i] = running;
    }
}

// The first bin whose cumulative value reaches the target, or -1.
int LevelOf(const uint32_t* sum, int bins, uint32_t target) {
    for (int i = 0; i < bins; ++i)
        if (Signed(sum[i]) >= Signed(target))
            return i;
    return -1;
}

// The fractional median position from the bins around the median target.
double MedianPosition(const uint32_t* sum, int bins, uint32_t target) {
    int low = -1;
    int high = -1;
    for (int i = 0; i < bins && high == -1; ++i) {
        if (sum[i] == target) {
            low = high = i;
        } else if (Signed(sum[i]) >= Signed(target)) {
            high = i;
            if (low == -1)
                low = i;
        } else {
            low = i;
        }
    }
    // A target above the histogram's total: the last bin stands for the upper median bin.
    if (high == -1)
        high = low;
    double weight = double(sum[high]) + double(sum[low]);
    // An empty histogram gives 0/0; the middle of the median bins stands for it.
    if (weight == 0)
        return (low + high) / 2.0;
    // Sums of 40 at bin 100 and 60 at bin 101 give (40 * 101 + 100 * 60) / 100 = 100.4. After an
    // exact hit both bins are the same and the formula returns that bin.
    return (double(sum[low]) * high + double(low) * sum[high]) / weight;
}

// Samples the cumulative histogram between lo and hi at levels and at counts, fits a line to
// the logarithms and returns its slope; false when no line could be fitted.
bool SampleAndFit(const uint32_t* sum, int lo, int hi, uint32_t samples, double& slope) {
    double px[kMaxPoints];
    double py[kMaxPoints];
    int n = 0;

    int levelSamples = std::min(kLevelSamples, hi - lo + 1);
    if (levelSamples == 1) {
        // A single level has no spacing; the one point at lo stands for the level samples.
        px[n] = lo;
        py[n++] = sum[lo];
    } else {
        for (int j = 0; j < levelSamples; ++j) {
            // Adding half the divisor rounds to the nearest level and keeps both ends: 0..255 is
            // sampled at 0, 26, 51 and so on up to 255.
            int ix = lo + ((hi - lo) * j + (levelSamples - 1) / 2) / (levelSamples - 1);
            px[n] = ix;
            py[n++] = sum[ix];
        }
    }

    const uint32_t sumMin = lo <= hi ? sum[lo] : 0;
    const uint32_t sumMax = lo <= hi ? sum[hi] : 0;
    // The targets do not fall, so k carries on from the last hit. It stays put after a hit because
    // the next target may lie in the same step.
    int k = lo;
    for (int t = 0; t < kCountSamples; ++t) {
        uint32_t target = sumMin + TruncUInt32((double(sumMax - sumMin) * t + 5.0) / 10.0);
        while (k <= hi) {
            if (sum[k] == target) {
                px[n] = k;
                py[n++] = sum[k];
                break;
            }
            if (Signed(target) > Signed(sum[k]) && k < hi && Signed(sum[k + 1]) > Signed(target)) {
                // Places the target between two bins: with sums of 40 at bin 100 and 60 at bin
                // 101, a target of 45 lands at 100.25.
                px[n] = k + (double(Signed(target)) - Signed(sum[k])) /
                                (double(Signed(sum[k + 1])) - Signed(sum[k]));
                py[n++] = target;
                break;
            }
            ++k;
        }
        if (k >= hi)
            break;
    }

    // x is 0 at lo and has no logarithm; values below this bound enter with logarithm 0, as if
    // they were 1.
    const double zero = 1.0 / samples;
    double logX[kMaxPoints];
    double logY[kMaxPoints];
    for (int i = 0; i < n; ++i) {
        double x = px[i] - lo;
        double y = py[i];
        logX[i] = x >= zero ? std::log(x) : 0.0;
        logY[i] = y >= zero ? std::log(y) : 0.0;
    }
    double intercept = 0;
    return LinearMatching(logX, logY, n, &slope, &intercept) == 1;
}

// Truncates where ClipCount11 rounds: a product of 2.6 gives 2 here and 3 there. The minimum of 1
// keeps empty leading bins from reaching a dark target.
uint32_t ClipCount10(float unit, uint32_t samples, unsigned short amount) {
    uint32_t clip = TruncUInt32(double(unit) * (double(samples) * amount));
    return clip < 1 ? 1 : clip;
}

uint32_t ClipCount11(double unit, uint32_t samples, int amount) {
    uint32_t clip = TruncUInt32(0.5 + (double(amount) * samples) * unit);
    return clip < 1 ? 1 : clip;
}

// Moves the less clipped end outward so that both ends keep the same share of their side.
void Shorten(double pHalf, double ratioL, double ratioH, int& iMin, int& iMax) {
    // The end with the larger clipped share is the one that moves. With the median at 100, iMin 40
    // and iMax 224 the shares are 0.4 and 31 / 155 = 0.2, so iMin drops to 100 * 0.2 = 20. Neither
    // end moves inward.
    if (ratioL > ratioH) {
        int iMinNew = TruncInt32(pHalf * ratioH);
        if (iMinNew < iMin)
            iMin = iMinNew;
    } else {
        int iMaxNew = TruncInt32(255 - (255 - pHalf) * ratioL);
        if (iMaxNew > iMax)
            iMax = iMaxNew;
    }
}

// Parameter words may hold anything up to the 32-bit limits: sums and differences with them
// are taken in 64 bits and brought back into the int range.
int SaturateInt(int64_t v) {
    return int(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int Clamp16(int64_t v) {
    return v < 0 ? 0 : v > 65535 ? 65535 : int(v);
}

} // namespace

// Returns the fitted slope raised to a strength in percent, pLow when 1 / slope is below 1 and
// pHigh otherwise: slope 2 with pLow 50 gives 1 / 0.5^0.5 = 1.41.
double SelectPhotoGamma(double estimatedA, int pLow, int pHigh, int pLimit) {
    double resultGamma = 1 / estimatedA;
    double effect = resultGamma < 1 ? pLow / 100.0 : pHigh / 100.0;
    double select = 1 / std::pow(resultGamma, effect);
    // A limit of 280 holds the result between 0.357 and 2.8. Comparisons with NaN are false, so
    // NaN passes both tests and needs its own.
    double limit = pLimit / 100.0;
    if (select > limit)
        select = limit;
    else if (select < 1 / limit)
        select = 1 / limit;
    // A negative slope has no real power; a straight gamma is the neutral answer.
    if (std::isnan(select))
        select = 1.0;
    return select;
}

uint32_t AnalyzeGammaPhoto_ver10(const uint32_t* histogram, uint32_t samples, unsigned short p01,
                                 unsigned short p02, unsigned short p03, unsigned short p04,
                                 unsigned short p05, unsigned short p06, float f1, double* gamma,
                                 unsigned short* highlight, unsigned short* shadow) {
    const uint32_t clipLight = ClipCount10(f1, samples, p05);
    const uint32_t clipShadow = ClipCount10(f1, samples, p06);
    Accumulate(histogram, SumHeap, 256);
    int iMin = LevelOf(SumHeap, 256, clipShadow);
    int iMax = LevelOf(SumHeap, 256, samples - clipLight);
    double pHalf = MedianPosition(SumHeap, 256, samples / 2);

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
    // Keeps pHalf and 255 - pHalf above zero, since both are divisors below.
    pHalf = std::clamp(pHalf, 0.001, 254.999);

    const double ww = iMax - iMin;
    const double ll = pHalf - iMin;
    const double hh = iMax - pHalf;
    // kd grows as the median nears the shadow end, kl as it nears the highlight end. With iMin 10,
    // iMax 210 and median 30, kd is (200 - 60) / 21 = 6.67 and its root 2.58, while kl comes out
    // negative and is set to 1.
    double kd = (ww - kKatayori * ll) / (1 + ll);
    double kl = (ww - kKatayori * hh) / (1 + hh);
    kd = kd < 1 ? 1 : std::sqrt(kd);
    kl = kl < 1 ? 1 : std::sqrt(kl);
    const double ratioH = (255 - iMax) / (255 - pHalf);
    const double ratioL = iMin / pHalf;

    int iMaxEnh = TruncInt32(pHalf + (iMax - pHalf) * kd);
    if (iMaxEnh <= 254) {
        double spread = iMaxEnh - pHalf;
        // An enhanced highlight on the median leaves no spread to stretch by; the highlight
        // itself stands for it.
        if (spread == 0) {
            iMaxEnh = iMax;
        } else {
            // Amounts to pHalf + (255 - pHalf) / kd. Median 30, iMax 70 and kd 1.5 first give 90,
            // a spread of 60, and then 30 + (40 * 225 + 30) / 60, cut to 180.
            iMaxEnh = TruncInt32(pHalf + ((iMax - pHalf) * (255 - pHalf) + 0.5 * spread) / spread);
            if (iMaxEnh > 255)
                iMaxEnh = 255;
        }
    } else {
        iMaxEnh = iMax;
    }

    uint32_t exposure = kExposurePhoto;
    static constexpr uint32_t kForced[7] = {0x3010, 0x3020, 0x3030, 0x3040, 0x3050, 0x3080, 0x3090};
    // A p04 of 1 to 7 picks the class outright; other values leave it to the skew, and without
    // skew the starting class stays.
    if (p04 >= 1 && p04 <= 7) {
        exposure = kForced[p04 - 1];
    } else if (kd > 1) {
        exposure = iMin > 8 ? 0x3040 : iMax > 223 ? 0x3060 : 0x3020;
    } else if (kl > 1) {
        exposure = iMax <= 246 ? 0x3050 : iMin > 31 ? 0x3030 : 0x3070;
    }

    switch (exposure) {
    case 0x3020:
    case 0x3040:
    case 0x3060: {
        // Shorten may have lowered iMin; for these classes it is put back, so only the highlight
        // can move, and no further than iMaxEnh.
        int held = iMin;
        Shorten(pHalf, ratioL, ratioH, iMin, iMax);
        if (iMax > iMaxEnh)
            iMax = iMaxEnh;
        if (iMin < held)
            iMin = held;
        break;
    }
    case 0x3050:
        // iMaxEnh now holds the unmoved highlight, and growth beyond it is divided by kl: a move
        // from 200 to 220 with kl 2 ends at 210.
        iMaxEnh = iMax;
        Shorten(pHalf, ratioL, ratioH, iMin, iMax);
        if (iMax > iMaxEnh)
            iMax = iMaxEnh + TruncInt32(0.5 + (iMax - iMaxEnh) / kl);
        break;
    case kExposureNoAdjustment:
        break;
    case kExposureFullRange:
        iMin = 0;
        iMax = 255;
        break;
    default:
        Shorten(pHalf, ratioL, ratioH, iMin, iMax);
        break;
    }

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
    // The larger cut gives way until both together take 128 levels: iMin 20 and iMax 100 cut 20
    // and 155, so iMax becomes 255 - 108 = 147.
    if (maxDif + minDif > kChangeLimit10) {
        if (maxDif > minDif)
            iMax = 255 - (kChangeLimit10 - minDif);
        else
            iMin = kChangeLimit10 - maxDif;
        exposure += kExposureChangeLimited;
    }

    // The fit covers the final levels. When it fails, the full range with gamma 1 is reported, but
    // exposure keeps the class chosen above.
    double slope = 0;
    if (SampleAndFit(SumHeap, iMin, iMax, samples, slope)) {
        *gamma = SelectPhotoGamma(slope, p01, p02, p03);
        *shadow = static_cast<unsigned short>(iMin);
        *highlight = static_cast<unsigned short>(iMax);
    } else {
        *gamma = 1.0;
        *shadow = 0;
        *highlight = 255;
    }
    return exposure;
}

uint32_t AnalyzeGammaPhoto_ver11(const uint32_t* histogram, uint32_t samples,
                                 const PhotoVer11Parameters& p, double* gamma,
                                 PhotoLevels* levels) {
    const double unit = p.fractionUnit;
    Accumulate(histogram, SumHeap2, 65536);
    auto light = [&](int amount) {
        return LevelOf(SumHeap2, 65536, samples - ClipCount11(unit, samples, amount));
    };
    auto dark = [&](int amount) {
        return LevelOf(SumHeap2, 65536, ClipCount11(unit, samples, amount));
    };
    int hMax = light(p.p012);
    int hMin = light(p.p013);
    int mMax = light(p.p014);
    int mMin = dark(p.p015);
    int sMax = dark(p.p016);
    int sMin = dark(p.p017);
    int hTh[3] = {light(p.p021), light(p.p022), light(p.p023)};
    int sTh[3] = {dark(p.p031), dark(p.p032), dark(p.p033)};
    // A target of at least 1 keeps empty bins ahead of the first sample from passing as the
    // median.
    uint32_t medianTarget = TruncUInt32(0.5 + samples * 0.5);
    if (medianTarget < 1)
        medianTarget = 1;
    double pHalf = std::clamp(MedianPosition(SumHeap2, 65536, medianTarget), 0.001, 65534.999);

    uint32_t exposure = kExposureNoAdjustment;
    for (int* level : {&hMin, &mMin, &sMin})
        if (*level == -1)
            *level = 0;
    // Light targets are reached whenever the sample count matches the histogram; a count
    // above it leaves them unreached, and the top level stands for them.
    for (int* level : {&hMax, &mMax, &hTh[0], &hTh[1], &hTh[2]})
        if (*level == -1)
            *level = 65535;

    auto share = [&](int total, int dif) {
        return total == 0 ? 0 : TruncInt32(0.5 + double(int64_t(total) - p.p007) * dif / total);
    };
    int maxDif = 65535 - mMax;
    int minDif = mMin;
    int total = maxDif + minDif;
    if (total > p.p007) {
        const int maxOrg = mMax;
        const int minOrg = mMin;
        // With p007 at 30000 and cuts of 30000 above and 20000 below, the excess of 20000 is
        // shared in proportion: mMax rises by 12000, and mMin becomes the 12000 that the limit
        // leaves. The thresholds then shift along with their midtone level.
        mMax = Clamp16(int64_t(mMax) + share(total, maxDif));
        mMin = SaturateInt(std::max<int64_t>(0, int64_t(p.p007) + mMax - 65535));
        for (int& t : hTh)
            t = Clamp16(int64_t(t) + (mMax - maxOrg));
        for (int& t : sTh)
            t = std::max(0, t - (minOrg - mMin));
        exposure |= kExposureChangeLimited;
    }
    maxDif = 65535 - hMax;
    minDif = sMin;
    total = maxDif + minDif;
    if (total > p.p007) {
        hMax = Clamp16(int64_t(hMax) + share(total, maxDif));
        sMin = SaturateInt(std::max<int64_t>(0, int64_t(p.p007) + hMax - 65535));
        exposure |= kExposureChangeLimited;
    }
    // The outer pair was limited separately and has to enclose the midtone pair again, or the
    // shoulders would overlap the midtones.
    if (hMax < mMax)
        hMax = mMax;
    if (sMin > mMin)
        sMin = mMin;

    int hMin2 = hMax;
    int mMax2 = hMax;
    int mMin2 = sMin;
    int sMax2 = sMin;
    const int range2 = hMax - sMin;
    if (range2 > 1) {
        // The 0.9 rounds nearly every fraction up: 3.2 becomes 4, while 5.0 stays 5.
        auto part = [&](int amount) { return TruncInt32(0.9 + (double(amount) * range2) * unit); };
        hMin2 = SaturateInt(int64_t(hMax) - part(p.p063));
        mMax2 = SaturateInt(int64_t(hMax) - part(p.p064));
        mMin2 = SaturateInt(int64_t(sMin) + part(p.p065));
        sMax2 = SaturateInt(int64_t(sMin) + part(p.p066));
        // Keeps these estimates on their own side of the median: a median of 100.4 holds hMin2 at
        // 101 or more and sMax2 at 100 or less.
        hMin2 = std::max(hMin2, TruncInt32(0.99 + pHalf));
        mMax2 = std::max(mMax2, TruncInt32(0.5 + pHalf));
        mMin2 = std::min(mMin2, TruncInt32(0.5 + pHalf));
        sMax2 = std::min(sMax2, TruncInt32(0.01 + pHalf));
    }
    levels->highlightMax = static_cast<unsigned short>(Clamp16(hMax));
    levels->shadowMin = static_cast<unsigned short>(Clamp16(sMin));
    // Of the level found by counting and the one derived from the range, the one farther from its
    // end wins, which gives the shoulders a minimum width.
    levels->highlightMin = static_cast<unsigned short>(Clamp16(hMin < hMin2 ? hMin : hMin2));
    levels->midtoneMax = static_cast<unsigned short>(Clamp16(mMax < mMax2 ? mMax : mMax2));
    levels->midtoneMin = static_cast<unsigned short>(Clamp16(mMin > mMin2 ? mMin : mMin2));
    levels->shadowMax = static_cast<unsigned short>(Clamp16(sMax > sMax2 ? sMax : sMax2));

    double slope = 0;
    *gamma = SampleAndFit(SumHeap2, mMin, mMax, samples, slope)
                 ? SelectPhotoGamma(slope, p.p001, p.p002, p.p003)
                 : 1.0;

    double width1 = std::max(hTh[0] - hTh[1] + 1, 1);
    double width2 = std::max(hTh[1] - hTh[2] + 1, 1);
    // Takes the geometric mean of the two threshold distances: widths of 400 and 100 give 200, and
    // p024 times unit of 0.5 puts the catchlight 100 above hTh[0]. Widths of at least 1 keep the
    // root real when thresholds are out of order.
    int enhance = TruncInt32(std::sqrt(width1 * width2));
    enhance = TruncInt32((double(p.p024) * enhance) * unit);
    levels->catchlight = static_cast<unsigned short>(Clamp16(int64_t(hTh[0]) + enhance));

    // Mirrors the step above for the dark end: widths run upward from sTh[0], and the enhancement
    // is subtracted, with 0 as the floor.
    width1 = std::max(sTh[1] - sTh[0] + 1, 1);
    width2 = std::max(sTh[2] - sTh[1] + 1, 1);
    enhance = TruncInt32(std::sqrt(width1 * width2));
    enhance = TruncInt32((double(p.p034) * enhance) * unit);
    levels->solid = static_cast<unsigned short>(Clamp16(int64_t(sTh[0]) - enhance));
    return exposure;
}
