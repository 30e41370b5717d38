// The register model's carriage motor: the acceleration tables in the chip's buffer memory, the
// motor phase registers and the motor control bits of reg 0x02.
//
// The chip holds five tables: scan tables 1 to 3 and fast tables 1 and 2. Entries are 16-bit
// timer values, stored low byte first; a register holds half the entry count of each table.
#pragma once

#include "driver/usb/UsbScan.h"

#include <cstdint>

class IMotor : public virtual UsbScan {
public:
    enum Table : int { kScanTable1, kScanTable2, kScanTable3, kFastTable1, kFastTable2, kTables };

    virtual ~IMotor() = default;

    // Loads the given table into fast table 1 and, unscaled, also into fast table 2. Scaled,
    // fast table 2 gets the fast curve stretched to end at the speed of the table's last entry.
    virtual bool SetFastSlopeTable(const uint16_t* table, int32_t count, int32_t scaled);
    // Loads the given table into scan tables 1 and 2 and, unscaled or without a scan curve, into
    // scan table 3; scaled, scan table 3 is resampled from the scan curve.
    virtual bool SetScanSlopeTable(const uint16_t* table, int32_t count, int32_t scaled);
    // Waits until the chip is idle, then writes the entries to buffer memory at `address`.
    // `out` (when given) is set to 0.
    virtual bool SetSlopeTable(uint16_t address, const uint16_t* table, int32_t count,
                               int32_t* out);
    // The motor phase registers 0x60 to 0x62 and 0x63 to 0x65 for the scan table just loaded.
    virtual bool SetZ1Z2Value(const uint16_t* table, int32_t count, int32_t unused1,
                              int32_t unused2);
    // Registers 0x3D to 0x3F: a 20-bit step count.
    virtual bool SetFeedSteps(uint32_t steps);
    virtual bool SetMotorDirect(int forward);
    // On: writes reg 0x02 from the shadow and starts the motor. Off: clears the motor power,
    // unless the keep-motor flag is set.
    virtual bool SetMotorOnOff(int on);

    bool SetMotorPowerBit(int on);
    bool Set_Start_Stop(int start);
    bool EnableFastMoveSlope(int on);
    bool EnableAutoGoHome(int on);
    bool EnableLongCurve(int on);
    // Reg 0x1E bits 0 to 3.
    bool SetDummyLine(uint8_t lines);
    // Motor steps per entry of the scan tables (reg 0x67) and of the fast tables (reg 0x68):
    // 1, 2, 4 or 8 (anything else is sent as 2); `steps` is kept as given.
    bool SetTable1Steps(int32_t steps);
    bool SetTable2Steps(int32_t steps);

    // The timer value of `speed` with `stepsPerEntry` motor steps per entry, not yet truncated.
    double TimerValue(double speed, int32_t stepsPerEntry) const;

    int32_t m_FastCurveCount = 0;
    double* m_FastCurve = nullptr;
    int32_t m_ScanCurveCount = 0;
    double* m_ScanCurve = nullptr;
    double m_StartSpeed = 0.0;
    int32_t m_Divisor = 2;
    int32_t m_ScanTableLength = 0;
    int32_t m_Table1Steps = 1;
    int32_t m_Table2Steps = 1;
    int32_t m_KeepMotor = 0;
    // Buffer-memory addresses of the five tables, by the configured sensor mode.
    uint16_t m_TableAddress[kTables] = {};
    // The sensor line period in controller time units; the modulus of the motor phases.
    uint32_t m_LinePeriod = 0;

private:
    bool LoadTable(Table table, uint8_t countRegister, const uint16_t* entries, int32_t count);
};
