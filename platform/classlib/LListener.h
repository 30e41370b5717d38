// Receives the messages of the broadcasters it is linked to, while it is listening.
#pragma once

#include "classlib/PP_Types.h"
#include "classlib/TArray.h"

class LBroadcaster;

class LListener {
public:
    LListener() = default;
    virtual ~LListener();
    LListener(const LListener&) = delete;
    LListener& operator=(const LListener&) = delete;

    bool HasBroadcaster(LBroadcaster* inBroadcaster) const;
    void StartListening() { mIsListening = true; }
    void StopListening() { mIsListening = false; }
    bool IsListening() const { return mIsListening; }

    virtual void ListenToMessage(MessageT inMessage, void* ioParam) = 0;

private:
    friend class LBroadcaster;
    TArray<LBroadcaster*> mBroadcasters;
    bool mIsListening = true;
};
