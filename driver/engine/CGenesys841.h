// The chip object of the GL841: every operation forwards to the chip layer behind a connection
// guard. Once the chip layer reported a failure, the guarded operations do nothing and answer
// a default (a lost scanner reads as at home, lamp lit, motor still) until the scanner is found
// again. It adds the waits for a still carriage, the pending return home and a CCD power state
// that suppresses repeated switching.
#pragma once

#include "driver/engine/CChip.h"

class CGenesys841 : public CChip {
public:
    // Limits of the carriage waits in hundredths of a second.
    static constexpr long kMoveWait = 1099;
    static constexpr long kGoHomeWait = 5099;
    static constexpr uint32_t kCCDPowerUpMs = 250;

    uint8_t CheckScannerLinked(const char* name) override;
    void CloseScannerLinked() override;
    void InitiateAsic() override;
    uint8_t ClearOffAsic() override;
    void GetAsicProperty(uint8_t* length, uint8_t* record) override;
    void LogDeviceProperty(uint8_t* length, const uint8_t* record) override;
    uint8_t GetDeviceStatus(uint8_t which) override;
    uint16_t GetButtonStatus() override;
    uint8_t GetMotorStatus() override;
    uint8_t GetCoverStatus() override;
    uint8_t GetHomeSensorStatus() override;
    uint8_t GetLampStatus(uint8_t lamp) override;
    void SetLampTimeout(uint16_t minutes) override;
    void SetLampLuminance(uint8_t level) override;
    void SetAspClamping(uint8_t a, uint8_t b, uint8_t c) override;
    void SetAspOffset(const int16_t offsets[3]) override;
    void SetAspGainCode(const uint8_t codes[3]) override;
    void SwitchAsicPower(uint8_t on) override;
    void SwitchBulbPower(uint8_t a, uint8_t b) override;
    void SwitchLampPower(uint8_t lamp, uint8_t on) override;
    void SwitchMotorPower(uint8_t on) override;
    void SwitchHomeSensor(uint8_t on) override;
    void StartAutoGoHome(double speed) override;
    void AutoRunMotor(double speed, int16_t steps) override;
    void ReadDataCache(uint8_t* buffer) override;
    void SaveDataCache(const uint8_t* buffer) override;
    void ReadNvram(uint8_t a, uint8_t b, uint8_t* buffer) override;
    void WriteNvram(uint8_t a, uint8_t b, uint8_t* buffer) override;
    void DownLoadShadingData(uint8_t kind, uint16_t count, const uint16_t* planes) override;
    void DownLoadGammaTable(uint8_t* tables) override;
    void SendScanParameter(uint8_t* length, const sUniScanParam* param) override;
    uint8_t ReadScanData(uint16_t lines, uint8_t* buffer, int ignored) override;
    uint32_t GetScanLineBytes() override;
    void CancelScan() override;
    void SetSlopeData(int a, int b, int c, int d, int e) override;
    void SwitchMotorPhase(uint8_t on) override;
    void SwitchCCDPower(uint8_t off) override;
    void SetMotorSelfTest(uint8_t run, uint8_t pattern, uint8_t tableSteps,
                          uint32_t feedSteps) override;
    uint8_t GetReturnStatus() override;
    uint8_t CheckCanAutoGoHome() override;
    int16_t GetMotorPosition() override;
    uint8_t WaitForMotorStill(int seconds) override;
    int32_t GetConnectStatus() override { return m_ConnectStatus; }
    uint8_t GetWatchDogStatus() override;
    uint8_t GetFaultStatus() override;
    void ResumeAfterCancel() override;
    uint32_t GetPowerLossCount() override;
    void WatchPowerOnWrites(bool on) override;
    bool CheckConfigurationLost() override;

    int32_t m_CCDActive = 0;
    int32_t m_GoHomePending = 0;
    int32_t m_ConnectStatus = 1;

private:
    bool Connected() const { return m_ConnectStatus == 1; }
    // Takes the chip layer's success flag as the connection status.
    void Refresh();
    // Polls the motor, sleeping between polls, until it is still (true) or more than `limit`
    // hundredths of a second passed. A cancel gives the scanner up.
    bool WaitStill(long limit);
    template <class R, class F>
    R Guard(R fallback, F&& call);
    template <class F>
    void Guard(F&& call);
};
