/*
 * Polls the event queue on behalf of a long operation and remembers whether the user cancelled it.
 * The begin message arms polling and links the object to the abort control; each check message
 * then handles one event and reports the flag, and the end message stops the polling. Keys and
 * clicks on the control end in the same flag, which stays set until the next begin message clears
 * it.
 */
#include "core/messages/CAbortCheckAttachment.h"

#include "classlib/LControl.h"
#include "classlib/LEventDispatcher.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"

CAbortCheckAttachment::CAbortCheckAttachment(long message, unsigned char executeHost)
    : LAttachment(message, executeHost != 0) {}

void CAbortCheckAttachment::ExecuteSelf(long message, void* param) {
    mExecuteHost = true;
    switch (message) {
    case msg_BeginAbortCheck:
        mAborted = false;
        mActive = true;
        mAbortControl = static_cast<LControl*>(param);
        if (mAbortControl)
            mAbortControl->AddListener(this);
        break;
    case msg_ReturnKeyAborts:
        if (param)
            mReturnKeyAborts = *static_cast<bool*>(param);
        break;
    case msg_CheckAbort:
        if (mActive)
            PollOneEvent();
        if (param)
            *static_cast<bool*>(param) = mAborted;
        break;
    case msg_EndAbortCheck:
        // Later checks take no more events but still report the last answer.
        mActive = false;
        break;
    default:
        break;
    }
}

void CAbortCheckAttachment::PollOneEvent() {
    LEventDispatcher* dispatcher = LEventDispatcher::GetCurrentEventDispatcher();
    if (!dispatcher)
        return;
    EventRecord event{};
    // With a sleep of 0 the call returns at once when nothing is pending, so a check does not hold
    // up the operation.
    WaitNextEvent(everyEvent, &event, 0, nullptr);
    if (event.what != keyDown && event.what != autoKey) {
        dispatcher->DispatchEvent(event);
        return;
    }
    const unsigned char ch = static_cast<unsigned char>(event.message & charCodeMask);
    const bool returnKey = (ch == char_Return || ch == char_Enter) && mReturnKeyAborts;
    const bool cancelKey = ch == char_Escape || ((event.modifiers & cmdKey) && ch == '.');
    if (returnKey || cancelKey) {
        Abort();
        return;
    }
    dispatcher->DispatchEvent(event);
}

void CAbortCheckAttachment::Abort() {
    // The control may have gone with its window; the link to it tells.
    if (mAbortControl && HasBroadcaster(mAbortControl)) {
        // The flag is not set here: the control's value message sets it in ListenToMessage.
        mAbortControl->SimulateHotSpotClick(kControlButtonPart);
        return;
    }
    mAborted = true;
}

void CAbortCheckAttachment::ListenToMessage(long message, void*) {
    if (mActive && mAbortControl && HasBroadcaster(mAbortControl) &&
        message == mAbortControl->GetValueMessage())
        mAborted = true;
}
