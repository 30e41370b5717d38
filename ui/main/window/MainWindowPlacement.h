// Where the scanning window goes on the screen: centred in the area for windows below the
// title bar, never smaller than its minimum size, and pulled back inside that area.
#pragma once

#include "toolbox/QuickDraw.h"

class LWindow;

namespace fv::mainwindow {

// The area for windows of the main screen with its top moved down by the title bar's height.
Rect UsableScreenRect(short titleBarHeight);

// The rectangle a window of minimum size (minWidth, minHeight) takes, centred on `usable`.
// An empty `bounds` of a window becomes 90 % of the usable width and 95 % of its height first.
Rect CenterOnUsable(const Rect& usable, const Rect& bounds, bool haveWindow, short minWidth,
                    short minHeight);

// The top-left corner that keeps a window of width x height inside `usable`; with `fit` the
// size is cut to the area, but not below the minimum. `outWidth`/`outHeight` receive the size.
Point PlaceInUsable(const Rect& usable, short left, short top, short width, short height,
                    bool fit, short minWidth, short minHeight, short* outWidth, short* outHeight);

// The standard bounds for a screen, widened and heightened to the minimum size; the top-left
// corner stays.
Rect StandardBoundsWithMinimum(const Rect& standard, short minWidth, short minHeight);

// The window-level forms.
void GetCenterOfMainScreen(LWindow* window, Rect& bounds, short minWidth, short minHeight);
void MoveWindowInScreen(LWindow* window, short left, short top, bool fit, short minWidth,
                        short minHeight);

} // namespace fv::mainwindow
