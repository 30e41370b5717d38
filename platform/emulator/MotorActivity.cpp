/*
 * Keeps one deadline on the shared clock, where 0 means stopped and the largest value means
 * endless, and Busy compares the clock with it.
 */
#include "emulator/MotorActivity.h"

#include "toolbox/Clock.h"

#include <limits>

namespace fv::emulator {

void MotorActivity::RunFor(uint64_t micros) {
    const uint64_t now = clock::NowMicros();
    // Saturates, because a wrapped sum would end the run at once.
    until_ = micros > std::numeric_limits<uint64_t>::max() - now
                 ? std::numeric_limits<uint64_t>::max()
                 : now + micros;
}

void MotorActivity::RunForever() {
    until_ = std::numeric_limits<uint64_t>::max();
}

bool MotorActivity::Busy() const {
    if (until_ == 0)
        return false;
    return until_ == std::numeric_limits<uint64_t>::max() || clock::NowMicros() < until_;
}

} // namespace fv::emulator
