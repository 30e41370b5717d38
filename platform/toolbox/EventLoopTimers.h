// Event-loop timers: actions that the event loop runs when their time comes, once or
// repeatedly, on the clock source.
//
// A timer fires only while an event loop runs (ReceiveNextEvent, RunCurrentEventLoop,
// RunApplicationEventLoop, WaitNextEvent), never re-entrantly: while its action runs, a nested
// event loop does not fire it again. A repeating timer that falls behind fires once and goes
// on from the time it fired, instead of firing every missed interval.
#pragma once

#include "toolbox/EventQueue.h"

#include <cstdint>
#include <optional>

using EventLoopTimerRef = struct OpaqueEventLoopTimerRef*;
using EventLoopTimerProcPtr = void (*)(EventLoopTimerRef inTimer, void* inUserData);
using EventLoopTimerUPP = EventLoopTimerProcPtr;

EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc);
void DisposeEventLoopTimerUPP(EventLoopTimerUPP upp);

// Fires first after `inFireDelay` (never when negative) and then every `inInterval` (once
// when 0).
OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                               EventTimerInterval inInterval, EventLoopTimerUPP inTimerProc,
                               void* inTimerData, EventLoopTimerRef* outTimer);
// The next firing `inNextFire` from now; kEventDurationForever halts the timer.
OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire);
// Safe from inside the timer's own action.
OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer);

namespace fv::events {

// Fires every timer that is due now, each at most once; used by the event loops.
void FireDueTimers();
// When the next timer is due (clock-source microseconds); nullopt when none is scheduled.
std::optional<uint64_t> NextTimerFireMicros();

} // namespace fv::events
