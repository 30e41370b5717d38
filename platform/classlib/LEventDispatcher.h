// The event dispatcher: hands classic events to the class library's windows, panes and
// commanders. The most recently made dispatcher is the current one.
//
// Mouse-downs go to the window under the mouse (a click in an inactive window selects it;
// a click in its content goes to the pane under it; a click in the close box asks the window
// to close); keys go to the target commander; update and activate events to their window;
// null events give time to the idlers. Every event gives time to the repeaters.
#pragma once

#include "toolbox/Events.h"

class LEventDispatcher {
public:
    LEventDispatcher();
    virtual ~LEventDispatcher();
    LEventDispatcher(const LEventDispatcher&) = delete;
    LEventDispatcher& operator=(const LEventDispatcher&) = delete;

    static LEventDispatcher* GetCurrentEventDispatcher() { return sCurrentDispatcher; }

    virtual void DispatchEvent(const EventRecord& inMacEvent);
    // Waits up to `inSleepTicks` for an event and dispatches it (a null event when none
    // came); answers whether a real event came.
    Boolean ProcessNextEvent(UInt32 inSleepTicks = 0);
    // The cursor for the mouse in the event: the active window under it adjusts it
    // (AdjustCursor), elsewhere the arrow. Null events, mouse moves and releases do this.
    virtual void AdjustCursor(const EventRecord& inMacEvent);

protected:
    // The window's event target sees the mouse-down first, then the click in its close, zoom
    // or drag region; a handler that answers noErr ends the click there.
    virtual void EventMouseDown(const EventRecord& inMacEvent);
    // Offered to the event target of the window under the mouse (or the front window).
    virtual void EventMouseUp(const EventRecord& inMacEvent);
    virtual void EventKeyDown(const EventRecord& inMacEvent);
    virtual void EventUpdate(const EventRecord& inMacEvent);
    virtual void EventActivate(const EventRecord& inMacEvent);
    virtual void UseIdleTime(const EventRecord& inMacEvent);

private:
    static LEventDispatcher* sCurrentDispatcher;
    LEventDispatcher* mPreviousDispatcher = nullptr;
};
