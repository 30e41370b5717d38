/*
 * Keeps posted messages in one queue and hands them to handlers later, while immediate sends
 * bypass the queue. An idle pass enters through SpendTime, which lets DispatchMessage take at most
 * one due message out and pass it to SendMessage, the step that also serves direct callers. The
 * queue belongs to the current sender, so replacing that sender discards whatever was still
 * waiting.
 */
#include "core/runtime/CMessageSender.h"

#include "classlib/TArrayIterator.h"
#include "toolbox/Timer.h"

CMessageSender* CMessageSender::sCurrent = nullptr;

namespace {

// Restores the dispatching flag on every exit.
class StDispatching {
public:
    explicit StDispatching(bool& flag) : mFlag(flag) { mFlag = true; }
    ~StDispatching() { mFlag = false; }
    StDispatching(const StDispatching&) = delete;
    StDispatching& operator=(const StDispatching&) = delete;

private:
    bool& mFlag;
};

} // namespace

CMessageSender::CMessageSender() {
    delete sCurrent;
    sCurrent = this;
    StartIdling();
}

// Neither becomes current nor starts idling, and PostMessage turns it away, so its queue stays
// empty.
CMessageSender::CMessageSender(InertTag) : mInert(true) {}

CMessageSender::~CMessageSender() {
    if (sCurrent == this)
        sCurrent = nullptr;
}

CMessageSender* CMessageSender::GetCurrentSender() {
    if (sCurrent)
        return sCurrent;
    static auto* inert = new CMessageSender(InertTag{});
    return inert;
}

long CMessageSender::PostMessage(CMessageHandler* handler, long code, unsigned long param1,
                                 unsigned long param2, unsigned long delayTicks) {
    if (mInert)
        return 0;
    // The code and both parameters are cut to 32 bits here, so a wider value does not survive
    // queuing, though it does survive SendMessage.
    SMessageParam m{handler, int32_t(code), uint32_t(param1), uint32_t(param2),
                    uint32_t(TickCount() + delayTicks)};
    return mQueue.AddItem(m);
}

void CMessageSender::SendMessage(CMessageHandler* handler, long code, unsigned long param1,
                                 unsigned long param2) {
    if (handler) {
        handler->HandleMessage(code, param1, param2);
        return;
    }
    // The walk follows the registry as it changes: a handler destroyed before its turn is
    // skipped, one constructed meanwhile is reached.
    TArrayIterator<CMessageHandler*> iterate(CMessageHandler::GetMessageHandlers());
    CMessageHandler* h = nullptr;
    while (iterate.Next(h))
        h->HandleMessage(code, param1, param2);
}

void CMessageSender::DispatchMessage() {
    const UInt32 count = mQueue.GetCount();
    const UInt32 now = TickCount();
    ArrayIndexT found = LArray::index_Bad;
    mQueue.Lock();
    for (UInt32 i = 1; i <= count; ++i) {
        // Queue order decides among due messages, not the due tick: at tick 120, with entries due
        // at 160, 110 and 100, the second is taken.
        if (mQueue[ArrayIndexT(i)].dueTick <= now) {
            found = ArrayIndexT(i);
            break;
        }
    }
    mQueue.Unlock();
    if (found == LArray::index_Bad)
        return;
    // Copied and removed before delivery, because the handler may post, remove or forget messages,
    // after which this position could name another entry.
    SMessageParam m = mQueue[found];
    mQueue.RemoveItemsAt(1, found);
    SendMessage(m.handler, m.code, m.param1, m.param2);
}

void CMessageSender::SpendTime(const EventRecord&) {
    // A handler that lets idle work run while it is being called would otherwise start a second
    // delivery inside the first.
    if (mDispatching)
        return;
    StDispatching dispatching(mDispatching);
    DispatchMessage();
}

void CMessageSender::RemoveMessage(long code, unsigned char restart) {
    if (mQueue.GetCount() == 0)
        return;
    if (code == -1 && restart) {
        mQueue.RemoveItemsAt(mQueue.GetCount(), LArray::index_First);
        return;
    }
    // Walks backwards so that a removal shifts only entries already checked. Code -1 without
    // `restart` also comes here and matches only messages posted with -1.
    for (ArrayIndexT i = ArrayIndexT(mQueue.GetCount()); i >= 1; --i) {
        if (mQueue[i].code == int32_t(code))
            mQueue.RemoveItemsAt(1, i);
    }
}

bool CMessageSender::ContainsMessage(long code, unsigned long* param1, unsigned long* param2) {
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mQueue.GetCount()); ++i) {
        // The first match in queue order answers, due or not; without a match the outputs stay
        // untouched.
        const SMessageParam& m = mQueue[i];
        if (m.code != int32_t(code))
            continue;
        if (param1)
            *param1 = m.param1;
        if (param2)
            *param2 = m.param2;
        return true;
    }
    return false;
}

long CMessageSender::GetMsgQCount() const {
    return long(mQueue.GetCount());
}

long CMessageSender::GetNextMessage() const {
    return mQueue.GetCount() > 0 ? mQueue[LArray::index_First].code : 0;
}

void CMessageSender::ForgetHandler(CMessageHandler* handler) {
    // A null handler marks a broadcast in the queue, so letting null through would drop every
    // waiting broadcast.
    if (!sCurrent || !handler)
        return;
    TArray<SMessageParam>& queue = sCurrent->mQueue;
    for (ArrayIndexT i = ArrayIndexT(queue.GetCount()); i >= 1; --i) {
        if (queue[i].handler == handler)
            queue.RemoveItemsAt(1, i);
    }
}
