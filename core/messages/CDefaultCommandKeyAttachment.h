// Command-W closes the framework's front window when it has a close box.
#pragma once

#include "classlib/LAttachment.h"

class CDefaultCommandKeyAttachment : public LAttachment {
public:
    CDefaultCommandKeyAttachment(long message, unsigned char executeHost);

protected:
    void ExecuteSelf(long message, void* param) override;
};
