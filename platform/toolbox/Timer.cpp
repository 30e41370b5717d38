/*
 * Scales one microsecond clock to whole ticks and hundredths, rounding down: 99,999 microseconds
 * read as 5 ticks.
 */
#include "toolbox/Timer.h"

#include "toolbox/Clock.h"

UInt32 TickCount() { return UInt32(fv::clock::NowMicros() * 60 / 1000000); }

void Delay(UInt32 ticks, UInt32* finalTicks) {
    if (ticks)
        fv::clock::WaitMicros(TicksToMicros(ticks));
    if (finalTicks)
        *finalTicks = TickCount();
}

long FVClock() { return long(fv::clock::NowMicros() / 10000); }
