/*
 * Turns render requests into bus messages that name their view by a token from mViews. Schedule
 * and SendNow fetch the token, let Coalesce clear what is already queued, and only then issue
 * their own message, so Coalesce never meets the message of the call that runs it. Defer only
 * swaps a message that is already waiting.
 */
#include "ui/advanced/preview/CLivePreviewQueue.h"

#include "core/runtime/CMessageSender.h"

uint32_t CLivePreviewQueue::TokenFor(const void* view) {
    for (const auto& [token, v] : mViews) {
        if (v == view)
            return token;
    }
    // The counter only goes up from 1, so a view seen again after Forget gets a new number.
    const uint32_t token = mNextToken++;
    mViews[token] = view;
    return token;
}

const void* CLivePreviewQueue::ViewFor(uint32_t token) const {
    const auto it = mViews.find(token);
    return it == mViews.end() ? nullptr : it->second;
}

void CLivePreviewQueue::Forget(const void* view) {
    for (auto it = mViews.begin(); it != mViews.end();) {
        if (it->second == view)
            it = mViews.erase(it);
        else
            ++it;
    }
}

bool CLivePreviewQueue::Coalesce(uint32_t token) {
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    unsigned long p1 = 0;
    unsigned long p2 = 0;
    if (!bus->ContainsMessage(kMsgLivePreview, &p1, &p2))
        return false;
    // Taken off the queue before the other view renders, so that a schedule made while it
    // renders is not removed with it.
    bus->RemoveMessage(kMsgLivePreview, 0);
    // With token 3 asked for, a queued 3 is dropped and a queued 5 is sent at once.
    if (p2 == token)
        return true;
    bus->SendMessage(mHandler, kMsgLivePreview, p1, p2);
    return false;
}

bool CLivePreviewQueue::Schedule(const void* view, bool autoToneLocked, unsigned long delayTicks) {
    const uint32_t token = TokenFor(view);
    const bool dropped = Coalesce(token);
    CMessageSender::GetCurrentSender()->PostMessage(
        mHandler, kMsgLivePreview, MakeParam1(true, autoToneLocked), token, delayTicks);
    return !dropped;
}

bool CLivePreviewQueue::SendNow(const void* view, bool autoToneLocked) {
    const uint32_t token = TokenFor(view);
    const bool dropped = Coalesce(token);
    CMessageSender::GetCurrentSender()->SendMessage(mHandler, kMsgLivePreview,
                                                    MakeParam1(true, autoToneLocked), token);
    return !dropped;
}

void CLivePreviewQueue::Defer(const void* view, bool autoToneLocked) {
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    // With nothing queued there is nothing to replace, so no render is started here.
    if (!bus->ContainsMessage(kMsgLivePreview, nullptr, nullptr))
        return;
    bus->RemoveMessage(kMsgLivePreview, 0);
    bus->PostMessage(nullptr, kMsgLivePreview, MakeParam1(true, autoToneLocked), TokenFor(view), 0);
}
