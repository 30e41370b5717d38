/*
 * Runs a modal dialog one event per DoDialog call: the event is fetched and dispatched, and the
 * message that ListenToMessage stored meanwhile is returned, or msg_Nothing. When the run times
 * out without a message, the dialog is cancelled on the user's behalf.
 */
#include "classlib/StDialogHandler.h"

#include "classlib/LControl.h"
#include "classlib/LDialogBox.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/LPeriodical.h"

StDialogHandler::StDialogHandler(ResIDT inDialogResID, LCommander* inSuper) : LCommander(inSuper) {
    mDialog = LWindow::CreateWindow(inDialogResID, this);
}

StDialogHandler::~StDialogHandler() = default;

void StDialogHandler::ListenToMessage(MessageT inMessage, void*) {
    mMessage = inMessage;
}

MessageT StDialogHandler::DoDialog() {
    EventRecord event{};
    WaitNextEvent(everyEvent, &event, 1, nullptr);
    bool handled = false;
    if (event.what == mouseDown) {
        WindowRef macWindow = nullptr;
        FindWindow(event.where, &macWindow);
        // A modal dialog keeps clicks to itself.
        handled = !mDialog || macWindow != mDialog->GetMacWindow();
    }
    if (!handled) {
        if (LEventDispatcher* dispatcher = LEventDispatcher::GetCurrentEventDispatcher()) {
            dispatcher->DispatchEvent(event);
        } else {
            LEventDispatcher local;
            local.DispatchEvent(event);
        }
    }
    // Taking the message clears it, so it is returned once; if several arrive during one event,
    // the last one wins.
    MessageT message = mMessage;
    mMessage = msg_Nothing;
    if (message == msg_Nothing && !mTimedOut && mRun.TimedOut()) {
        // Set before the simulated click, so the forced cancel happens only once per handler.
        mTimedOut = true;
        auto* dialog = dynamic_cast<LDialogBox*>(mDialog);
        auto* cancel =
            dialog ? dynamic_cast<LControl*>(dialog->FindPaneByID(dialog->GetCancelButtonID()))
                   : nullptr;
        if (cancel)
            cancel->SimulateHotSpotClick(kControlButtonPart);
        // The click may have stored a message of its own, which takes precedence; without a cancel
        // button the answer is msg_Cancel.
        message = mMessage != msg_Nothing ? mMessage : msg_Cancel;
        mMessage = msg_Nothing;
    }
    return message;
}
