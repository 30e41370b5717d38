/*
 * Refines the four sides of a frame by walking single columns or rows across each side and
 * comparing the mean luminance of each position with the one before. Both entry points copy the
 * frame into 64-bit sides, place left, right, top and bottom in that order, then store the
 * saturated sides with their strengths. The measures read the sides as they move, so the rows
 * examined for top and bottom span the left and right just found, and another order would give
 * other results.
 */
#include "imaging/regions/film/CapsSnakes.h"

#include "imaging/regions/film/CapsStatistics.h"

#include <algorithm>

namespace {

// The sides of a frame while they move, in 64 bits.
struct SSides {
    int64_t left, top, right, bottom;
};

// Measures of single columns and rows over the sides as they stand.
struct SMeasure {
    const uint8_t* pixels;
    const CAPS2_IMAGE_INFO* info;
    // A reference, not a copy: a side assigned by the caller already counts in the next Column or
    // Row call.
    const SSides& f;
    double Column(int64_t x) const { return CalcMean(pixels, info, x, f.top, x + 1, f.bottom); }
    double Row(int64_t y) const { return CalcMean(pixels, info, f.left, y, f.right, y + 1); }
};

// A walk from `from` by `step` (+1 or -1) while the position has not reached `end`. Positions
// beyond the preview all measure 0, so the walk is cut to one position outside it at each end:
// nothing further out could change its outcome.
struct SWalk {
    int64_t from, end, step;
};

// The end is exclusive, so it gets one position more room than the start: with an extent of 100 a
// downward walk may end at -2 and still visit -1, and an upward one may end at 101 and still visit
// 100.
SWalk Cut(SWalk w, int64_t extent) {
    return {std::clamp<int64_t>(w.from, -1, extent), std::clamp<int64_t>(w.end, -2, extent + 1),
            w.step};
}

bool More(const SWalk& w, int64_t v) {
    return w.step > 0 ? v < w.end : v > w.end;
}

struct SBest {
    double value;
    int64_t at;
};

// The largest rise (inward brighter than the outer neighbour) of a walk, stopping as soon as
// it exceeds `stop`.
template <class M>
SBest LargestRise(const SWalk& w, M measure, double stop, int64_t at) {
    SBest best{0.0, at};
    // The first position is compared with itself, which gives 0, so the start of a walk never
    // counts as an edge.
    double previous = measure(w.from);
    for (int64_t v = w.from; More(w, v); v += w.step) {
        const double m = measure(v);
        // The strict comparison keeps the first, outermost, of equal rises. With means 100, 130,
        // 190 and a stop of 50, the rise of 30 is recorded, then 60 replaces it and ends the walk.
        if (m - previous > best.value) {
            best = {m - previous, v};
            if (best.value > stop)
                break;
        }
        previous = m;
    }
    return best;
}

// The largest rise and the largest drop of a walk, both starting at 1.0.
template <class M>
std::pair<SBest, SBest> RiseAndDrop(const SWalk& w, M measure, int64_t at) {
    // Starting at 1.0 keeps the later division of rise by drop away from zero. Steps of 1.0 or
    // less count as no edge and leave the position passed in `at`.
    SBest rise{1.0, at}, drop{1.0, at};
    double previous = measure(w.from);
    for (int64_t v = w.from; More(w, v); v += w.step) {
        const double m = measure(v);
        if (m - previous > rise.value)
            rise = {m - previous, v};
        if (previous - m > drop.value)
            drop = {previous - m, v};
        previous = m;
    }
    return {rise, drop};
}

void Store(CapsRect* frame, const SSides& f) {
    frame->left = CapsCoord(f.left);
    frame->top = CapsCoord(f.top);
    frame->right = CapsCoord(f.right);
    frame->bottom = CapsCoord(f.bottom);
}

} // namespace

void SnakesPos(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, CapsRect* frame, CapsRect strip,
               const SnakesParameter* p) {
    SSides f{frame->left, frame->top, frame->right, frame->bottom};
    const SMeasure m{pixels, info, f};
    auto column = [&](int64_t x) { return m.Column(x); };
    auto row = [&](int64_t y) { return m.Row(y); };
    const int64_t w = info->width, h = info->height;
    const double stop = p->MaxDiff;

    // The fallback position has the adjust taken off beforehand, so adding it afterwards cancels
    // out and a side without a rise stays put: left 40 with LeftAdjust 2 passes 38 and comes back
    // to 40.
    const SBest left =
        LargestRise(Cut({f.left, f.left + p->Xrange, 1}, w), column, stop, f.left - p->LeftAdjust);
    f.left = left.at + p->LeftAdjust;
    const SBest right = LargestRise(Cut({f.right, f.right - p->Xrange, -1}, w), column, stop,
                                    f.right + p->RightAdjust);
    f.right = right.at - p->RightAdjust;

    int64_t y0 = f.top - p->Yrange;
    // A strip that begins inside the search range moves only the start of the walk, to three rows
    // above the strip; the end stays tied to the frame.
    if (strip.top > f.top - p->Yrange)
        y0 = int64_t(strip.top) - 3;
    const SBest top =
        LargestRise(Cut({y0, f.top + p->Yrange, 1}, h), row, stop, f.top - p->TopAdjust);
    f.top = top.at + p->TopAdjust;

    int64_t b0 = f.bottom + p->Yrange, b1 = f.bottom - p->Yrange;
    // Here both ends follow the strip. With bottom 500, Yrange 20 and strip bottom 510, the rows
    // 508 down to 471 are visited.
    if (strip.bottom < f.bottom + p->Yrange) {
        b0 = int64_t(strip.bottom) - 2;
        b1 = int64_t(strip.bottom) - 2 * int64_t(p->Yrange);
    }
    const SBest bottom = LargestRise(Cut({b0, b1, -1}, h), row, stop, f.bottom + p->BottomAdjust);
    f.bottom = bottom.at - p->BottomAdjust;

    Store(frame, f);
    frame->left_diff = left.value;
    frame->right_diff = right.value;
    frame->top_diff = top.value;
    frame->bottom_diff = bottom.value;
}

void SnakesNeg(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, CapsRect* frame, CapsRect strip,
               const SnakesParameter* p, const PanoramaParameter* q) {
    SSides f{frame->left, frame->top, frame->right, frame->bottom};
    const SMeasure m{pixels, info, f};
    auto column = [&](int64_t x) { return m.Column(x); };
    auto row = [&](int64_t y) { return m.Row(y); };
    const int64_t w = info->width, h = info->height;

    int64_t shift = 0;
    // The two bands mirror each other: RangeS 10 and RangeE 30 measure left + 10 to left + 29 and
    // right - 30 to right - 11. Both must pass the mean and the sigma test before the walks are
    // shifted.
    if (q) {
        const int64_t l0 = f.left + q->RangeS, l1 = f.left + q->RangeE;
        const int64_t r0 = f.right - q->RangeE, r1 = f.right - q->RangeS;
        const double leftMean = CalcMean(pixels, info, l0, f.top, l1, f.bottom);
        const double rightMean = CalcMean(pixels, info, r0, f.top, r1, f.bottom);
        const double leftSigma = CalcSigma(pixels, info, l0, f.top, l1, f.bottom);
        const double rightSigma = CalcSigma(pixels, info, r0, f.top, r1, f.bottom);
        if (leftMean > q->Mean && rightMean > q->Mean && leftSigma < q->Sigma &&
            rightSigma < q->Sigma)
            shift = q->Length;
    }

    // Where a side goes and how strong its edge is: below MinDiff only the adjust moves it;
    // otherwise the drop wins when the rise is small against it.
    auto decide = [&](const std::pair<SBest, SBest>& rd, double ratio, int64_t& side,
                      int64_t adjust, double& strength) {
        const auto& [rise, drop] = rd;
        // Since both values start at 1.0, a MinDiff of 1.0 or less never leads here.
        if (p->MinDiff > rise.value && p->MinDiff > drop.value) {
            side += adjust;
            strength = 0.0;
            return;
        }
        // With a ratio of 0.5, a rise of 20 against a drop of 60 gives 0.33 and the drop is taken;
        // a rise of 40 gives 0.67 and the rise is taken.
        const SBest& taken = ratio > rise.value / drop.value ? drop : rise;
        side = taken.at + adjust;
        strength = taken.value;
    };

    double leftDiff = 0, rightDiff = 0, topDiff = 0, bottomDiff = 0;
    // Only the walk is shifted. The fallback remains the unshifted side, so a panorama without an
    // edge is not narrowed by the shift.
    const int64_t l0 = f.left + shift;
    decide(RiseAndDrop(Cut({l0, l0 + p->Xrange, 1}, w), column, f.left), p->RatioX, f.left,
           p->LeftAdjust, leftDiff);
    const int64_t r0 = f.right - shift;
    decide(RiseAndDrop(Cut({r0, r0 - p->Xrange, -1}, w), column, f.right), p->RatioX, f.right,
           -int64_t(p->RightAdjust), rightDiff);

    SWalk topWalk{f.top - p->Yrange, f.top + p->Yrange, 1};
    if (strip.top > f.top - p->Yrange)
        topWalk = {int64_t(strip.top) + 1, int64_t(strip.top) + 2 * int64_t(p->Yrange), 1};
    decide(RiseAndDrop(Cut(topWalk, h), row, f.top), p->RatioY, f.top, p->TopAdjust, topDiff);

    SWalk bottomWalk{f.bottom + p->Yrange, f.bottom - p->Yrange, -1};
    if (strip.bottom < f.bottom + p->Yrange)
        bottomWalk = {int64_t(strip.bottom) - 1, int64_t(strip.bottom) - 2 * int64_t(p->Yrange),
                      -1};
    decide(RiseAndDrop(Cut(bottomWalk, h), row, f.bottom), p->RatioY, f.bottom,
           -int64_t(p->BottomAdjust), bottomDiff);

    Store(frame, f);
    frame->left_diff = leftDiff;
    frame->right_diff = rightDiff;
    frame->top_diff = topDiff;
    frame->bottom_diff = bottomDiff;
}
