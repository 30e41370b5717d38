/*
 * Computes with 16-bit rectangles and points; sums are made in long and brought back into range by
 * ClampCoord rather than wrapping. SectRect and UnionRect finish their result in a local before
 * storing it, so the destination may be one of the inputs. Mapping goes from rectangle to corner
 * points to single coordinates, with the two axes scaled independently.
 */
#include "toolbox/QuickDrawGeometry.h"

#include <algorithm>
#include <cstdint>

namespace fv::qd {

int16_t ClampCoord(long value) {
    return int16_t(std::clamp<long>(value, INT16_MIN, INT16_MAX));
}

} // namespace fv::qd

using fv::qd::ClampCoord;

void SetRect(Rect* r, short left, short top, short right, short bottom) {
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
}

void OffsetRect(Rect* r, short dh, short dv) {
    // The edges are clamped one by one, so at the limit a rectangle narrows: left 32750 and right
    // 32765 moved by 10 give 32760 and 32767.
    r->left = ClampCoord(long(r->left) + dh);
    r->right = ClampCoord(long(r->right) + dh);
    r->top = ClampCoord(long(r->top) + dv);
    r->bottom = ClampCoord(long(r->bottom) + dv);
}

void InsetRect(Rect* r, short dh, short dv) {
    Rect result{ClampCoord(long(r->top) + dv), ClampCoord(long(r->left) + dh),
                ClampCoord(long(r->bottom) - dv), ClampCoord(long(r->right) - dh)};
    // An inset of half the size or more makes the edges meet or cross: 0 to 10 inset by 6 gives 6
    // to 4.
    if (EmptyRect(&result))
        result = Rect{0, 0, 0, 0};
    *r = result;
}

Boolean SectRect(const Rect* a, const Rect* b, Rect* dst) {
    Rect result{std::max(a->top, b->top), std::max(a->left, b->left),
                std::min(a->bottom, b->bottom), std::min(a->right, b->right)};
    if (EmptyRect(&result)) {
        *dst = Rect{0, 0, 0, 0};
        return false;
    }
    *dst = result;
    return true;
}

void UnionRect(const Rect* a, const Rect* b, Rect* dst) {
    Rect result{std::min(a->top, b->top), std::min(a->left, b->left),
                std::max(a->bottom, b->bottom), std::max(a->right, b->right)};
    *dst = result;
}

Boolean PtInRect(Point pt, const Rect* r) {
    return pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}

Boolean EqualRect(const Rect* a, const Rect* b) {
    return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}

Boolean EmptyRect(const Rect* r) {
    return r->bottom <= r->top || r->right <= r->left;
}

void Pt2Rect(Point a, Point b, Rect* dst) {
    dst->top = std::min(a.v, b.v);
    dst->bottom = std::max(a.v, b.v);
    dst->left = std::min(a.h, b.h);
    dst->right = std::max(a.h, b.h);
}

static int16_t MapCoord(int16_t value, int16_t srcStart, int srcSize, int16_t dstStart,
                        int dstSize) {
    // A source without extent has no ratio, so the coordinate passes through unchanged.
    if (srcSize == 0)
        return value;
    // Multiplying before dividing keeps the fraction until the end, where it is cut toward zero: 5
    // in a source from 0 of size 10, mapped to start 100 and size 5, gives 5 * 5 / 10 = 2 and so
    // 102.
    long offset = (long(value) - srcStart) * dstSize / srcSize;
    return ClampCoord(dstStart + offset);
}

void MapPt(Point* pt, const Rect* srcRect, const Rect* dstRect) {
    pt->h = MapCoord(pt->h, srcRect->left, fv::qd::RectWidth(*srcRect), dstRect->left,
                     fv::qd::RectWidth(*dstRect));
    pt->v = MapCoord(pt->v, srcRect->top, fv::qd::RectHeight(*srcRect), dstRect->top,
                     fv::qd::RectHeight(*dstRect));
}

void MapRect(Rect* r, const Rect* srcRect, const Rect* dstRect) {
    Point topLeft{r->top, r->left};
    Point bottomRight{r->bottom, r->right};
    MapPt(&topLeft, srcRect, dstRect);
    MapPt(&bottomRight, srcRect, dstRect);
    *r = Rect{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
}

void SetPt(Point* pt, short h, short v) {
    pt->h = h;
    pt->v = v;
}

void AddPt(Point src, Point* dst) {
    dst->h = ClampCoord(long(dst->h) + src.h);
    dst->v = ClampCoord(long(dst->v) + src.v);
}

void SubPt(Point src, Point* dst) {
    dst->h = ClampCoord(long(dst->h) - src.h);
    dst->v = ClampCoord(long(dst->v) - src.v);
}

Boolean EqualPt(Point a, Point b) {
    return a.h == b.h && a.v == b.v;
}
