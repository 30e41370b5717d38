/*
 * Follows a mouse press by remembering the last inside answer and reporting only when a new point
 * changes it, and draws a pane at once on request.
 */
#include "ui/framework/UFVTracking.h"

#include "classlib/UMouseTracking.h"

namespace UFVTracking {

bool TrackPress(LPane* inPane, const SMouseDownEvent& inMouseDown,
                const std::function<bool(Point)>& inInside,
                const std::function<void(bool, bool)>& inChanged) {
    // The lambda below updates this through its reference, so after FollowPress it holds the last
    // answer.
    bool inside = inInside(inMouseDown.wherePort);
    // Called even when the press starts outside, then with false for both arguments.
    inChanged(inside, false);
    UMouseTracking::FollowPress(inPane->GetMacWindow(), [&](Point local, bool) {
        const bool now = inInside(local);
        if (now != inside) {
            inChanged(now, inside);
            inside = now;
        }
    });
    return inside;
}

void DrawNow(LPane* inPane) {
    if (inPane && inPane->IsVisible() && inPane->GetMacWindow())
        inPane->Draw(nullptr);
}

} // namespace UFVTracking
