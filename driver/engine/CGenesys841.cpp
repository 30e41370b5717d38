/*
 * Passes chip operations on to the GL layer and keeps one shared fact about it, m_ConnectStatus,
 * which Refresh takes anew from the layer's return status. Most calls run through Guard, which
 * skips the call once that status is 0 and refreshes it after each call made. Finding,
 * initialising, clearing, closing and resuming bypass the guard, so they still reach the layer
 * after a failure. Carriage waits all go through WaitStill, which polls the guarded motor status
 * and can itself end the connection when a cancel arrives.
 */
#include "driver/engine/CGenesys841.h"

#include "driver/asic/ChipRegisterAccess.h"
#include "driver/asic/GL841Operations.h"
#include "driver/asic/ScanCtrl.h"
#include "driver/usb/USBIF.h"
#include "toolbox/Timer.h"

void CGenesys841::Refresh() {
    // GetReturnStatus is not guarded, so a refresh can also bring the status back to 1 once the
    // layer reports success again.
    m_ConnectStatus = GetReturnStatus() != 0 ? 1 : 0;
}

// The fallback is returned only when the scanner was already lost before the call. If this very
// call fails, its own result is still returned, and only the next guarded call sees the loss.
template <class R, class F>
R CGenesys841::Guard(R fallback, F&& call) {
    if (!Connected())
        return fallback;
    const R result = R(call());
    Refresh();
    return result;
}

template <class F>
void CGenesys841::Guard(F&& call) {
    if (!Connected())
        return;
    call();
    Refresh();
}

// A lost scanner reads as motor still, so the wait then ends at once with true. A caller that must
// know the carriage really stopped has to check the connection as well.
bool CGenesys841::WaitStill(long limit) {
    using namespace fv::driver;
    // Just past `limit` hundredths, as the clock's own count would see it.
    const uint64_t limitMicros = uint64_t(limit + 1) * (1'000'000 / kFVClocksPerSecond);
    // The limit is one hundredth longer than asked: kMoveWait, 1099, gives 1100 hundredths, or 11
    // seconds.
    const WaitEnd end = PollScanner(
        [&](bool& done) {
            done = GetMotorStatus() == 0;
            return true;
        },
        limitMicros);
    // A time-out only returns false, while a cancel also gives the scanner up, so that later
    // guarded calls do nothing. The refresh makes that visible in m_ConnectStatus. A scanner
    // already lost is left alone, which keeps its first fault from being replaced by the cancel.
    if (end == WaitEnd::Canceled && Connected()) {
        GL_GiveUp(ScannerFault::Canceled);
        Refresh();
    }
    return end == WaitEnd::Done;
}

// Runs without the guard, because a lost scanner could otherwise never be found again.
uint8_t CGenesys841::CheckScannerLinked(const char* name) {
    const uint8_t found = uint8_t(GL_CheckScannerLinked(name));
    Refresh();
    return found;
}

// Does not refresh, so m_ConnectStatus keeps its last value after the link is closed.
void CGenesys841::CloseScannerLinked() {
    GL_CloseScannerLinked();
}

void CGenesys841::InitiateAsic() {
    GL_InitiateAsic();
    Refresh();
}

uint8_t CGenesys841::ClearOffAsic() {
    return uint8_t(GL_ClearOffAsic());
}

void CGenesys841::GetAsicProperty(uint8_t* length, uint8_t* record) {
    Guard([&] { GL_GetAsicProperty(length, record); });
}

void CGenesys841::LogDeviceProperty(uint8_t* length, const uint8_t* record) {
    Guard([&] { GL_LogDeviceProperty(length, record); });
}

uint8_t CGenesys841::GetDeviceStatus(uint8_t which) {
    return Guard<uint8_t>(1, [&] { return GL_GetDeviceStatus(which); });
}

uint16_t CGenesys841::GetButtonStatus() {
    return Guard<uint16_t>(0, [] { return GL_GetButtonStatus(); });
}

// The fallback 0 lets the loops that wait for the motor end when the scanner is lost.
uint8_t CGenesys841::GetMotorStatus() {
    return Guard<uint8_t>(0, [] { return GL_GetMotorStatus(); });
}

uint8_t CGenesys841::GetCoverStatus() {
    return Guard<uint8_t>(0, [] { return GL_GetCoverStatus(); });
}

uint8_t CGenesys841::GetHomeSensorStatus() {
    return Guard<uint8_t>(1, [] { return GL_GetHomeSensorStatus(); });
}

// The fallback 1 keeps callers that light a dark lamp from trying it on a lost scanner.
uint8_t CGenesys841::GetLampStatus(uint8_t lamp) {
    return Guard<uint8_t>(1, [&] { return GL_GetLampStatus(lamp); });
}

void CGenesys841::SetLampTimeout(uint16_t minutes) {
    Guard([&] { GL_SetLampTimeout(minutes); });
}

void CGenesys841::SetLampLuminance(uint8_t level) {
    Guard([&] { GL_SetLampLuminance(level); });
}

void CGenesys841::SetAspClamping(uint8_t a, uint8_t b, uint8_t c) {
    Guard([&] { GL_SetAspClamping(a, b, c); });
}

void CGenesys841::SetAspOffset(const int16_t offsets[3]) {
    Guard([&] { GL_SetAspOffset(offsets); });
}

void CGenesys841::SetAspGainCode(const uint8_t codes[3]) {
    Guard([&] { GL_SetAspGainCode(codes); });
}

void CGenesys841::SwitchAsicPower(uint8_t on) {
    Guard([&] { GL_SwitchAsicPower(on); });
}

void CGenesys841::SwitchBulbPower(uint8_t a, uint8_t b) {
    Guard([&] { GL_SwitchBulbPower(a, b); });
}

void CGenesys841::SwitchLampPower(uint8_t lamp, uint8_t on) {
    Guard([&] { GL_SwitchLampPower(lamp, on); });
}

void CGenesys841::SwitchMotorPower(uint8_t on) {
    Guard([&] { GL_SwitchMotorPower(on); });
}

void CGenesys841::SwitchHomeSensor(uint8_t on) {
    Guard([&] { GL_SwitchHomeSensor(on); });
}

// The pending flag is set outside the guard, so it changes even when the scanner is lost. Speed
// 0.0 clears it, which CheckCanAutoGoHome uses once the carriage has had its time to return.
void CGenesys841::StartAutoGoHome(double speed) {
    m_GoHomePending = speed != 0.0 ? 1 : 0;
    Guard([&] { GL_StartAutoGoHome(speed); });
}

// Blocks until the move ends or about 11 seconds have passed. The motor power goes off in either
// case, since the result of the wait is not used.
void CGenesys841::AutoRunMotor(double speed, int16_t steps) {
    Guard([&] { GL_AutoRunMotor(speed, steps); });
    WaitStill(kMoveWait);
    SwitchMotorPower(0);
}

void CGenesys841::ReadDataCache(uint8_t* buffer) {
    Guard([&] { GL_ReadDataCache(buffer); });
}

void CGenesys841::SaveDataCache(const uint8_t* buffer) {
    Guard([&] { GL_SaveDataCache(buffer); });
}

void CGenesys841::ReadNvram(uint8_t a, uint8_t b, uint8_t* buffer) {
    Guard([&] { GL_ReadNvram(a, b, buffer); });
}

void CGenesys841::WriteNvram(uint8_t a, uint8_t b, uint8_t* buffer) {
    Guard([&] { GL_WriteNvram(a, b, buffer); });
}

void CGenesys841::DownLoadShadingData(uint8_t kind, uint16_t count, const uint16_t* planes) {
    Guard([&] { GL_DownLoadShadingData(kind, count, planes); });
}

void CGenesys841::DownLoadGammaTable(uint8_t* tables) {
    Guard([&] { GL_DownLoadGammaTable(tables); });
}

void CGenesys841::SendScanParameter(uint8_t* length, const sUniScanParam* param) {
    Guard([&] { GL_SetScanParameter(length, param); });
}

uint8_t CGenesys841::ReadScanData(uint16_t lines, uint8_t* buffer, int ignored) {
    return Guard<uint8_t>(0, [&] { return GL_ReadScanData(lines, buffer, ignored); });
}

uint32_t CGenesys841::GetScanLineBytes() {
    return Guard<uint32_t>(0, [] { return GL_ScanLineBytes(); });
}

void CGenesys841::CancelScan() {
    Guard([] { GL_CancelScan(); });
}

void CGenesys841::SetSlopeData(int a, int b, int c, int d, int e) {
    Guard([&] { GL_SetSlopeData(a, b, c, d, e); });
}

void CGenesys841::SwitchMotorPhase(uint8_t on) {
    Guard([&] { GL_SwitchMotorPhase(on); });
}

// The argument means off: 0 powers the CCD up and any other value powers it down. On a lost
// scanner neither the chip nor m_CCDActive changes.
void CGenesys841::SwitchCCDPower(uint8_t off) {
    if (!Connected())
        return;
    if (off != 0) {
        if (m_CCDActive != 1)
            return;
        GL_SwitchCCDPower(off);
        Refresh();
        m_CCDActive = 0;
        return;
    }
    // A CCD that is already on returns here, so repeated calls do not pay for the power-up delay
    // again.
    if (m_CCDActive != 0)
        return;
    GL_SwitchCCDPower(off);
    Refresh();
    delay_mini_second(kCCDPowerUpMs);
    m_CCDActive = 1;
}

void CGenesys841::SetMotorSelfTest(uint8_t run, uint8_t pattern, uint8_t tableSteps,
                                   uint32_t feedSteps) {
    Guard([&] { GL_SetMotorSelfTest(run, pattern, tableSteps, feedSteps); });
}

uint8_t CGenesys841::GetReturnStatus() {
    return GL_GetReturnStatus();
}

// Answers 1 in every case. With a return pending it first waits up to 51 seconds for the carriage,
// then clears the pending flag through StartAutoGoHome(0.0).
uint8_t CGenesys841::CheckCanAutoGoHome() {
    if (m_GoHomePending != 1)
        return 1;
    WaitStill(kGoHomeWait);
    StartAutoGoHome(0.0);
    return 1;
}

// Waits for the carriage first, so that the position is not read in mid-move. After a time-out it
// is read all the same, and a lost scanner gives 0.
int16_t CGenesys841::GetMotorPosition() {
    WaitForMotorStill(15);
    return Guard<int16_t>(0, [] { return GL_GetMotorPosition(); });
}

// For 15 seconds the limit is 16 * 100 - 1 = 1599, to which WaitStill adds one, so the time-out
// comes at 16 seconds.
uint8_t CGenesys841::WaitForMotorStill(int seconds) {
    // The time-out comes once the elapsed whole seconds exceed `seconds`.
    return WaitStill((long(seconds) + 1) * kFVClocksPerSecond - 1) ? 1 : 0;
}

// The status is read again only when the chip layer did resume; otherwise it stays as it was.
void CGenesys841::ResumeAfterCancel() {
    if (GL_ResumeAfterCancel())
        Refresh();
}

// There is no answer for "no fault": None gives the device-lost status just as LinkLost does. Ask
// for it only after the connection status has shown a failure.
uint8_t CGenesys841::GetFaultStatus() {
    using fv::driver::ScannerFault;
    switch (GL_GetFault()) {
    case ScannerFault::MotorNeverStopped:
        return kDriverStatusMotorStalled;
    case ScannerFault::DataNeverCame:
        return kDriverStatusNoData;
    case ScannerFault::PowerLost:
        return kDriverStatusPowerLost;
    case ScannerFault::ReadFailed:
        return kDriverStatusReadFailed;
    case ScannerFault::Canceled:
        return kDriverStatusCanceled;
    case ScannerFault::None:
    case ScannerFault::LinkLost:
        break;
    }
    return kDriverStatusDeviceLost;
}

void CGenesys841::WatchPowerOnWrites(bool on) {
    ScanObj.m_CheckPowerBeforeWrites = on;
}

// The open handle is tested first, so without a link the answer is false and no request goes out.
bool CGenesys841::CheckConfigurationLost() {
    return gScannerHandle && ScanObj.CheckConfigurationLost();
}

uint32_t CGenesys841::GetPowerLossCount() {
    // A chip given up on may have lost its power before a status read could see it (a refused
    // write of its memory): one read tells, where the link is still open.
    if (!Connected() && gScannerHandle) {
        uint8_t status = 0;
        (void)ScanObj.ReadRegister(fv::driver::kRegStatus, &status);
    }
    return ScanObj.m_PowerLosses;
}

uint8_t CGenesys841::GetWatchDogStatus() {
    return Guard<uint8_t>(0, [] { return GL_GetWatchDogStatus(); });
}
