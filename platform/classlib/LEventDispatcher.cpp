#include "classlib/LEventDispatcher.h"

#include "classlib/LCommander.h"
#include "classlib/LPeriodical.h"
#include "classlib/LWindow.h"

LEventDispatcher* LEventDispatcher::sCurrentDispatcher = nullptr;

LEventDispatcher::LEventDispatcher() : mPreviousDispatcher(sCurrentDispatcher) {
    sCurrentDispatcher = this;
}

LEventDispatcher::~LEventDispatcher() {
    if (sCurrentDispatcher == this)
        sCurrentDispatcher = mPreviousDispatcher;
}

void LEventDispatcher::DispatchEvent(const EventRecord& inMacEvent) {
    switch (inMacEvent.what) {
    case mouseDown:
        EventMouseDown(inMacEvent);
        break;
    case keyDown:
    case autoKey:
        EventKeyDown(inMacEvent);
        break;
    case updateEvt:
        EventUpdate(inMacEvent);
        break;
    case activateEvt:
        EventActivate(inMacEvent);
        break;
    case nullEvent:
        UseIdleTime(inMacEvent);
        break;
    default:
        break;
    }
    LPeriodical::DevoteTimeToRepeaters(inMacEvent);
}

Boolean LEventDispatcher::ProcessNextEvent(UInt32 inSleepTicks) {
    EventRecord event{};
    const Boolean got = WaitNextEvent(everyEvent, &event, inSleepTicks, nullptr);
    DispatchEvent(event);
    return got;
}

void LEventDispatcher::EventMouseDown(const EventRecord& inMacEvent) {
    WindowRef macWindow = nullptr;
    const WindowPartCode part = FindWindow(inMacEvent.where, &macWindow);
    LWindow* window = LWindow::FetchWindowObject(macWindow);
    if (!window)
        return;
    const bool isFront =
        macWindow == FrontNonFloatingWindow() || window->HasAttribute(windAttr_Floating);
    switch (part) {
    case inContent:
        if (!isFront) {
            window->Select();
            return;
        }
        window->ClickInContent(inMacEvent);
        break;
    case inGoAway:
        window->AttemptClose();
        break;
    case inDrag:
        if (!isFront)
            window->Select();
        break;
    default:
        break;
    }
}

void LEventDispatcher::EventKeyDown(const EventRecord& inMacEvent) {
    LCommander* target = LCommander::GetTarget();
    if (target)
        target->ProcessKeyPress(inMacEvent);
}

void LEventDispatcher::EventUpdate(const EventRecord& inMacEvent) {
    auto macWindow = reinterpret_cast<WindowRef>(inMacEvent.message);
    if (LWindow* window = LWindow::FetchWindowObject(macWindow))
        window->HandleUpdate();
}

void LEventDispatcher::EventActivate(const EventRecord& inMacEvent) {
    auto macWindow = reinterpret_cast<WindowRef>(inMacEvent.message);
    LWindow* window = LWindow::FetchWindowObject(macWindow);
    if (!window)
        return;
    if (inMacEvent.modifiers & activeFlag)
        window->Activate();
    else
        window->Deactivate();
}

void LEventDispatcher::UseIdleTime(const EventRecord& inMacEvent) {
    LPeriodical::DevoteTimeToIdlers(inMacEvent);
}
