// Every wait of the driver for the scanner: the motor to stop, a status bit to clear, the lamp,
// the first image data. A wait polls, sleeps on the clock source between polls, gives up after a
// limit in seconds that the motion or the data can take, and ends as soon as a cancel is asked
// for. The way it ended names the fault the caller reports.
//
// On simulated time the sleeps advance the simulated clock, so a wait that runs out ends in
// simulated time as it does in real time.
#pragma once

#include "toolbox/Clock.h"

#include <algorithm>
#include <cstdint>

namespace fv::driver {

// Why a wait for the scanner ended.
enum class WaitEnd : uint8_t {
    Done,       // the scanner reached the state waited for
    ReadFailed, // a status read failed
    TimedOut,   // the limit passed first
    Canceled,   // a cancel was asked for
};

// Why the chip layer gave up on the scanner: the first fault of an operation, kept until the
// scanner is found again.
enum class ScannerFault : uint8_t {
    None,
    LinkLost,          // a request failed: unplugged, or the link broke
    MotorNeverStopped, // the carriage or the chip was still busy when its time ran out
    DataNeverCame,     // a scan started and delivered nothing in its time
    PowerLost,         // the chip lost its power (and its registers) during the operation
    ReadFailed,        // image data could not be read even after the retries
    Canceled,          // a cancel ended a wait
};

// The longest motion of the carriage: a return home from the far end of the glass at the
// slowest speed the chip object allows for it.
constexpr uint64_t kMotionWaitMicros = 51'000'000;
// The feed to the first line of any scan and the lines before it: no longer than the longest
// motion.
constexpr uint64_t kFirstDataWaitMicros = kMotionWaitMicros;
// Polls start this close together (a wait that ends soon costs little time) and spread out to
// the longer interval, which still sees a stopping carriage within a few dozen steps. Every
// poll wakes the process, and a wake costs more than the read: a long move is watched 50
// times a second, not 200.
constexpr uint64_t kFirstPollIntervalMicros = 1'000;
constexpr uint64_t kPollIntervalMicros = 20'000;

// A cancel asked for by any thread ends the wait under way on the driver's thread, or the
// first one to come, which uses it up.
void RequestWaitCancel();
bool TakeWaitCancel();

} // namespace fv::driver

// The same as RequestWaitCancel, exported from the plug-in by name.
extern "C" void CancelScannerWaits();
// Forgets a cancel no wait used up: the caller's operation ended without waiting, so that the
// cancel cannot end a later wait it was not meant for. Exported by name too.
extern "C" void ClearScannerWaitCancel();

namespace fv::driver {

// Calls `poll(done)` until it sets `done`, sleeping between polls. `poll` answers false when its
// read failed. `intervalMicros` fixes the interval (0: start short and spread out).
template <class Poll>
WaitEnd PollScanner(Poll&& poll, uint64_t limitMicros, uint64_t intervalMicros = 0) {
    const uint64_t start = clock::NowMicros();
    uint64_t interval = intervalMicros ? intervalMicros : kFirstPollIntervalMicros;
    for (;;) {
        bool done = false;
        if (!poll(done))
            return WaitEnd::ReadFailed;
        if (done)
            return WaitEnd::Done;
        if (TakeWaitCancel())
            return WaitEnd::Canceled;
        const uint64_t elapsed = clock::NowMicros() - start;
        if (elapsed >= limitMicros)
            return WaitEnd::TimedOut;
        clock::WaitMicros(std::min(interval, limitMicros - elapsed));
        if (!intervalMicros)
            interval = std::min(interval * 2, kPollIntervalMicros);
    }
}

// The fault a wait's end names: a time-out names `timeout`.
constexpr ScannerFault FaultOf(WaitEnd end, ScannerFault timeout) {
    switch (end) {
    case WaitEnd::Done:
        return ScannerFault::None;
    case WaitEnd::ReadFailed:
        return ScannerFault::LinkLost;
    case WaitEnd::TimedOut:
        return timeout;
    case WaitEnd::Canceled:
        return ScannerFault::Canceled;
    }
    return ScannerFault::LinkLost;
}

} // namespace fv::driver
