// The message bus: numbered messages with two 32-bit parameters, sent at once or posted to
// the one queue and delivered later, one per idle pass, from the main thread's idle work.
//
// Posters reach the bus through GetCurrentSender() without testing the result: while no
// sender exists it answers an inert sender that ignores posting, removing and querying and
// still delivers immediate sends.
#pragma once

#include "classlib/LPeriodical.h"
#include "classlib/TArray.h"
#include "core/runtime/CMessageHandler.h"

#include <cstdint>

// One queued message.
struct SMessageParam {
    CMessageHandler* handler; // null: every registered handler
    int32_t code;
    uint32_t param1;
    uint32_t param2;
    uint32_t dueTick; // the tick count at or after which it may be delivered
};

class CMessageSender : public LPeriodical {
public:
    // Destroys the current sender (and its queue), becomes current and starts idling.
    CMessageSender();
    ~CMessageSender() override;

    static CMessageSender* GetCurrentSender();
    static bool HasCurrentSender() { return sCurrent != nullptr; }

    // Queues the message, due `delayTicks` ticks from now; answers its position (0 when
    // ignored).
    long PostMessage(CMessageHandler* handler, long code, unsigned long param1,
                     unsigned long param2, unsigned long delayTicks);
    // Delivers at once, to the handler or (null) to every registered handler in order.
    void SendMessage(CMessageHandler* handler, long code, unsigned long param1,
                     unsigned long param2);
    // Removes and delivers the first queued message that is due, if any.
    void DispatchMessage();
    // The idle entry: dispatches, unless a delivery is already under way.
    void SpendTime(const EventRecord& inMacEvent) override;
    // Removes every queued message of the code; code -1 with `restart` empties the queue.
    void RemoveMessage(long code, unsigned char restart);
    // Whether a message of the code is queued; its parameters go to the non-null outputs.
    bool ContainsMessage(long code, unsigned long* param1, unsigned long* param2);
    long GetMsgQCount() const;
    // The code of the first queued message, 0 when none is.
    long GetNextMessage() const;

    // Drops the messages queued for a handler that is going away.
    static void ForgetHandler(CMessageHandler* handler);

private:
    struct InertTag {};
    explicit CMessageSender(InertTag);

    static CMessageSender* sCurrent;

    TArray<SMessageParam> mQueue;
    bool mDispatching = false;
    bool mInert = false;
};
