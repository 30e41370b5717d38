// Following a press on a custom control until the button comes up: the control hears every
// change of "inside" (HotSpotAction-style) and the final answer, without the Control Manager.
#pragma once

#include "classlib/LPane.h"

#include <functional>

namespace UFVTracking {

// Calls `inChanged(currInside, prevInside)` at the start (inside, not before) and whenever
// the mouse crosses the edge `inInside` draws (window-local points); answers whether the
// button came up inside.
bool TrackPress(LPane* inPane, const SMouseDownEvent& inMouseDown,
                const std::function<bool(Point)>& inInside,
                const std::function<void(bool, bool)>& inChanged);

// Draws the pane now (when it is visible in a window) rather than at the next update.
void DrawNow(LPane* inPane);

} // namespace UFVTracking
