// Runs a dialog box made from a layout: the handler is the dialog's super commander and hears
// the messages of its controls. Each DoDialog call handles one event and answers the last
// message heard (msg_Nothing when none). Clicks outside the dialog's window are ignored;
// update events reach every window of the class library.
//
// When the modal time-out of the Dialog Manager passes without a message, the handler acts as
// the user pressing the dialog's cancel button would (or answers msg_Cancel when it has none),
// so an unanswered dialog ends in tests.
#pragma once

#include "classlib/LCommander.h"
#include "classlib/LListener.h"
#include "toolbox/Dialogs.h"

#include <memory>

class LWindow;

class StDialogHandler : public LCommander, public LListener {
public:
    // Throws when the layout cannot be made.
    StDialogHandler(ResIDT inDialogResID, LCommander* inSuper);
    ~StDialogHandler() override;

    LWindow* GetDialog() const { return mDialog; }
    virtual MessageT DoDialog();
    void ListenToMessage(MessageT inMessage, void* ioParam) override;

private:
    LWindow* mDialog = nullptr; // a sub-commander: deleted with the handler
    MessageT mMessage = msg_Nothing;
    fv::dialogs::StModalRun mRun;
    bool mTimedOut = false;
};
