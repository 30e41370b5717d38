// Regions: arbitrary pixel shapes with set operations. Every call takes valid handles; a
// destination may be one of the sources. Region handles come from NewRgn (the Memory Manager
// reports a failure through MemError) and are freed with DisposeRgn.
#pragma once

#include "toolbox/QuickDrawTypes.h"

RgnHandle NewRgn();
void DisposeRgn(RgnHandle rgn);
void CopyRgn(RgnHandle src, RgnHandle dst);
void SetEmptyRgn(RgnHandle rgn);
void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom);
void RectRgn(RgnHandle rgn, const Rect* r);
void OffsetRgn(RgnHandle rgn, short dh, short dv);
// Moves every edge inward by dh and dv (outward when negative).
void InsetRgn(RgnHandle rgn, short dh, short dv);
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
Boolean PtInRgn(Point pt, RgnHandle rgn);
Boolean RectInRgn(const Rect* r, RgnHandle rgn);
Boolean EqualRgn(RgnHandle a, RgnHandle b);
Boolean EmptyRgn(RgnHandle rgn);
Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds);
Boolean IsRegionRectangular(RgnHandle rgn);
// Maps the region from the coordinate system of srcRect onto dstRect (scaled).
void MapRgn(RgnHandle rgn, const Rect* srcRect, const Rect* dstRect);

// The set pixels of a 1-bit bit map or pixel map (black in the default table), in the map's
// local coordinates. Deeper pixel maps give pixmapTooDeepErr.
OSErr BitMapToRegion(RgnHandle rgn, const BitMap* bits);
