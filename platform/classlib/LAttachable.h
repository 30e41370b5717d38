// A host of attachments. Attachments it owns are deleted with it (or by RemoveAllAttachments);
// the others are only forgotten.
#pragma once

#include "classlib/LAttachment.h"
#include "classlib/TArray.h"

class LAttachable {
public:
    LAttachable() = default;
    virtual ~LAttachable();
    LAttachable(const LAttachable&) = delete;
    LAttachable& operator=(const LAttachable&) = delete;

    // Places the attachment before `inBefore` (last when null or not attached here).
    virtual void AddAttachment(LAttachment* inAttachment, LAttachment* inBefore = nullptr,
                               Boolean inOwnsAttachment = true);
    virtual void RemoveAttachment(LAttachment* inAttachment);
    virtual void RemoveAllAttachments();
    // Offers the message to the attachments in order: true when there are none; otherwise the
    // AND of their answers, stopping at the first false (that attachment did the work).
    virtual Boolean ExecuteAttachments(MessageT inMessage, void* ioParam);

    const TArray<LAttachment*>& GetAttachments() const { return mAttachments; }

private:
    TArray<LAttachment*> mAttachments;
};
