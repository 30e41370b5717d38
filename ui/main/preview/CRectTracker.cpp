/*
 * Lets the user draw, move and resize a crop frame by mouse and keeps it as a selection rectangle
 * with eight handles, in image pixels. AdjustCursor records in mFramePos which part is under the
 * pointer, and DoTrack relies on that value. While the button is held, ContinueTrack erases the
 * XOR band, has CalcTrackRect derive a new one from the start and current points, and draws it
 * again; EndTrack turns the band into the selection. The sides that moved stay in mLastEdges, by
 * which SetCropSize later decides what to hold fixed.
 */
#include "ui/main/preview/CRectTracker.h"

#include "ui/main/preview/UPreviewDrawing.h"

#include <algorithm>
#include <cmath>

namespace {

// QuickDraw coordinates are 16-bit: a result computed wider is cut to them.
short Q(long v) {
    // The low 16 bits are kept, so a value past 32767 wraps round: 40000 becomes -25536.
    return static_cast<short>(v);
}
short QT(double v) {
    return static_cast<short>(static_cast<long>(v));
}
long W(const Rect& r) {
    return long(r.right) - r.left;
}
long H(const Rect& r) {
    return long(r.bottom) - r.top;
}
bool IsEmpty(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}
Rect Sect(const Rect& a, const Rect& b) {
    Rect out{};
    if (!SectRect(&a, &b, &out))
        out = Rect{};
    return out;
}

// Handle by handle: the part of the frame it stands for and its pointer shape.
struct HandlePart {
    uint16_t pos;
    short cursor;
};
// Entry i belongs to mHandles[i], so the order has to match the edges table in SetSelRect: from
// the top-left corner down the left side, along the bottom, up the right side and back along the
// top.
constexpr HandlePart kHandleParts[8] = {
    {kFrameTop | kFrameLeft, 16007},     {kFrameLeft, 16006},
    {kFrameBottom | kFrameLeft, 16008},  {kFrameBottom, 16005},
    {kFrameBottom | kFrameRight, 16007}, {kFrameRight, 16006},
    {kFrameTop | kFrameRight, 16008},    {kFrameTop, 16005},
};

} // namespace

CRectTracker::CRectTracker(LView* view) : mView(view) {
    SetSelRect(nullptr, false);
}

CScrolledImage* CRectTracker::Image() const {
    return dynamic_cast<CScrolledImage*>(mView);
}

void CRectTracker::ImageBounds(Rect& out) const {
    SDimension32 size{};
    if (CScrolledImage* image = Image())
        image->GetImageSize(size);
    out = Rect{0, 0, Q(size.height), Q(size.width)};
}

void CRectTracker::SetSelRect(const Rect* selection, bool refresh) {
    const Rect old = mSelRect;
    mSelRect = selection ? *selection : Rect{};
    const short t = mSelRect.top, l = mSelRect.left, b = mSelRect.bottom, r = mSelRect.right;
    if (IsEmpty(mSelRect)) {
        for (Rect& h : mHandles)
            h = Rect{};
    } else {
        // Each (left, top, right, bottom).
        const short edges[8][4] = {
            {Q(l - 3), Q(t - 3), Q(l + 3), Q(t + 3)}, {Q(l - 3), Q(t + 3), Q(l + 3), Q(b - 3)},
            {Q(l - 3), Q(b - 3), Q(l + 3), Q(b + 3)}, {Q(l + 3), Q(b - 3), Q(r - 3), Q(b + 3)},
            {Q(r - 3), Q(b - 3), Q(r + 3), Q(b + 3)}, {Q(r - 3), Q(t + 3), Q(r + 3), Q(b - 3)},
            {Q(r - 3), Q(t - 3), Q(r + 3), Q(t + 3)}, {Q(l + 3), Q(t - 3), Q(r - 3), Q(t + 3)},
        };
        for (int i = 0; i < 8; ++i)
            mHandles[i] = Rect{edges[i][1], edges[i][0], edges[i][3], edges[i][2]};
    }
    if (refresh && mView && mView->GetMacWindow()) {
        // The old place has to be repainted along with the new one, or the previous outline would
        // stay on screen.
        Rect area{};
        if (IsEmpty(old))
            area = mSelRect;
        else if (IsEmpty(mSelRect))
            area = old;
        else
            UnionRect(&old, &mSelRect, &area);
        if (!IsEmpty(area)) {
            InsetRect(&area, -1, -1);
            ImageRectToLocalRect(area);
            InvalWindowRect(mView->GetMacWindow(), &area);
        }
    }
}

void CRectTracker::GetSelRegion(RgnHandle region) const {
    RectRgn(region, &mSelRect);
}

void CRectTracker::GetCropRegion(RgnHandle region) const {
    Rect bounds{};
    ImageBounds(bounds);
    const Rect outer = Sect(mSelRect, bounds);
    Rect inner = outer;
    InsetRect(&inner, 1, 1);
    RectRgn(region, &outer);
    // Cutting out the inside leaves a ring one pixel wide; a frame 2 pixels across or thinner has
    // no inside and stays solid.
    if (!IsEmpty(inner)) {
        RgnHandle hole = NewRgn();
        RectRgn(hole, &inner);
        DiffRgn(region, hole, region);
        DisposeRgn(hole);
    }
}

void CRectTracker::Draw() {
    fv::preview::StFocusPane focus(mView);
    PenNormal();
    if (!focus.Exposed() || !ExecuteAttachments(msg_TrackerDraw, nullptr))
        return;
    const Pattern pat = fv::preview::LoadPattern(GetTrackerPatID());
    PenPat(&pat);
    RgnHandle region = NewRgn();
    GetCropRegion(region);
    Rect bounds{};
    GetRegionBounds(region, &bounds);
    DisposeRgn(region);
    if (!IsEmpty(bounds)) {
        ImageRectToLocalRect(bounds);
        FrameRect(&bounds);
    }
}

bool CRectTracker::AdjustCursor(Point port) {
    mFramePos = kFrameNone;
    const CScrolledImage* image = Image();
    const SPoint32 at = image ? image->LocalToImage(port) : SPoint32{port.h, port.v};
    const Point p{Q(at.v), Q(at.h)};
    // Handles are tested before the body because they reach 3 pixels into the selection; tested
    // second, their inner half would count as a move.
    for (int i = 0; i < 8; ++i) {
        if (PtInRect(p, &mHandles[i])) {
            mFramePos = kHandleParts[i].pos;
            fv::preview::SetPointerShape(kHandleParts[i].cursor);
            return true;
        }
    }
    if (PtInRect(p, &mSelRect)) {
        mFramePos = kFrameInside;
        fv::preview::SetPointerShape(16009);
        return true;
    }
    return false;
}

void CRectTracker::DoTrack(Point port, double ratio, TrackCallback callback, void* refCon,
                           bool refresh) {
    // Height per width; 0 leaves the shape free. The value holds for this drag alone and is reset
    // below.
    mRatio = ratio;
    Rect lastReported{-1, -1, -1, -1};
    if (ExecuteAttachments(msg_TrackerDrag, nullptr)) {
        StartTrack(port);
        fv::preview::StMouseTracking mouse(mView ? mView->GetMacWindow() : nullptr, port);
        Point at{};
        bool held = true;
        bool first = true;
        while (mouse.Next(at, held)) {
            ContinueTrack(at, first);
            first = false;
            if (callback) {
                // A null rectangle tells the callback that a move is under way or that nothing
                // changed since the last report. Otherwise it gets the band; when that is empty it
                // gets the selection, unless mRemovalCrop asks for the empty band itself.
                if (mFramePos == kFrameInside || EqualRect(&mTrackRect, &lastReported)) {
                    callback(nullptr, refCon);
                } else {
                    if (IsEmpty(mTrackRect) && mFramePos != kFrameNone)
                        mTrackRect = mSelRect;
                    callback(IsEmpty(mTrackRect) && !mRemovalCrop ? &mSelRect : &mTrackRect,
                             refCon);
                    lastReported = mTrackRect;
                }
            }
            // Tested at the end so that the position at which the button came up is still tracked.
            if (!held)
                break;
        }
        EndTrack(refresh);
    }
    mRatio = 0;
}

void CRectTracker::StartTrack(Point port) {
    mTrackRect = Rect{};
    const CScrolledImage* image = Image();
    mStartPt = image ? image->LocalToImage(port) : SPoint32{port.h, port.v};
    mCurPt = mStartPt;
}

void CRectTracker::ContinueTrack(Point local, bool first) {
    const SPoint32 previous = mCurPt;
    const CScrolledImage* image = Image();
    mCurPt = image ? image->LocalToImage(local) : SPoint32{local.h, local.v};
    // The first pass compares the point with itself and so draws nothing; a click without movement
    // ends with an empty band.
    const SPoint32 before = first ? mCurPt : previous;
    if (before.h == mCurPt.h && before.v == mCurPt.v)
        return;
    const Rect old = mTrackRect;
    // Drawing twice in XOR mode restores the pixels: the first call erases the old band, the
    // second shows the new one, so the rectangle must change between them and nowhere else while
    // it is on screen.
    DrawTrackRect();
    CalcTrackRect();
    DrawTrackRect();
    // Only the lines of the two bands go to the display.
    for (Rect r : {old, mTrackRect}) {
        if (IsEmpty(r))
            continue;
        ImageRectToLocalRect(r);
        const Rect edges[4] = {{r.top, r.left, Q(r.top + 1), r.right},
                               {Q(r.bottom - 1), r.left, r.bottom, r.right},
                               {r.top, r.left, r.bottom, Q(r.left + 1)},
                               {r.top, Q(r.right - 1), r.bottom, r.right}};
        for (const Rect& e : edges)
            fv::preview::FlushArea(mView, e);
    }
}

void CRectTracker::EndTrack(bool refresh) {
    DrawTrackRect();
    // An empty band normally means a click, and the old selection stays. With mRemovalCrop set, a
    // click outside the frame goes through with an empty rectangle and clears the selection.
    if (IsEmpty(mTrackRect) && (mFramePos != kFrameNone || !mRemovalCrop))
        mTrackRect = mSelRect;
    const Rect taken = mTrackRect;
    SetSelRect(&taken, refresh);
    mTrackRect = Rect{};
}

void CRectTracker::GetLimitRect(Rect& limit) const {
    ImageBounds(limit);
}

// Cuts the limit to the largest rectangle of the wanted ratio that starts at the anchored corner.
// For an anchor at 0,0 and a limit 400 wide by 300 high, ratio 0.5 allows a height of 200, so
// bottom becomes 200; ratio 1 keeps the height and sets right to 300. The ratio divides the height
// and must not be 0, which CalcTrackRect checks before it calls.
void CRectTracker::LimitTrackRect(EFramePos corner, Rect anchor, Rect* ioLimit) const {
    Rect& limit = *ioLimit;
    const double ratio = mRatio;
    switch (int(corner)) {
    case 3: // anchored top-left
        limit.top = anchor.top;
        limit.left = anchor.left;
        break;
    case 1: // bottom-right
        limit.bottom = anchor.bottom;
        limit.right = anchor.right;
        break;
    case 2: // top-right
        limit.right = anchor.right;
        limit.top = anchor.top;
        break;
    default: // 0, bottom-left
        limit.bottom = anchor.bottom;
        limit.left = anchor.left;
        break;
    }
    const long w = W(limit);
    const long h = H(limit);
    const bool tall = h > long(double(w) * ratio);
    switch (int(corner)) {
    case 3:
        if (tall)
            limit.bottom = QT(ratio * double(w) + anchor.top);
        else
            limit.right = QT(double(h) / ratio + anchor.left);
        break;
    case 1:
        if (tall)
            limit.top = QT(anchor.bottom - ratio * double(w));
        else
            limit.left = QT(anchor.right - double(h) / ratio);
        break;
    case 2:
        if (tall)
            limit.bottom = QT(ratio * double(w) + anchor.top);
        else
            limit.left = QT(anchor.right - double(h) / ratio);
        break;
    default:
        if (tall)
            limit.top = QT(anchor.bottom - ratio * double(w));
        else
            limit.right = QT(double(h) / ratio + anchor.left);
        break;
    }
}

// Works from the start point and the unchanged selection at each step, not from the last band, so
// rounding doesn't add up over a drag.
void CRectTracker::CalcTrackRect() {
    Rect limit{};
    GetLimitRect(limit);
    const long dx = long(mCurPt.h) - mStartPt.h;
    const long dv = long(mCurPt.v) - mStartPt.v;
    const double ratio = mRatio;
    Rect& track = mTrackRect;
    if (mFramePos == kFrameNone) {
        const short sh = Q(mStartPt.h), sv = Q(mStartPt.v);
        const short ph = Q(mCurPt.h), pv = Q(mCurPt.v);
        if (mCurPt.h >= mStartPt.h && mCurPt.v >= mStartPt.v) {
            track.left = sh;
            track.top = sv;
            if (ratio == 0) {
                track.right = ph;
                track.bottom = pv;
            } else {
                // The pointer's horizontal travel sets the size and the height follows; vertical
                // travel just helps pick the quadrant. From 100,100 to 180,110 at ratio 0.5 the
                // band ends at 180,140.
                LimitTrackRect(EFramePos(3), track, &limit);
                track.right = Q(track.left + dx);
                track.bottom = QT(0.5 + double(dx) * ratio + track.top);
            }
            mQuadrant = 3;
            // Right and bottom moved, so SetCropSize will hold the top-left corner. The other
            // quadrants record their two moving sides in the same way.
            mLastEdges = 12;
        } else if (mCurPt.h <= mStartPt.h && mCurPt.v <= mStartPt.v) {
            track.right = sh;
            track.bottom = sv;
            if (ratio == 0) {
                track.left = ph;
                track.top = pv;
            } else {
                LimitTrackRect(EFramePos(1), track, &limit);
                track.left = Q(track.right + dx);
                track.top = QT(double(dx) * ratio + track.bottom);
            }
            mQuadrant = 1;
            mLastEdges = 3;
        } else if (mCurPt.h >= mStartPt.h && mCurPt.v <= mStartPt.v) {
            track.left = sh;
            track.bottom = sv;
            if (ratio == 0) {
                track.top = pv;
                track.right = ph;
            } else {
                LimitTrackRect(EFramePos(0), track, &limit);
                track.right = Q(track.left + dx);
                track.top = QT(track.bottom - ratio * double(dx));
            }
            mQuadrant = 0;
            mLastEdges = 9;
        } else {
            track.top = sv;
            track.right = sh;
            if (ratio == 0) {
                track.left = ph;
                track.bottom = pv;
            } else {
                LimitTrackRect(EFramePos(2), track, &limit);
                track.left = Q(track.right + dx);
                track.bottom = QT(track.top - ratio * double(dx));
            }
            mQuadrant = 2;
            mLastEdges = 6;
        }
    } else if (mFramePos == kFrameInside) {
        track = mSelRect;
        MoveCropSelf(limit);
    } else {
        const Rect sel = mSelRect;
        track = sel;
        Rect t = sel;
        const double selWidth = double(W(sel));
        const uint16_t part = mFramePos;
        if (part & kFrameLeft) {
            limit.right = sel.right;
            track.left = Q(sel.left + dx);
            // A side dragged past its opposite stops 2 pixels short of it instead of turning the
            // frame inside out.
            if (W(track) <= 0)
                track.left = Q(sel.right - 2);
            // For the left side or bottom-left corner the top-right corner stays put and the
            // height is rebuilt from the width. With sides at 100 and 200, top 50 and ratio 0.5,
            // t.bottom is 100; dragging 20 to the left gives left 80 and bottom 110. If the limit
            // has no room for that start, tracking begins from the limit's sides.
            if (ratio != 0 && (part == 2 || part == 6)) {
                t.bottom = QT(sel.top + ratio * selWidth);
                LimitTrackRect(EFramePos(2), sel, &limit);
                if (limit.bottom < t.bottom || limit.left > sel.left) {
                    t.bottom = limit.bottom;
                    t.left = limit.left;
                    track.left = Q(t.left + dx);
                }
                track.bottom = QT(t.bottom - ratio * double(dx));
            }
        }
        if (part & kFrameRight) {
            limit.left = sel.left;
            track.right = Q(sel.right + dx);
            if (W(track) <= 0)
                track.right = Q(sel.left + 2);
            if (ratio != 0 && (part == 8 || part == 12)) {
                t.bottom = QT(sel.top + ratio * selWidth);
                LimitTrackRect(EFramePos(3), sel, &limit);
                if (limit.bottom < t.bottom || limit.right < sel.right) {
                    t.bottom = limit.bottom;
                    t.right = limit.right;
                    track.right = Q(t.right + dx);
                }
                track.bottom = QT(t.bottom + ratio * double(dx));
            }
        }
        if (part & kFrameTop) {
            if (ratio == 0) {
                limit.bottom = sel.bottom;
                track.top = Q(sel.top + dv);
                if (H(track) <= 0)
                    track.top = Q(sel.bottom - 2);
            } else {
                t.top = QT(sel.bottom - ratio * selWidth);
                if (part == 3) {
                    LimitTrackRect(EFramePos(1), sel, &limit);
                    if (limit.top > t.top || limit.left > sel.left) {
                        t.top = limit.top;
                        t.left = limit.left;
                    }
                    // Vertical travel leads here: dragging up by 20 at ratio 0.5 raises the top by
                    // 10 and moves the left side out by 20, replacing the left computed above.
                    track.top = QT(t.top + ratio * double(dv));
                    track.left = Q(t.left + dv);
                } else {
                    LimitTrackRect(EFramePos(0), sel, &limit);
                    if (limit.top > t.top || limit.right < sel.right) {
                        t.top = limit.top;
                        t.right = limit.right;
                    }
                    track.top = QT(t.top + ratio * double(dv));
                    track.right = Q(t.right - dv);
                }
            }
        }
        if (part & kFrameBottom) {
            if (ratio == 0) {
                limit.top = sel.top;
                track.bottom = Q(sel.bottom + dv);
                if (H(track) <= 0)
                    track.bottom = Q(sel.top + 2);
            } else if (part == 4) {
                // The bottom corners already got their ratio in the left and right branches, so
                // just the plain bottom side is handled here.
                t.bottom = QT(sel.top + ratio * selWidth);
                LimitTrackRect(EFramePos(3), sel, &limit);
                if (limit.bottom < t.bottom || limit.right < sel.right) {
                    t.bottom = limit.bottom;
                    t.right = limit.right;
                }
                track.bottom = QT(t.bottom + ratio * double(dv));
                track.right = Q(t.right + dv);
            }
        }
        mLastEdges = mFramePos;
    }
    // With a ratio set, the limit for a new frame shares the band's fixed corner and proportion,
    // so cutting it here shortens both sides together.
    track = Sect(track, limit);
}

void CRectTracker::MoveCropSelf(const Rect& limit) {
    Rect& r = mTrackRect;
    OffsetRect(&r, Q(long(mCurPt.h) - mStartPt.h), Q(long(mCurPt.v) - mStartPt.v));
    // Pushed back, not cut, so a frame that fits into the limit keeps its size. Bottom and right
    // come last and win if it doesn't fit.
    if (r.top < limit.top)
        OffsetRect(&r, 0, Q(limit.top - r.top));
    if (r.left < limit.left)
        OffsetRect(&r, Q(limit.left - r.left), 0);
    if (r.bottom > limit.bottom)
        OffsetRect(&r, 0, Q(limit.bottom - r.bottom));
    if (r.right > limit.right)
        OffsetRect(&r, Q(limit.right - r.right), 0);
    // A moved frame grows from its top-left corner when a size is set later.
    mLastEdges = 12;
}

void CRectTracker::DrawTrackRect() {
    if (IsEmpty(mTrackRect))
        return;
    fv::preview::StFocusPane focus(mView);
    if (!focus.Exposed())
        return;
    PenNormal();
    PenMode(patXor);
    Pattern gray{};
    GetQDGlobalsGray(&gray);
    PenPat(&gray);
    Rect r = mTrackRect;
    ImageRectToLocalRect(r);
    FrameRect(&r);
}

void CRectTracker::ImageRectToLocalRect(Rect& r) const {
    if (const CScrolledImage* image = Image()) {
        const Point o = image->ImageOrigin();
        OffsetRect(&r, o.h, o.v);
    }
}

void CRectTracker::LocalRectToImageRect(Rect& r) const {
    if (const CScrolledImage* image = Image()) {
        const Point o = image->ImageOrigin();
        OffsetRect(&r, Q(-o.h), Q(-o.v));
    }
}

void CRectTracker::SetCropSize(long width, long height, Rect& out) const {
    long top = mSelRect.top, left = mSelRect.left, bottom = mSelRect.bottom, right = mSelRect.right;
    const uint16_t e = mLastEdges;
    const bool horizontal = (e & (kFrameLeft | kFrameRight)) != 0;
    const bool vertical = (e & (kFrameTop | kFrameBottom)) != 0;
    // The side dragged last moves and its opposite is held. After the top-right corner, with left
    // 100 and bottom 300, a size of 80 by 40 gives top 260 and right 180. If one side alone was
    // dragged, the other dimension is laid out from the left or top.
    if (e & kFrameTop) {
        top = bottom - height;
        if (!horizontal)
            right = left + width;
    }
    if (e & kFrameLeft) {
        left = right - width;
        if (!vertical)
            bottom = top + height;
    }
    if (e & kFrameBottom) {
        bottom = top + height;
        if (!horizontal)
            right = left + width;
    }
    if (e & kFrameRight) {
        right = left + width;
        if (!vertical)
            bottom = top + height;
    }
    Rect bounds{};
    ImageBounds(bounds);
    // A frame sticking out is shifted back, not shortened, so the requested size is kept.
    if (top < 0) {
        top = 0;
        bottom = height;
    }
    if (left < 0) {
        left = 0;
        right = width;
    }
    if (bottom > bounds.bottom) {
        bottom = bounds.bottom;
        top = bottom - height;
    }
    if (right > bounds.right) {
        right = bounds.right;
        left = right - width;
    }
    out = Rect{Q(top), Q(left), Q(bottom), Q(right)};
}
