/*
 * Builds the red, green and blue output tables by passing three working curves of doubles through
 * a fixed chain: gamma, gray balance, black/mid/white points, two lookups in the input table,
 * brightness and contrast, colour balance, output scaling. A step takes the values left by the
 * step before it, so changing the order changes the result. The spline pair serves the
 * control-point table builder, which the gamma step uses to shape the part of a strong gamma below
 * a limit. The working curves and the shoulder table are file-level storage overwritten by later
 * calls, so two calls must not overlap.
 */
#include "imaging/autotone/MakeToneCurve.h"

#include "imaging/autotone/AutoToneCommon.h"

#include <algorithm>
#include <cmath>

namespace {

using fv::autotone::TruncUInt32;

constexpr int kMaxSplinePoints = 256;
constexpr int kMaxShoulderPoints = 15;
constexpr uint8_t kNeutral = 128;

constexpr int kCodeBadRange = 16;
constexpr int kCodeBadX = 32;
constexpr int kCodeBadY = 33;
constexpr int kCodeXNotIncreasing = 34;
constexpr int kCodeBadCount = 48;
constexpr int kCodeBadSize = 64;

// Working curves of red, green and blue, and the shoulder table of the gamma step; shared by
// every call so that a 65536-entry curve allocates nothing.
double sCurves[3][kToneCurveMaxEntries];
uint32_t sShoulderTable[kToneCurveMaxEntries];

// The table entry a curve value reads; values outside 0..n-1 (settings out of range) read the
// nearest entry.
uint32_t EntryOf(double x, uint32_t n) {
    // n must be at least 1, because n - 1 is unsigned and would wrap at 0.
    return std::min(TruncUInt32(x), n - 1);
}

double Power(double x, double t, double p) {
    return std::pow(x / t, p) * t;
}

// The neutral mid point rounds up: for n = 256 it is (255 + 0 + 1) / 2 = 128, so 0, 128, 255 skips
// the step.
bool IsNeutralTriple(uint32_t black, uint32_t mid, uint32_t white, uint32_t n) {
    return black == 0 && white == n - 1 && mid == (white + black + 1) / 2;
}

void BrightnessContrast(double* curve, uint8_t brightness, uint8_t contrast, uint32_t n) {
    const bool b = brightness != kNeutral;
    const bool c = contrast != kNeutral;
    if (c && !b) {
        MakeContrastCurve(curve, contrast, n);
    } else if (b && !c) {
        MakeBrightnessCurve(curve, brightness, n);
    } else if (b && c) {
        // The two steps do not commute. Lowered contrast is applied before brightness, while
        // raised contrast works on the values brightness has already moved.
        if (contrast < kNeutral) {
            MakeContrastCurve(curve, contrast, n);
            MakeBrightnessCurve(curve, brightness, n);
        } else {
            MakeBrightnessCurve(curve, brightness, n);
            MakeContrastCurve(curve, contrast, n);
        }
    }
}

} // namespace

// The x values must rise strictly, since their differences are divisors, and count must not exceed
// the 256 scratch entries. Rising x also keeps every pivot positive, so the elimination needs no
// row exchange. One or two points get zeros, which makes the spline a straight line.
void maketable_Gamma(int count, const double* x, const double* y, double* z) {
    if (count <= 0)
        return;
    z[0] = z[count - 1] = 0;
    if (count < 3)
        return;
    double c[kMaxSplinePoints];
    double d[kMaxSplinePoints];
    // Rows i = 1 .. count-2 of h[i-1] z[i-1] + 2 (h[i-1] + h[i]) z[i] + h[i] z[i+1] = slope
    // difference, with z = 0 at both ends; forward elimination, then back substitution.
    for (int i = 1; i < count - 1; ++i) {
        double h0 = x[i] - x[i - 1];
        double h1 = x[i + 1] - x[i];
        double rhs = (y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0;
        double diag = 2 * (h0 + h1);
        // The first row has nothing to eliminate, because z[0] is 0 and c[0] and d[0] are never
        // filled.
        if (i > 1) {
            diag -= h0 * c[i - 1];
            rhs -= h0 * d[i - 1];
        }
        c[i] = h1 / diag;
        d[i] = rhs / diag;
    }
    // Runs downwards because z[i] needs z[i + 1]; the zero stored at z[count - 1] starts it.
    for (int i = count - 2; i >= 1; --i)
        z[i] = d[i] - c[i] * z[i + 1];
}

// Needs at least two points, as it reads x[k + 1]. A t outside the points extends the first or
// last cubic.
double spline_Gamma(int count, double t, const double* x, const double* y, const double* z) {
    int lo = 0;
    int hi = count - 1;
    // Finds the first point not below t, or the last point if all are below. With x = 0, 10, 20, t
    // = 10 gives lo = 1 and interval 0, t = 15 gives interval 1, and t = 25 also stays in interval
    // 1.
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (x[mid] < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    int k = lo == 0 ? 0 : lo - 1;
    double h = x[k + 1] - x[k];
    double d = t - x[k];
    // The cubic in nested form: d = 0 gives y[k], and at d = h the z terms cancel and leave y[k +
    // 1], so neighbouring pieces meet.
    return y[k] + d * ((y[k + 1] - y[k]) / h - (z[k + 1] + 2 * z[k]) * h +
                       d * (3 * z[k] + d * (z[k + 1] - z[k]) / h));
}

// All checks come before the first write, so a refused call leaves the table untouched.
int Calc_Tone_Table_Gamma(uint32_t a, uint32_t count, const ToneCurvePoint* points, uint32_t m,
                          uint32_t* table) {
    if (a < 2)
        return kCodeBadRange;
    // The spline works in fixed scratch arrays; more points than they hold are refused.
    if (count < 2 || count > kMaxSplinePoints)
        return kCodeBadCount;
    if (m < 2)
        return kCodeBadSize;
    if (count == 2) {
        if (points[0].x >= points[1].x)
            return kCodeXNotIncreasing;
        if (points[1].x >= a)
            return kCodeBadX;
        if (points[0].y >= a || points[1].y >= a)
            return kCodeBadY;
        // Maps 0..a-1 onto 0..m-1 with the product in 64 bits. For a = 256 and m = 1024, 255
        // becomes 1023 and 128 becomes 513.
        auto scale = [&](uint32_t v) { return uint32_t(uint64_t(v) * (m - 1) / (a - 1)); };
        const uint32_t x0 = scale(points[0].x), y0 = scale(points[0].y);
        const uint32_t x1 = scale(points[1].x), y1 = scale(points[1].y);
        // The table is flat before the first point and from the second on. If scaling puts both on
        // one entry, the middle branch is never reached, so x1 - x0 is never a zero divisor.
        for (uint32_t i = 0; i < m; ++i) {
            if (i < x0)
                table[i] = y0;
            else if (i < x1)
                table[i] = TruncUInt32(y0 + (double(y1) - y0) * (double(i) - x0) / (x1 - x0));
            else
                table[i] = y1;
        }
        return 0;
    }
    // Point 0 needs no x check of its own: it must lie below point 1, which must lie below a.
    for (uint32_t j = 1; j < count; ++j) {
        if (points[j].x >= a)
            return kCodeBadX;
        if (points[j].y >= a)
            return kCodeBadY;
        if (points[j].x <= points[j - 1].x)
            return kCodeXNotIncreasing;
    }
    double x[kMaxSplinePoints];
    double y[kMaxSplinePoints];
    double z[kMaxSplinePoints];
    for (uint32_t j = 0; j < count; ++j) {
        // This scale is m / a, not (m - 1) / (a - 1) as for two points. With a = 256 and m = 1024,
        // 255 lands on 1020.
        x[j] = double(points[j].x) * m / a;
        y[j] = double(points[j].y) * m / a;
    }
    const int n = static_cast<int>(count);
    maketable_Gamma(n, x, y, z);
    // The first point's x is not checked against the range; the table's end bounds it.
    const uint32_t start = std::min(TruncUInt32(x[0]), m - 1);
    const uint32_t firstValue = TruncUInt32(y[0]);
    for (uint32_t i = 0; i <= start; ++i)
        table[i] = firstValue;
    // Adding m / a carries the spline over the entries that belong to the last point: 1020 + 4
    // reaches the table's end at 1024. A last point at 200 gives 800 + 4, and entries 804 to 1023
    // repeat entry 803.
    uint64_t end = uint64_t(m / a) + TruncUInt32(x[n - 1]);
    // The lower bound keeps end - 1 on an entry already written, which the fill below copies.
    end = std::clamp<uint64_t>(end, uint64_t(start) + 1, m);
    for (uint32_t i = start + 1; i < end; ++i) {
        // A cubic can swing beyond its control points, so the result is held to 0..m-1.
        double s = spline_Gamma(n, i, x, y, z);
        table[i] = s <= 0 ? 0 : s >= m - 1 ? m - 1 : TruncUInt32(s);
    }
    for (uint64_t i = end; i < m; ++i)
        table[i] = table[end - 1];
    return 0;
}

// Raises the curve to 1 / gamma. For a gamma above 1 with usable shoulder points, values below the
// second-last point's X come from the shoulder table and the rest from the power curve.
void MakeGammaCurve(double* curve, float gamma, uint32_t n, const KunekuneData* shoulder) {
    const double t = n - 1;
    const double p = 1.0 / double(gamma);
    if (gamma > 1.0f && shoulder && shoulder->Count >= 2 && shoulder->Count <= kMaxShoulderPoints) {
        const int count = shoulder->Count;
        const double limit = shoulder->X[count - 2];
        ToneCurvePoint points[kMaxShoulderPoints];
        for (int j = 0; j < count; ++j) {
            points[j].x = static_cast<uint32_t>(shoulder->X[j]);
            // At gamma 2.2222 the exponent is about 1 and the stored Y values are used nearly as
            // they are; other gammas bend them in proportion.
            points[j].y =
                TruncUInt32(65536 * std::pow(shoulder->Y[j] / 65536.0, 2.2222 / double(gamma)));
        }
        // The point at the limit is moved onto the power curve so that the two parts meet there.
        points[count - 2].y = TruncUInt32(65536 * std::pow(limit / 65536, p));
        // Refused points give no shoulder; the power curve then runs over the whole range.
        if (Calc_Tone_Table_Gamma(n, count, points, n, sShoulderTable) == 0) {
            for (uint32_t i = 0; i < n; ++i)
                curve[i] = curve[i] >= limit ? Power(curve[i], t, p)
                                             : sShoulderTable[EntryOf(curve[i], n)];
            return;
        }
    }
    for (uint32_t i = 0; i < n; ++i)
        curve[i] = Power(curve[i], t, p);
}

void MakeBlackMidWhiteCurve(double* curve, uint32_t black, uint32_t mid, uint32_t white, uint32_t n,
                            const KunekuneData* shoulder) {
    const double t = n - 1;
    for (uint32_t i = 0; i < n; ++i) {
        double x = curve[i];
        // The division is reached only for black < x < white, so equal or crossed points never
        // divide by zero.
        curve[i] = x <= black ? 0.0 : x >= white ? t : (x - black) * t / (double(white) - black);
    }
    // A mid point outside black..white has no gamma that maps it to half the range; the
    // straight stretch is kept.
    if (!(black < mid && mid < white))
        return;
    // With points below n and n at most 65536, the product fits in 32 bits. For n = 256 and points
    // 0, 64, 255, ratio is 64 and g = log(0.25) / log(0.5) = 2, which lifts 64 to about 128.
    const uint32_t ratio = (mid - black) * n / (white - black);
    const float g = static_cast<float>(std::log(double(ratio) / n) / std::log(0.5));
    // A ratio of 0 makes g infinite, and the negated comparison also catches a NaN; in both cases
    // the straight stretch stays.
    if (!(g > 0.0f) || std::isinf(g))
        return;
    MakeGammaCurve(curve, g, n, shoulder);
}

// Scales a channel by mean / own and caps it at the top value. With n = 256, own 100 and mean 120,
// 50 becomes 60 and 220 becomes 255. An own value of 0 cannot divide, so entries above the first
// go straight to the top.
void AdjustGBToneCurve(double* curve, uint32_t own, uint32_t mean, uint32_t n) {
    const double t = n - 1;
    if (own == 0 && mean == 0)
        return;
    if (own == 0) {
        curve[0] = mean;
        for (uint32_t i = 1; i < n; ++i)
            curve[i] = t;
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
        curve[i] = std::min(curve[i] * mean / own, t);
}

void MakeContrastCurve(double* curve, uint8_t contrast, uint32_t n) {
    const double t = n - 1;
    const double half = n / 2;
    const double c = contrast;
    // Pulls values towards n / 2, which stays fixed. With n = 256 and contrast 64, 0 becomes 64
    // and 255 becomes 191.5.
    if (contrast < kNeutral) {
        for (uint32_t i = 0; i < n; ++i)
            curve[i] = (2 * c * curve[i] + double(n) * (128 - c)) / 256;
        return;
    }
    // Keeps 0 and n / 2 in place and pushes values between them down; the upper half is its mirror
    // image. With n = 256 and contrast 192, 64 becomes 12.8 and 191 becomes 242.2.
    auto f = [&](double v) {
        return v * n * (256 - c) * (256 - c) / (c * c * n - 1024 * (c - 128) * v);
    };
    for (uint32_t i = 0; i < n; ++i) {
        double x = curve[i];
        curve[i] = x < half ? f(x) : t - f(t - x);
    }
}

void MakeBrightnessCurve(double* curve, uint8_t brightness, uint32_t n) {
    const double t = n - 1;
    const double half = n / 2;
    const double shift = (double(brightness) - 128) * n / 256;
    // At v = n / 2 this gives q x n / 256, exactly where the shifted straight line begins, so
    // curve and line join. With n = 256 and brightness 64, 64 becomes 21.3 and 128 becomes 64.
    auto g = [&](double q, double v) {
        return q * q * n * v / (16384.0 * n - 256 * (128 - q) * v);
    };
    if (brightness < kNeutral) {
        for (uint32_t i = 0; i < n; ++i) {
            double x = curve[i];
            curve[i] = x < half ? g(brightness, x) : x + shift;
        }
        return;
    }
    // Brightening reuses the darkening curve, mirrored from the top: 192 acts as 64 on the
    // distance to t.
    const double q = 256 - double(brightness);
    for (uint32_t i = 0; i < n; ++i) {
        double x = curve[i];
        double w = t - x;
        curve[i] = w < half ? t - g(q, w) : x + shift;
    }
}

void MakeBalanceCurve(double* curve, uint8_t balance, uint32_t n) {
    const double t = n - 1;
    for (uint32_t i = 0; i < n; ++i) {
        double x = curve[i];
        // Both formulas give a factor of 1 at 128. Balance 0 halves the values, 64 gives 0.75, and
        // 192 gives 256 / 192 = 1.33, capped at t.
        curve[i] =
            balance < kNeutral ? x * (128 + balance) / 256 : std::min(256 * x / (384 - balance), t);
    }
}

// Unlike the other builders it computes from the index and overwrites the curve's values. It
// stretches low..high to the full range, then black..white within that. With n = 256, low 50, high
// 200, black 0 and white 255, entry 125 becomes 127.5.
void MakeBlackWhiteCurve(double* curve, uint32_t black, uint32_t white, uint32_t low, uint32_t high,
                         uint32_t n) {
    // Equal limits or equal points leave nothing to stretch between; the curve is kept.
    if (high <= low || white <= black || n < 2)
        return;
    const uint32_t t = n - 1;
    const uint64_t t1 = low + uint64_t(black) * (high - low) / t;
    const uint64_t t2 = low + uint64_t(white) * (high - low) / t;
    for (uint32_t i = 0; i < n; ++i) {
        if (i <= t1)
            curve[i] = 0;
        else if (i <= t2)
            curve[i] = double(t) * (double(t) * (double(i) - low) / (high - low) - black) /
                       (double(white) - black);
        else
            curve[i] = t;
    }
}

// A null pointer or a setting out of range returns with `out` untouched. Reading of `in` ends
// before the first row of `out` is written.
void MakeToneCurve(const unsigned char*, const tagMAKETONEPARAM* param, const tagMRGBSETD* in,
                   tagMRGBSETD* out, const KunekuneData* shoulder) {
    if (!param || !in || !out)
        return;
    const uint32_t n = param->EntryCount;
    if (n < 2 || n > kToneCurveMaxEntries || param->Order > 1)
        return;

    for (auto& curve : sCurves)
        for (uint32_t i = 0; i < n; ++i)
            curve[i] = i;

    // The three curves start alike, so while their own gammas agree the gamma steps are made
    // on one of them and copied: the powers are the expensive part of a 65536-entry curve.
    const bool alike = param->Gamma[1] == param->Gamma[2] && param->Gamma[2] == param->Gamma[3];
    const int gammaCurves = alike ? 1 : 3;
    for (int c = 0; c < gammaCurves; ++c)
        if (!(param->Gamma[c + 1] == 1.0f))
            MakeGammaCurve(sCurves[c], param->Gamma[c + 1], n, shoulder);
    if (!(param->Gamma[0] == 1.0f))
        for (int c = 0; c < gammaCurves; ++c)
            MakeGammaCurve(sCurves[c], param->Gamma[0], n, shoulder);
    if (alike) {
        // The copies must exist before gray balance, from where the channels are treated
        // separately.
        std::copy(sCurves[0], sCurves[0] + n, sCurves[1]);
        std::copy(sCurves[0], sCurves[0] + n, sCurves[2]);
    }

    const uint32_t mean = static_cast<uint32_t>(
        (uint64_t(param->GrayBalance[1]) + param->GrayBalance[2] + param->GrayBalance[3]) / 3);
    for (int c = 0; c < 3; ++c)
        AdjustGBToneCurve(sCurves[c], param->GrayBalance[c + 1], mean, n);

    for (int c = 0; c < 3; ++c)
        if (!IsNeutralTriple(param->BlackPoint[c + 1], param->MidPoint[c + 1],
                             param->WhitePoint[c + 1], n))
            MakeBlackMidWhiteCurve(sCurves[c], param->BlackPoint[c + 1], param->MidPoint[c + 1],
                                   param->WhitePoint[c + 1], n, shoulder);
    if (!IsNeutralTriple(param->BlackPoint[0], param->MidPoint[0], param->WhitePoint[0], n))
        for (auto& curve : sCurves)
            MakeBlackMidWhiteCurve(curve, param->BlackPoint[0], param->MidPoint[0],
                                   param->WhitePoint[0], n, shoulder);

    // Two lookups per channel: the curve value picks a row, that row's colour column picks a
    // second row, and its Master is the new value. If red stands at 40, in[40].Red is 50 and
    // in[50].Master is 60, red becomes 60.
    for (uint32_t i = 0; i < n; ++i) {
        const tagMRGBSETD* r = &in[EntryOf(sCurves[0][i], n)];
        sCurves[0][i] = in[EntryOf(r->Red, n)].Master;
        const tagMRGBSETD* g = &in[EntryOf(sCurves[1][i], n)];
        sCurves[1][i] = in[EntryOf(g->Green, n)].Master;
        const tagMRGBSETD* b = &in[EntryOf(sCurves[2][i], n)];
        sCurves[2][i] = in[EntryOf(b->Blue, n)].Master;
    }

    for (int c = 0; c < 3; ++c)
        BrightnessContrast(sCurves[c], param->Brightness[c + 1], param->Contrast[c + 1], n);
    for (auto& curve : sCurves)
        BrightnessContrast(curve, param->Brightness[0], param->Contrast[0], n);

    for (int c = 0; c < 3; ++c)
        if (param->Balance[c + 1] != kNeutral)
            MakeBalanceCurve(sCurves[c], param->Balance[c + 1], n);

    // Dividing by n rather than n - 1 keeps the top below the output range: for n = 1024 and range
    // 256, 1023 gives 255.75, stored as 255.
    const double k = double(param->OutputRange) / n;
    for (uint32_t i = 0; i < n; ++i) {
        tagMRGBSETD& row = out[param->Order == 0 ? i : n - 1 - i];
        row.Red = TruncUInt32(sCurves[0][i] * k);
        row.Green = TruncUInt32(sCurves[1][i] * k);
        row.Blue = TruncUInt32(sCurves[2][i] * k);
    }
}
