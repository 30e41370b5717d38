// The crop frames of multi-crop mode: one tracker per frame, a rectangle or a slanted polygon.
// Over the single tracker they add focus (the frames Delete removes), a marching outline while
// their view is the keyboard target, limits that keep a frame out of its neighbours, and the
// rule that decides which of overlapping rectangles survive. Every multi-crop tracker of every
// view is on one list; the focus rules, the search under the pointer and the limits run over
// all of it.
#pragma once

#include "classlib/LCommander.h"
#include "classlib/LPeriodical.h"
#include "classlib/TArray.h"
#include "core/types/SPoly.h"
#include "core/types/TPoint.h"
#include "ui/main/preview/CRectTracker.h"

class CMultiRectTracker : public CRectTracker, public LPeriodical {
public:
    CMultiRectTracker(LView* view, LCommander* commander);
    ~CMultiRectTracker() override;

    short GetTrackerPatID() const override;
    bool IsFocus() const override { return mFocus; }
    void SetFocus(bool focus) override;
    void StartTrack(Point port) override;
    void EndTrack(bool refresh) override;
    void GetLimitRect(Rect& limit) const override;
    void MoveCropSelf(const Rect& limit) override;
    void SpendTime(const EventRecord& inMacEvent) override;

    // The union of the other frames' selections inside `rect`; true when it is not empty.
    bool GetDirtyRect(const Rect& rect, Rect& out) const;
    // The limit cut back on each side by the frames between `frame` and it.
    void GetLimit(const Rect& frame, Rect& limit) const;
    int32_t GetPatPhase() const { return mPatPhase; }
    LCommander* GetCommander() const { return mCommander; }

    static const TArray<CMultiRectTracker*>& GetTrackers() { return sTrackers; }
    static void GetCropRegions(RgnHandle region);
    static void SetFocusAll(unsigned char focus, CRectTracker* except);
    // Unfocuses every frame, unless Shift is held.
    static void UnfocusAll();
    static CMultiRectTracker* FindTracker(LView* view, Point port);
    static void AdjustCursorAll(LView* view, Point port);
    // Whether the rectangle at 1-based `index` survives its overlaps with the others.
    static bool IsValidCrop(const TArray<Rect>& list, short index);

    static constexpr short sPat[4] = {16000, 16001, 16002, 16003};

protected:
    // Whether the press at `start` (view pixels) hit this frame.
    virtual bool HitsFrame(Point start) const;

    LCommander* mCommander;
    bool mFocus = false;
    bool mClickedFrame = false;
    int32_t mPatPhase = 0;
    uint32_t mNextTick = 0;
    Rect mMoveLimit{};

private:
    static TArray<CMultiRectTracker*> sTrackers;
};

// A slanted frame: its four corners in view pixels; it can be focused and removed, not moved
// or resized.
class CMultiPolyTracker : public CMultiRectTracker {
public:
    CMultiPolyTracker(LView* view, LCommander* commander);

    // The argument is the frame's polygon (an SPoly) in view pixels.
    void SetSelRect(const Rect* frame, bool refresh) override;
    void SetPoly(const SPoly& poly, bool refresh);
    void GetSelRegion(RgnHandle region) const override;
    void Draw() override;
    bool AdjustCursor(Point port) override;
    void GetCropRegion(RgnHandle region) const override;
    void MoveCropSelf(const Rect&) override {}

    static bool GetPatDirection(const TPoint<double>& a, const TPoint<double>& b);
    const TPoint<double>& GetCorner(int i) const { return mCorners[i]; }

    static constexpr short sPat[4] = {17004, 17005, 17006, 17007};
    static constexpr short sReversePat[4] = {17000, 17001, 17002, 17003};

protected:
    bool HitsFrame(Point start) const override;

private:
    TPoint<double> mCorners[4];
};
