// The clock code the host writes into the emulated chip's USB interface register 0x10: the
// USB-side clock in its low bits, the controller clock in bits 4 to 6 and an external crystal
// in bit 7. The controller clock sets the chip's time unit, 15 / clock microseconds.
#pragma once

#include <cstdint>

namespace fv::emulator {

class Chip;

struct ClockSetting {
    // Clocks in MHz; 0 for the code that stands for any clock without a code of its own.
    uint32_t usbMHz = 0;
    uint32_t controllerMHz = 0;
    bool externalCrystal = false;
    // False for bits no clock code uses.
    bool valid = false;
};

ClockSetting DecodeClockCode(uint8_t code);
// The setting the chip runs with now.
ClockSetting ChipClock(const Chip& chip);
// The controller time unit in microseconds; 0 when the clock is not known.
double ControllerTimeUnitMicros(const ClockSetting& clock);

} // namespace fv::emulator
