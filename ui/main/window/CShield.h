// Keeps the user's clicks and keys out of the scanning window while the message bus still
// holds work, so that nothing the user does overtakes queued operations. Attached to the
// controller, it sees every event the controller dispatches.
#pragma once

#include "classlib/LAttachment.h"
#include "classlib/TArray.h"

class LWindow;

class CShield : public LAttachment {
public:
    // The class library's event message.
    static constexpr MessageT kEventMessage = 810;

    explicit CShield(LWindow* hostWindow);

    // A queued message of this code at the head of the queue does not raise the shield.
    void SetIgnoreMessage(unsigned long code) { mIgnoreCodes.AddItem(code); }

protected:
    void ExecuteSelf(MessageT message, void* ioParam) override;

private:
    LWindow* mHostWindow;
    TArray<unsigned long> mIgnoreCodes;
};
