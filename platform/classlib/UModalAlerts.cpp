/*
 * Passes update and activate events on to the current dispatcher when their window is an LWindow
 * other than the alert's own. Other events are left alone.
 */
#include "classlib/UModalAlerts.h"

#include "classlib/LEventDispatcher.h"
#include "classlib/LWindow.h"

Boolean UModalAlerts::ModalEventFilter(DialogRef inDialog, EventRecord* inMacEvent,
                                       DialogItemIndex*) {
    if (!inMacEvent || (inMacEvent->what != updateEvt && inMacEvent->what != activateEvt))
        return false;
    // For these two kinds of event the message field carries the window.
    auto window = reinterpret_cast<WindowRef>(inMacEvent->message);
    if (window == GetDialogWindow(inDialog) || !LWindow::FetchWindowObject(window))
        return false;
    if (LEventDispatcher* dispatcher = LEventDispatcher::GetCurrentEventDispatcher())
        dispatcher->DispatchEvent(*inMacEvent);
    return false;
}
