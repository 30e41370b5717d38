// The flatbed engine's lamp warm-up, one step per SetTPUMode call, and its service tests.
#include "driver/engine/CBookScan.h"

#include "driver/asic/DriverMemory.h"
#include "driver/usb/ScannerWait.h"
#include "driver/usb/USBIF.h"
#include "toolbox/Timer.h"

#include <algorithm>
#include <cmath>

using namespace fv::driver;

namespace {

// The carriage may still be moving for this long (hundredths of a second) after the first
// call; then the warm-up starts anyway.
constexpr uint32_t kMotorWaitClocks = 4099;

// The measured line: a stationary 2400-dpi line across the middle of the white strip.
constexpr uint16_t kMeasureLeft = 5350;
constexpr uint16_t kMeasureStart = 32;
constexpr uint16_t kMeasurePixels = 10700;
constexpr uint16_t kMeasureResolution = 2400;
constexpr int16_t kMeasureOffset = 128;
constexpr uint8_t kMeasureGain = 78;
constexpr uint8_t kWarmLuminance = 254;

// Stability: every peak above kLitPeak and changed by less than 3 % since the last check. All
// peaks below kDarkPeak after more than kDarkTries checks mean a dead lamp; after kMostTries
// unstable checks the lamp is taken as it is.
constexpr int kLitPeak = 20;
constexpr int kDarkPeak = 8;
constexpr int32_t kDarkTries = 10;
constexpr int32_t kMostTries = 30;
constexpr float kSteadyChange = 0.03f;

// The earlier warm-up steps: a short and a long wait (hundredths of a second), the settling
// time after a good measurement, the red levels of a dim lamp with the seconds to wait for it,
// and the lamp-level search (eight halvings from 128 towards peaks of 191).
constexpr uint32_t kShortWarmClocks = 700;
constexpr uint32_t kLongWarmClocks = 1900;
constexpr uint32_t kSettleMs = 1000;
constexpr int kDimRed[3] = {31, 21, 11};
constexpr int32_t kDimRedSeconds[3] = {30, 120, 180};
constexpr uint32_t kLevelSearchStart = 128;
constexpr int kLevelSearchPasses = 8;
constexpr int kBrightPeak = 191;

// Service tests.
constexpr uint8_t kTestMotor = 0;
constexpr uint8_t kTestLamps = 1;
constexpr uint8_t kTestMotorHome = 4;
constexpr uint8_t kTestLampOff = 32;
constexpr uint32_t kSelfTestSteps = 56000;
constexpr uint32_t kSelfTestHomeSteps = 5600;
constexpr UInt32 kSelfTestHomeTicks = 1600;
constexpr uint8_t kDefaultLampMinutes = 12;
constexpr uint8_t kMostLampMinutes = 60;
constexpr uint8_t kLampNeverOff = 255;

uint32_t ClockNow() {
    return uint32_t(FVClock());
}

} // namespace

uint32_t CBookScan::SetTPUMode(tagTPUParameter* mode) {
    if (!mode)
        return Fail(kDriverStatusBadParameter);
    // A chip that lost its power was restored: the lamp starts over.
    if (m_pChip->GetWatchDogStatus() == 1) {
        m_Status = kDriverStatusWarmingUp;
        m_pChip->SwitchLampPower(m_LampNumber, 1);
        m_pChip->SetLampLuminance(m_LampLuminance);
        m_LampReady = 0;
        m_WarmState = kWarmIdle;
        return 0;
    }
    if (!ConnectionCheck())
        return 0;
    m_TPUParam = *mode;
    m_ModeJustSet = 1;

    if (m_WarmState == kWarmWaitMotor || m_WarmState == kWarmIdle) {
        if (m_WarmState == kWarmIdle) {
            m_WarmStamp = ClockNow();
            m_WarmState = kWarmWaitMotor;
        }
        m_Status = kDriverStatusWarmingUp;
        const bool running = m_pChip->GetMotorStatus() != 0;
        if (!ConnectionCheck())
            return 0;
        if (running) {
            if (ClockNow() - m_WarmStamp > kMotorWaitClocks) {
                m_WarmState = kWarmLampOn;
                return 0;
            }
            return Fail(kDriverStatusBusy);
        }
        m_WarmState = kWarmLampOn;
    }

    m_pChip->SwitchCCDPower(0);
    if (m_pChip->GetLampStatus(m_LampNumber) == 0) {
        m_pChip->SwitchLampPower(m_LampNumber, 1);
        m_pChip->SetLampLuminance(m_LampLuminance);
        m_LampReady = 0;
    }
    if (m_LampReady == 0) {
        const uint32_t ready = WarmUp();
        if (!ConnectionCheck() || !ready)
            return 0;
        m_LampReady = 1;
        return 1;
    }
    return ConnectionCheck();
}

// One step per call: switch the lamp on, move to the calibration position, then measure until
// the lamp is steady.
uint32_t CBookScan::WarmUp() {
    switch (m_WarmState) {
    case kWarmToCalPos:
        WarmUp_1();
        m_WarmState = kWarmMeasure;
        break;
    case kWarmMeasure:
        if (WarmUp_6()) {
            m_WarmState = kWarmIdle;
            m_Status = kDriverStatusNone;
            return 1;
        }
        break;
    case kWarmLampOn:
        WarmUp_0();
        m_WarmState = kWarmToCalPos;
        break;
    default:
        break;
    }
    if (m_Status == kDriverStatusLampFailure) {
        m_WarmState = kWarmIdle;
        WaitGoHome();
        m_AtCalPosition = 0;
    }
    return 0;
}

uint32_t CBookScan::WarmUp_0() {
    if (m_pChip->GetLampStatus(m_LampNumber) == 0) {
        m_pChip->SwitchLampPower(m_LampNumber, 1);
        m_pChip->SetLampLuminance(kWarmLuminance);
    }
    m_Status = kDriverStatusWarmingUp;
    return 1;
}

uint32_t CBookScan::WarmUp_1() {
    m_pChip->SwitchCCDPower(0);
    if (m_AtCalPosition == 0)
        GoTOCalPos();
    m_Status = kDriverStatusWarmingUp;
    return 1;
}

bool CBookScan::MeasureLampLine(bool setExposure, uint8_t peak[3]) {
    const int16_t offsets[3] = {kMeasureOffset, kMeasureOffset, kMeasureOffset};
    const uint8_t gains[3] = {kMeasureGain, kMeasureGain, kMeasureGain};
    m_pChip->SwitchCCDPower(0);
    m_pChip->SetAspOffset(offsets);
    m_pChip->SetAspGainCode(gains);
    m_Status = kDriverStatusWarmingUp;
    if (setExposure)
        SetDefaultExpoTime(kMeasureResolution);

    KBlock<uint8_t> line(size_t(kMeasurePixels) * 3);
    if (!line) {
        m_Status = kDriverStatusNoMemory;
        return false;
    }
    SimpleScan(line.get(), kMeasureLeft, kMeasureStart, kMeasurePixels, 1, kMeasureResolution,
               kMeasureResolution, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0);
    std::fill_n(peak, 3, uint8_t(0));
    for (size_t i = 0; i < size_t(kMeasurePixels) * 3; ++i)
        peak[i % 3] = std::max(peak[i % 3], line[i]);
    return true;
}

uint32_t CBookScan::WarmUp_6() {
    uint8_t peak[3] = {};
    if (!MeasureLampLine(true, peak))
        return 0;
    if (std::all_of(peak, peak + 3, [](uint8_t p) { return p < kDarkPeak; }) &&
        m_WarmTries > kDarkTries) {
        std::fill_n(m_PrevPeak, 3, uint8_t(0));
        m_WarmTries = 0;
        return Fail(kDriverStatusLampFailure);
    }
    bool steady = true;
    for (int c = 0; c < 3; ++c) {
        if (peak[c] <= kLitPeak) {
            steady = false;
            break;
        }
        const float change = std::fabs(float(peak[c]) - float(m_PrevPeak[c])) / float(peak[c]);
        if (!(change < kSteadyChange))
            steady = false;
    }
    if (steady) {
        std::fill_n(m_PrevPeak, 3, uint8_t(0));
        m_WarmTries = 0;
        return 1;
    }
    std::copy_n(peak, 3, m_PrevPeak);
    if (m_WarmTries < kMostTries) {
        ++m_WarmTries;
        return 0;
    }
    std::fill_n(m_PrevPeak, 3, uint8_t(0));
    m_WarmTries = 0;
    return 1;
}

uint32_t CBookScan::WarmUp_2() {
    if (m_AtCalPosition == 0)
        GoTOCalPos();
    uint8_t peak[3] = {};
    if (!MeasureLampLine(true, peak))
        return 0;
    m_WarmStamp = ClockNow();
    for (int c = 0; c < 3; ++c) {
        if (peak[c] < m_WarmMinLevel[c])
            return 0;
    }
    delay_mini_second(kSettleMs);
    m_WarmStamp = ClockNow();
    return 1;
}

uint32_t CBookScan::WarmUp_3() {
    m_Status = kDriverStatusWarmingUp;
    if (ClockNow() - m_WarmStamp <= kShortWarmClocks)
        return 0;
    m_WarmStamp = ClockNow();
    return 1;
}

uint32_t CBookScan::WarmUp_4() {
    uint8_t peak[3] = {};
    if (!MeasureLampLine(false, peak))
        return 0;
    std::copy_n(m_PrevPeak, 3, m_OlderPeak);
    std::copy_n(peak, 3, m_PrevPeak);
    uint32_t result = 0;
    if (peak[0] >= m_WarmGoodLevel[0] && peak[1] >= m_WarmGoodLevel[1] &&
        peak[2] >= m_WarmGoodLevel[2]) {
        delay_mini_second(kSettleMs);
        result = 1;
    } else if (std::all_of(peak, peak + 3, [](uint8_t p) { return p < kDarkPeak; })) {
        m_Status = kDriverStatusLampFailure;
        result = 2;
    } else if (peak[0] < kDimRed[0]) {
        m_WarmSeconds = peak[0] < kDimRed[2]   ? kDimRedSeconds[2]
                        : peak[0] < kDimRed[1] ? kDimRedSeconds[1]
                                               : kDimRedSeconds[0];
        result = 3;
    } else {
        m_Status = kDriverStatusWarmingUp;
        if (ClockNow() - m_WarmStamp <= kLongWarmClocks)
            return 0;
        result = 1;
    }
    m_WarmStamp = ClockNow();
    return result;
}

uint32_t CBookScan::WarmUp_5() {
    uint32_t level = kLevelSearchStart;
    uint32_t step = kLevelSearchStart;
    uint8_t peak[3] = {};
    for (int pass = 0; pass < kLevelSearchPasses; ++pass) {
        m_LampLuminance = uint8_t(std::min<uint32_t>(level, 255));
        m_pChip->SetLampLuminance(m_LampLuminance);
        MeasureLampLine(true, peak);
        if (std::any_of(peak, peak + 3, [](uint8_t p) { return p < kBrightPeak; }))
            level += step / 2;
        else
            level = level - step + step / 2;
        step /= 2;
    }
    if (std::all_of(peak, peak + 3, [](uint8_t p) { return p < kDarkPeak; }))
        m_Status = kDriverStatusLampFailure;
    m_WarmStamp = ClockNow();
    return 1;
}

uint32_t CBookScan::WarmUp_7() {
    WaitGoHome();
    return 1;
}

uint32_t CBookScan::WarmUp_LL() {
    m_Status = kDriverStatusWarmingUp;
    if ((ClockNow() - m_WarmStamp) / uint32_t(kFVClocksPerSecond) <= uint32_t(m_WarmSeconds))
        return 0;
    m_WarmStamp = ClockNow();
    return 1;
}

uint32_t CBookScan::TestScanner(uint8_t kind, uint8_t a, uint8_t b, uint8_t c) {
    switch (kind) {
    case kTestMotor:
        m_pChip->SwitchLampPower(0, 1);
        m_pChip->SetLampLuminance(m_LampLuminance);
        m_pChip->SetMotorSelfTest(1, 0, 2, kSelfTestSteps);
        break;
    case kTestLamps:
        TestLampPowerSwitch(a);
        break;
    case kTestMotorHome: {
        m_pChip->SwitchLampPower(0, 1);
        m_pChip->SetLampLuminance(m_LampLuminance);
        // A carriage whose transport lock is closed stands at home, so returning it home alone
        // would pass: the carriage is first moved out, and a home sensor that never clears
        // fails the test.
        if (!CheckCarriageLock()) {
            // A lost scanner reads as standing at home: that is a lost link, not a lock.
            if (!ConnectionCheck())
                return 0;
            return Fail(kDriverStatusCarriageLocked);
        }
        m_pChip->SetMotorSelfTest(0, 0, 2, kSelfTestHomeSteps);
        fv::driver::PollScanner(
            [&](bool& done) {
                done = m_pChip->GetHomeSensorStatus() == 1;
                return true;
            },
            TicksToMicros(kSelfTestHomeTicks + 1));
        break;
    }
    case kTestLampOff:
        AutoLampOffTimeSetting(b, c);
        break;
    default:
        break;
    }
    return ConnectionCheck();
}

uint32_t CBookScan::TestLampPowerSwitch(uint8_t which) {
    switch (which & 0x0F) {
    case 1:
        m_pChip->SwitchLampPower(0, 1);
        break;
    case 2:
        m_pChip->SwitchLampPower(1, 1);
        break;
    case 0:
        for (uint8_t lamp = 0; lamp < 3; ++lamp)
            m_pChip->SwitchLampPower(lamp, 0);
        break;
    default:
        break;
    }
    return 1;
}

uint32_t CBookScan::AutoLampOffTimeSetting(uint8_t mode, uint8_t minutes) {
    const uint32_t time = mode == 1 ? minutes : kDefaultLampMinutes;
    if (time >= kLampNeverOff)
        m_pChip->SetLampTimeout(0);
    else
        m_pChip->SetLampTimeout(uint16_t(std::min<uint32_t>(time, kMostLampMinutes)));
    return 1;
}
