/*
 * Places frames from positions in the settings instead of searching the preview for them. Mount
 * slots are tested for light beside the opening, then given the upright or the lying rectangle,
 * whichever shows more light at its ends. Holders with one large area give a single frame when
 * that area is dark enough. The side refinement is a separate step on one rectangle, to be called
 * by whoever holds the list.
 */
#include "imaging/regions/film/CapsMount.h"

#include "imaging/regions/film/CapsStatistics.h"

#include <algorithm>

using fv::regions::TWorkBlock;

namespace {

constexpr int64_t kEmptyBandHalfWidth = 10;
constexpr int64_t kEmptyBandHeight = 10;
constexpr int64_t kScoreMargin = 30;

// A full list drops the frame silently, which keeps the count within the table.
void AppendFrame(FilmPosition& list, const CapsRect& r, int32_t format) {
    if (list.count >= kCapsMaxFrames)
        return;
    CapsRect f = r;
    f.left_diff = f.right_diff = f.top_diff = f.bottom_diff = kCapsNoEdge;
    list.frame[list.count] = f;
    list.film_format[list.count] = format;
    list.film_type[list.count] = kFilmPositive;
    list.base[list.count] = {};
    ++list.count;
}

CapsRect MountRect(int64_t l, int64_t t, int64_t r, int64_t b) {
    return {CapsCoord(l), CapsCoord(t), CapsCoord(r), CapsCoord(b), 0.0, 0.0, 0.0, 0.0};
}

// Checked before scoring, so a rectangle that touches row or column 0 or lies beyond it is not
// measured.
bool AllPositive(const CapsRect& r) {
    return r.left >= 1 && r.top >= 1 && r.right >= 1 && r.bottom >= 1;
}

} // namespace

TWorkBlock<FilmPosition> DetectMount(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                                     const CapsParameter* param) {
    TWorkBlock<FilmPosition> list(1);
    if (!list)
        return list;
    const int64_t lx = param->MountLengthX, ly = param->MountLengthY;
    const int slots = std::clamp(param->MountNumber, 0, kMountSlots);
    for (int i = 0; i < slots; ++i) {
        // The slot's left and top are the centre of the mount, and the two lengths are half sides.
        // Centre 500, 400 with lengths 120 and 180 gives a = 380, 220, 620, 580 and b = 320, 280,
        // 680, 520.
        const int64_t x = param->Mount[i].left, y = param->Mount[i].top;
        // The band lies directly above rectangle a. A slot too near the preview's edge for the
        // band skips this test and counts as occupied.
        if (x - kEmptyBandHalfWidth > 0 && y - ly - kEmptyBandHeight > 0) {
            const double above =
                CalcMean(pixels, info, x - kEmptyBandHalfWidth, y - ly - kEmptyBandHeight,
                         x + kEmptyBandHalfWidth, y - ly);
            if (above > param->MountFAULuminance)
                continue; // light passes beside the opening: no mount in the slot
        }
        const CapsRect a = MountRect(x - lx, y - ly, x + lx, y + ly);
        const CapsRect b = MountRect(x - ly, y - lx, x + ly, y + lx);
        // Only the ends that one rectangle has and the other lacks tell them apart. In the example
        // above, a is scored on rows 220 to 250 and 550 to 580, b on columns 320 to 350 and 650 to
        // 680. A score of -1 marks a rectangle that was not measured, and a tie goes to b.
        int64_t scoreA = -1, scoreB = -1;
        if (AllPositive(a))
            scoreA = std::max(
                CalcMax(pixels, info, a.left, a.top, a.right, int64_t(b.top) - kScoreMargin),
                CalcMax(pixels, info, a.left, int64_t(b.bottom) + kScoreMargin, a.right, a.bottom));
        if (AllPositive(b))
            scoreB = std::max(
                CalcMax(pixels, info, b.left, b.top, int64_t(a.left) - kScoreMargin, b.bottom),
                CalcMax(pixels, info, int64_t(a.right) + kScoreMargin, b.top, b.right, b.bottom));
        AppendFrame(*list, scoreA > scoreB ? a : b, kFormat35Mount);
    }
    return list;
}

TWorkBlock<FilmPosition> SetFramePosition(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                                          const CapsParameter* param, int kind) {
    TWorkBlock<FilmPosition> list(1);
    if (!list || (kind != kHolderLarge && kind != kHolderLargeSetFor120))
        return list;
    const bool large = kind == kHolderLarge;
    const CapsRect& area = large ? param->Film4X5 : param->Blowne4X5SET;
    // The inset keeps the holder's rim out of the mean; the set-up holder needs a much wider one
    // at left and right.
    const int64_t inset = large ? 30 : 250;
    const double mean = CalcMean(pixels, info, int64_t(area.left) + inset, int64_t(area.top) + 30,
                                 int64_t(area.right) - inset, int64_t(area.bottom) - 30);
    if (mean <= param->MountFAULuminance)
        AppendFrame(*list, area, large ? kFormat4x5 : kFormat35Full);
    return list;
}

void SnakesMount(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, CapsRect* rect,
                 const SnakesParameter* p) {
    rect->left_diff = rect->right_diff = rect->top_diff = rect->bottom_diff = kCapsNoEdge;
    const int64_t w = info->width, h = info->height;
    int64_t left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
    auto column = [&](int64_t x) { return CalcMax(pixels, info, x, top, x + 1, bottom); };
    auto row = [&](int64_t y) { return CalcMax(pixels, info, left, y, right, y + 1); };
    // Walks from `from` by `step` while `more` holds; the first measure that rises above the
    // previous one by more than MaxDiff gives the new side.
    auto walk = [&](int64_t from, int64_t step, auto more, auto measure, int64_t& side,
                    int64_t adjust) {
        // Neighbouring lines are compared, so a slow ramp never counts as an edge. Maxima of 1000,
        // 1200 and 9000 at columns 40, 41 and 42 with a MaxDiff of 5000 put the left side on 42,
        // plus its adjust. Without such a jump the side stays where it was, and no adjust is
        // applied.
        int64_t previous = measure(from);
        for (int64_t v = from; more(v); v += step) {
            const int64_t m = measure(v);
            if (double(m - previous) > p->MaxDiff) {
                side = v + adjust;
                return;
            }
            previous = m;
        }
    };

    // Each limit is fixed before its walk because the walk overwrites the side. The cap at w - 1
    // keeps column x + 1 inside the preview.
    const int64_t leftEnd = std::min(left + p->Xrange, w - 1);
    walk(
        std::max<int64_t>(left, 0), 1, [&](int64_t x) { return x < leftEnd; }, column, left,
        int64_t(p->LeftAdjust));
    const int64_t rightEnd = std::max<int64_t>(right - p->Xrange, 0);
    walk(
        std::min(right, w - 1), -1, [&](int64_t x) { return x > rightEnd; }, column, right,
        -int64_t(p->RightAdjust));
    // Rows are measured between the left and right sides just found, since the lambdas read the
    // current values. Walking top and bottom first would let light outside the new sides into the
    // maximum.
    const int64_t topEnd = std::min(top + p->Yrange, h - 1);
    walk(
        std::max<int64_t>(top, 0), 1, [&](int64_t y) { return y < topEnd; }, row, top,
        int64_t(p->TopAdjust));
    const int64_t bottomEnd = std::max<int64_t>(bottom - p->Yrange, 0);
    walk(
        std::min(bottom, h - 1), -1, [&](int64_t y) { return y > bottomEnd; }, row, bottom,
        -int64_t(p->BottomAdjust));

    rect->left = CapsCoord(left);
    rect->top = CapsCoord(top);
    rect->right = CapsCoord(right);
    rect->bottom = CapsCoord(bottom);
}
