/*
 * Clamps a window's content rectangle to the main screen's usable area, with the title bar
 * measured separately because the position taken and returned is that of the content alone.
 */
#include "core/messages/WindowPlacement.h"

#include "classlib/LWindow.h"
#include "toolbox/MacWindows.h"
#include "toolbox/QuickDrawDevices.h"

void MoveWindowInsertInScreen(LWindow* window, short* left, short* top, unsigned char move) {
    if (!window || !window->GetMacWindow())
        return;
    WindowRef mac = window->GetMacWindow();
    Rect area{};
    GetAvailableWindowPositioningBounds(GetMainDevice(), &area);
    Rect titleBar{};
    if (GetWindowBounds(mac, kWindowTitleBarRgn, &titleBar) == noErr)
        area.top = static_cast<short>(area.top + (titleBar.bottom - titleBar.top));
    Rect content{};
    GetWindowBounds(mac, kWindowContentRgn, &content);
    const int width = content.right - content.left;
    const int height = content.bottom - content.top;

    int h = content.left;
    int v = content.top;
    // A zero in either coordinate counts as no position given, so 0 and 300 start from the present
    // place.
    if (left && top && *left != 0 && *top != 0) {
        h = *left;
        v = *top;
    }
    if (h + width > area.right)
        h = area.right - width;
    // Tested after the right edge so that the left one wins: a width of 1200 in an area from 0 to
    // 1000 gives -200, then 0.
    if (h < area.left)
        h = area.left;
    if (v + height > area.bottom)
        v = area.bottom - height;
    if (v < area.top)
        v = area.top;

    if (move)
        MoveWindow(mac, static_cast<short>(h), static_cast<short>(v), false);
    if (left)
        *left = static_cast<short>(h);
    if (top)
        *top = static_cast<short>(v);
}
