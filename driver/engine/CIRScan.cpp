/*
 * Drives infrared film scans on top of the film and flatbed engines, sharing their request,
 * exposure and calibration state. SetTPUMode has to be called repeatedly: it answers 0 while the
 * carriage settles and lights the lamp on a later call. Calibration then measures at the film
 * position and writes one file per class, and StartScan loads exposure, shading, offsets, gains
 * and gamma into the chip. For later frames of a run that keeps the carriage, calibration and
 * shading are skipped, because m_ModeJustSet is no longer 1. StopScan hands the adapter back to
 * its other lamp.
 */
#include "driver/engine/CIRScan.h"

#include "driver/engine/CalibrationFile.h"

#include "toolbox/Timer.h"

#include <algorithm>
#include <iterator>

using namespace fv::driver;

namespace {

// The lamps of the film adapter.
constexpr uint8_t kTransparencyLamp = 1;
constexpr uint8_t kInfraredLamp = 2;

// The carriage may still be moving for this long (hundredths of a second) after the first
// call; then the mode switch goes on anyway.
constexpr uint32_t kMotorWaitClocks = 4099;

// The infrared scan doubles the film exposure; the exposure record reports the gain 2.0.
constexpr double kExposureFactor = 2.0;
// First of three consecutive entries, one per channel: 18, 19 and 20. The film engine counts 4096
// as 1.0 in them, so 8192 stands for 2.0 and has to change together with kExposureFactor.
constexpr size_t kAgExposure = 18;
constexpr uint16_t kAgDoubled = 8192;

// The full calibration runs these classes, each with its own file.
constexpr int kCalibrationClasses[] = {1200, 600};
// Modes of DoCalibration. The first calibrates both classes, the second takes the resolution of
// the engine's request, and any other mode uses the resolution passed in.
constexpr uint8_t kCalibrateAll = 2;
constexpr uint8_t kCalibrateRequest = 3;

// The exposure of the infrared engine's measuring scans (milliseconds, sensor speed code) by
// resolution column (75, 150, 300, 600, 1200 dpi, any other).
struct InfraredExposure {
    double time;
    uint8_t speed;
};
constexpr int kColumns = CBookScan::kResolutionColumns;
constexpr InfraredExposure kMeasureExposure[kColumns] = {{8.25, 4}, {8.25, 4}, {8.25, 4},
                                                         {8.25, 4}, {16.5, 2}, {16.5, 1}};

// Cut to 32 bits; the unsigned difference of two stamps stays right even when the count wraps
// between them.
uint32_t ClockNow() {
    return uint32_t(FVClock());
}

} // namespace

// Runs after the base constructors, so these values replace whatever those set.
CIRScan::CIRScan() {
    m_LampNumber = kInfraredLamp;
    for (int32_t& tail : m_WhiteTail)
        tail = 190;
    m_GainTarget = 120;
}

CIRScan::~CIRScan() = default;

// No brightness warm-up: the first call waits for the carriage, the next one lights the lamp.
uint32_t CIRScan::SetTPUMode(tagTPUParameter* mode) {
    if (!mode)
        return Fail(kDriverStatusBadParameter);
    m_TPUParam = *mode;
    // Set on every call with a mode, including those that answer 0 while waiting, so the next scan
    // start does its full set-up.
    m_ModeJustSet = 1;
    // Both waiting states end in an answer of 0, even when the motor is found still. The caller
    // must call again, and only that later call goes past this block to the lamp.
    if (m_WarmState == kWarmWaitMotor || m_WarmState == kWarmIdle) {
        if (m_WarmState == kWarmIdle) {
            m_WarmStamp = ClockNow();
            m_WarmState = kWarmWaitMotor;
        }
        m_Status = kDriverStatusWarmingUp;
        const bool running = m_pChip->GetMotorStatus() != 0;
        // Must come before the motor reading is used: a lost scanner reads as still and would move
        // the state on to the lamp.
        if (!ConnectionCheck())
            return 0;
        // Gives up waiting after about 41 seconds. Until then a moving carriage changes the status
        // from warming up to busy, and the state stays the same.
        if (!running || ClockNow() - m_WarmStamp > kMotorWaitClocks)
            m_WarmState = kWarmLampOn;
        else
            m_Status = kDriverStatusBusy;
        return 0;
    }
    m_pChip->SwitchCCDPower(0);
    if (!CheckAdapter())
        return 0;
    // Overrides the caller's first byte in the stored copy only. It has to follow the copy above,
    // which brings the caller's value back on every call.
    m_TPUParam.bytes[0] = 1;
    if (m_pChip->GetLampStatus(kInfraredLamp) == 0) {
        m_pChip->SwitchLampPower(kInfraredLamp, 1);
        m_pChip->SetLampLuminance(m_LampLuminance);
    }
    return ConnectionCheck();
}

uint32_t CIRScan::SimpleScan(void* buffer, uint16_t x, uint16_t y, uint16_t pixels, uint16_t lines,
                             uint16_t xres, uint16_t yres, uint8_t bits, uint8_t oneChannel,
                             uint8_t ignored1, uint8_t ignored2, int32_t lineCorrection,
                             int32_t autoGoHome, int32_t shading, int32_t reserved,
                             int32_t stationary, int32_t gamma, int32_t keepSetup) {
    // The measuring scan takes its exposure from its own resolution; the engine's request keeps
    // its own.
    const int column = ResolutionColumn(m_ScanParam.wXRes == 75 ? 75 : xres);
    // A request of 75 dpi forces the 75 column whatever xres is. With a 600 dpi request and an
    // xres of 1200 the exposure is 16.5 at speed 2; with a 75 dpi request it is 8.25 at speed 4.
    const InfraredExposure& e = kMeasureExposure[column];
    const double savedLine = m_ScanParam.dLineTime;
    double savedChannels[3];
    std::copy(std::begin(m_ScanParam.dChannelTime), std::end(m_ScanParam.dChannelTime),
              savedChannels);
    const uint8_t savedSpeed = m_ScanParam.bSpeed;
    m_ScanParam.dLineTime = e.time;
    for (double& t : m_ScanParam.dChannelTime)
        t = e.time;
    m_ScanParam.bSpeed = e.speed;
    const uint32_t result = CBookScan::SimpleScan(
        buffer, x, y, pixels, lines, xres, yres, bits, oneChannel, ignored1, ignored2,
        lineCorrection, autoGoHome, shading, reserved, stationary, gamma, keepSetup);
    // Put back whether or not the scan succeeded. A return added before this point would leave the
    // measuring exposure in the engine's request.
    m_ScanParam.dLineTime = savedLine;
    std::copy(savedChannels, savedChannels + 3, m_ScanParam.dChannelTime);
    m_ScanParam.bSpeed = savedSpeed;
    return result;
}

// Only mode 0 uses the flatbed rule, bypassing the film engine's own. StartScan passes 1, so its
// scans get no dummy lines.
int32_t CIRScan::CalculateDummyLine(sUniScanParam& request, int mode) {
    if (mode == 0)
        return CBookScan::CalculateDummyLine(request, 0);
    return 0;
}

uint32_t CIRScan::SaveCalibrationData(int resolution) {
    return SaveCalibrationFile(CalibrationLetter(CalibrationEngine::kInfrared, resolution)) ? 1
                                                                                            : 0;
}

uint32_t CIRScan::LoadCalibrationData() {
    const int resolution = ReadScanParameter(m_ScanParameter).xResolution;
    return LoadCalibrationFile(CalibrationLetter(CalibrationEngine::kInfrared, resolution)) ? 1
                                                                                            : 0;
}

// A later frame of a kept-carriage run uses the shading already in the chip. Otherwise the flatbed
// download runs, not the film engine's, so m_WhiteHoldsDark plays no part here.
uint32_t CIRScan::SetShadingData(int resolution) {
    if (ReadScanParameter(m_ScanParameter).keepCarriage != 0 && m_ModeJustSet != 1)
        return 1;
    return CBookScan::SetShadingData(resolution);
}

// Accepts only equal resolutions of 600 or 1200 dpi: 1200 by 1200 passes, 1200 by 600 and 300 by
// 300 are refused. The black offset is cleared even when the request is refused.
uint32_t CIRScan::SetLocalParameter(SCANPARAMETER* parameter) {
    m_BlackOffset = 0;
    if (!parameter)
        return Fail(kDriverStatusBadParameter);
    const ScanParameterFields f = ReadScanParameter(*parameter);
    const bool accepted =
        f.xResolution == f.yResolution && (f.xResolution == 600 || f.xResolution == 1200);
    return accepted ? 1 : Fail(kDriverStatusBadParameter);
}

uint32_t CIRScan::DoCalibration(uint8_t, uint8_t mode, uint16_t resolution) {
    m_pChip->SwitchCCDPower(0);
    // Later frames measure nothing and report success, but the CCD powered up above has to go off
    // again.
    if (ReadScanParameter(m_ScanParameter).keepCarriage != 0 && m_ModeJustSet != 1) {
        m_pChip->SwitchCCDPower(1);
        return 1;
    }
    if (m_AtCalPosition == 0)
        GoTOCalPos();
    // A failed step leaves its status and writes no file.
    bool calibrated = true;
    if (mode == kCalibrateAll) {
        for (int cls : kCalibrationClasses) {
            // Stops at the first failure. If 1200 succeeds and 600 fails, the 1200 file has
            // already been written and stays, while the call answers 0.
            if (!CalibrateClass(cls, cls)) {
                calibrated = false;
                break;
            }
            SaveCalibrationData(cls);
        }
    } else {
        const int r = mode == kCalibrateRequest ? m_ScanParam.wXRes : resolution;
        calibrated = CalibrateClass(r, ResolutionClass(r));
        if (calibrated)
            SaveCalibrationData(m_ScanParam.wXRes);
    }
    // Also reached after a failed step, so the carriage goes home and the CCD goes off either way.
    WaitGoHome();
    m_pChip->SwitchCCDPower(1);
    if (!ConnectionCheck())
        return 0;
    return calibrated ? 1 : 0;
}

uint32_t CIRScan::StartScan() {
    const ScanParameterFields f = ReadScanParameter(m_ScanParameter);
    if (f.quietMode == 1) {
        SetSlientFastMotorTable();
        SetSlientGoHomeMotorTable();
    } else {
        SetFastMotorTable();
        SetGoHomeMotorTable();
    }
    m_pChip->SwitchCCDPower(0);
    const int cls = ResolutionClass(m_ScanParam.wXRes);
    if (m_pChip->GetLampStatus(kInfraredLamp) == 0) {
        m_pChip->SwitchLampPower(kInfraredLamp, 1);
        m_pChip->SetLampLuminance(m_LampLuminance);
    }
    // Sets the default times before they are doubled. Without this step the doubling would build
    // up from scan to scan, as the factor is applied in place.
    SetDefaultExpoTime(f.xResolution);
    for (double& t : m_ScanParam.dChannelTime)
        t *= kExposureFactor;
    // Channel 0 sets the line time here, whereas the film engine takes the longest of the three.
    m_ScanParam.dLineTime = m_ScanParam.dChannelTime[0];
    for (int c = 0; c < 3; ++c)
        m_AgData[kAgExposure + c] = kAgDoubled;

    SetShadingData(cls);
    // Offsets and gains are sent as the engine holds them, with nothing measured or taken from the
    // exposure record here.
    m_pChip->SetAspOffset(m_AfeOffset);
    m_pChip->SetAspGainCode(m_AfeGain);
    m_pChip->DownLoadGammaTable(m_pGamma8.get());
    if (m_ModeJustSet == 1)
        m_HoldCarriage = 0;
    // A later frame of a kept-carriage run skips the wait, so the carriage stays where the last
    // frame left it.
    if (f.keepCarriage == 0 || m_ModeJustSet == 1)
        WaitGoHome();
    m_ScanParam.bDummyLines = uint8_t(CalculateDummyLine(m_ScanParam, 1));
    m_FirstRead = 1;
    return ConnectionCheck();
}

// The lamps change only after the base class has stopped the scan, and the infrared one goes off
// before the other comes on. The answer tells only whether the scanner is still connected, not how
// the base stop went.
uint32_t CIRScan::StopScan() {
    CBookScan::StopScan();
    m_pChip->SwitchLampPower(kInfraredLamp, 0);
    m_pChip->SwitchLampPower(kTransparencyLamp, 1);
    return ConnectionCheck();
}
