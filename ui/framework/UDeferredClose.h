// Closing a window from inside one of its own controls' broadcasts would delete the control
// while it still runs: the window is hidden at once and deleted at the class library's next
// repeater turn instead.
#pragma once

#include "classlib/LWindow.h"

namespace fv::ui {

void CloseWindowLater(LWindow* inWindow);

} // namespace fv::ui
