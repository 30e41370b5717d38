#include "ui/framework/UFVTracking.h"

#include "toolbox/CarbonEvents.h"
#include "toolbox/EventQueue.h"
#include "toolbox/MacWindows.h"

namespace {

// A display reports the button's state a moment before the events that led to it reach the
// queue: a released button still waits that moment for them.
constexpr EventTimeout kReleaseGrace = 0.05;

} // namespace

namespace UFVTracking {

bool TrackPress(LPane* inPane, const SMouseDownEvent& inMouseDown,
                const std::function<bool(Point)>& inInside,
                const std::function<void(bool, bool)>& inChanged) {
    bool inside = inInside(inMouseDown.wherePort);
    inChanged(inside, false);
    WindowRef window = inPane->GetMacWindow();
    const EventTypeSpec mouseTypes[] = {{kEventClassMouse, kEventMouseDragged},
                                        {kEventClassMouse, kEventMouseUp}};
    for (;;) {
        EventRef event = nullptr;
        if (ReceiveNextEvent(2, mouseTypes, kEventDurationNoWait, true, &event) != noErr) {
            const EventTimeout wait = Button() ? kEventDurationForever : kReleaseGrace;
            if (ReceiveNextEvent(2, mouseTypes, wait, true, &event) != noErr)
                break;
        }
        Point where{};
        GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof(where),
                          nullptr, &where);
        const bool released = GetEventKind(event) == kEventMouseUp;
        ReleaseEvent(event);
        Rect content{};
        if (window)
            GetWindowBounds(window, kWindowContentRgn, &content);
        const Point local{short(where.v - content.top), short(where.h - content.left)};
        const bool now = inInside(local);
        if (now != inside) {
            inChanged(now, inside);
            inside = now;
        }
        if (released)
            break;
    }
    return inside;
}

void DrawNow(LPane* inPane) {
    if (inPane && inPane->IsVisible() && inPane->GetMacWindow())
        inPane->Draw(nullptr);
}

} // namespace UFVTracking
