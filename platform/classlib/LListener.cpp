/*
 * Unlinks a dying listener from its broadcasters; RemoveListener must shorten mBroadcasters, or
 * the loop would not end.
 */
#include "classlib/LListener.h"

#include "classlib/LBroadcaster.h"

LListener::~LListener() {
    while (mBroadcasters.GetCount() > 0)
        mBroadcasters[LArray::index_First]->RemoveListener(this);
}

bool LListener::HasBroadcaster(LBroadcaster* inBroadcaster) const {
    return mBroadcasters.ContainsItem(inBroadcaster);
}
