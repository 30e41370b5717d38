/*
 * Loads the motor's acceleration tables into buffer memory and controls direction, power and
 * movement through the motor register. Table lengths and timings depend on the period multiplier
 * and the steps per entry, so SetPeriodTime, SetTable1Steps and SetTable2Steps belong before the
 * table loaders. SetZ1Z2Value works from shadow values and therefore comes after the feed steps,
 * start lines and fast-move bit have been written.
 */
#include "driver/asic/IMotor.h"

#include "driver/asic/ChipRegisterAccess.h"
#include "driver/asic/MotorTableMath.h"

#include <algorithm>
#include <vector>

using namespace fv::driver;

namespace {

// One table's room in buffer memory.
constexpr int32_t kTableRoom = 512;

// The code is the power of two: 1, 4 and 8 give 0, 2 and 3. Every other count, 2 included, gives
// 1.
uint8_t StepsCode(int32_t steps) {
    switch (steps) {
    case 1:
        return 0;
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return 1;
    }
}

} // namespace

double IMotor::TimerValue(double speed, int32_t stepsPerEntry) const {
    return fv::driver::TimerValue(speed, m_StepFactor * m_PeriodMultiplier * stepsPerEntry);
}

bool IMotor::SetSlopeTable(uint16_t address, const uint16_t* table, int32_t count, int32_t* out) {
    if (out)
        *out = 0;
    // A longer table would run into the room of the next one.
    if (count < 0 || count > kTableRoom || (count > 0 && !table))
        return false;
    if (!WaitForRegisterBitsClear(*this, kRegStatus, kStatusBusy))
        return false;
    // An empty table counts as success, and nothing is written to buffer memory.
    if (count == 0)
        return true;
    std::vector<uint8_t> bytes(size_t(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        // Entries go out low byte first: 0x1234 is sent as 0x34, 0x12.
        bytes[2 * size_t(i)] = uint8_t(table[i]);
        bytes[2 * size_t(i) + 1] = uint8_t(table[i] >> 8);
    }
    return WriteBuffer(address, bytes.data(), uint32_t(bytes.size()));
}

bool IMotor::LoadTable(Table table, uint8_t countRegister, const uint16_t* entries, int32_t count) {
    int32_t ignored = 0;
    // The count register takes half the entries, so 200 entries are stored as 100. It is written
    // only after the table itself has been loaded.
    return SetSlopeTable(m_TableAddress[table], entries, count, &ignored) &&
           WriteRegister(countRegister, uint8_t(count / 2), 1);
}

bool IMotor::SetFastSlopeTable(const uint16_t* table, int32_t count, int32_t scaled) {
    if (!LoadTable(kFastTable1, kRegFast1Count, table, count))
        return false;
    // Without a request for scaling, or without a curve to scale from, both fast tables are the
    // same.
    if (!scaled || count <= 0 || !m_FastCurve || m_FastCurveCount <= 0)
        return LoadTable(kFastTable2, kRegFast2Count, table, count);
    // The stretched table is timed with m_Table2Steps, so a later change of the steps or the
    // period calls for loading it again.
    std::vector<uint16_t> stretched =
        StretchedFastTable(table, size_t(count), m_FastCurve, size_t(m_FastCurveCount),
                           m_StepFactor * m_PeriodMultiplier * m_Table2Steps);
    return LoadTable(kFastTable2, kRegFast2Count, stretched.data(), int32_t(stretched.size()));
}

bool IMotor::SetScanSlopeTable(const uint16_t* table, int32_t count, int32_t scaled) {
    if (!LoadTable(kScanTable1, kRegScan1Count, table, count) ||
        !LoadTable(kScanTable2, kRegScan2Count, table, count))
        return false;
    if (!scaled || count <= 0 || !m_ScanCurve || m_ScanCurveCount < 2) {
        // A length of 0 marks that table 3 is the plain table and was not resampled.
        m_ScanTableLength = 0;
        return LoadTable(kScanTable3, kRegScan3Count, table, count);
    }
    // The resampled table begins at the timer value of m_StartSpeed, computed with the steps of
    // table 1.
    double start = double(TableEntry(TimerValue(m_StartSpeed, m_Table1Steps)));
    std::vector<uint16_t> resampled = ResampledScanTable(
        table, size_t(count), m_ScanCurve, size_t(m_ScanCurveCount), start, m_Divisor);
    m_ScanTableLength = int32_t(resampled.size());
    return LoadTable(kScanTable3, kRegScan3Count, resampled.data(), m_ScanTableLength);
}

bool IMotor::SetZ1Z2Value(const uint16_t* table, int32_t count, int32_t unused1, int32_t unused2) {
    (void)unused1;
    (void)unused2;
    if (count < 0 || (count > 0 && !table))
        return false;
    int64_t steps = 0;
    // A fast move takes its distance from its own one-byte register; otherwise the 20-bit feed
    // count is put together from three. Bytes 0x01, 0x86 and 0xA0 give 65536 + 34304 + 160 =
    // 100000.
    if (ShadowOf(*this, kRegMotor) & kMotorFastMove)
        steps = ShadowOf(*this, kRegFastSteps);
    else
        steps = (int64_t(ShadowOf(*this, kRegFeedSteps) & 0x0F) << 16) |
                (int64_t(ShadowOf(*this, kRegFeedSteps + 1)) << 8) |
                ShadowOf(*this, kRegFeedSteps + 2);
    const int64_t startLines = ShadowOf(*this, kRegStartLines);
    // Z1 is the phase after the start lines and Z2 the phase after the feed distance, both taken
    // against m_LinePeriod.
    uint32_t z1 = MotorPhase(table, size_t(count), startLines, m_LinePeriod);
    uint32_t z2 = MotorPhase(table, size_t(count), steps, m_LinePeriod);
    return WriteTriRegister(kRegZ1, z1) && WriteTriRegister(kRegZ2, z2);
}

bool IMotor::SetFeedSteps(uint32_t steps) {
    return WriteTriRegister(kRegFeedSteps, steps & kFeedStepsMask);
}

bool IMotor::SetMotorDirect(int forward) {
    // The register bit means backward, hence the negation.
    return WriteRegisterBits(*this, kRegMotor, kMotorBackward, !forward);
}

bool IMotor::SetMotorOnOff(int on) {
    if (!on) {
        // With m_KeepMotor set, a request to switch off succeeds but leaves the motor powered.
        if (m_KeepMotor)
            return true;
        return WriteRegisterBits(*this, kRegMotor, kMotorPower, false);
    }
    // Switching on sends the motor register again as the shadow has it and then triggers the go
    // register. The power bit is not changed here, so it has to be set beforehand, as
    // SetMotorPowerBit does.
    return WriteRegister(kRegMotor, ShadowOf(*this, kRegMotor), 1) &&
           WriteRegister(kRegMotorGo, 0xFF, 1);
}

bool IMotor::SetMotorPowerBit(int on) {
    if (!on && m_KeepMotor)
        return true;
    return WriteRegisterBits(*this, kRegMotor, kMotorPower, on);
}

bool IMotor::Set_Start_Stop(int start) {
    // The start/stop bit works inverted: clearing it starts, and stopping sets it together with
    // kMotorStop.
    if (start)
        return WriteRegisterBits(*this, kRegMotor, kMotorStartStop, false);
    return WriteRegisterBits(*this, kRegMotor, kMotorStartStop | kMotorStop, true);
}

bool IMotor::EnableFastMoveSlope(int on) {
    return WriteRegisterBits(*this, kRegMotor, kMotorFastMove, on);
}

bool IMotor::EnableAutoGoHome(int on) {
    return WriteRegisterBits(*this, kRegMotor, kMotorAutoGoHome, on);
}

bool IMotor::EnableLongCurve(int on) {
    return WriteRegisterBits(*this, kRegMotor, kMotorLongCurve, on);
}

bool IMotor::SetDummyLine(uint8_t lines) {
    return WriteRegisterField(*this, kRegDummyLines, 0x0F, lines);
}

bool IMotor::SetTable1Steps(int32_t steps) {
    // Kept for SetScanSlopeTable, which computes its starting timer value from it.
    m_Table1Steps = steps;
    return WriteRegisterField(*this, kRegTable1Steps, kStepsCodeMask,
                              uint8_t(StepsCode(steps) << 6));
}

bool IMotor::SetTable2Steps(int32_t steps) {
    m_Table2Steps = steps;
    // The shift by 6 puts the two-bit code into the top bits of the register: 8 steps give 0xC0.
    return WriteRegisterField(*this, kRegTable2Steps, kStepsCodeMask,
                              uint8_t(StepsCode(steps) << 6));
}
