/*
 * Measures the gap between host requests and cuts the chip's power when it exceeds the limit, read
 * afresh from the registers at each call.
 */
#include "emulator/Watchdog.h"

#include "emulator/Chip.h"
#include "toolbox/Clock.h"

namespace fv::emulator {

bool Watchdog::Service(Chip& chip) {
    const bool enabled = chip.StoredRegister(kRegScanControl) & kWatchdogEnable;
    const uint64_t limit = uint64_t(chip.StoredRegister(kRegWatchTime) >> 4) * kUnitMicros;
    if (!enabled || limit == 0 || !chip.Powered()) {
        started_ = false;
        return false;
    }
    const uint64_t now = clock::NowMicros();
    // With 0x20 in the time register the limit is 60 seconds; a gap of exactly that passes.
    if (started_ && now - last_ > limit) {
        chip.PowerLoss();
        started_ = false;
        return true;
    }
    started_ = true;
    last_ = now;
    return false;
}

} // namespace fv::emulator
