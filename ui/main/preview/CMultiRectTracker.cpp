/*
 * Runs several crop frames side by side on top of the single-frame tracker: trackers sit in a
 * shared static list from construction to destruction, and focus, hit search and neighbour limits
 * come from walking it. A drag runs through the base DoTrack, whose calls to StartTrack,
 * GetLimitRect, MoveCropSelf and EndTrack land here to set focus and keep rectangles clear of
 * neighbours. Focused trackers idle, which steps the pattern phase and makes the outline march.
 * The polygon variant works with regions built from its four corners and leaves the inherited
 * selection rectangle empty.
 */
#include "ui/main/preview/CMultiRectTracker.h"

#include "toolbox/Events.h"
#include "toolbox/Timer.h"
#include "ui/main/preview/UPreviewDrawing.h"

#include <algorithm>
#include <cmath>

TArray<CMultiRectTracker*> CMultiRectTracker::sTrackers;

namespace {

bool IsEmptyRect(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

Point ToImage(const LView* view, Point port) {
    if (const auto* image = dynamic_cast<const CScrolledImage*>(view)) {
        const SPoint32 p = image->LocalToImage(port);
        return Point{short(p.v), short(p.h)};
    }
    return port;
}

// The longer side over the shorter, in integers; a side of 0 counts as endlessly long.
long Aspect(const Rect& r) {
    const long w = long(r.right) - r.left;
    const long h = long(r.bottom) - r.top;
    const long shorter = std::min(w, h);
    // The division drops the remainder: 399 by 100 gives 3 and 400 by 100 gives 4, the value at
    // which IsValidCrop stops treating a shape as compact.
    return shorter <= 0 ? 1L << 30 : std::max(w, h) / shorter;
}

} // namespace

CMultiRectTracker::CMultiRectTracker(LView* view, LCommander* commander)
    : CRectTracker(view), mCommander(commander) {
    sTrackers.AddItem(this);
}

CMultiRectTracker::~CMultiRectTracker() {
    sTrackers.Remove(this);
}

short CMultiRectTracker::GetTrackerPatID() const {
    return sPat[mPatPhase & 3];
}

void CMultiRectTracker::SetFocus(bool focus) {
    mFocus = focus;
    if (focus)
        StartIdling();
    else
        StopIdling();
}

void CMultiRectTracker::SpendTime(const EventRecord&) {
    if (!mCommander || !mCommander->IsTarget())
        return;
    const UInt32 now = TickCount();
    // Ticks are sixtieths of a second, so with the 6 added below the outline steps at most about
    // ten times a second.
    if (now <= mNextTick)
        return;
    if (mView && mView->IsEnabled()) {
        mPatPhase = (mPatPhase + 1) % 4;
        if (WindowRef window = mView->GetMacWindow()) {
            RgnHandle region = NewRgn();
            GetCropRegion(region);
            Rect bounds{};
            GetRegionBounds(region, &bounds);
            DisposeRgn(region);
            ImageRectToLocalRect(bounds);
            InvalWindowRect(window, &bounds);
        }
    }
    mNextTick = now + 6;
}

bool CMultiRectTracker::HitsFrame(Point start) const {
    if (PtInRect(start, &mSelRect))
        return true;
    return std::any_of(std::begin(mHandles), std::end(mHandles),
                       [&](const Rect& h) { return PtInRect(start, &h); });
}

void CMultiRectTracker::StartTrack(Point port) {
    mMoveLimit = Rect{};
    CRectTracker::StartTrack(port);
    mClickedFrame = HitsFrame(Point{short(mStartPt.v), short(mStartPt.h)});
    // Shift on a focused frame takes its focus away, and clearing mClickedFrame stops EndTrack
    // from giving it back. Shift on an unfocused frame leaves the others focused, and EndTrack
    // adds this one.
    if (GetCurrentKeyModifiers() & shiftKey) {
        if (mFocus && mClickedFrame) {
            SetFocus(false);
            mClickedFrame = false;
        }
    } else if (mClickedFrame) {
        SetFocusAll(false, this);
    }
}

void CMultiRectTracker::EndTrack(bool refresh) {
    mMoveLimit = Rect{};
    CRectTracker::EndTrack(refresh);
    if (mClickedFrame) {
        LCommander::SwitchTarget(mCommander);
        SetFocus(true);
    }
    mClickedFrame = false;
}

bool CMultiRectTracker::GetDirtyRect(const Rect& rect, Rect& out) const {
    out = Rect{};
    for (CMultiRectTracker* other : fv::preview::Items(sTrackers)) {
        if (other == this)
            continue;
        Rect part{};
        if (!SectRect(&other->mSelRect, &rect, &part))
            continue;
        if (IsEmptyRect(out))
            out = part;
        else
            UnionRect(&out, &part, &out);
    }
    return !IsEmptyRect(out);
}

// Searches the four strips between frame and limit, as wide or high as the frame itself, so a
// diagonal neighbour doesn't count. With frame top 100, limit top 0 and a neighbour from 20 to 60
// above, limit.top becomes 60.
void CMultiRectTracker::GetLimit(const Rect& frame, Rect& limit) const {
    Rect dirty{};
    if (GetDirtyRect(Rect{limit.top, frame.left, frame.top, frame.right}, dirty))
        limit.top = dirty.bottom;
    if (GetDirtyRect(Rect{frame.top, limit.left, frame.bottom, frame.left}, dirty))
        limit.left = dirty.right;
    if (GetDirtyRect(Rect{frame.bottom, frame.left, limit.bottom, frame.right}, dirty))
        limit.bottom = dirty.top;
    if (GetDirtyRect(Rect{frame.top, frame.right, frame.bottom, limit.right}, dirty))
        limit.right = dirty.left;
}

void CMultiRectTracker::GetLimitRect(Rect& limit) const {
    // After the first step of a move the limit is the one MoveCropSelf left behind; the first
    // step, and a resize, measure from the selection.
    if (mFramePos == kFrameInside && !IsEmptyRect(mMoveLimit)) {
        limit = mMoveLimit;
        return;
    }
    ImageBounds(limit);
    GetLimit(mSelRect, limit);
}

// Neighbours change as the frame travels, so the limit for the next step is taken around the
// position just reached. A fast pointer can't carry the frame over a neighbour, because the next
// move is clamped to that gap.
void CMultiRectTracker::MoveCropSelf(const Rect& limit) {
    CRectTracker::MoveCropSelf(limit);
    ImageBounds(mMoveLimit);
    GetLimit(mTrackRect, mMoveLimit);
}

void CMultiRectTracker::GetCropRegions(RgnHandle region) {
    SetEmptyRgn(region);
    RgnHandle one = NewRgn();
    for (CMultiRectTracker* tracker : fv::preview::Items(sTrackers)) {
        tracker->GetCropRegion(one);
        UnionRgn(region, one, region);
    }
    DisposeRgn(one);
}

void CMultiRectTracker::SetFocusAll(unsigned char focus, CRectTracker* except) {
    for (CMultiRectTracker* tracker : fv::preview::Items(sTrackers))
        if (tracker != except)
            tracker->SetFocus(focus != 0);
}

void CMultiRectTracker::UnfocusAll() {
    if (!(GetCurrentKeyModifiers() & shiftKey))
        SetFocusAll(false, nullptr);
}

// Handles win over frame bodies. Among several handles under the point, a tracker whose selection
// also holds it replaces the earlier find. Polygon frames have empty handles, so they are found in
// the second pass, where the first match wins.
CMultiRectTracker* CMultiRectTracker::FindTracker(LView* view, Point port) {
    const Point p = ToImage(view, port);
    CMultiRectTracker* found = nullptr;
    for (CMultiRectTracker* tracker : fv::preview::Items(sTrackers)) {
        const bool inHandle = std::any_of(std::begin(tracker->mHandles), std::end(tracker->mHandles),
                                          [&](const Rect& h) { return PtInRect(p, &h); });
        if (!inHandle)
            continue;
        if (!found || PtInRect(p, &tracker->mSelRect))
            found = tracker;
    }
    if (found)
        return found;
    RgnHandle region = NewRgn();
    for (CMultiRectTracker* tracker : fv::preview::Items(sTrackers)) {
        tracker->GetSelRegion(region);
        if (PtInRgn(p, region)) {
            found = tracker;
            break;
        }
    }
    DisposeRgn(region);
    return found;
}

void CMultiRectTracker::AdjustCursorAll(LView* view, Point port) {
    CMultiRectTracker* tracker = FindTracker(view, port);
    if (!tracker || !tracker->AdjustCursor(port))
        fv::preview::SetPointerShape(0);
}

// A rectangle that wholly covers another fails. In a partial overlap the compact one survives, and
// of two alike the later one: 100 by 100 at index 1 beats 500 by 100 at index 2, while two squares
// leave index 2 standing.
bool CMultiRectTracker::IsValidCrop(const TArray<Rect>& list, short index) {
    const Rect ri = list[index];
    const bool compactI = Aspect(ri) < 4;
    const ArrayIndexT count = ArrayIndexT(list.GetCount());
    for (ArrayIndexT j = 1; j <= count; ++j) {
        if (j == index)
            continue;
        const Rect rj = list[j];
        if (IsEmptyRect(rj))
            continue;
        Rect meet{};
        const bool meets = SectRect(&ri, &rj, &meet);
        if (meets && EqualRect(&meet, &rj))
            return false;
        if (!meets)
            continue;
        const bool compactJ = Aspect(rj) < 4;
        if (j > index) {
            if (!compactI || compactJ)
                return false;
        } else if (!compactI && compactJ) {
            return false;
        }
    }
    return true;
}

CMultiPolyTracker::CMultiPolyTracker(LView* view, LCommander* commander)
    : CMultiRectTracker(view, commander) {}

// The argument is ignored, since the shape lives in mCorners. The base EndTrack calls this with
// its own rectangle, which must not disturb the corners; mSelRect stays empty, so GetDirtyRect
// passes polygons over.
void CMultiPolyTracker::SetSelRect(const Rect*, bool refresh) {
    for (Rect& h : mHandles)
        h = Rect{};
    if (refresh && mView && mView->GetMacWindow()) {
        RgnHandle region = NewRgn();
        GetCropRegion(region);
        Rect bounds{};
        GetRegionBounds(region, &bounds);
        DisposeRgn(region);
        ImageRectToLocalRect(bounds);
        InvalWindowRect(mView->GetMacWindow(), &bounds);
    }
}

void CMultiPolyTracker::SetPoly(const SPoly& poly, bool refresh) {
    for (int i = 0; i < 4; ++i)
        mCorners[i] = poly.point[i];
    SetSelRect(nullptr, refresh);
}

void CMultiPolyTracker::GetCropRegion(RgnHandle region) const {
    // The outline is recorded in some port; the view's when it has one.
    GrafPtr saved = nullptr;
    GetPort(&saved);
    CGrafPtr port = mView ? mView->GetMacPort() : nullptr;
    GrafPtr scratch = nullptr;
    if (!port) {
        scratch = reinterpret_cast<GrafPtr>(CreateNewPort());
        SetPort(scratch);
    } else {
        SetPort(port);
    }
    PenState pen{};
    GetPenState(&pen);
    PenNormal();
    // Until CloseRgn, lines are collected into the region instead of drawn. Going from corner 3
    // through 0, 1, 2 and back to 3 closes the outline, so the region is the filled polygon.
    OpenRgn();
    MoveTo(short(long(mCorners[3].x)), short(long(mCorners[3].y)));
    for (int i = 0; i < 4; ++i)
        LineTo(short(long(mCorners[i].x)), short(long(mCorners[i].y)));
    CloseRgn(region);
    SetPenState(&pen);
    // Grown by 2 pixels to cover the 2-pixel pen of Draw, which hangs to the right of and below
    // its path.
    InsetRgn(region, -2, -2);
    SetPort(saved);
    if (scratch)
        DisposePort(reinterpret_cast<CGrafPtr>(scratch));
}

void CMultiPolyTracker::GetSelRegion(RgnHandle region) const {
    GetCropRegion(region);
}

bool CMultiPolyTracker::AdjustCursor(Point port) {
    mFramePos = kFrameNone;
    const Point p = ToImage(mView, port);
    RgnHandle region = NewRgn();
    GetSelRegion(region);
    const bool inside = PtInRgn(p, region);
    DisposeRgn(region);
    if (!inside)
        return false;
    mFramePos = kFrameInside;
    fv::preview::SetPointerShape(fv::preview::kPointingHand);
    return true;
}

bool CMultiPolyTracker::HitsFrame(Point start) const {
    RgnHandle region = NewRgn();
    GetSelRegion(region);
    const bool inside = PtInRgn(start, region);
    DisposeRgn(region);
    return inside;
}

// True for an edge that rises to the right on screen, whichever way it is walked. A horizontal
// edge gives false; a vertical one divides by zero and gives true walked upward, false downward.
bool CMultiPolyTracker::GetPatDirection(const TPoint<double>& a, const TPoint<double>& b) {
    return (b.y - a.y) / (b.x - a.x) < 0;
}

void CMultiPolyTracker::Draw() {
    fv::preview::StFocusPane focus(mView);
    PenNormal();
    if (!focus.Exposed() || !ExecuteAttachments(msg_TrackerDraw, nullptr))
        return;
    SDimension32 size{};
    if (const CScrolledImage* image = Image())
        image->GetImageSize(size);
    TPoint<double> c[4];
    for (int i = 0; i < 4; ++i) {
        c[i] = mCorners[i];
        // A corner on the right or bottom border is pulled in by the pen's size: at width 640 an x
        // of 640 becomes 638, and the pen fills columns 638 and 639.
        if (c[i].x == double(size.width))
            c[i].x = size.width - 2;
        if (c[i].y == double(size.height))
            c[i].y = size.height - 2;
    }
    const Point o = Image() ? Image()->ImageOrigin() : Point{};
    auto local = [&](const TPoint<double>& p) {
        return Point{short(o.v + long(p.y)), short(o.h + long(p.x))};
    };
    PenSize(2, 2);
    Point at = local(c[3]);
    MoveTo(at.h, at.v);
    for (int i = 0; i < 4; ++i) {
        const bool forward = GetPatDirection(c[i], c[(i + 1) % 4]);
        const Pattern pat = fv::preview::LoadPattern(forward ? sPat[mPatPhase & 3]
                                                             : sReversePat[mPatPhase & 3]);
        PenPat(&pat);
        at = local(c[i]);
        LineTo(at.h, at.v);
    }
}
