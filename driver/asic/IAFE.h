// The register model's analog front end: its registers are written through the chip's AFE
// access registers (0x51 the address, 0x3A and 0x3B the value), read back through 0x50, 0x46
// and 0x47.
#pragma once

#include "driver/asic/SettingRecords.h"
#include "driver/usb/UsbScan.h"

#include <cstdint>

class IAFE : public virtual UsbScan {
public:
    // The third argument is not used.
    bool WriteAFERegister(uint8_t afe, uint16_t value, int unused);
    // Writes the gains (offsets: their low bytes) and keeps them when every write succeeded.
    bool SetAFEGain(uint8_t g0, uint8_t g1, uint8_t g2);
    bool SetAFEOffset(int32_t o0, int32_t o1, int32_t o2);
    // Writes every {register, value} pair of per-mode set `index`.
    bool SetAFEMode(int32_t index);
    // Front-end registers 0x00 to 0x03.
    bool SetAFEMode(uint8_t m0, uint8_t m1, uint8_t m2, uint8_t m3);
    void SetAFEScanConfig(const RegTable* tables, int32_t count);
    bool ReadAFERegister(uint8_t afe, uint16_t* out);
    // Writes `count` {register, value} pairs one by one with a short wait after each, stopping
    // at the first failure; always true.
    bool WriteAFEMultiRegister(const uint8_t* pairs, int32_t count);

    const RegTable* m_AFETables = nullptr;
    int32_t m_AFETableCount = 0;
    uint8_t m_AFEGain[3] = {};
    int32_t m_AFEOffset[3] = {};
};
