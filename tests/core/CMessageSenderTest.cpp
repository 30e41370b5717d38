/*
 * Exercises the message queue: delayed and immediate delivery, removal, broadcast, and replacement
 * of the current sender. Handlers append what they receive to a shared trace string, and the tests
 * compare that string after dispatching directly or through the idler queue. Time is simulated, so
 * a delay passes only when a test advances the clock or runs the event loop.
 */
#include "core/runtime/CMessageSender.h"
#include "toolbox/Clock.h"
#include "toolbox/EventLoopTimers.h"
#include "toolbox/Timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Recording receiver. Constructing one is enough to make it a broadcast target, and destroying it
// drops its queued messages. The trace is borrowed and must outlive the handler.
struct Handler : CMessageHandler {
    std::string name;
    std::string* trace;
    std::function<void(long)> onMessage;
    Handler(std::string n, std::string* t) : name(std::move(n)), trace(t) {}
    // Writes name and code, then a colon and param1 if that is not zero: code 6 with 42 reads
    // "h6:42 ". The second parameter is left out.
    void HandleMessage(long code, unsigned long param1, unsigned long) override {
        *trace += name + std::to_string(code) + (param1 ? ':' + std::to_string(param1) : "") + " ";
        // Runs after the trace entry is written, so the trace keeps delivery order even when the
        // callback dispatches again.
        if (onMessage)
            onMessage(code);
    }
};

class MessageBusTest : public ::testing::Test {
protected:
    void SetUp() override { sender_ = new CMessageSender; }
    void TearDown() override {
        // Deletes whichever sender is current, since a test may have replaced the first one. It
        // goes before the idler queues that drive it.
        delete CMessageSender::GetCurrentSender();
        LPeriodical::DeleteIdlerAndRepeaterQueues();
    }
    void Dispatch() { CMessageSender::GetCurrentSender()->DispatchMessage(); }

    fv::clock::ScopedSimulatedTime simulated_{0};
    CMessageSender* sender_ = nullptr;
    std::string trace_;
};

TEST_F(MessageBusTest, DelayedMessagesWaitForTheirTick) {
    Handler h("h", &trace_);
    sender_->PostMessage(&h, 1, 0, 0, 20); // A
    sender_->PostMessage(&h, 2, 0, 0, 0);  // B
    Dispatch();
    EXPECT_EQ(trace_, "h2 ");
    EXPECT_EQ(sender_->GetNextMessage(), 1);
    // A tick is a sixtieth of a second, not a whole number of microseconds; the extra one covers
    // rounding. This is past tick 19 but short of the 20 asked for.
    fv::clock::Advance(TicksToMicros(19) + 1);
    Dispatch();
    EXPECT_EQ(trace_, "h2 ");
    fv::clock::Advance(TicksToMicros(1) + 1);
    Dispatch();
    EXPECT_EQ(trace_, "h2 h1 ");
    EXPECT_EQ(sender_->GetMsgQCount(), 0);
    EXPECT_EQ(sender_->GetNextMessage(), 0);
}

TEST_F(MessageBusTest, TheIdleTimerDeliversDelayedMessagesOnSimulatedTime) {
    Handler h("h", &trace_);
    UInt32 deliveredAt = 0;
    h.onMessage = [&](long) { deliveredAt = TickCount(); };
    // A plain static function, because the timer takes a C callback that cannot capture anything.
    struct Idle {
        static void Fire(EventLoopTimerRef, void*) {
            EventRecord idle{};
            LPeriodical::DevoteTimeToIdlers(idle);
        }
    };
    EventLoopTimerRef timer = nullptr;
    ASSERT_EQ(
        InstallEventLoopTimer(GetCurrentEventLoop(), 0.001, 0.001, Idle::Fire, nullptr, &timer),
        noErr);
    const UInt32 posted = TickCount();
    sender_->PostMessage(&h, 7, 0, 0, 20);
    // Nothing quits the loop, so it ends by timeout. One second is 60 ticks, ample for the delay
    // of 20.
    EXPECT_EQ(RunCurrentEventLoop(1.0), eventLoopTimedOutErr);
    RemoveEventLoopTimer(timer);
    EXPECT_EQ(trace_, "h7 ");
    EXPECT_GE(deliveredAt - posted, 20u);
    EXPECT_LE(deliveredAt - posted, 21u);
}

TEST_F(MessageBusTest, DispatchFindsADueMessageAnywhereInTheQueue) {
    Handler h("h", &trace_);
    for (int i = 0; i < 300; ++i)
        sender_->PostMessage(&h, 5, 0, 0, 600);
    // Posting returns the new queue length. The one due message sits behind 300 that wait 600
    // ticks, and a single dispatch must reach it.
    EXPECT_EQ(sender_->PostMessage(&h, 6, 42, 0, 0), 301);
    Dispatch();
    EXPECT_EQ(trace_, "h6:42 ");
    EXPECT_EQ(sender_->GetMsgQCount(), 300);
}

TEST_F(MessageBusTest, RemovingAndQuerying) {
    Handler h("h", &trace_);
    sender_->RemoveMessage(3, true); // empty queue: nothing
    // The code -1 is posted as an ordinary message to tell it apart from the wildcard use below.
    for (long code : {3L, -1L, 3L, 4L})
        sender_->PostMessage(&h, code, code == 4 ? 7 : 0, 8, 600);
    unsigned long p1 = 0, p2 = 0;
    EXPECT_TRUE(sender_->ContainsMessage(4, &p1, &p2));
    EXPECT_EQ(p1, 7u);
    EXPECT_EQ(p2, 8u);
    EXPECT_TRUE(sender_->ContainsMessage(3, nullptr, nullptr));
    // Takes out both messages with code 3, not just the first.
    sender_->RemoveMessage(3, false);
    EXPECT_FALSE(sender_->ContainsMessage(3, &p1, nullptr));
    EXPECT_EQ(p1, 7u); // untouched
    // With false, -1 is matched literally and code 4 stays. With true, further down, it empties
    // the queue whatever the codes.
    sender_->RemoveMessage(-1, false);
    EXPECT_EQ(sender_->GetMsgQCount(), 1);
    sender_->PostMessage(&h, 9, 0, 0, 600);
    sender_->RemoveMessage(-1, true);
    EXPECT_EQ(sender_->GetMsgQCount(), 0);
}

TEST_F(MessageBusTest, ANewSenderReplacesTheOldAndWithoutOneOnlySendsWork) {
    Handler h("h", &trace_);
    sender_->PostMessage(&h, 1, 0, 0, 0);
    auto* second = new CMessageSender;
    EXPECT_EQ(CMessageSender::GetCurrentSender(), second);
    EXPECT_EQ(second->GetMsgQCount(), 0);
    delete second;
    EXPECT_FALSE(CMessageSender::HasCurrentSender());

    CMessageSender* none = CMessageSender::GetCurrentSender();
    EXPECT_EQ(none->PostMessage(&h, 1, 0, 0, 0), 0);
    none->RemoveMessage(-1, true);
    EXPECT_FALSE(none->ContainsMessage(1, nullptr, nullptr));
    none->DispatchMessage();
    // Sending bypasses the queue and calls the handler at once. The trace holds h2 alone, so the
    // earlier posts of code 1 were dropped.
    none->SendMessage(&h, 2, 0, 0);
    EXPECT_EQ(trace_, "h2 ");
    sender_ = new CMessageSender; // for TearDown
}

TEST_F(MessageBusTest, IdleDeliveryIsNotReentered) {
    Handler h("h", &trace_);
    h.onMessage = [&](long) {
        EventRecord idle{};
        LPeriodical::DevoteTimeToIdlers(idle); // a nested event loop inside the delivery
    };
    sender_->PostMessage(&h, 1, 0, 0, 0);
    sender_->PostMessage(&h, 2, 0, 0, 0);
    EventRecord idle{};
    // One idle pass delivers one message. The nested pass inside the callback must not deliver the
    // second, which waits for the next outer pass.
    LPeriodical::DevoteTimeToIdlers(idle);
    EXPECT_EQ(trace_, "h1 ");
    LPeriodical::DevoteTimeToIdlers(idle);
    EXPECT_EQ(trace_, "h1 h2 ");
}

TEST_F(MessageBusTest, BroadcastFollowsTheRegistryAsItChanges) {
    auto* a = new Handler("a", &trace_);
    auto* b = new Handler("b", &trace_);
    Handler* late = nullptr;
    a->onMessage = [&](long code) {
        // Keeps the body to the broadcast; a second run would delete b again.
        if (code != 1)
            return;
        delete b; // before its turn
        late = new Handler("l", &trace_);
    };
    // A null handler means a broadcast. It reaches the handler created during delivery and skips
    // the one deleted.
    sender_->PostMessage(nullptr, 1, 0, 0, 0);
    Dispatch();
    EXPECT_EQ(trace_, "a1 l1 ");

    trace_.clear();
    sender_->PostMessage(late, 2, 0, 0, 0);
    delete late; // its queued message goes with it
    Dispatch();
    EXPECT_EQ(trace_, "");
    EXPECT_EQ(sender_->GetMsgQCount(), 0);
    delete a;
}

} // namespace
