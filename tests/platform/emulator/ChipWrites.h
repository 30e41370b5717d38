// Register writes the way the driver makes them: 16- and 24-bit values over consecutive
// registers, high byte first, and a gamma or motor table through the buffer port.
#pragma once

#include "emulator/Chip.h"

#include <cstdint>
#include <vector>

namespace fv::test {

inline void WritePair(fv::emulator::Chip& chip, uint8_t reg, uint32_t value) {
    chip.WriteRegister(reg, uint8_t(value >> 8));
    chip.WriteRegister(uint8_t(reg + 1), uint8_t(value));
}

inline void WriteTriple(fv::emulator::Chip& chip, uint8_t reg, uint32_t value) {
    chip.WriteRegister(reg, uint8_t(value >> 16));
    WritePair(chip, uint8_t(reg + 1), value & 0xFFFF);
}

inline void WriteTable(fv::emulator::Chip& chip, uint16_t address,
                       const std::vector<uint16_t>& entries) {
    using fv::emulator::Chip;
    chip.WriteRegister(kRegBufferAddressHigh, uint8_t(address >> 8));
    chip.WriteRegister(kRegBufferAddressLow, uint8_t(address));
    std::vector<uint8_t> bytes;
    for (uint16_t e : entries) {
        bytes.push_back(uint8_t(e));
        bytes.push_back(uint8_t(e >> 8));
    }
    chip.Port(kRegBufferWritePort)->Write(bytes);
}

} // namespace fv::test
