// Confirms a dirty edit field before anything else acts on its value: offered its message,
// it has the target edit field take its text as its value.
#pragma once

#include "classlib/LAttachment.h"

class CFVEditConfirmAttachment : public LAttachment {
public:
    CFVEditConfirmAttachment(MessageT message, bool executeHost)
        : LAttachment(message, executeHost) {}

protected:
    void ExecuteSelf(MessageT message, void* param) override;
};
