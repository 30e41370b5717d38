#include "ui/framework/CFVWindow.h"

#include "core/support/StBundleRes.h"
#include "toolbox/CarbonEvents.h"
#include "toolbox/EventQueue.h"

bool CFVWindow::sClickContent = false;

void CFVWindow::Initialize() {
    sClickContent = false;
}

void CFVWindow::Terminate() {
    sClickContent = false;
}

void CFVWindow::ProcessEvent() {
    StCurResAndSetFVResFile resFile;
    EventRef event = nullptr;
    if (ReceiveNextEvent(0, nullptr, kEventDurationMillisecond, true, &event) != noErr || !event)
        return;
    SendEventToEventTarget(event, GetEventDispatcherTarget());
    ReleaseEvent(event);
}
