// Placement of the scanning window on the main screen.
#include "ui/main/window/MainWindowPlacement.h"

#include "classlib/LWindow.h"
#include "toolbox/MacWindows.h"
#include "toolbox/QuickDrawDevices.h"

#include <algorithm>

namespace fv::mainwindow {

namespace {

// Without a window the room of a standard title bar is kept free.
constexpr short kDefaultTitleBar = 22;

// Without a window, or when the system can't report the title bar region, the result is
// kDefaultTitleBar; otherwise it is the measured height.
short TitleBarHeight(LWindow* window) {
    if (!window || !window->GetMacWindow())
        return kDefaultTitleBar;
    Rect bar{};
    if (GetWindowBounds(window->GetMacWindow(), kWindowTitleBarRgn, &bar) != noErr)
        return kDefaultTitleBar;
    return short(bar.bottom - bar.top);
}

} // namespace

// The system's positioning bounds leave out the menu bar and the Dock. Callers place content
// rectangles, so the top moves down to leave room for the title bar: a top of 44 with a bar of 22
// becomes 66.
Rect UsableScreenRect(short titleBarHeight) {
    Rect area{};
    GetAvailableWindowPositioningBounds(GetMainDevice(), &area);
    area.top = short(area.top + titleBarHeight);
    return area;
}

// Only the size of `bounds` counts; its position is replaced by the centred one. Without a window
// neither the default size nor the minimum applies, so an empty rectangle stays empty.
Rect CenterOnUsable(const Rect& usable, const Rect& bounds, bool haveWindow, short minWidth,
                    short minHeight) {
    Rect r = bounds;
    const bool empty = r.right <= r.left || r.bottom <= r.top;
    if (empty && haveWindow) {
        const int width = usable.right - usable.left;
        const int height = usable.bottom - usable.top;
        // Rect is ordered top, left, bottom, right, so the height comes first. A usable area of
        // 1000 x 800 gives a window 900 wide and 760 high.
        r = Rect{0, 0, short(height * 95 / 100), short(width * 90 / 100)};
    }
    // The minimum comes after the default size, so that 90 % of a small screen can't fall below
    // it.
    if (haveWindow) {
        if (r.right - r.left < minWidth)
            r.right = short(r.left + minWidth);
        if (r.bottom - r.top < minHeight)
            r.bottom = short(r.top + minHeight);
    }
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    // A window larger than the area gets a negative margin and sticks out equally on both sides:
    // 1200 in a width of 1000 starts 100 left of the area.
    const int left = usable.left + (usable.right - usable.left - width) / 2;
    const int top = usable.top + (usable.bottom - usable.top - height) / 2;
    return Rect{short(top), short(left), short(top + height), short(left + width)};
}

Point PlaceInUsable(const Rect& usable, short left, short top, short width, short height,
                    bool fit, short minWidth, short minHeight, short* outWidth, short* outHeight) {
    int l = left;
    int t = top;
    // The right and bottom edges are corrected before the left and top ones, so a window too large
    // for the area ends at its top-left corner and overhangs to the right and below.
    if (l + width > usable.right)
        l = usable.right - width;
    if (l < usable.left)
        l = usable.left;
    if (t + height > usable.bottom)
        t = usable.bottom - height;
    if (t < usable.top)
        t = usable.top;
    int w = width;
    int h = height;
    if (fit) {
        const int right = std::min<int>(l + w, usable.right);
        const int bottom = std::min<int>(t + h, usable.bottom);
        const int il = std::max<int>(l, usable.left);
        const int it = std::max<int>(t, usable.top);
        const int iw = std::max(0, right - il);
        const int ih = std::max(0, bottom - it);
        // A window that fits keeps its size, even one below the minimum. Once either side is cut,
        // the minimum is applied to both.
        if (iw != w || ih != h) {
            w = std::max<int>(iw, minWidth);
            h = std::max<int>(ih, minHeight);
        }
    }
    if (outWidth)
        *outWidth = short(w);
    if (outHeight)
        *outHeight = short(h);
    return Point{short(t), short(l)};
}

Rect StandardBoundsWithMinimum(const Rect& standard, short minWidth, short minHeight) {
    Rect r = standard;
    if (r.right - r.left < minWidth)
        r.right = short(r.left + minWidth);
    if (r.bottom - r.top < minHeight)
        r.bottom = short(r.top + minHeight);
    return r;
}

// `bounds` is read for its size and then overwritten with the centred rectangle.
void GetCenterOfMainScreen(LWindow* window, Rect& bounds, short minWidth, short minHeight) {
    bounds = CenterOnUsable(UsableScreenRect(TitleBarHeight(window)), bounds, window != nullptr,
                            minWidth, minHeight);
}

void MoveWindowInScreen(LWindow* window, short left, short top, bool fit, short minWidth,
                        short minHeight) {
    if (!window || !window->GetMacWindow())
        return;
    WindowRef mac = window->GetMacWindow();
    Rect content{};
    GetWindowBounds(mac, kWindowContentRgn, &content);
    short width = 0;
    short height = 0;
    const Point at = PlaceInUsable(UsableScreenRect(TitleBarHeight(window)), left, top,
                                   short(content.right - content.left),
                                   short(content.bottom - content.top), fit, minWidth, minHeight,
                                   &width, &height);
    // The Mac window and the LWindow frame are resized together so that they keep the same size.
    if (width != content.right - content.left || height != content.bottom - content.top)
    {
        SizeWindow(mac, width, height, true);
        window->ResizeFrameTo(width, height, true);
    }
    // MoveWindow takes the corner of the content region, the same one PlaceInUsable works with;
    // false keeps the window from coming to the front.
    MoveWindow(mac, at.h, at.v, false);
}

} // namespace fv::mainwindow
