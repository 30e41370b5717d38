/*
 * Keeps one process-wide table of timers and runs the actions of those that have come due.
 * Installing, rescheduling and removing edit the table under its lock, while the actions run
 * inside FireDueTimers, which the wait loop in EventQueue.cpp calls on every pass. That loop then
 * asks NextTimerFireMicros how long it may wait. The handle a caller holds is the raw pointer that
 * keys the table.
 */
#include "toolbox/EventLoopTimers.h"

#include "toolbox/Clock.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

struct OpaqueEventLoopTimerRef {
    EventLoopTimerUPP proc = nullptr;
    void* userData = nullptr;
    uint64_t intervalMicros = 0; // 0: fires once
    // Absolute clock-source time; empty while the timer is halted or spent, though it stays
    // installed.
    std::optional<uint64_t> nextFire;
    bool firing = false;
    uint64_t order = 0; // installation order, to fire timers due at the same time in order
};

namespace {

using TimerPtr = std::shared_ptr<OpaqueEventLoopTimerRef>;

struct TimerRegistry {
    std::mutex lock;
    // Shared ownership lets FireDueTimers keep a timer alive while its action removes it from the
    // table.
    std::unordered_map<OpaqueEventLoopTimerRef*, TimerPtr> timers;
    uint64_t nextOrder = 0;
};

TimerRegistry& Timers() {
    static TimerRegistry* registry = new TimerRegistry;
    return *registry;
}

// Seconds to clock-source microseconds; negative durations mean never.
std::optional<uint64_t> MicrosFromNow(EventTimerInterval seconds) {
    // The finiteness test also stops NaN, which passes the comparison with 0, from reaching
    // llround.
    if (seconds < 0 || !std::isfinite(seconds))
        return std::nullopt;
    return fv::clock::NowMicros() + uint64_t(std::llround(seconds * 1e6));
}

uint64_t IntervalMicros(EventTimerInterval seconds) {
    if (seconds <= 0 || !std::isfinite(seconds))
        return 0;
    // A tiny interval must not round to 0, which means one-shot: 0.0000002 s is 0.2 microseconds
    // and becomes 1.
    return std::max<uint64_t>(1, uint64_t(std::llround(seconds * 1e6)));
}

} // namespace

EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc) {
    return proc;
}

void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}

OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                               EventTimerInterval inInterval, EventLoopTimerUPP inTimerProc,
                               void* inTimerData, EventLoopTimerRef* outTimer) {
    if (outTimer)
        *outTimer = nullptr;
    if (!inEventLoop || !inTimerProc)
        return paramErr;
    auto timer = std::make_shared<OpaqueEventLoopTimerRef>();
    timer->proc = inTimerProc;
    timer->userData = inTimerData;
    timer->intervalMicros = IntervalMicros(inInterval);
    timer->nextFire = MicrosFromNow(inFireDelay);
    TimerRegistry& r = Timers();
    std::lock_guard guard(r.lock);
    timer->order = r.nextOrder++;
    r.timers.emplace(timer.get(), timer);
    if (outTimer)
        *outTimer = timer.get();
    return noErr;
}

OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire) {
    TimerRegistry& r = Timers();
    std::optional<uint64_t> next = MicrosFromNow(inNextFire);
    std::lock_guard guard(r.lock);
    // The handle is looked up by address before it is dereferenced, so one no longer in the table
    // yields paramErr.
    if (!r.timers.count(inTimer))
        return paramErr;
    inTimer->nextFire = next;
    return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer) {
    TimerRegistry& r = Timers();
    std::lock_guard guard(r.lock);
    return r.timers.erase(inTimer) ? noErr : paramErr;
}

namespace fv::events {

void FireDueTimers() {
    TimerRegistry& r = Timers();
    uint64_t now = fv::clock::NowMicros();
    // Collected under the lock but run without it, because an action may call the functions above,
    // which take the same non-recursive mutex.
    std::vector<TimerPtr> due;
    {
        std::lock_guard guard(r.lock);
        for (const auto& [ref, t] : r.timers) {
            if (!t->firing && t->nextFire && *t->nextFire <= now)
                due.push_back(t);
        }
    }
    std::sort(due.begin(), due.end(), [](const TimerPtr& a, const TimerPtr& b) {
        return *a->nextFire != *b->nextFire ? *a->nextFire < *b->nextFire : a->order < b->order;
    });
    for (const TimerPtr& t : due) {
        {
            std::lock_guard guard(r.lock);
            // Removed, halted or rescheduled by an action that ran before it.
            if (!r.timers.count(t.get()) || !t->nextFire || *t->nextFire > now)
                continue;
            // The next time is set before the action runs, so a reschedule made by the action
            // itself is not overwritten.
            if (t->intervalMicros == 0) {
                t->nextFire.reset();
            } else {
                // With an interval of 100 and a due time of 1000, firing at 1030 gives 1100;
                // firing at 1250 finds 1100 already past and gives 1350.
                uint64_t next = *t->nextFire + t->intervalMicros;
                t->nextFire = next > now ? next : now + t->intervalMicros;
            }
            t->firing = true;
        }
        t->proc(t.get(), t->userData);
        std::lock_guard guard(r.lock);
        t->firing = false;
    }
}

std::optional<uint64_t> NextTimerFireMicros() {
    TimerRegistry& r = Timers();
    std::lock_guard guard(r.lock);
    std::optional<uint64_t> earliest;
    for (const auto& [ref, t] : r.timers) {
        // A firing timer is left out because FireDueTimers would skip it: a nested loop would keep
        // waking for a time it cannot serve.
        if (!t->firing && t->nextFire && (!earliest || *t->nextFire < *earliest))
            earliest = t->nextFire;
    }
    return earliest;
}

} // namespace fv::events
