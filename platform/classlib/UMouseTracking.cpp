#include "classlib/UMouseTracking.h"

#include "toolbox/CarbonEvents.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Events.h"

namespace {

// A display reports the button's state a moment before the events that led to it reach the
// queue: a released button still waits that moment for them.
constexpr EventTimeout kReleaseGrace = 0.05;

} // namespace

namespace UMouseTracking {

void FollowPress(WindowRef inWindow, const std::function<void(Point, bool)>& inMoved) {
    const EventTypeSpec mouseTypes[] = {{kEventClassMouse, kEventMouseDragged},
                                        {kEventClassMouse, kEventMouseUp}};
    for (;;) {
        EventRef event = nullptr;
        if (ReceiveNextEvent(2, mouseTypes, kEventDurationNoWait, true, &event) != noErr) {
            const EventTimeout wait = Button() ? kEventDurationForever : kReleaseGrace;
            if (ReceiveNextEvent(2, mouseTypes, wait, true, &event) != noErr)
                return;
        }
        Point where{};
        GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof(where),
                          nullptr, &where);
        const bool released = GetEventKind(event) == kEventMouseUp;
        ReleaseEvent(event);
        Rect content{};
        if (inWindow)
            GetWindowBounds(inWindow, kWindowContentRgn, &content);
        inMoved(Point{short(where.v - content.top), short(where.h - content.left)}, released);
        if (released)
            return;
    }
}

} // namespace UMouseTracking
