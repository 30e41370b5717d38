// Following the mouse while its button is held after a press in a window: every move and the
// release are handed over, in the window's local coordinates, until the button comes up.
#pragma once

#include "toolbox/MacWindows.h"

#include <functional>

namespace UMouseTracking {

// Calls `inMoved(local, released)` for each drag and for the release; answers when the
// button is up (also when the release never reached the queue).
void FollowPress(WindowRef inWindow, const std::function<void(Point, bool)>& inMoved);

} // namespace UMouseTracking
