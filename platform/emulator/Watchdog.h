// The emulated chip's watchdog: while enabled (reg 0x01 bit 6), a host that stays silent for
// longer than the watchdog time (reg 0x1E bits 4 to 7, in units of 30 seconds; 0 never fires)
// finds the chip reset, its registers lost and its status reporting it unconfigured. The
// silence is measured on the shared clock from the host's last request while the watchdog was on.
#pragma once

#include <cstdint>

namespace fv::emulator {

class Chip;

class Watchdog {
public:
    static constexpr uint64_t kUnitMicros = 30'000'000;

    // Called with every host request: resets the chip when the watchdog ran out since the
    // previous request, and answers whether it did. The clock is read only while the watchdog
    // is on.
    bool Service(Chip& chip);

private:
    bool started_ = false;
    uint64_t last_ = 0;
};

} // namespace fv::emulator
