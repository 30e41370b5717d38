/*
 * Keeps an ordered list of attachments and puts each message to them in turn. An attachment is
 * owned when its owner host points back here, and that pointer decides what RemoveAllAttachments
 * deletes.
 */
#include "classlib/LAttachable.h"

#include "classlib/TArrayIterator.h"

LAttachable::~LAttachable() {
    RemoveAllAttachments();
}

void LAttachable::AddAttachment(LAttachment* inAttachment, LAttachment* inBefore,
                                Boolean inOwnsAttachment) {
    if (!inAttachment || mAttachments.ContainsItem(inAttachment))
        return;
    ArrayIndexT at = inBefore ? mAttachments.FetchIndexOf(inBefore) : LArray::index_Bad;
    if (at == LArray::index_Bad)
        at = LArray::index_Last;
    mAttachments.InsertItemsAt(1, at, inAttachment);
    if (inOwnsAttachment)
        inAttachment->SetOwnerHost(this);
}

void LAttachable::RemoveAttachment(LAttachment* inAttachment) {
    mAttachments.Remove(inAttachment);
    if (inAttachment && inAttachment->GetOwnerHost() == this)
        inAttachment->SetOwnerHost(nullptr);
}

void LAttachable::RemoveAllAttachments() {
    while (mAttachments.GetCount() > 0) {
        LAttachment* a = mAttachments[LArray::index_Last];
        bool owned = a->GetOwnerHost() == this;
        // RemoveAttachment clears the owner host, so ownership is read before it, and the
        // attachment's destructor then has no host to call back.
        RemoveAttachment(a);
        if (owned)
            delete a;
    }
}

Boolean LAttachable::ExecuteAttachments(MessageT inMessage, void* ioParam) {
    TArrayIterator<LAttachment*> iterate(mAttachments);
    LAttachment* a = nullptr;
    while (iterate.Next(a)) {
        // The first false ends the walk, so later attachments do not see the message.
        if (!a->Execute(inMessage, ioParam))
            return false;
    }
    return true;
}
