// Helpers for the tests of controls, dialogs and windows: events posted as a user would give
// them, and pixels read back from a window.
#pragma once

#include "platform/toolbox/QdTestSupport.h"
#include "toolbox/CarbonEvents.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Events.h"
#include "toolbox/MacWindows.h"

#include <vector>

namespace fv::test {

inline void PostKeyDown(unsigned char ch, UInt32 modifiers = 0) {
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyDown, 0, kEventAttributeUserEvent, &e);
    const UInt32 code = 0;
    SetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, 1, &ch);
    SetEventParameter(e, kEventParamKeyCode, typeUInt32, 4, &code);
    SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, 4, &modifiers);
    PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard);
    ReleaseEvent(e);
}

inline void PostMouse(UInt32 kind, Point globalWhere, UInt32 modifiers = 0) {
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassMouse, kind, 0, kEventAttributeUserEvent, &e);
    SetEventParameter(e, kEventParamMouseLocation, typeQDPoint, sizeof(globalWhere), &globalWhere);
    if (modifiers)
        SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, 4, &modifiers);
    PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard);
    ReleaseEvent(e);
}

inline Point GlobalOf(WindowRef window, short h, short v) {
    Rect content{};
    GetWindowBounds(window, kWindowContentRgn, &content);
    return Point{static_cast<short>(content.top + v), static_cast<short>(content.left + h)};
}

// A click at a window-local point, released where it was pressed (or at `releaseH/V`).
inline void PostClick(WindowRef window, short h, short v) {
    PostMouse(kEventMouseDown, GlobalOf(window, h, v));
    PostMouse(kEventMouseUp, GlobalOf(window, h, v));
}

inline uint32_t WindowPixel(WindowRef window, short h, short v) {
    return PixelOf(GetWindowPort(window), h, v);
}

// The window's own pixels as 0xRRGGBB, row by row.
inline std::vector<uint32_t> PortPixels(WindowRef window) {
    PixMapHandle map = GetPortPixMap(GetWindowPort(window));
    Rect bounds;
    GetPixBounds(map, &bounds);
    const auto* base = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(map));
    const long rowBytes = GetPixRowBytes(map);
    std::vector<uint32_t> out;
    for (int v = 0; v < bounds.bottom - bounds.top; ++v) {
        for (int h = 0; h < bounds.right - bounds.left; ++h) {
            const uint8_t* p = base + v * rowBytes + h * 4;
            out.push_back(uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        }
    }
    return out;
}

} // namespace fv::test
