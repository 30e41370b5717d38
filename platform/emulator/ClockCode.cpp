/*
 * Turns a clock code byte into clock speeds by matching its bit fields against two tables, and
 * derives the controller time unit from the result.
 */
#include "emulator/ClockCode.h"

#include "emulator/Chip.h"

namespace fv::emulator {
namespace {

struct CodedClock {
    uint8_t bits;
    uint32_t mhz;
};

constexpr CodedClock kUsbClocks[] = {{0x00, 12}, {0x02, 24}, {0x04, 0}, {0x06, 48}, {0x08, 60}};
constexpr CodedClock kControllerClocks[] = {{0x00, 12}, {0x10, 24}, {0x20, 0},
                                            {0x30, 48}, {0x40, 60}, {0x50, 40}};

template <size_t N>
bool Lookup(const CodedClock (&table)[N], uint8_t bits, uint32_t& mhz) {
    for (const CodedClock& c : table) {
        if (c.bits == bits) {
            mhz = c.mhz;
            return true;
        }
    }
    return false;
}

} // namespace

ClockSetting DecodeClockCode(uint8_t code) {
    ClockSetting clock;
    clock.externalCrystal = code & 0x80;
    // For 0xB2, 0x02 gives a 24 MHz USB clock and 0x30 a 48 MHz controller clock. Unmatched USB
    // bits skip the second lookup, so controllerMHz stays 0.
    clock.valid = Lookup(kUsbClocks, code & 0x0F, clock.usbMHz) &&
                  Lookup(kControllerClocks, code & 0x70, clock.controllerMHz);
    return clock;
}

ClockSetting ChipClock(const Chip& chip) {
    return DecodeClockCode(chip.UsbRegister(kUsbRegClock));
}

double ControllerTimeUnitMicros(const ClockSetting& clock) {
    // Bits 0x20 are valid but stand for 0 MHz, hence the zero test.
    if (!clock.valid || clock.controllerMHz == 0)
        return 0.0;
    return 15.0 / clock.controllerMHz;
}

} // namespace fv::emulator
