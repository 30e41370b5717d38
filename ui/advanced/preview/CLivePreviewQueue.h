// The pending live preview of the film adapter. Dragging a crop changes it many times, so the
// render travels as one queued bus message per panel: a new schedule for the same view replaces
// the pending one, and one pending for another view is rendered at once before the new one is
// queued, so that no view is left unrendered.
//
// The bus carries 32-bit parameters, and thumbnail views are rebuilt whenever the film changes,
// so a queued message never holds a view's address: it holds a token handed out here. A view
// going away forgets its token and a message still queued for it then finds no view and is
// dropped on delivery. Main thread only.
#pragma once

#include "core/runtime/BusMessages.h"

#include <cstdint>
#include <map>

class CMessageHandler;

class CLivePreviewQueue {
public:
    explicit CLivePreviewQueue(CMessageHandler* handler) : mHandler(handler) {}
    CLivePreviewQueue(const CLivePreviewQueue&) = delete;
    CLivePreviewQueue& operator=(const CLivePreviewQueue&) = delete;

    // The first parameter of a live-preview message: the selection-block flag in the low half,
    // the tone controller's automatic-tone lock in the high half.
    static uint32_t MakeParam1(bool selectionBlocked, bool autoToneLocked) {
        return (uint32_t(autoToneLocked ? 1 : 0) << 16) | (selectionBlocked ? 1u : 0u);
    }
    static bool SelectionBlocked(uint32_t param1) { return (param1 & 0xFFFF) != 0; }
    static bool AutoToneLocked(uint32_t param1) { return (param1 >> 16) != 0; }

    // The token of a view, handed out on first use; tokens are never reused.
    uint32_t TokenFor(const void* view);
    // The view of a token; null once the view is forgotten or for a token never handed out.
    const void* ViewFor(uint32_t token) const;
    // The view is going away: its token stops naming it.
    void Forget(const void* view);

    // Queues a render of the view after `delayTicks`. A queued render for another view is
    // delivered at once first, one for this view is dropped. True when none was dropped for
    // this view, i.e. the caller takes a new block on thumbnail selection changes.
    bool Schedule(const void* view, bool autoToneLocked, unsigned long delayTicks);
    // Renders the view at once through the handler, after running a queued render for another
    // view and dropping one for this view, as Schedule does. Returns as Schedule.
    bool SendNow(const void* view, bool autoToneLocked);
    // A queued render is replaced by one for the given view, without delay, to every handler.
    void Defer(const void* view, bool autoToneLocked);

private:
    // Removes the queued renders; delivers at once one for another view. True when one for
    // this token was dropped.
    bool Coalesce(uint32_t token);

    CMessageHandler* mHandler;
    std::map<uint32_t, const void*> mViews;
    uint32_t mNextToken = 1;
};
