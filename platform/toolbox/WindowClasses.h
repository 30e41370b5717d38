#pragma once
// What a window's class says about the input it takes: the classes that hold the user's input
// away from the windows behind them (alerts, dialogs, sheets). The window manager is told they
// are dialogs, and a window behind one answers nothing until it goes.

#include "toolbox/MacWindows.h"

inline bool IsModalWindowClass(WindowClass c) {
    switch (c) {
    case kAlertWindowClass:
    case kMovableAlertWindowClass:
    case kModalWindowClass:
    case kMovableModalWindowClass:
    case kSheetWindowClass:
    case kSheetAlertWindowClass:
        return true;
    default:
        return false;
    }
}
