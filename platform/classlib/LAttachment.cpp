/*
 * Filters messages by number and runs ExecuteSelf on a match; a subclass puts its action there.
 */
#include "classlib/LAttachment.h"

#include "classlib/LAttachable.h"

LAttachment::LAttachment(MessageT inMessage, Boolean inExecuteHost)
    : mMessage(inMessage), mExecuteHost(inExecuteHost) {}

LAttachment::~LAttachment() {
    if (mOwnerHost)
        mOwnerHost->RemoveAttachment(this);
}

Boolean LAttachment::Execute(MessageT inMessage, void* ioParam) {
    if (inMessage != mMessage && mMessage != msg_AnyMessage)
        return true;
    ExecuteSelf(inMessage, ioParam);
    // Read after ExecuteSelf, so the action can still change the answer through SetExecuteHost.
    return mExecuteHost;
}

void LAttachment::ExecuteSelf(MessageT, void*) {}
