/*
 * Reaches the front end's own registers indirectly, by putting a register number into one chip
 * register and then moving the value through a pair of others. The gain, offset and mode setters
 * all go through WriteAFERegister and stop at the first failed write. SetAFEScanConfig has to
 * supply the per-mode sets before the indexed SetAFEMode can succeed.
 */
#include "driver/asic/IAFE.h"

#include "driver/asic/GL841Registers.h"

using namespace fv::driver;

bool IAFE::WriteAFERegister(uint8_t afe, uint16_t value, int unused) {
    (void)unused;
    // The address goes first because it decides which front-end register receives the value that
    // follows.
    if (!WriteRegister(kRegAfeWriteAddress, afe, 1))
        return false;
    return WriteTwiRegister(kRegAfeDataHigh, value);
}

bool IAFE::SetAFEGain(uint8_t g0, uint8_t g1, uint8_t g2) {
    const uint8_t gains[3] = {g0, g1, g2};
    for (int c = 0; c < 3; ++c) {
        if (!WriteAFERegister(uint8_t(kAfeGain + c), gains[c], 0))
            return false;
    }
    // Kept only after all three writes; if a later one fails, the front end already holds the
    // earlier new gains while m_AFEGain still shows the old set.
    for (int c = 0; c < 3; ++c)
        m_AFEGain[c] = gains[c];
    return true;
}

bool IAFE::SetAFEOffset(int32_t o0, int32_t o1, int32_t o2) {
    const int32_t offsets[3] = {o0, o1, o2};
    for (int c = 0; c < 3; ++c) {
        // Only the low byte is sent, so -1 goes out as 0xFF, while m_AFEOffset keeps the full
        // signed number.
        if (!WriteAFERegister(uint8_t(kAfeOffset + c), uint8_t(offsets[c]), 0))
            return false;
    }
    for (int c = 0; c < 3; ++c)
        m_AFEOffset[c] = offsets[c];
    return true;
}

bool IAFE::SetAFEMode(int32_t index) {
    if (!m_AFETables || index < 0 || index >= m_AFETableCount)
        return false;
    const RegTable& table = m_AFETables[index];
    // The settings were released (the driver was terminated): nothing to write from.
    if (table.count > 0 && !table.pairs)
        return false;
    for (uint16_t i = 0; i < table.count; ++i) {
        if (!WriteAFERegister(table.pairs[2 * i], table.pairs[2 * i + 1], 0))
            return false;
    }
    return true;
}

bool IAFE::SetAFEMode(uint8_t m0, uint8_t m1, uint8_t m2, uint8_t m3) {
    const uint8_t modes[4] = {m0, m1, m2, m3};
    for (uint8_t reg = 0; reg < 4; ++reg) {
        if (!WriteAFERegister(reg, modes[reg], 0))
            return false;
    }
    return true;
}

void IAFE::SetAFEScanConfig(const RegTable* tables, int32_t count) {
    // Only the pointer is kept, so the caller's tables must outlive their use by SetAFEMode.
    m_AFETables = tables;
    m_AFETableCount = count;
}

bool IAFE::ReadAFERegister(uint8_t afe, uint16_t* out) {
    uint8_t high = 0;
    uint8_t low = 0;
    // The address must be set before the two reads, and *out is touched only when both succeed:
    // high 0x12 and low 0x34 give 0x1234.
    if (!out || !WriteRegister(kRegAfeReadAddress, afe, 1) ||
        !ReadRegister(kRegAfeReadHigh, &high) || !ReadRegister(kRegAfeReadLow, &low))
        return false;
    *out = uint16_t((high << 8) | low);
    return true;
}

bool IAFE::WriteAFEMultiRegister(const uint8_t* pairs, int32_t count) {
    // Null pairs or a count of 0 or less writes nothing.
    for (int32_t i = 0; pairs && i < count; ++i) {
        if (!WriteAFERegister(pairs[2 * i], pairs[2 * i + 1], 0))
            break;
        WaitMilliSeconds(1);
    }
    return true;
}
