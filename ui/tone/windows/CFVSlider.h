// The tone windows' horizontal slider: an icon thumb on the window's background that maps a
// value range onto the slider's width, follows the mouse and broadcasts its value.
//
// Layout description, after the view's: minimum, maximum and initial value (32 bits each).
//
// Broadcasts its own pane id: with a pointer to the value when a drag starts and at every
// move, and once with no parameter when a drag that moved the mouse sideways ends.
#pragma once

#include "ui/framework/CIconDB.h"
#include "ui/tone/windows/CToneDragControl.h"

#include <cstdint>

class CFVSlider : public CToneDragControl {
public:
    static constexpr ClassIDT class_ID = 'FVSd';
    static constexpr SInt32 kThumbIcon = 20108;

    explicit CFVSlider(LStream* inStream);
    CFVSlider(const SPaneInfo& inPaneInfo, SInt32 inMin, SInt32 inMax, SInt32 inValue);

    // Stored as given (no clamping, no broadcast) and drawn at once.
    void SetValue(SInt32 inValue) override;
    SInt32 GetValue() const override { return mValue; }
    SInt32 GetMinValue() const { return mMinValue; }
    SInt32 GetMaxValue() const { return mMaxValue; }
    bool IsTracking() const { return mTracking; }

    // The thumb for a value, window-local: 8 pixels left and 7 right of its centre.
    void GetHandleRect(Rect& outRect, SInt32 inValue) const;
    // The value for a position counted from the slider's left edge, clamped to the range.
    SInt32 DPtoLP(SInt32 inX) const;

    // Mouse tracking in window-local points.
    void StartTrack(Point inLocal);
    bool BeginDrag(Point inLocal) override;
    void ContinueTrack(Point inLocal) override;
    void EndTrack(Point inLocal) override;

protected:
    void FinishCreateSelf() override;
    void DrawIcons() override;
    void DragEnded() override { mTracking = false; }

private:
    // The thumb's drawn area: 16 pixels high from the top, one pixel wider.
    Rect ThumbArea(SInt32 inValue) const;
    void MoveTo(Point inLocal);

    bool mTracking = false;
    CIconRefHolder mThumbIcon;
    SInt32 mValue = 0;
    SInt32 mMinValue = 0;
    SInt32 mMaxValue = 0;
};
