/*
 * Keeps both ends of a link in step: the listener in this list and this broadcaster in the
 * listener's own list. Messages go down the list while broadcasting is on.
 */
#include "classlib/LBroadcaster.h"

#include "classlib/LListener.h"
#include "classlib/TArrayIterator.h"

LBroadcaster::~LBroadcaster() {
    // Each pass shortens the list and also clears the listener's pointer back to this broadcaster.
    while (mListeners.GetCount() > 0)
        RemoveListener(mListeners[LArray::index_First]);
}

void LBroadcaster::AddListener(LListener* inListener) {
    if (!inListener || HasListener(inListener))
        return;
    mListeners.AddItem(inListener);
    inListener->mBroadcasters.AddItem(this);
}

void LBroadcaster::RemoveListener(LListener* inListener) {
    if (!inListener)
        return;
    mListeners.Remove(inListener);
    inListener->mBroadcasters.Remove(this);
}

bool LBroadcaster::HasListener(LListener* inListener) const {
    return mListeners.ContainsItem(inListener);
}

void LBroadcaster::BroadcastMessage(MessageT inMessage, void* ioParam) {
    // Tested once per message: a listener that calls StopBroadcasting midway does not cut this
    // round short.
    if (!mIsBroadcasting)
        return;
    TArrayIterator<LListener*> iterate(mListeners);
    LListener* listener = nullptr;
    while (iterate.Next(listener)) {
        if (listener->IsListening())
            listener->ListenToMessage(inMessage, ioParam);
    }
}
