/*
 * Runs a drag from one mouse click and keeps the icons' dimming in step with two states, enabled
 * and active. Subclasses supply the hit test, the tracking and the icons.
 */
#include "ui/tone/windows/CToneDragControl.h"

#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CIconDB.h"
#include "ui/framework/StOffscreen.h"
#include "ui/framework/UFVTracking.h"
#include "ui/main/preview/UPreviewDrawing.h"

void CToneDragControl::DrawSelf() {
    const RGBColor back = CFVTabsControl::SurroundBackColor(this);
    Rect frame = mFrame;
    // Must stay alive while DrawIcons runs, since the icons are drawn into it.
    StOffscreen offscreen(frame, 32, nullptr, nullptr, &back, srcCopy);
    DrawIcons();
}

void CToneDragControl::ClickSelf(const SMouseDownEvent& inMouseDown) {
    const Point click = inMouseDown.wherePort;
    if (!BeginDrag(click))
        return;
    const Point last = fv::preview::TrackDrag(GetMacWindow(), click,
                                              [this](Point where) { ContinueTrack(where); });
    // A purely vertical move counts as no move, so EndTrack is skipped although DragEnded still
    // follows.
    if (last.h != click.h)
        EndTrack(last);
    DragEnded();
}

void CToneDragControl::DrawNow() {
    UFVTracking::DrawNow(this);
}

void CToneDragControl::EnableSelf() {
    // Icons lose their dimming only when the control is both enabled and active; whichever state
    // changes second refreshes them.
    if (!IsActive())
        return;
    mIconTransform = kTransformNone;
    Refresh();
}

void CToneDragControl::DisableSelf() {
    if (!IsActive())
        return;
    mIconTransform = kTransformDisabled;
    Refresh();
}

void CToneDragControl::ActivateSelf() {
    if (!IsEnabled())
        return;
    mIconTransform = kTransformNone;
    Refresh();
}

void CToneDragControl::DeactivateSelf() {
    if (!IsEnabled())
        return;
    mIconTransform = kTransformDisabled;
    Refresh();
}
