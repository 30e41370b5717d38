// The commands that reach the scan controller up the commander chain from its windows.
#pragma once

#include "classlib/PP_Types.h"

// An event of the host's, passed on while the windows are up.
constexpr CommandT kCmdHostEvent = 'Evnt';
// The window closes; the one before it lets the window keep its record first.
constexpr CommandT kCmdClose = 4;
constexpr CommandT kCmdBeforeClose = 10;
// The user cancels the scan under way.
constexpr CommandT kCmdCancel = -1000;
constexpr CommandT kCmdScan = 'Scan';
// The user asked to cancel while a question was up.
constexpr CommandT kCmdCancelQuery = 'piCl';
// A step of the multi-crop scan of the photos on the glass.
constexpr CommandT kCmdMultiCrop = 'MlCp';
