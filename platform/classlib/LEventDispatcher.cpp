/*
 * Routes one event record at a time: DispatchEvent switches on its kind and calls a virtual
 * handler, which finds the receiver through FindWindow, the event's message or the current target.
 * Mouse presses and releases are wrapped as Carbon events and sent to the window's event target;
 * for a press, a handler there can end the matter before the LWindow object hears of it.
 * Dispatchers nest through a static pointer that the constructor takes over and the destructor
 * gives back.
 */
#include "classlib/LEventDispatcher.h"

#include "classlib/LCommander.h"
#include "classlib/LPeriodical.h"
#include "classlib/LWindow.h"
#include "classlib/UCursor.h"
#include "toolbox/CarbonEvents.h"

namespace {

// Offers a click to the handlers of the window's event target, as the system does before its
// own handling; true when one of them handled it (noErr).
bool HandledByWindowTarget(WindowRef inWindow, UInt32 inClass, UInt32 inKind,
                           const EventRecord& inMacEvent) {
    EventTargetRef target = GetWindowEventTarget(inWindow);
    if (!target)
        return false;
    EventRef e = nullptr;
    if (CreateEvent(nullptr, inClass, inKind, 0, kEventAttributeNone, &e) != noErr)
        return false;
    SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof(inWindow), &inWindow);
    SetEventParameter(e, kEventParamWindowRef, typeWindowRef, sizeof(inWindow), &inWindow);
    SetEventParameter(e, kEventParamMouseLocation, typeQDPoint, sizeof(Point), &inMacEvent.where);
    // Copied into a UInt32 so that the size passed matches typeUInt32.
    const UInt32 modifiers = inMacEvent.modifiers;
    SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof(modifiers), &modifiers);
    const OSStatus status = SendEventToEventTarget(e, target);
    // CreateEvent gave this function the reference, so it is released whatever the handlers
    // answered. A status other than noErr counts as not handled.
    ReleaseEvent(e);
    return status == noErr;
}

} // namespace

LEventDispatcher* LEventDispatcher::sCurrentDispatcher = nullptr;

LEventDispatcher::LEventDispatcher() : mPreviousDispatcher(sCurrentDispatcher) {
    sCurrentDispatcher = this;
}

LEventDispatcher::~LEventDispatcher() {
    // Dispatchers must go in the reverse order of their making, since the pointer restored is the
    // one saved at construction.
    if (sCurrentDispatcher == this)
        sCurrentDispatcher = mPreviousDispatcher;
}

void LEventDispatcher::DispatchEvent(const EventRecord& inMacEvent) {
    switch (inMacEvent.what) {
    case mouseDown:
        EventMouseDown(inMacEvent);
        break;
    case mouseUp:
        EventMouseUp(inMacEvent);
        AdjustCursor(inMacEvent);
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
        AdjustCursor(inMacEvent);
        UseIdleTime(inMacEvent);
        break;
    case osEvt:
        // The top byte of the message tells the kind of OS event: 0xFA000000 shifted right by 24
        // is 0xFA, a mouse move. Suspend and resume change nothing here.
        if (((inMacEvent.message & osEvtMessageMask) >> 24) == mouseMovedMessage)
            AdjustCursor(inMacEvent);
        break;
    default:
        break;
    }
    // Runs after the event's own handling, also for kinds the switch ignores; an exception from a
    // handler skips it.
    LPeriodical::DevoteTimeToRepeaters(inMacEvent);
}

Boolean LEventDispatcher::ProcessNextEvent(UInt32 inSleepTicks) {
    EventRecord event{};
    const Boolean got = WaitNextEvent(everyEvent, &event, inSleepTicks, nullptr);
    // Does not depend on `got`: the null event of an empty wait is what drives the cursor and the
    // idlers.
    DispatchEvent(event);
    return got;
}

void LEventDispatcher::AdjustCursor(const EventRecord& inMacEvent) {
    WindowRef macWindow = nullptr;
    const WindowPartCode part = FindWindow(inMacEvent.where, &macWindow);
    LWindow* window = LWindow::FetchWindowObject(macWindow);
    if (window && part == inContent && IsWindowActive(macWindow))
        window->AdjustCursor(inMacEvent.where, inMacEvent);
    else
        UCursor::SetArrow();
}

void LEventDispatcher::EventMouseDown(const EventRecord& inMacEvent) {
    WindowRef macWindow = nullptr;
    const WindowPartCode part = FindWindow(inMacEvent.where, &macWindow);
    LWindow* window = LWindow::FetchWindowObject(macWindow);
    if (!window)
        return;
    if (HandledByWindowTarget(macWindow, kEventClassMouse, kEventMouseDown, inMacEvent))
        return;
    // Stays 0 for parts without a region event, such as the content, and the second offer is then
    // skipped.
    UInt32 regionClick = 0;
    if (part == inGoAway)
        regionClick = kEventWindowClickCloseRgn;
    else if (part == inZoomIn || part == inZoomOut)
        regionClick = kEventWindowClickZoomRgn;
    else if (part == inDrag)
        regionClick = kEventWindowClickDragRgn;
    if (regionClick && HandledByWindowTarget(macWindow, kEventClassWindow, regionClick, inMacEvent))
        return;
    // A floating window is not what FrontNonFloatingWindow answers, so it counts as front by its
    // attribute; otherwise a click in its content would only select it.
    const bool isFront =
        macWindow == FrontNonFloatingWindow() || window->HasAttribute(windAttr_Floating);
    switch (part) {
    case inContent:
        // The click that selects a rear window is used up; its panes do not get it.
        if (!isFront) {
            window->Select();
            return;
        }
        window->ClickInContent(inMacEvent);
        break;
    case inGoAway:
        window->ClickInGoAway(inMacEvent);
        break;
    case inZoomIn:
    case inZoomOut:
        window->ClickInZoom(inMacEvent, part);
        break;
    case inDrag:
        if (!isFront)
            window->Select();
        break;
    default:
        break;
    }
}

void LEventDispatcher::EventMouseUp(const EventRecord& inMacEvent) {
    WindowRef macWindow = nullptr;
    FindWindow(inMacEvent.where, &macWindow);
    // A release outside the windows goes to the front one, so its handlers still hear the end of a
    // press.
    if (!macWindow)
        macWindow = FrontWindow();
    if (LWindow::FetchWindowObject(macWindow))
        HandledByWindowTarget(macWindow, kEventClassMouse, kEventMouseUp, inMacEvent);
}

void LEventDispatcher::EventKeyDown(const EventRecord& inMacEvent) {
    LCommander* target = LCommander::GetTarget();
    if (target)
        target->ProcessKeyPress(inMacEvent);
}

void LEventDispatcher::EventUpdate(const EventRecord& inMacEvent) {
    // Update and activate events carry the window itself in the message, so no hit test is made.
    auto macWindow = reinterpret_cast<WindowRef>(inMacEvent.message);
    if (LWindow* window = LWindow::FetchWindowObject(macWindow))
        window->HandleUpdate();
}

void LEventDispatcher::EventActivate(const EventRecord& inMacEvent) {
    auto macWindow = reinterpret_cast<WindowRef>(inMacEvent.message);
    LWindow* window = LWindow::FetchWindowObject(macWindow);
    if (!window)
        return;
    // Both directions arrive as activateEvt; this bit alone tells them apart.
    if (inMacEvent.modifiers & activeFlag)
        window->Activate();
    else
        window->Deactivate();
}

void LEventDispatcher::UseIdleTime(const EventRecord& inMacEvent) {
    LPeriodical::DevoteTimeToIdlers(inMacEvent);
}
