// Where the host's tables live in the emulated chip's memories, as the chip reads them.
//
// Buffer memory: the five motor acceleration tables at addresses chosen by the sensor mode
// (reg 0x05 bits 6 and 7), entries of 16 bits low byte first, each table's entry count twice
// the value of its count register; and the shading memory from address 0: per pixel slot six
// 16-bit words {dark, gain} for colours 0, 1 and 2, in blocks of 512 words whose first 510
// words hold 85 slots and whose last 2 words are unused.
//
// Gamma SRAM: three tables of 256 16-bit entries at word addresses 0, 256 and 512.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace fv::emulator {

class Chip;

enum class MotorTable : uint8_t { Scan1, Scan2, Scan3, Fast1, Fast2 };

// The buffer-memory address of a table in the sensor mode of `modeRegister` (reg 0x05); none in
// the mode that keeps the previous addresses.
std::optional<uint16_t> MotorTableAddress(uint8_t modeRegister, MotorTable table);
// The entries of a table as the chip runs it now; empty when the sensor mode has no addresses.
std::vector<uint16_t> ReadMotorTable(const Chip& chip, MotorTable table);

constexpr size_t kShadingSlotsPerBlock = 85;
constexpr size_t kShadingBlockWords = 512;

struct ShadingSlot {
    uint16_t dark[3] = {};
    uint16_t gain[3] = {}; // 8192 is a gain of 1.0
};

// The first word of a pixel slot in the shading memory.
size_t ShadingSlotWord(size_t slot);
ShadingSlot ReadShadingSlot(const Chip& chip, size_t slot);

constexpr size_t kGammaTableEntries = 256;
// Gamma table 0, 1 or 2 (red, green, blue).
std::array<uint16_t, kGammaTableEntries> ReadGammaTable(const Chip& chip, int table);

} // namespace fv::emulator
