// An attachment: behaviour added to a host (an LAttachable) from outside. The host offers it
// messages; the attachment acts on its own message (or on every message) and answers whether
// the host should still perform its own action.
#pragma once

#include "classlib/PP_Types.h"

class LAttachable;

class LAttachment {
public:
    explicit LAttachment(MessageT inMessage = msg_AnyMessage, Boolean inExecuteHost = true);
    // Leaves its owner host.
    virtual ~LAttachment();
    LAttachment(const LAttachment&) = delete;
    LAttachment& operator=(const LAttachment&) = delete;

    virtual void SetMessage(MessageT inMessage) { mMessage = inMessage; }
    MessageT GetMessage() const { return mMessage; }
    virtual void SetExecuteHost(Boolean inExecuteHost) { mExecuteHost = inExecuteHost; }
    Boolean GetExecuteHost() const { return mExecuteHost; }
    virtual void SetOwnerHost(LAttachable* inOwnerHost) { mOwnerHost = inOwnerHost; }
    LAttachable* GetOwnerHost() const { return mOwnerHost; }

    // For its message (or any message with msg_AnyMessage) runs ExecuteSelf and answers the
    // execute-host flag; true for other messages.
    virtual Boolean Execute(MessageT inMessage, void* ioParam);

protected:
    virtual void ExecuteSelf(MessageT inMessage, void* ioParam);

    MessageT mMessage;
    LAttachable* mOwnerHost = nullptr;
    Boolean mExecuteHost;
};
