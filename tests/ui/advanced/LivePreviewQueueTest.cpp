// The pending live preview: one queued render at a time, another view's render delivered at
// once, tokens in place of view addresses so that a view rebuilt meanwhile is never reached.
#include "ui/advanced/preview/CLivePreviewQueue.h"

#include "core/runtime/CMessageHandler.h"
#include "core/runtime/CMessageSender.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Delivered {
    const void* view;
    unsigned long param1;
};

// The panel's side: looks the token up as the panel does before it renders.
class Panel : public CMessageHandler {
public:
    CLivePreviewQueue queue{this};
    std::vector<Delivered> renders;
    long dropped = 0;
    void HandleMessage(long code, unsigned long p1, unsigned long p2) override {
        if (code != kMsgLivePreview)
            return;
        const void* view = queue.ViewFor(uint32_t(p2));
        if (view)
            renders.push_back({view, p1});
        else
            ++dropped;
    }
};

class LivePreviewQueue : public testing::Test {
protected:
    CMessageSender bus;
    Panel panel;
    int viewA = 0, viewB = 0; // stand-ins for two image views
};

TEST_F(LivePreviewQueue, SchedulesForOneViewCoalesceIntoOneQueuedRender) {
    EXPECT_TRUE(panel.queue.Schedule(&viewA, false, 0));
    EXPECT_FALSE(panel.queue.Schedule(&viewA, true, 0)); // the first was dropped: no new block
    EXPECT_EQ(bus.GetMsgQCount(), 1);
    EXPECT_TRUE(panel.renders.empty());
    bus.DispatchMessage();
    ASSERT_EQ(panel.renders.size(), 1u);
    EXPECT_EQ(panel.renders[0].view, &viewA);
    EXPECT_TRUE(CLivePreviewQueue::SelectionBlocked(uint32_t(panel.renders[0].param1)));
    EXPECT_TRUE(CLivePreviewQueue::AutoToneLocked(uint32_t(panel.renders[0].param1)));
}

TEST_F(LivePreviewQueue, AScheduleForAnotherViewRendersThePendingOneAtOnce) {
    panel.queue.Schedule(&viewA, false, 0);
    EXPECT_TRUE(panel.queue.Schedule(&viewB, false, 0));
    ASSERT_EQ(panel.renders.size(), 1u);
    EXPECT_EQ(panel.renders[0].view, &viewA);
    unsigned long p2 = 0;
    ASSERT_TRUE(bus.ContainsMessage(kMsgLivePreview, nullptr, &p2));
    EXPECT_EQ(panel.queue.ViewFor(uint32_t(p2)), &viewB);
    EXPECT_EQ(bus.GetMsgQCount(), 1);
}

TEST_F(LivePreviewQueue, ADelayedRenderWaitsAndADeferralPostsItAgainAtOnce) {
    panel.queue.Schedule(&viewA, false, 6000); // far beyond the test's run
    bus.DispatchMessage();
    EXPECT_TRUE(panel.renders.empty());
    panel.queue.Defer(&viewA, false);
    EXPECT_EQ(bus.GetMsgQCount(), 1);
    bus.DispatchMessage();
    ASSERT_EQ(panel.renders.size(), 1u);
    EXPECT_EQ(panel.renders[0].view, &viewA);
    // Nothing queued: a deferral queues nothing.
    panel.queue.Defer(&viewA, false);
    EXPECT_EQ(bus.GetMsgQCount(), 0);
}

TEST_F(LivePreviewQueue, AForgottenViewsQueuedRenderIsDroppedOnDelivery) {
    panel.queue.Schedule(&viewA, false, 0);
    panel.queue.Forget(&viewA); // the thumbnail views were rebuilt
    bus.DispatchMessage();
    EXPECT_TRUE(panel.renders.empty());
    EXPECT_EQ(panel.dropped, 1);
    // A new view at the same address gets a new token; the old token still names nothing.
    const uint32_t fresh = panel.queue.TokenFor(&viewA);
    EXPECT_EQ(panel.queue.ViewFor(fresh), &viewA);
    EXPECT_EQ(panel.queue.ViewFor(1), nullptr);
}

TEST_F(LivePreviewQueue, SendingNowRendersAndClearsTheQueue) {
    panel.queue.Schedule(&viewA, false, 0);
    EXPECT_FALSE(panel.queue.SendNow(&viewA, false));
    EXPECT_EQ(bus.GetMsgQCount(), 0);
    ASSERT_EQ(panel.renders.size(), 1u);
    EXPECT_EQ(panel.renders[0].view, &viewA);
}

} // namespace
