// The scan engines' view of the controller chip: the set and order of the chip operations.
// The engines never touch the chip otherwise; CGenesys841 implements every operation on the
// GL841 chip layer.
#pragma once

#include "driver/engine/sUniScanParam.h"
#include "driver/plugin/DriverAPIRecords.h"

#include <cstdint>

class CChip {
public:
    virtual ~CChip() = default;

    virtual uint8_t CheckScannerLinked(const char* name) = 0;
    virtual void CloseScannerLinked() = 0;
    virtual void InitiateAsic() = 0;
    virtual uint8_t ClearOffAsic() = 0;
    // `length` holds 28 on the way in and the length filled on the way out.
    virtual void GetAsicProperty(uint8_t* length, uint8_t* record) = 0;
    virtual void LogDeviceProperty(uint8_t* length, const uint8_t* record) = 0;
    virtual uint8_t GetDeviceStatus(uint8_t which) = 0;
    virtual uint16_t GetButtonStatus() = 0;
    virtual uint8_t GetMotorStatus() = 0;
    virtual uint8_t GetCoverStatus() = 0;
    virtual uint8_t GetHomeSensorStatus() = 0;
    virtual uint8_t GetLampStatus(uint8_t lamp) = 0;
    virtual void SetLampTimeout(uint16_t minutes) = 0;
    virtual void SetLampLuminance(uint8_t level) = 0;
    virtual void SetAspClamping(uint8_t a, uint8_t b, uint8_t c) = 0;
    virtual void SetAspOffset(const int16_t offsets[3]) = 0;
    virtual void SetAspGainCode(const uint8_t codes[3]) = 0;
    virtual void SwitchAsicPower(uint8_t on) = 0;
    virtual void SwitchBulbPower(uint8_t a, uint8_t b) = 0;
    virtual void SwitchLampPower(uint8_t lamp, uint8_t on) = 0;
    virtual void SwitchMotorPower(uint8_t on) = 0;
    virtual void SwitchHomeSensor(uint8_t on) = 0;
    virtual void StartAutoGoHome(double speed) = 0;
    virtual void AutoRunMotor(double speed, int16_t steps) = 0;
    virtual void ReadDataCache(uint8_t* buffer) = 0;
    virtual void SaveDataCache(const uint8_t* buffer) = 0;
    virtual void ReadNvram(uint8_t a, uint8_t b, uint8_t* buffer) = 0;
    virtual void WriteNvram(uint8_t a, uint8_t b, uint8_t* buffer) = 0;
    virtual void DownLoadShadingData(uint8_t kind, uint16_t count, const uint16_t* planes) = 0;
    virtual void DownLoadGammaTable(uint8_t* tables) = 0;
    // `length` holds 80 on the way in and on the way out.
    virtual void SendScanParameter(uint8_t* length, const sUniScanParam* param) = 0;
    virtual uint8_t ReadScanData(uint16_t lines, uint8_t* buffer, int ignored) = 0;
    // The bytes of one line ReadScanData delivers for the request the chip runs; 0 when it runs
    // none.
    virtual uint32_t GetScanLineBytes() = 0;
    virtual void CancelScan() = 0;
    virtual void SetSlopeData(int a, int b, int c, int d, int e) = 0;
    virtual void SwitchMotorPhase(uint8_t on) = 0;
    virtual void SwitchCCDPower(uint8_t off) = 0;
    virtual void SetMotorSelfTest(uint8_t run, uint8_t pattern, uint8_t tableSteps,
                                  uint32_t feedSteps) = 0;
    virtual uint8_t GetReturnStatus() = 0;
    virtual uint8_t CheckCanAutoGoHome() = 0;
    virtual int16_t GetMotorPosition() = 0;
    // 1 once the motor is still, 0 when it still runs after `seconds`.
    virtual uint8_t WaitForMotorStill(int seconds) = 0;
    virtual int32_t GetConnectStatus() = 0;
    virtual uint8_t GetWatchDogStatus() = 0;
    // The driver status that names why the chip was lost (GetConnectStatus 0): a lost link
    // unless the chip knows better.
    virtual uint8_t GetFaultStatus() { return kDriverStatusDeviceLost; }
    // Takes the scanner back when a cancel, and nothing else, made the chip give it up; a chip
    // that cannot tell keeps it lost.
    virtual void ResumeAfterCancel() {}
    // Times the chip lost its power and came back since it was made (a chip that cannot tell
    // answers 0).
    virtual uint32_t GetPowerLossCount() { return 0; }
    // While on, a loss of power is looked for before every register write (see
    // UsbScan::m_CheckPowerBeforeWrites); a chip that cannot tell ignores it.
    virtual void WatchPowerOnWrites(bool on) { (void)on; }
    // After a failure of unclear cause: true when the chip is found to have lost its
    // configuration (its power failed), which then counts as a power loss.
    virtual bool CheckConfigurationLost() { return false; }
};
