// Rectangle and point arithmetic of QuickDraw.
//
// A rectangle's edges lie on the grid lines between pixels: {top, left, bottom, right} holds
// the pixels left <= h < right, top <= v < bottom. A rectangle is empty when bottom <= top or
// right <= left. Results are 16-bit like the records; sums outside that range are clamped.
#pragma once

#include "toolbox/MacTypes.h"

void SetRect(Rect* r, short left, short top, short right, short bottom);
void OffsetRect(Rect* r, short dh, short dv);
// Moves the edges inward by dh and dv (outward when negative); a rectangle that becomes
// empty is set to {0, 0, 0, 0}.
void InsetRect(Rect* r, short dh, short dv);
// The intersection; false (and {0, 0, 0, 0}) when it is empty.
Boolean SectRect(const Rect* a, const Rect* b, Rect* dst);
// The smallest rectangle holding both (empty inputs included, as QuickDraw does).
void UnionRect(const Rect* a, const Rect* b, Rect* dst);
Boolean PtInRect(Point pt, const Rect* r);
Boolean EqualRect(const Rect* a, const Rect* b);
Boolean EmptyRect(const Rect* r);
// The smallest rectangle with the two points as corners.
void Pt2Rect(Point a, Point b, Rect* dst);
// Maps a point or rectangle from the coordinate system of srcRect onto that of dstRect,
// scaling by the ratio of their sizes.
void MapPt(Point* pt, const Rect* srcRect, const Rect* dstRect);
void MapRect(Rect* r, const Rect* srcRect, const Rect* dstRect);

void SetPt(Point* pt, short h, short v);
void AddPt(Point src, Point* dst);
void SubPt(Point src, Point* dst);
Boolean EqualPt(Point a, Point b);

namespace fv::qd {

// Width and height as ints (negative for inverted rectangles).
inline int RectWidth(const Rect& r) {
    return int(r.right) - int(r.left);
}
inline int RectHeight(const Rect& r) {
    return int(r.bottom) - int(r.top);
}
// Clamps an int into the 16-bit coordinate range.
int16_t ClampCoord(long value);

} // namespace fv::qd
