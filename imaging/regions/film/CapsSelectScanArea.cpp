/*
 * Works out the area to scan for one found frame and stores it in that frame's record. The frame's
 * position and size are only read, but growth by edges may also raise its edge strengths. Mode 4
 * reads the area size already stored, so it depends on what was written there before.
 */
#include "imaging/regions/film/CapsSelectScanArea.h"

#include "imaging/regions/film/CapsStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

namespace {

constexpr double kStrongEdge = 15.0;

void SetArea(CAPS2_FRAME_INFO* f, int64_t left, int64_t top, int64_t width, int64_t height) {
    f->areaLeft = uint16_t(left);
    f->areaTop = uint16_t(top);
    f->areaWidth = uint16_t(width);
    f->areaHeight = uint16_t(height);
}

// Both sizes are first cut to multiples of 5. The full height is tried first, then the full width,
// and the area is centred: a frame of 303 by 452 with ratio 1 would need 450 columns, so it keeps
// 300 columns and takes 300 rows, starting 1 column and 76 rows in.
int SelectByRatio(CAPS2_FRAME_INFO* f, double r) {
    if (!std::isfinite(r) || r <= 0.0)
        return kCapsNoAspectFit;
    const int64_t w = f->frameWidth, h = f->frameHeight;
    const int64_t w5 = w - w % 5, h5 = h - h % 5;
    const int64_t wr = CapsTrunc(double(h5) / r), hr = CapsTrunc(double(w5) * r);
    if (w >= wr) {
        SetArea(f, f->frameLeft + (w - wr) / 2, f->frameTop + (h - h5) / 2, wr, h5);
        return kCapsNoError;
    }
    if (h >= hr) {
        SetArea(f, f->frameLeft + (w - w5) / 2, f->frameTop + (h - hr) / 2, w5, hr);
        return kCapsNoError;
    }
    return kCapsNoAspectFit;
}

// One direction of mode 3: the start and size of the area along it. A side with a strong
// edge never grows, and its strength is marked as the largest value.
void GrowByEdges(int64_t start, int64_t size, int64_t target, double& before, double& after,
                 int64_t& areaStart, int64_t& areaSize) {
    // A frame larger than the target is cut equally at both ends, whatever its edges.
    if (size > target) {
        areaStart = start + (size - target) / 2;
        areaSize = target;
        return;
    }
    const int64_t d = target - size;
    if (before > kStrongEdge)
        before = kCapsNoEdge;
    if (after > kStrongEdge)
        after = kCapsNoEdge;
    // Two edges of no strength at all share the growth equally.
    const double sum = before + after;
    // Each side grows by the other side's share, so the weaker edge moves further: with 100 to add
    // and strengths 2 before and 8 after, the start moves by 80 and the end by 20.
    auto growth = [&](double other) {
        const double g = sum > 0.0 ? double(d) * other / sum : double(d) / 2.0;
        return CapsTrunc(0.5 + std::clamp(g, 0.0, double(d)));
    };
    const int64_t a = before > kStrongEdge ? 0 : growth(after);
    const int64_t b = after > kStrongEdge ? 0 : growth(before);
    areaStart = start - a;
    areaSize = size + a + b;
}

} // namespace

int CAPS2_SelectScanArea(CAPS2_FRAME_INFO* frame, int mode, ...) {
    if (!frame || mode < 1 || mode > 4)
        return kCapsBadMode;
    va_list args;
    va_start(args, mode);
    int result = kCapsNoError;
    switch (mode) {
    case 1:
        SetArea(frame, frame->frameLeft, frame->frameTop, frame->frameWidth, frame->frameHeight);
        break;
    case 2:
        result = SelectByRatio(frame, va_arg(args, double));
        break;
    case 3: {
        // Height comes before width; declarators are evaluated in order, so the two reads cannot
        // swap.
        const int64_t th = va_arg(args, int), tw = va_arg(args, int);
        int64_t left = 0, width = 0, top = 0, height = 0;
        GrowByEdges(frame->frameLeft, frame->frameWidth, tw, frame->leftDiff, frame->rightDiff,
                    left, width);
        GrowByEdges(frame->frameTop, frame->frameHeight, th, frame->topDiff, frame->bottomDiff, top,
                    height);
        SetArea(frame, left, top, width, height);
        break;
    }
    case 4: {
        const int64_t th = va_arg(args, int), tw = va_arg(args, int);
        SetArea(frame, frame->frameLeft - (int64_t(frame->areaWidth) - tw) / 2,
                frame->frameTop - (int64_t(frame->areaHeight) - th) / 2, tw, th);
        break;
    }
    }
    va_end(args);
    return result;
}
