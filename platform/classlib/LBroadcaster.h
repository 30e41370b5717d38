// Sends messages to the listeners linked to it. Links are two-way and undone when either side
// goes away.
#pragma once

#include "classlib/PP_Types.h"
#include "classlib/TArray.h"

class LListener;

class LBroadcaster {
public:
    LBroadcaster() = default;
    virtual ~LBroadcaster();
    LBroadcaster(const LBroadcaster&) = delete;
    LBroadcaster& operator=(const LBroadcaster&) = delete;

    void AddListener(LListener* inListener);
    void RemoveListener(LListener* inListener);
    bool HasListener(LListener* inListener) const;

    void StartBroadcasting() { mIsBroadcasting = true; }
    void StopBroadcasting() { mIsBroadcasting = false; }
    bool IsBroadcasting() const { return mIsBroadcasting; }

    // Every listening listener, in the order they were added, while broadcasting is on;
    // listeners may be added or removed by the listeners themselves.
    virtual void BroadcastMessage(MessageT inMessage, void* ioParam = nullptr);

private:
    friend class LListener;
    TArray<LListener*> mListeners;
    bool mIsBroadcasting = true;
};
