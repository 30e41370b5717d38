/*
 * Turns labelled regions into slanted rectangles and decides which of them count as pictures. For
 * each region, two sets of four extreme points are collected, one of them is chosen by the tilt,
 * and its best corner is completed to a parallelogram. Selection then drops candidates with a bad
 * shape, a collision with an already kept picture or sides that are too short, and writes the box
 * around the rest to entry 0. Corners run clockwise as seen on the image, with y pointing down,
 * and the collision test depends on that order.
 */
#include "imaging/regions/MCSelection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kTiltLimit = 0.39269908169872414; // pi / 8
constexpr int kMaxLabels = 15;                     // at most 14 regions are examined

struct SCornerAngles {
    double angle[4];
};

SCornerAngles CornerAngles(const MC_POINT* q) {
    SCornerAngles a{};
    for (int i = 0; i < 4; ++i) {
        const MC_POINT& p = q[i];
        const MC_POINT& next = q[(i + 1) % 4];
        const MC_POINT& prev = q[(i + 3) % 4];
        // Corner 0 and 2 take the next point first, corners 1 and 3 the previous one; the
        // angle is the same either way.
        a.angle[i] = CalcAngle(next.x - p.x, next.y - p.y, prev.x - p.x, prev.y - p.y);
    }
    return a;
}

// Sum of the four distances from a right angle: 0 for a perfect rectangle. A corner that coincides
// with a neighbour has the angle 2 pi and adds 1.5 pi, which makes such a point set lose the
// comparison.
double Deviation(const MC_POINT* q) {
    const SCornerAngles a = CornerAngles(q);
    double dev = 0;
    for (double angle : a.angle)
        dev += std::fabs(angle - std::numbers::pi / 2);
    return dev;
}

double SideSum(const MC_POINT* q, int i) {
    const MC_POINT& p = q[i];
    const MC_POINT& next = q[(i + 1) % 4];
    const MC_POINT& prev = q[(i + 3) % 4];
    return CalcLength(p.x, p.y, next.x, next.y) + CalcLength(p.x, p.y, prev.x, prev.y);
}

// Completes a parallelogram: a and b are the neighbours of corner c, and the result is the corner
// opposite c. It can lie outside the image.
MC_POINT Add(MC_POINT a, MC_POINT b, MC_POINT c) {
    return {a.x + b.x - c.x, a.y + b.y - c.y};
}

} // namespace

double CalcAngle(int32_t ux, int32_t uy, int32_t vx, int32_t vy) {
    // A side without length has no direction; 2 pi is a marker that no real angle between two
    // vectors, at most pi, can produce.
    if ((ux == 0 && uy == 0) || (vx == 0 && vy == 0))
        return 2 * std::numbers::pi;
    const double dot = double(ux) * vx + double(uy) * vy;
    const double norms = std::hypot(double(ux), double(uy)) * std::hypot(double(vx), double(vy));
    // Rounding can push the ratio slightly past 1 for parallel vectors, and acos would then return
    // NaN.
    return std::acos(std::clamp(dot / norms, -1.0, 1.0));
}

double CalcLength(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int64_t dx = int64_t(x2) - x1;
    const int64_t dy = int64_t(y2) - y1;
    return std::sqrt(double(dx * dx + dy * dy));
}

// Set 0 holds the extremes along the diagonals (top left, top right, bottom right, bottom left),
// set 1 the leftmost, topmost, rightmost and bottommost pixels. Set 0 suits nearly upright
// regions, set 1 strongly turned ones. A label that does not occur leaves all points at (0, 0).
void GetRectanglePoint(const MC_IMAGE_INFO* reduced, const int32_t* labels, int32_t label,
                       MC_POINT points[2][4]) {
    const int32_t w = reduced->width;
    const int32_t h = reduced->height;
    constexpr int64_t kHigh = std::numeric_limits<int64_t>::max();
    // Keys to minimise: x + y, y - x, -(x + y), -(y - x), x, y, -x, -y.
    int64_t best[8] = {kHigh, kHigh, kHigh, kHigh, kHigh, kHigh, kHigh, kHigh};
    MC_POINT found[8]{};
    for (int32_t y = 0; y < h; ++y) {
        const int32_t* row = labels + int64_t(y) * w;
        for (int32_t x = 0; x < w; ++x) {
            if (row[x] != label)
                continue;
            const int64_t keys[8] = {x + y, y - x, -(x + y), -(y - x), x, y, -x, -y};
            for (int k = 0; k < 8; ++k) {
                // The strict comparison keeps the first pixel in raster order on a tie. For an
                // upright rectangle, the leftmost and the topmost pixel are thus both its top left
                // corner, and set 1 degenerates.
                if (keys[k] < best[k]) {
                    best[k] = keys[k];
                    found[k] = {x, y};
                }
            }
        }
    }
    for (int k = 0; k < 4; ++k) {
        points[0][k] = found[k];
        points[1][k] = found[4 + k];
    }
}

int NomalizeRect(MC_POINT* corners, const MC_POINT points[2][4], double minAngle, double maxAngle) {
    const double lo = minAngle * std::numbers::pi / 180.0;
    const double hi = maxAngle * std::numbers::pi / 180.0;
    // The set with the better angles only supplies the tilt, taken from its edge 0 to 1. The tilt
    // then picks the set to use, set 1 from 22.5 degrees on in either direction, so the set used
    // need not be the better one.
    const int better = Deviation(points[0]) < Deviation(points[1]) ? 0 : 1;
    const MC_POINT* b = points[better];
    const double theta = std::atan2(double(b[1].y - b[0].y), double(b[1].x - b[0].x));
    const int set = (theta <= -kTiltLimit || theta >= kTiltLimit) ? 1 : 0;
    const MC_POINT* q = points[set];
    const SCornerAngles a = CornerAngles(q);

    int corner = 0;
    // Among corners whose angle lies strictly between the limits, the one with the longest
    // adjoining sides wins. When the first diagonal point is the image origin, the choice is
    // skipped and corner 0 has to pass the angle test below.
    if (!(points[0][0].x == 0 && points[0][0].y == 0)) {
        double largest = 0;
        for (int i = 0; i < 4; ++i) {
            const double sum = SideSum(q, i);
            if (lo < a.angle[i] && a.angle[i] < hi && sum > largest) {
                largest = sum;
                corner = i;
            }
        }
    }
    // Also reached when no corner qualified, as corner 0 is then still selected and fails here.
    // The diagonal points are handed back so that the caller has defined corners even for a
    // rejected region.
    if (!(lo < a.angle[corner] && a.angle[corner] < hi)) {
        std::copy(points[0], points[0] + 4, corners);
        return 1;
    }
    // The chosen corner and its two neighbours are kept and the opposite corner is recomputed. For
    // corner 0 with q0 = (10, 10), q1 = (110, 12) and q3 = (8, 90), corner 2 becomes (108, 92).
    switch (corner) {
    case 0:
        corners[0] = q[0], corners[1] = q[1], corners[2] = Add(q[1], q[3], q[0]), corners[3] = q[3];
        break;
    case 1:
        corners[0] = q[0], corners[1] = q[1], corners[2] = q[2], corners[3] = Add(q[0], q[2], q[1]);
        break;
    case 2:
        corners[0] = Add(q[1], q[3], q[2]), corners[1] = q[1], corners[2] = q[2], corners[3] = q[3];
        break;
    default:
        corners[0] = q[0], corners[1] = Add(q[0], q[2], q[3]), corners[2] = q[2], corners[3] = q[3];
        break;
    }
    return 0;
}

void CalcPointMinMax(const MC_POINT* corners, MC_POINT& min, MC_POINT& max) {
    min = max = corners[0];
    for (int i = 1; i < 4; ++i) {
        min.x = std::min(min.x, corners[i].x);
        min.y = std::min(min.y, corners[i].y);
        max.x = std::max(max.x, corners[i].x);
        max.y = std::max(max.y, corners[i].y);
    }
}

int ColigionDetect(const MC_PICTURE_INFO& candidate, const MC_PICTURE_INFO& kept) {
    for (const MC_POINT& p : candidate.corner) {
        bool inside = true;
        for (int j = 0; j < 4 && inside; ++j) {
            const MC_POINT& c = kept.corner[j];
            const MC_POINT& d = kept.corner[(j + 1) % 4];
            const int64_t cross = (int64_t(p.x) - c.x) * (int64_t(d.y) - c.y) -
                                  (int64_t(d.x) - c.x) * (int64_t(p.y) - c.y);
            // For clockwise corners with y pointing down, a point on the inner side gives a
            // negative product: edge (0, 0) to (10, 0) and point (5, 5) give -50. Zero, a point on
            // the edge line, still counts as inside.
            inside = cross <= 0;
        }
        if (inside)
            return 1;
    }
    return 0;
}

int CheckRect(const MC_PICTURE_INFO* picture, const MC_PARAM* param) {
    const MC_POINT* c = picture->corner;
    // Lengths are cut to whole pixels before the comparison, so a side of 49.9 fails a MinLength
    // of 50. The 1 or 0 returned is added directly to the picture count.
    const int64_t d1 = int64_t(CalcLength(c[0].x, c[0].y, c[1].x, c[1].y));
    const int64_t d3 = int64_t(CalcLength(c[0].x, c[0].y, c[3].x, c[3].y));
    return (param->MinLength <= d1 && param->MinLength <= d3) ? 1 : 0;
}

int Selection(const MC_IMAGE_INFO* reduced, const int32_t* labels, int count,
              MC_SEARCH_RESULT* result, const MC_PARAM* param) {
    const int32_t w = reduced->width;
    const int32_t h = reduced->height;
    // Entry 0 is reserved for the overall box, so a count of 1 means no picture.
    result->count = 1;
    int rejected = 0;
    if (count <= kMaxLabels) {
        for (int l = 1; l < count; ++l) {
            MC_POINT points[2][4];
            GetRectanglePoint(reduced, labels, l, points);
            // The candidate is built in the first free entry and kept by raising the count;
            // otherwise the next candidate overwrites it. Regions with lower labels come first and
            // therefore win a collision.
            MC_PICTURE_INFO& entry = result->picture[result->count];
            const int r = NomalizeRect(entry.corner, points, param->MinAngle, param->MaxAngle);
            CalcPointMinMax(entry.corner, entry.min, entry.max);
            int collisions = 0;
            for (int j = 1; j < result->count; ++j)
                collisions += ColigionDetect(entry, result->picture[j]);
            if (r == 0 && collisions == 0)
                result->count = uint16_t(result->count + CheckRect(&entry, param));
            else
                ++rejected;
        }
    }
    // Regions whose only failing was their size. The background in count and entry 0 in
    // result->count cancel out: 5 regions give count 6, and with 2 kept and 1 rejected, 6 - 3 - 1
    // leaves 2.
    const int small = count - result->count - rejected;
    if (small >= param->NgPaper || count > kMaxLabels)
        result->count = 1;

    MC_PICTURE_INFO& all = result->picture[0];
    if (result->count == 1) {
        // Without pictures the box starts at the origin and reaches to the rightmost and lowest
        // labelled pixel, or covers the whole image when nothing is labelled.
        all.min = {0, 0};
        all.max = {w - 1, h - 1};
        int32_t lastX = -1, lastY = -1;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (labels[int64_t(y) * w + x] != 0) {
                    lastX = std::max(lastX, x);
                    lastY = y;
                }
        if (lastY >= 0)
            all.max = {lastX, lastY};
    } else if (result->count == 2) {
        all = result->picture[1];
    } else {
        all.min = result->picture[1].min;
        all.max = result->picture[1].max;
        for (int j = 2; j < result->count; ++j) {
            all.min.x = std::min(all.min.x, result->picture[j].min.x);
            all.min.y = std::min(all.min.y, result->picture[j].min.y);
            all.max.x = std::max(all.max.x, result->picture[j].max.x);
            all.max.y = std::max(all.max.y, result->picture[j].max.y);
        }
    }
    // Recomputed corners can lie outside the image. Only the overall entry is limited to it; the
    // single pictures keep their corners as fitted.
    for (MC_POINT& c : all.corner) {
        c.x = std::clamp(c.x, 0, w - 1);
        c.y = std::clamp(c.y, 0, h - 1);
    }
    all.min.x = std::max(all.min.x, 0);
    all.min.y = std::max(all.min.y, 0);
    all.max.x = std::min(all.max.x, w - 1);
    all.max.y = std::min(all.max.y, h - 1);
    return 0;
}
