// The one clock source behind every time call of the platform layer (ticks, the driver's
// clock, delays, event-loop timers and the emulated scanner).
//
// Tests switch it to simulated time: waiting advances the simulated clock instead of
// sleeping, and every reading advances it by a small step so that code which polls the
// clock in a loop still sees time pass.
#pragma once

#include <cstdint>

namespace fv::clock {

// Microseconds since the clock source started (monotonic).
uint64_t NowMicros();

// Waits for the given time: sleeps on the real clock, advances the simulated one (or, on
// a thread that does not keep the time, waits until the keeper has moved it that far).
void WaitMicros(uint64_t micros);

// Switches to simulated time starting at `startMicros`; each reading advances it by
// `stepMicros`.
void UseSimulatedTime(uint64_t startMicros = 0, uint64_t stepMicros = 1000);

// Switches back to the real clock (time continues from the simulated value).
void UseRealTime();

bool IsSimulated();

// Moves simulated time forward (no effect on the real clock).
void Advance(uint64_t micros);

// Scoped switch to simulated time, for tests.
class ScopedSimulatedTime {
public:
    explicit ScopedSimulatedTime(uint64_t stepMicros = 1000) { UseSimulatedTime(0, stepMicros); }
    ~ScopedSimulatedTime() { UseRealTime(); }
    ScopedSimulatedTime(const ScopedSimulatedTime&) = delete;
    ScopedSimulatedTime& operator=(const ScopedSimulatedTime&) = delete;
};

// Makes the calling thread the one that moves simulated time while the object lives; on the
// real clock it changes nothing.
//
// Without a keeper every thread's readings and waits move the simulated clock, so two threads
// that wait at once (a driver call on a thread of its own and the thread serving events
// meanwhile) would each run the other's time forward at a rate set by the scheduler. With one:
// - the keeper's readings and waits move the clock as they always do;
// - other threads read it without stepping it, and their waits end once the keeper's time has
//   reached their end (had the keeper let go first, they move the rest of the way themselves);
// - a keeper whose time passes the end of another thread's wait holds still until that thread
//   has woken, so the other thread acts at the moment it waited for whatever the scheduler
//   does (for at most a second of real time, so that a thread that never wakes cannot stop it).
// A second keeper takes over from the first until it ends.
class ScopedTimeKeeper {
public:
    ScopedTimeKeeper();
    ~ScopedTimeKeeper();
    ScopedTimeKeeper(const ScopedTimeKeeper&) = delete;
    ScopedTimeKeeper& operator=(const ScopedTimeKeeper&) = delete;
};

} // namespace fv::clock
