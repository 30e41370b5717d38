// Small helpers of the register model: read-modify-write of register bits from the shadow, and
// the wait for a chip status bit to clear.
#pragma once

#include "driver/usb/UsbScan.h"
#include "toolbox/Timer.h"

#include <cstdint>

namespace fv::driver {

// Chip registers and bits shared by several parts of the register model.
constexpr uint8_t kRegMotorStatus = 0x40;
constexpr uint8_t kMotorStatusBusy = 0x02;
constexpr uint8_t kRegStatus = 0x41;
constexpr uint8_t kStatusBusy = 0x01; // the motor runs or the chip is busy with a scan
constexpr uint8_t kStatusLampLit = 0x04;
constexpr uint8_t kStatusHome = 0x08;
constexpr uint8_t kStatusBufferEmpty = 0x40;

// Status waits give up after this many ticks (about 833 seconds).
constexpr uint32_t kStatusWaitTicks = 50000;

// The last value written to (or configured for) a register 0x00 to 0x9F.
uint8_t ShadowOf(const UsbScan& usb, uint8_t reg);
// Sets (`on`) or clears the bits of `mask` in the shadow value and writes the register at once.
bool WriteRegisterBits(UsbScan& usb, uint8_t reg, uint8_t mask, bool on);
// Replaces the bits of `mask` in the shadow value by those of `bits` and writes the register.
bool WriteRegisterField(UsbScan& usb, uint8_t reg, uint8_t mask, uint8_t bits);
// Reads `reg` again and again, without pausing, until the bits of `mask` read 0. False when a
// read fails or the bits are still set kStatusWaitTicks after the first read.
bool WaitForRegisterBitsClear(UsbScan& usb, uint8_t reg, uint8_t mask);

// Calls `poll(done)` again and again, without pausing, until it sets `done`. `poll` answers
// false when its read failed. False on a failed read, or when not done kStatusWaitTicks after
// the first poll.
template <class Poll>
bool PollUntilDone(Poll&& poll) {
    UInt32 start = 0;
    for (bool first = true;; first = false) {
        bool done = false;
        if (!poll(done))
            return false;
        if (first)
            start = TickCount();
        if (done)
            return true;
        if (TickCount() - start >= kStatusWaitTicks)
            return false;
    }
}

} // namespace fv::driver
