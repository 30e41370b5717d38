// Changing the size of a class-library window: its top view and the system window together.
#pragma once

#include "classlib/LWindow.h"

namespace fv::ui {

void ResizeWindowTo(LWindow* inWindow, SInt16 inWidth, SInt16 inHeight);
void ResizeWindowBy(LWindow* inWindow, SInt16 inWidthDelta, SInt16 inHeightDelta);
// The window's content size.
SDimension16 WindowSize(const LWindow* inWindow);

} // namespace fv::ui
