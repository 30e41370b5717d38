// The crop frame of an image view: the selection in view pixels with its eight handles, and
// the drag that draws a new frame, resizes the frame by an edge or a corner, or moves it, with
// an optional fixed height-to-width ratio and inside a limit rectangle. The view converts
// between view pixels and its frame units; the tracker knows view pixels only.
#pragma once

#include "classlib/LAttachable.h"
#include "classlib/LView.h"
#include "ui/main/preview/CScrolledImage.h"

#include <cstdint>

// The part of the frame under the pointer: edge bits, and 16 for the inside.
enum EFramePos : uint16_t {
    kFrameNone = 0,
    kFrameTop = 1,
    kFrameLeft = 2,
    kFrameBottom = 4,
    kFrameRight = 8,
    kFrameInside = 16,
};

class CRectTracker : public virtual LAttachable {
public:
    // Messages to the attachments: may the frame be drawn, may a drag start.
    static constexpr MessageT msg_TrackerDraw = 4000;
    static constexpr MessageT msg_TrackerDrag = 4001;
    // The callback of a drag: the selection as it would be, or null.
    using TrackCallback = void (*)(const Rect* selection, void* refCon);

    explicit CRectTracker(LView* view);
    ~CRectTracker() override = default;
    CRectTracker(const CRectTracker&) = delete;
    CRectTracker& operator=(const CRectTracker&) = delete;

    virtual short GetTrackerPatID() const { return 16000; }
    virtual void SetSelRect(const Rect* selection, bool refresh);
    void GetSelRect(Rect& out) const { out = mSelRect; }
    virtual void GetSelRegion(RgnHandle region) const;
    virtual void Draw();
    virtual bool AdjustCursor(Point port);
    virtual bool IsFocus() const { return false; }
    virtual void SetFocus(bool) {}
    // The one-pixel outline of the selection inside the view's image, in view pixels.
    virtual void GetCropRegion(RgnHandle region) const;

    void DoTrack(Point port, double ratio, TrackCallback callback, void* refCon, bool refresh);
    virtual void StartTrack(Point port);
    virtual void ContinueTrack(Point local, bool first);
    virtual void EndTrack(bool refresh);
    virtual void CalcTrackRect();
    virtual void GetLimitRect(Rect& limit) const;
    virtual void MoveCropSelf(const Rect& limit);
    void LimitTrackRect(EFramePos corner, Rect anchor, Rect* ioLimit) const;

    // Draws the rubber band by exclusive or: drawing it twice erases it.
    void DrawTrackRect();
    void ImageRectToLocalRect(Rect& r) const;
    void LocalRectToImageRect(Rect& r) const;
    void SetCropSize(long width, long height, Rect& out) const;

    // Clears the removal-crop flag whatever the argument; nothing sets it again. The main
    // window and the advanced page call it meaning "removable", and rely on the click
    // behaviour that follows from clearing it: a plain click outside the frame keeps it.
    void SetRemovalCropMode(unsigned char) { mRemovalCrop = false; }
    bool GetRemovalCropMode() const { return mRemovalCrop; }
    bool IsSelected() const { return mFramePos != kFrameNone; }

    uint16_t GetFramePos() const { return mFramePos; }
    void SetFramePos(uint16_t pos) { mFramePos = pos; }
    uint16_t GetLastEdges() const { return mLastEdges; }
    void GetTrackRect(Rect& out) const { out = mTrackRect; }
    const Rect& GetHandle(int i) const { return mHandles[i]; }
    LView* GetView() const { return mView; }

protected:
    CScrolledImage* Image() const;
    void ImageBounds(Rect& out) const;

    LView* mView;
    Rect mSelRect{};
    Rect mTrackRect{};
    uint16_t mFramePos = 0;
    uint16_t mLastEdges = 0;
    Rect mHandles[8]{};
    SPoint32 mStartPt{};
    SPoint32 mCurPt{};
    int32_t mQuadrant = 0;
    bool mRemovalCrop = true;
    double mRatio = 0;
};
