#include "ui/framework/CFVWindow.h"

#include "toolbox/CarbonEvents.h"
#include "toolbox/EventQueue.h"

void CFVWindow::ProcessEvent() {
    EventRef event = nullptr;
    if (ReceiveNextEvent(0, nullptr, kEventDurationMillisecond, true, &event) != noErr || !event)
        return;
    SendEventToEventTarget(event, GetEventDispatcherTarget());
    ReleaseEvent(event);
}
