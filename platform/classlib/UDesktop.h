// The desktop: the class library's windows in the window list's order.
#pragma once

#include "classlib/LWindow.h"

class UDesktop {
public:
    // The front-most visible window of the class library of each layer (null when none).
    static LWindow* FetchTopRegular();
    static LWindow* FetchTopModal();
    static LWindow* FetchTopFloater();
    static LWindow* FetchBottomFloater();
    // Deactivates every window of the class library (before an alert); Activate makes the
    // front-most visible window of the class library active again, with its floaters.
    static void Deactivate();
    static void Activate();
};
