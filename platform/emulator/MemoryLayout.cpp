/*
 * Turns the chip's registers and memories into the tables a scan uses. Motor tables are located
 * through the mode and count registers, shading slots by block arithmetic, and both are then read
 * word by word from buffer memory, while gamma entries come from the chip's gamma words. Nothing
 * is cached, so a result reflects the chip at the moment of the call.
 */
#include "emulator/MemoryLayout.h"

#include "emulator/Chip.h"

namespace fv::emulator {
namespace {

constexpr uint16_t kTableBases[3] = {0x0800, 0x1000, 0x2000};
constexpr uint16_t kTableSpacing = 0x20;
// The registers holding half the entry count of scan tables 1 to 3 and fast tables 1 and 2.
constexpr uint8_t kCountRegisters[5] = {0x21, 0x24, 0x69, 0x6A, 0x5F};
constexpr size_t kWordsPerSlot = 6;

uint16_t Word(const Chip& chip, size_t byteOffset) {
    auto memory = chip.BufferMemory();
    // A word that would run past the end reads as 0, so a large count or slot number never indexes
    // outside the memory.
    if (byteOffset + 1 >= memory.size())
        return 0;
    return uint16_t(memory[byteOffset] | (memory[byteOffset + 1] << 8));
}

} // namespace

std::optional<uint16_t> MotorTableAddress(uint8_t modeRegister, MotorTable table) {
    const uint8_t mode = modeRegister >> 6;
    if (mode >= 3)
        return std::nullopt;
    // Scan3 in mode 1 gives 0x1000 + 2 x 0x20 = 0x1040, in address units that ReadMotorTable
    // converts to bytes.
    return uint16_t(kTableBases[mode] + size_t(table) * kTableSpacing);
}

std::vector<uint16_t> ReadMotorTable(const Chip& chip, MotorTable table) {
    std::optional<uint16_t> address = MotorTableAddress(chip.StoredRegister(kRegMode), table);
    if (!address)
        return {};
    const size_t count = size_t(chip.StoredRegister(kCountRegisters[size_t(table)])) * 2;
    const size_t base = size_t(*address) * Chip::kBufferAddressUnit;
    std::vector<uint16_t> entries(count);
    for (size_t i = 0; i < count; ++i)
        entries[i] = Word(chip, base + 2 * i);
    return entries;
}

size_t ShadingSlotWord(size_t slot) {
    // Slot 86 is the second slot of block 1: 1 x 512 + 1 x 6 = word 518.
    return slot / kShadingSlotsPerBlock * kShadingBlockWords +
           slot % kShadingSlotsPerBlock * kWordsPerSlot;
}

ShadingSlot ReadShadingSlot(const Chip& chip, size_t slot) {
    ShadingSlot entry;
    const size_t word = ShadingSlotWord(slot);
    for (size_t c = 0; c < 3; ++c) {
        entry.dark[c] = Word(chip, (word + 2 * c) * 2);
        entry.gain[c] = Word(chip, (word + 2 * c + 1) * 2);
    }
    return entry;
}

std::array<uint16_t, kGammaTableEntries> ReadGammaTable(const Chip& chip, int table) {
    std::array<uint16_t, kGammaTableEntries> entries{};
    if (table < 0 || table > 2)
        return entries;
    for (size_t v = 0; v < kGammaTableEntries; ++v)
        entries[v] = chip.GammaWord(size_t(table) * kGammaTableEntries + v);
    return entries;
}

} // namespace fv::emulator
