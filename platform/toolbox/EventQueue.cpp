/*
 * Holds the process's single event queue and the loop that waits on it. Posting inserts by
 * priority under the queue lock and wakes waiters; ReceiveNextEvent and WaitForPostAfter both wait
 * through RunUntil, each passing its own test for being done. RunCurrentEventLoop repeats
 * ReceiveNextEvent and dispatches what it gets. Timer actions, window updates and event handlers
 * are called with the queue lock released, so they can post or run a nested loop.
 */
#include "toolbox/EventQueue.h"

#include "toolbox/Clock.h"
#include "toolbox/EventLoopTimers.h"
#include "toolbox/WindowServer.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

struct OpaqueEventQueueRef {};
struct OpaqueEventLoopRef {};

namespace {

struct QueuedEvent {
    EventRef event;
    EventPriority priority;
};

struct QueueState {
    std::mutex lock;
    std::condition_variable changed;
    // Kept sorted by descending priority; each entry owns one reference to its event.
    std::deque<QueuedEvent> entries;
    bool quitRequested = false;
    // Grows with each insertion and is not lowered by removal, so a waiter can detect a post even
    // if the event has already been taken.
    uint64_t posted = 0;
    // An empty object whose address serves as the queue handle, as that of `loop` does for the
    // event loop.
    OpaqueEventQueueRef queue;
    OpaqueEventLoopRef loop;
};

QueueState& Queue() {
    static QueueState* state = new QueueState;
    return *state;
}

bool Matches(EventRef e, UInt32 numTypes, const EventTypeSpec* list) {
    if (numTypes == 0)
        return true;
    UInt32 cls = GetEventClass(e);
    UInt32 kind = GetEventKind(e);
    for (UInt32 i = 0; i < numTypes; ++i) {
        if (list[i].eventClass == cls && list[i].eventKind == kind)
            return true;
    }
    return false;
}

// Index of the first queued event of the listed types, or the queue's size.
size_t FindMatch(const QueueState& q, UInt32 numTypes, const EventTypeSpec* list) {
    // The caller must hold the queue lock, also for as long as it uses the index.
    for (size_t i = 0; i < q.entries.size(); ++i) {
        if (Matches(q.entries[i].event, numTypes, list))
            return i;
    }
    return q.entries.size();
}

bool IsQueue(EventQueueRef ref) {
    return ref == &Queue().queue;
}

std::optional<uint64_t> DeadlineFor(EventTimeout timeout, uint64_t start) {
    // An empty deadline means waiting without limit; a time-out of 0 gives `start` itself, which
    // RunUntil turns into a single poll.
    if (timeout < 0 || !std::isfinite(timeout))
        return std::nullopt;
    return start + uint64_t(std::llround(timeout * 1e6));
}

// Fires timers and waits on the clock source until `takeLocked` (called with the queue locked)
// succeeds (noErr), the time-out passes or the loop is quit.
template <typename Take>
OSStatus RunUntil(EventTimeout timeout, Take takeLocked) {
    QueueState& q = Queue();
    std::optional<uint64_t> deadline = DeadlineFor(timeout, fv::clock::NowMicros());
    for (;;) {
        // Timers run before the queue is searched, so an event posted by an action can be taken in
        // the same pass.
        fv::events::FireDueTimers();
        uint64_t seen = 0;
        {
            std::lock_guard guard(q.lock);
            // Quit is tested first and so wins over events still queued. The flag stays set here;
            // RunCurrentEventLoop clears it.
            if (q.quitRequested)
                return eventLoopQuitErr;
            if (takeLocked())
                return noErr;
            // Read under the same lock as the failed search: any later post changes the count, so
            // the wait below cannot miss it.
            seen = q.posted;
        }
        fv::windows::FlushDirtyWindows();
        // Nothing else waits: what became invalid is drawn now, before the loop sleeps.
        if (fv::windows::PostUpdateEvents())
            continue;
        uint64_t now = fv::clock::NowMicros();
        // Tested after the search, so a time-out of 0 still returns an event that is already
        // queued.
        if (deadline && now >= *deadline)
            return eventLoopTimedOutErr;
        std::optional<uint64_t> wake = fv::events::NextTimerFireMicros();
        // Wake at whichever comes first, the deadline or the next timer.
        if (deadline && (!wake || *deadline < *wake))
            wake = deadline;
        // In simulated time the wait itself moves the clock. With now 1000, a timer at 3000 and a
        // deadline of 5000, it waits 2000 and the next pass fires the timer.
        if (fv::clock::IsSimulated() && wake) {
            if (*wake > now)
                fv::clock::WaitMicros(*wake - now);
            continue;
        }
        // Nothing scheduled on the clock (or real time): wait for another thread to post.
        std::unique_lock guard(q.lock);
        // Covers spurious wake-ups as well as a post or quit that arrived while the lock was free.
        auto ready = [&] { return q.quitRequested || q.posted != seen; };
        if (!wake)
            q.changed.wait(guard, ready);
        else if (*wake > now)
            q.changed.wait_for(guard, std::chrono::microseconds(*wake - now), ready);
    }
}

} // namespace

EventQueueRef GetMainEventQueue() {
    return &Queue().queue;
}
EventQueueRef GetCurrentEventQueue() {
    return &Queue().queue;
}
EventLoopRef GetMainEventLoop() {
    return &Queue().loop;
}
EventLoopRef GetCurrentEventLoop() {
    return &Queue().loop;
}

OSStatus PostEventToQueue(EventQueueRef inQueue, EventRef inEvent, EventPriority inPriority) {
    if (!IsQueue(inQueue) || !inEvent || inPriority < kEventPriorityLow ||
        inPriority > kEventPriorityHigh)
        return paramErr;
    QueueState& q = Queue();
    {
        std::lock_guard guard(q.lock);
        // Duplicates are recognised by pointer, so two separate events with equal contents can
        // both be queued.
        for (const QueuedEvent& e : q.entries) {
            if (e.event == inEvent)
                return eventAlreadyPostedErr;
        }
        // Walks back past lower priorities and stops at an equal one, which keeps posting order.
        // With 2, 1, 1, 0 queued, a new 1 goes between the last 1 and the 0.
        auto at = q.entries.end();
        while (at != q.entries.begin() && std::prev(at)->priority < inPriority)
            --at;
        q.entries.insert(at, {RetainEvent(inEvent), inPriority});
        ++q.posted;
    }
    q.changed.notify_all();
    return noErr;
}

OSStatus RemoveEventFromQueue(EventQueueRef inQueue, EventRef inEvent) {
    if (!IsQueue(inQueue))
        return paramErr;
    QueueState& q = Queue();
    std::unique_lock guard(q.lock);
    for (auto it = q.entries.begin(); it != q.entries.end(); ++it) {
        if (it->event == inEvent) {
            q.entries.erase(it);
            // The reference is dropped after unlocking, so nothing ReleaseEvent does runs under
            // the queue lock.
            guard.unlock();
            ReleaseEvent(inEvent);
            return noErr;
        }
    }
    return eventNotInQueueErr;
}

Boolean IsEventInQueue(EventQueueRef inQueue, EventRef inEvent) {
    if (!IsQueue(inQueue))
        return false;
    QueueState& q = Queue();
    std::lock_guard guard(q.lock);
    for (const QueuedEvent& e : q.entries) {
        if (e.event == inEvent)
            return true;
    }
    return false;
}

UInt32 GetNumEventsInQueue(EventQueueRef inQueue) {
    if (!IsQueue(inQueue))
        return 0;
    QueueState& q = Queue();
    std::lock_guard guard(q.lock);
    return UInt32(q.entries.size());
}

OSStatus FlushEventsMatchingListFromQueue(EventQueueRef inQueue, UInt32 inNumTypes,
                                          const EventTypeSpec* inList) {
    if (!IsQueue(inQueue) || (inNumTypes > 0 && !inList))
        return paramErr;
    QueueState& q = Queue();
    std::deque<QueuedEvent> removed;
    {
        std::lock_guard guard(q.lock);
        // Splitting into two lists keeps the remaining events in order and puts off the releases
        // until the lock is free.
        std::deque<QueuedEvent> kept;
        for (const QueuedEvent& e : q.entries)
            (Matches(e.event, inNumTypes, inList) ? removed : kept).push_back(e);
        q.entries.swap(kept);
    }
    for (const QueuedEvent& e : removed)
        ReleaseEvent(e.event);
    return noErr;
}

OSStatus FlushEventQueue(EventQueueRef inQueue) {
    // Zero types match every event, and the null list is then not read.
    return FlushEventsMatchingListFromQueue(inQueue, 0, nullptr);
}

EventRef AcquireFirstMatchingEventInQueue(EventQueueRef inQueue, UInt32 inNumTypes,
                                          const EventTypeSpec* inList, UInt32) {
    if (!IsQueue(inQueue) || (inNumTypes > 0 && !inList))
        return nullptr;
    QueueState& q = Queue();
    // Retaining under the lock matters: another thread could otherwise remove and release the
    // event between the search and the retain.
    std::lock_guard guard(q.lock);
    size_t i = FindMatch(q, inNumTypes, inList);
    return i < q.entries.size() ? RetainEvent(q.entries[i].event) : nullptr;
}

OSStatus ReceiveNextEvent(UInt32 inNumTypes, const EventTypeSpec* inList, EventTimeout inTimeout,
                          Boolean inPullEvent, EventRef* outEvent) {
    if (!outEvent || (inNumTypes > 0 && !inList))
        return paramErr;
    *outEvent = nullptr;
    QueueState& q = Queue();
    // RunUntil calls this with the queue locked, so it must not lock again. The search runs from
    // the front, so the highest priority match wins.
    return RunUntil(inTimeout, [&] {
        size_t i = FindMatch(q, inNumTypes, inList);
        if (i == q.entries.size())
            return false;
        *outEvent = q.entries[i].event;
        if (inPullEvent)
            q.entries.erase(q.entries.begin() + long(i)); // the queue's reference passes on
        return true;
    });
}

OSStatus RunCurrentEventLoop(EventTimeout inTimeout) {
    QueueState& q = Queue();
    uint64_t start = fv::clock::NowMicros();
    // Fixed once, so that time spent in handlers counts against the time-out.
    std::optional<uint64_t> deadline = DeadlineFor(inTimeout, start);
    for (;;) {
        EventTimeout remaining = kEventDurationForever;
        if (deadline) {
            uint64_t now = fv::clock::NowMicros();
            // With a deadline of 3000000 and now 2500000, 0.5 s remain. Once the deadline has
            // passed this is 0, which still takes queued events, so the loop times out only when
            // it finds the queue empty.
            remaining = now >= *deadline ? 0 : EventTimeout(*deadline - now) / 1e6;
        }
        EventRef event = nullptr;
        OSStatus result = ReceiveNextEvent(0, nullptr, remaining, true, &event);
        if (result == noErr) {
            // The pulled event carries the queue's former reference, which is released once the
            // handlers have returned.
            SendEventToEventTarget(event, GetEventDispatcherTarget());
            ReleaseEvent(event);
            continue;
        }
        // Clearing the flag uses up the request: it ends this loop, and an outer or later loop
        // goes on. A quit requested before the loop starts ends it on its first pass.
        if (result == eventLoopQuitErr) {
            std::lock_guard guard(q.lock);
            q.quitRequested = false;
        }
        return result;
    }
}

OSStatus QuitEventLoop(EventLoopRef inEventLoop) {
    QueueState& q = Queue();
    if (inEventLoop != &q.loop)
        return paramErr;
    {
        // Setting the flag under the lock keeps a waiter from missing it between testing `ready`
        // and going to sleep.
        std::lock_guard guard(q.lock);
        q.quitRequested = true;
    }
    q.changed.notify_all();
    return noErr;
}

void RunApplicationEventLoop() {
    RunCurrentEventLoop(kEventDurationForever);
}

void QuitApplicationEventLoop() {
    QuitEventLoop(GetMainEventLoop());
}

namespace fv::events {

std::vector<EventRef> CopyQueuedEvents() {
    QueueState& q = Queue();
    // Each event is retained before the lock is released, so the copies stay valid even if an
    // event leaves the queue.
    std::lock_guard guard(q.lock);
    std::vector<EventRef> events;
    events.reserve(q.entries.size());
    for (const QueuedEvent& e : q.entries)
        events.push_back(RetainEvent(e.event));
    return events;
}

// Read this before searching the queue and pass it to WaitForPostAfter, as WaitNextEvent does: a
// post made in between then ends the wait at once.
uint64_t PostCount() {
    QueueState& q = Queue();
    std::lock_guard guard(q.lock);
    return q.posted;
}

OSStatus WaitForPostAfter(uint64_t postCount, EventTimeout timeout) {
    QueueState& q = Queue();
    // Leaves the queue as it is; the caller has to search it again after noErr.
    return RunUntil(timeout, [&] { return q.posted != postCount; });
}

} // namespace fv::events
