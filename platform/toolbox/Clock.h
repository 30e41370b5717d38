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

// Waits for the given time: sleeps on the real clock, advances the simulated one.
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

} // namespace fv::clock
