/*
 * Turns a 256-bin histogram into a description on a log10 count scale and fits straight lines for
 * automatic tone. CharacterizeHeapOnLog clips the log counts, finds where their running sum passes
 * seven fixed fractions, and derives the segments between those borders. EstimeteLine_K fits a
 * slope through the segments, so it needs a record that CharacterizeHeapOnLog has filled with
 * result 0. SeekRangeOverHeap scans the histogram itself but writes into the same kind of record
 * and replaces LogMean there. LinearMatching works on plain arrays. The clip depth is read from
 * the shared state behind AutoTone().
 */
#include "imaging/autotone/CharacterizeHeapOnLog.h"

#include "imaging/autotone/AutoToneCommon.h"
#include "imaging/autotone/AutoToneWorkspace.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr int kCodeTooFewBins = 1;
constexpr int kCodeBorderMissing = 129;
constexpr double kPositionScale = 255.0 / 256.0;
constexpr int kBorders = 7;

double Log10(double v) {
    return std::log(v) / std::log(10.0);
}

double MidPoint(const tagHEAP_LOG_RANGE& r) {
    return (r.Start + r.End) / 2;
}

} // namespace

int CharacterizeHeapOnLog(const uint32_t* heap, uint32_t total, tagHEAP_LOG_INFO* info) {
    const double logSumOfHistgram = Log10(double(total));
    // Bins are measured above a floor that lies ClipDepth decades below the total. With a total of
    // 1000000 and a ClipDepth of 4 the floor is 2, so a bin of 1000 contributes 1 and a bin of 50
    // contributes 0.
    double logBaseClip = logSumOfHistgram - double(AutoTone().IPPforSTAD.ClipDepth);
    if (logBaseClip < 0)
        logBaseClip = 0;

    double logData[256] = {};
    // Both ends start at 255, so an empty histogram leaves them equal and takes the early return
    // below.
    int iStart = 255;
    int iEnd = 255;
    for (int i = 0; i < 256; ++i) {
        if (heap[i] != 0) {
            iStart = i;
            break;
        }
    }
    info->Range000_009.Start = iStart;

    double logSum = 0;
    double logSumRaw = 0;
    uint32_t logSumCount = 0;
    for (int i = iStart; i < 256; ++i) {
        double d = 0;
        if (heap[i] != 0) {
            d = Log10(double(heap[i]));
            // The mean uses the unclipped logs of the occupied bins, while the percentiles use the
            // clipped logData.
            logSumRaw += d;
            ++logSumCount;
            iEnd = i;
        }
        d -= logBaseClip;
        if (d < 0)
            d = 0;
        logData[i] = d;
        logSum += d;
    }
    info->Range090_100.End = iEnd;
    info->NonZeroBins = logSumCount;
    // An empty histogram has no mean log count; 0 stands for it.
    info->LogMean = logSumCount ? logSumRaw / logSumCount : 0.0;
    // At this return only the two outer ends, NonZeroBins and LogMean have been written.
    if (iStart == iEnd)
        return kCodeTooFewBins;

    static constexpr double kFractions[kBorders] = {0.1, 0.2, 0.4, 0.5, 0.6, 0.8, 0.9};
    double* positions[kBorders] = {
        &info->Range000_009.End, &info->Range010_019.End, &info->Range020_039.End, &info->Median,
        &info->Range040_059.End, &info->Range060_079.End, &info->Range080_089.End};
    double border[kBorders];
    bool detected[kBorders] = {};
    double accumulated[kBorders] = {};
    for (int b = 0; b < kBorders; ++b)
        border[b] = kFractions[b] * logSum;
    info->Range000_009.End = -1.0;
    for (tagHEAP_LOG_RANGE* r : {&info->Range010_019, &info->Range020_039, &info->Range040_059,
                                 &info->Range060_079, &info->Range080_089})
        r->Start = r->End = -1.0;
    info->Range090_100.Start = -1.0;
    info->Median = -1.0;

    double running = 0;
    for (int i = iStart; i <= iEnd; ++i) {
        double old = running;
        double d = logData[i];
        running += d;
        // One bin can cross several borders, so each bin is tested against all that are still
        // open.
        for (int b = 0; b < kBorders; ++b) {
            if (detected[b])
                continue;
            double position;
            double step;
            // A border met exactly lies on the far edge of bin i; otherwise it is interpolated
            // inside the bin. If bins 10 and 11 both hold 2, the 50 % border is 2 and gives 11,
            // and the 10 % border is 0.4 and gives 10 + 0.4 / 2 = 10.2. If clipping removed all
            // mass, every border is 0 and matches at iStart.
            if (running == border[b]) {
                position = i + 1;
                step = d;
            } else if (old < border[b] && border[b] < running) {
                position = i + (border[b] - old) / d;
                step = border[b] - old;
            } else {
                continue;
            }
            *positions[b] = position;
            detected[b] = true;
            if (positions[b] == &info->Median)
                info->MedianStep = step;
            else
                accumulated[b] = border[b];
        }
    }
    for (bool found : detected)
        if (!found)
            return kCodeBorderMissing;

    // Bin edges run from 0 to 256, and the scale brings them onto 0 to 255. The outer ends,
    // Range000_009.Start and Range090_100.End, stay plain bin indices.
    for (double* p : positions)
        *p *= kPositionScale;
    info->Range010_019.Start = info->Range000_009.End;
    info->Range020_039.Start = info->Range010_019.End;
    info->Range040_059.Start = info->Range020_039.End;
    info->Range060_079.Start = info->Range040_059.End;
    info->Range080_089.Start = info->Range060_079.End;
    info->Range090_100.Start = info->Range080_089.End;

    // Segment masses: the accumulators hold the borders 10, 20, 40, (50), 60, 80 and 90 %.
    tagHEAP_LOG_RANGE* segments[7] = {&info->Range000_009, &info->Range010_019, &info->Range020_039,
                                      &info->Range040_059, &info->Range060_079, &info->Range080_089,
                                      &info->Range090_100};
    // Index 3 is left out because the median lies inside a segment and does not bound one.
    const double upper[7] = {accumulated[0], accumulated[1], accumulated[2], accumulated[4],
                             accumulated[5], accumulated[6], running};
    for (int s = 0; s < 7; ++s) {
        tagHEAP_LOG_RANGE& r = *segments[s];
        double mass = upper[s] - (s == 0 ? 0.0 : upper[s - 1]);
        r.Width = r.End - r.Start;
        // A segment of no width has no density to measure; 0 stands for it, as for a segment
        // without mass.
        r.Height = r.Width != 0 ? mass / r.Width - logSumOfHistgram : 0.0;
    }
    info->MedianStep -= logSumOfHistgram;
    return 0;
}

void SeekRangeOverHeap(const uint32_t* heap, double level, tagHEAP_LOG_INFO* info) {
    // A threshold of 0 lets every bin qualify and gives 0 and 255. If no bin reaches the
    // threshold, both results stay -1.
    uint32_t threshold = fv::autotone::TruncUInt32(std::exp(level * std::log(10.0)));
    int32_t first = -1;
    int32_t last = -1;
    for (int i = 0; i < 256; ++i) {
        if (heap[i] < threshold)
            continue;
        last = i;
        if (first < 0)
            first = i;
    }
    info->LogMean = level;
    info->SeekThreshold = threshold;
    info->SeekLast = last;
    info->SeekFirst = first;
}

double EstimeteLine_K(const tagHEAP_LOG_INFO* info, int points) {
    const tagHEAP_LOG_RANGE* set4[] = {&info->Range020_039, &info->Range040_059,
                                       &info->Range060_079, &info->Range080_089};
    const tagHEAP_LOG_RANGE* set5[] = {&info->Range010_019, &info->Range020_039,
                                       &info->Range040_059, &info->Range060_079,
                                       &info->Range080_089};
    const tagHEAP_LOG_RANGE* set3[] = {&info->Range020_039, &info->Range040_059,
                                       &info->Range060_079};
    // Any count other than 4 or 5 selects the three middle segments. The two outermost segments
    // are in none of the sets.
    const tagHEAP_LOG_RANGE* const* set = points == 4 ? set4 : points == 5 ? set5 : set3;
    int n = points == 4 || points == 5 ? points : 3;
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (int i = 0; i < n; ++i) {
        double x = MidPoint(*set[i]);
        double y = set[i]->Height;
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
    }
    double denominator = n * sxx - sx * sx;
    // Mid-points that all coincide give no slope; a flat line is the nearest defined answer.
    if (denominator == 0)
        return 0.0;
    return (n * sxy - sx * sy) / denominator;
}

int LinearMatching(const double* x, const double* y, int n, double* slope, double* intercept) {
    if (n < 1)
        return 0;
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sxy += x[i] * y[i];
        sxx += x[i] * x[i];
    }
    // For the points (0, 1) and (2, 5) the sums are sx 2, sy 6, sxy 10 and sxx 4. So d is 2 x 4 -
    // 4 = 4, the slope (20 - 12) / 4 = 2 and the intercept (24 - 20) / 4 = 1.
    double d = n * sxx - sx * sx;
    // All x equal: no single line fits, which the callers treat like too few points.
    if (d == 0)
        return 0;
    *slope = (n * sxy - sx * sy) / d;
    *intercept = (sy * sxx - sx * sxy) / d;
    return 1;
}
