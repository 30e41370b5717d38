// Graphics devices: the screens windows are placed on. Headless, the screens are a list set
// by configuration (by default one 1440 x 900 screen of 32 bits at the origin); the first
// is the main screen, which carries the menu bar. A presenter or a test may replace the list.
#pragma once

#include "toolbox/QuickDrawTypes.h"

#include <vector>

GDHandle GetMainDevice();
GDHandle GetDeviceList();
GDHandle GetNextDevice(GDHandle device);
// The deepest device whose rectangle meets the global rectangle; null when none does.
GDHandle GetMaxDevice(const Rect* globalRect);
GDHandle GetGDevice();
void SetGDevice(GDHandle device);

// Calls `proc` once for each device under the region (local coordinates of the current
// port), or for every device with allDevices, passing the device's depth.
using DeviceLoopDrawingProcPtr = void (*)(short depth, short deviceFlags, GDHandle targetDevice,
                                          long userData);
using DeviceLoopFlags = uint32_t;
enum : DeviceLoopFlags {
    singleDevices = 1 << 0,
    dontMatchSeeds = 1 << 1,
    allDevices = 1 << 2,
};
void DeviceLoop(RgnHandle drawingRgn, DeviceLoopDrawingProcPtr proc, long userData,
                DeviceLoopFlags flags);

namespace fv::qd {

constexpr int16_t kMenuBarHeight = 22;

struct ScreenConfig {
    Rect bounds;
    int16_t depth;
};

// Replaces the screens (the first is the main screen). Handles of replaced devices stay
// valid (they are no longer listed). Refuses (paramErr) an empty list, an empty rectangle, or a
// depth other than 1, 8, 16 or 32.
OSErr SetScreens(const std::vector<ScreenConfig>& screens);
// Back to the default single screen.
void ResetScreens();

} // namespace fv::qd
