// Ticks (60 per second), delays and the driver's 100-per-second clock, all on the clock source.
#pragma once

#include "toolbox/MacTypes.h"

// Ticks since start-up, 60 per second.
UInt32 TickCount();

// Waits `ticks` ticks; `finalTicks` (optional) receives TickCount at the end.
void Delay(UInt32 ticks, UInt32* finalTicks);

// The driver's process clock: hundredths of a second since start-up.
constexpr long kFVClocksPerSecond = 100;
long FVClock();

// Microseconds for a number of ticks.
constexpr uint64_t TicksToMicros(uint64_t ticks) { return ticks * 1000000 / 60; }
