// Watches an abort dialog: Escape, Command-period, a click on its abort control and, when
// asked, Return or Enter abort the operation the dialog covers.
#pragma once

#include "classlib/LAttachment.h"
#include "classlib/LListener.h"

class LControl;

// Messages of the attachment, sent through its host's attachments.
constexpr MessageT msg_BeginAbortCheck = 'BAbt'; // parameter: the abort control, or null
constexpr MessageT msg_ReturnKeyAborts = 'BMok'; // parameter: bool*
constexpr MessageT msg_CheckAbort = 'Abrt';      // parameter: bool* (out)
constexpr MessageT msg_EndAbortCheck = 'EAbt';

class CAbortCheckAttachment : public LAttachment, public LListener {
public:
    CAbortCheckAttachment(long message, unsigned char executeHost);

    void ListenToMessage(long message, void* param) override;

protected:
    void ExecuteSelf(long message, void* param) override;

private:
    void PollOneEvent();
    void Abort();

    LControl* mAbortControl = nullptr;
    bool mAborted = false;
    bool mActive = false;
    bool mReturnKeyAborts = false;
};
