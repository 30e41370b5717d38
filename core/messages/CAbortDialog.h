// A window the user can cancel an operation from: IsAbort answers whether they did.
#pragma once

#include "classlib/LAttachable.h"
#include "core/messages/ShowDlog.h"

class CAbortDialog : public ShowDlog, public LAttachable {
public:
    // `abortPane` names the control that cancels (0: none); with `returnKeyAborts` Return and
    // Enter cancel too.
    CAbortDialog(short layout, short* err, unsigned char show, long abortPane,
                 unsigned char returnKeyAborts);
    ~CAbortDialog() override;

    // Handles one pending event and answers whether the operation was cancelled; once
    // cancelled, it stays so.
    bool IsAbort();
};
