/*
 * Changes chosen bits of a chip register without reading the chip: the old byte comes from the
 * shadow in UsbScan, and the merged byte is written whole.
 */
#include "driver/asic/ChipRegisterAccess.h"

#include <cassert>

namespace fv::driver {

uint8_t ShadowOf(const UsbScan& usb, uint8_t reg) {
    assert(reg < UsbScan::kShadowRegisters);
    return usb.m_Shadow[reg].value;
}

bool WriteRegisterBits(UsbScan& usb, uint8_t reg, uint8_t mask, bool on) {
    return WriteRegisterField(usb, reg, mask, on ? mask : 0);
}

bool WriteRegisterField(UsbScan& usb, uint8_t reg, uint8_t mask, uint8_t bits) {
    // Shadow 0x5A with mask 0x0F and bits 0x13 gives 0x53: bits outside the mask cannot leak in.
    uint8_t value = uint8_t((ShadowOf(usb, reg) & ~mask) | (bits & mask));
    return usb.WriteRegister(reg, value, 1);
}

bool WaitForRegisterBitsClear(UsbScan& usb, uint8_t reg, uint8_t mask, ScannerFault timeout,
                              uint64_t limitMicros, OnPowerLoss onPowerLoss) {
    return PollUntilDone(usb, [&](bool& done) {
        uint8_t value = 0;
        if (!usb.ReadRegister(reg, &value))
            return false;
        done = !(value & mask);
        return true;
    }, timeout, limitMicros, onPowerLoss);
}

} // namespace fv::driver
