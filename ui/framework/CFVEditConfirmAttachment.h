// Confirms a dirty numeric edit field before a click elsewhere acts: attached to the top
// commander with the class library's event message, it sees every mouse-down in a window of
// the data source first. When the field's listeners reject or correct the text, the click is
// dropped (the host's action does not run).
#pragma once

#include "classlib/LAttachment.h"

class CFVEditConfirmAttachment : public LAttachment {
public:
    CFVEditConfirmAttachment(MessageT inMessage, bool inExecuteHost)
        : LAttachment(inMessage, inExecuteHost) {}

protected:
    void ExecuteSelf(MessageT inMessage, void* ioParam) override;
};
