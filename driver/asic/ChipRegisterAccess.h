// Small helpers of the register model: read-modify-write of register bits from the shadow, and
// the wait for a chip status bit to clear.
#pragma once

#include "driver/usb/UsbScan.h"
#include "driver/usb/ScannerWait.h"
#include "driver/asic/GL841Registers.h"

#include <cstdint>

namespace fv::driver {

// The last value written to (or configured for) a register 0x00 to 0x9F.
uint8_t ShadowOf(const UsbScan& usb, uint8_t reg);
// Sets (`on`) or clears the bits of `mask` in the shadow value and writes the register at once.
bool WriteRegisterBits(UsbScan& usb, uint8_t reg, uint8_t mask, bool on);
// Replaces the bits of `mask` in the shadow value by those of `bits` and writes the register.
bool WriteRegisterField(UsbScan& usb, uint8_t reg, uint8_t mask, uint8_t bits);
// How a wait treats a power loss of the chip seen while it waits: a motion ends on its own when
// the motor loses its power, but data that was to come never will.
enum class OnPowerLoss : uint8_t { Continue, End };

// Reads `reg` until the bits of `mask` read 0, sleeping between reads. False when a read
// fails, the bits are still set `limitMicros` after the first read (the fault `timeout`, or a
// power loss when the chip lost its power meanwhile) or a cancel is asked for; the register
// model keeps the fault.
bool WaitForRegisterBitsClear(UsbScan& usb, uint8_t reg, uint8_t mask,
                              ScannerFault timeout = ScannerFault::MotorNeverStopped,
                              uint64_t limitMicros = kMotionWaitMicros,
                              OnPowerLoss onPowerLoss = OnPowerLoss::Continue);

// Calls `poll(done)` until it sets `done` (PollScanner), and keeps the fault of a failed wait in
// the register model as WaitForRegisterBitsClear does.
template <class Poll>
bool PollUntilDone(UsbScan& usb, Poll&& poll, ScannerFault timeout, uint64_t limitMicros,
                   OnPowerLoss onPowerLoss = OnPowerLoss::Continue) {
    const uint32_t losses = usb.m_PowerLosses;
    const WaitEnd end = PollScanner(
        [&](bool& done) {
            if (!poll(done))
                return false;
            if (onPowerLoss == OnPowerLoss::End && usb.m_PowerLosses != losses) {
                usb.NoteFault(ScannerFault::PowerLost);
                return false;
            }
            return true;
        },
        limitMicros);
    return usb.EndWait(end, timeout, losses);
}

} // namespace fv::driver
