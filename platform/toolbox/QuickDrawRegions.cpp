/*
 * Offers region arithmetic as handle-based toolbox calls. A handle from NewRgn is a pointer block
 * from the Memory Manager that holds a separately allocated MacRegion; Rgn reaches the RegionData
 * behind it, which does the set work. Calls that rebuild a shape compute a complete new value and
 * then assign it, while OffsetRgn moves the stored edges in place. MapRgn and BitMapToRegion go
 * through RegionBuilder, which sorts and merges their spans.
 */
#include "toolbox/QuickDrawRegions.h"

#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPortData.h"
#include "toolbox/QuickDrawRaster.h"

#include <new>

using fv::qd::RegionData;
using fv::qd::RegionOp;
using fv::qd::Rgn;

RgnHandle NewRgn() {
    // The master pointer comes from the Memory Manager, so that its failures (and the tests'
    // injected ones) reach MemError.
    auto handle = reinterpret_cast<RgnHandle>(NewPtr(sizeof(RgnPtr)));
    if (!handle)
        return nullptr;
    *handle = new (std::nothrow) MacRegion;
    // The pointer block must go back when the second allocation fails, or it would leak.
    if (!*handle) {
        DisposePtr(reinterpret_cast<Ptr>(handle));
        return nullptr;
    }
    return handle;
}

void DisposeRgn(RgnHandle rgn) {
    if (!rgn)
        return;
    delete *rgn;
    DisposePtr(reinterpret_cast<Ptr>(rgn));
}

void CopyRgn(RgnHandle src, RgnHandle dst) {
    Rgn(dst) = Rgn(src);
}

void SetEmptyRgn(RgnHandle rgn) {
    Rgn(rgn) = RegionData();
}

void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom) {
    Rgn(rgn) = RegionData::FromRect(Rect{top, left, bottom, right});
}

void RectRgn(RgnHandle rgn, const Rect* r) {
    Rgn(rgn) = RegionData::FromRect(*r);
}

void OffsetRgn(RgnHandle rgn, short dh, short dv) {
    Rgn(rgn).Offset(dh, dv);
}

void InsetRgn(RgnHandle rgn, short dh, short dv) {
    Rgn(rgn) = Rgn(rgn).Inset(dh, dv);
}

// Combine returns a separate value before the assignment, which is why dst may be a or b here and
// in the next three calls.
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    Rgn(dst) = RegionData::Combine(Rgn(a), Rgn(b), RegionOp::Intersect);
}

void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    Rgn(dst) = RegionData::Combine(Rgn(a), Rgn(b), RegionOp::Union);
}

void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    Rgn(dst) = RegionData::Combine(Rgn(a), Rgn(b), RegionOp::Difference);
}

void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    Rgn(dst) = RegionData::Combine(Rgn(a), Rgn(b), RegionOp::Xor);
}

Boolean PtInRgn(Point pt, RgnHandle rgn) {
    return Rgn(rgn).Contains(pt.h, pt.v);
}

// Tests real overlap with the shape, not with its bounds: a rectangle inside a hole gives false,
// as does an empty one.
Boolean RectInRgn(const Rect* r, RgnHandle rgn) {
    RegionData common =
        RegionData::Combine(RegionData::FromRect(*r), Rgn(rgn), RegionOp::Intersect);
    return !common.IsEmpty();
}

Boolean EqualRgn(RgnHandle a, RgnHandle b) {
    return Rgn(a) == Rgn(b);
}

Boolean EmptyRgn(RgnHandle rgn) {
    return Rgn(rgn).IsEmpty();
}

Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds) {
    *bounds = Rgn(rgn).BoundsRect();
    return bounds;
}

Boolean IsRegionRectangular(RgnHandle rgn) {
    return Rgn(rgn).IsRectangular();
}

void MapRgn(RgnHandle rgn, const Rect* srcRect, const Rect* dstRect) {
    // Each band and span edge maps on its own; the builder re-normalises the result.
    fv::qd::RegionBuilder builder;
    for (const fv::qd::Band& band : Rgn(rgn).Bands()) {
        // Equal edges map to equal results, so bands that touched still touch. Rows are added one
        // at a time because shrinking can put several bands on the same row; a band whose two
        // edges meet adds nothing.
        Point top{fv::qd::ClampCoord(band.top), 0};
        Point bottom{fv::qd::ClampCoord(band.bottom), 0};
        MapPt(&top, srcRect, dstRect);
        MapPt(&bottom, srcRect, dstRect);
        for (int32_t y = top.v; y < bottom.v; ++y) {
            for (size_t i = 0; i + 1 < band.xs.size(); i += 2) {
                Point left{0, fv::qd::ClampCoord(band.xs[i])};
                Point right{0, fv::qd::ClampCoord(band.xs[i + 1])};
                MapPt(&left, srcRect, dstRect);
                MapPt(&right, srcRect, dstRect);
                builder.AddSpan(y, left.h, right.h);
            }
        }
    }
    Rgn(rgn) = builder.Build();
}

// Both error returns leave rgn as it was. A map without a baseAddr is not Valid and gives an empty
// region with noErr.
OSErr BitMapToRegion(RgnHandle rgn, const BitMap* bits) {
    if (!rgn || !bits)
        return paramErr;
    fv::qd::PixelAccess pixels(bits);
    if (pixels.Valid() && pixels.Depth() != 1)
        return pixmapTooDeepErr;
    fv::qd::RegionBuilder builder;
    if (pixels.Valid()) {
        const fv::qd::Box& b = pixels.Bounds();
        for (int32_t y = b.top; y < b.bottom; ++y) {
            int32_t runStart = 0;
            bool inRun = false;
            for (int32_t x = b.left; x < b.right; ++x) {
                bool set = pixels.ReadRaw(x, y) == 1;
                if (set && !inRun)
                    runStart = x;
                if (!set && inRun)
                    builder.AddSpan(y, runStart, x);
                inRun = set;
            }
            // A run that reaches the right edge has no clear pixel to close it, so it ends at
            // b.right.
            if (inRun)
                builder.AddSpan(y, runStart, b.right);
        }
    }
    Rgn(rgn) = builder.Build();
    return noErr;
}
