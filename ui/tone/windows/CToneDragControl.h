// What the tone windows' dragged icon controls share (the slider of brightness, contrast and
// gamma, and the histogram window's strip of handles): their icons drawn in an offscreen on the
// surrounding tab's background, dimmed while the control is disabled or its window inactive,
// and a drag that follows the mouse from a click.
#pragma once

#include "classlib/LBroadcaster.h"
#include "classlib/LView.h"

class CToneDragControl : public LView, public LBroadcaster {
public:
    // Mouse tracking in window-local points. A click that grabs nothing starts no drag; the
    // drag ends with EndTrack only when it moved the mouse sideways.
    virtual bool BeginDrag(Point inLocal) = 0;
    virtual void ContinueTrack(Point inLocal) = 0;
    virtual void EndTrack(Point inLocal) = 0;

protected:
    explicit CToneDragControl(LStream* inStream) : LView(inStream) {}
    explicit CToneDragControl(const SPaneInfo& inPaneInfo) : LView(inPaneInfo) {}

    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void EnableSelf() override;
    void DisableSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;

    // Draws the icons into the offscreen DrawSelf has set up.
    virtual void DrawIcons() = 0;
    // Called after every drag, whether it moved or not.
    virtual void DragEnded() {}
    // Draws the control at once, outside the update cycle.
    void DrawNow();
    // The icon transform that shows the control enabled or dimmed.
    SInt16 IconTransform() const { return mIconTransform; }

private:
    SInt16 mIconTransform = 0;
};
