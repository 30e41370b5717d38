/*
 * Carries out the scanner calls of the plug-in on the one shared ScanObj. Uapi_Ret links them: a
 * failing step clears it through Lost, and the calls that check it then do nothing until
 * GL_CheckScannerLinked, GL_LogDeviceProperty or GL_ResumeAfterCancel sets it again. After
 * linking, GL_InitiateAsic brings the chip up. GL_SetScanParameter then stores gScanParam and the
 * line state from which the read calls work out raw and output line sizes, and GL_CancelScan ends
 * the scan and adds the distance travelled to gMotorPosition.
 */
#include "driver/asic/GL841Operations.h"

#include "driver/asic/ChipRegisterAccess.h"
#include "driver/asic/DriverMemory.h"
#include "driver/asic/FastMoveTables.h"
#include "driver/asic/GammaDownload.h"
#include "driver/asic/GenericDriver.h"
#include "driver/asic/MotorTableMath.h"
#include "driver/asic/ScanCtrl.h"
#include "driver/asic/ScanSetup.h"
#include "driver/asic/SettingParsers.h"
#include "driver/usb/USBIF.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace fv::driver;

extern "C" {

int32_t Uapi_Ret = 0;
int32_t Be_Init = 0;
int32_t inscan = 0;
// Distance from home in steps of 1/2400 inch, kept by adding up moves and scans rather than read
// from the chip.
int16_t gMotorPosition = 0;
// Set for one move only: RunMotor clears it whether the move succeeded or not.
int32_t BackHome = 0;
// While 1, GL_GetHomeSensorStatus reads through ReadRegisterEx; set when the motor self-test is
// stopped and cleared once home is seen.
int32_t ReadEX = 0;
uint8_t gLampStatus = 0;
uint8_t gDataCache[256] = {};
uint8_t gDeviceProperty[40] = {};
sUniScanParam gScanParam;
uint16_t gRestScanLines = 0;
// Position steps per scanned line, 4 at 600 dpi; 0 means the carriage stands still during the scan
// or no resolution is given.
double scan_Y_scale = 0.0;
int32_t g_TrueGray = 0;
// 1 when the width is odd: raw lines then carry a padding pixel that output lines leave out.
int32_t g_LinePixel = 0;
int32_t DoCT = 0;
// Lines per chunk; LastCtLine is the largest multiple of it within the scan, after which lines are
// fetched as they are asked for.
int32_t CtCnt = 0;
uint16_t LastCtLine = 0;
int32_t Linecnt = 0;

} // extern "C"

namespace {

constexpr uint8_t kSelfTestPatterns[4] = {0x00, 0x55, 0xAA, 0xFF};
constexpr uint8_t kSelfTestRun = 0x16;
constexpr uint8_t kSelfTestStop = 0x10;
constexpr uint32_t kSelfTestWaitMs = 100;
constexpr uint32_t kMotorPhaseWaitMs = 500;
constexpr int32_t kShortBackHomeFeed = 120000;
constexpr uint32_t kShadingHeaderWords = 12;
// A block of 512 words carries 510 words of data; the last two stay zero.
constexpr uint32_t kShadingBlockUsed = 510;
constexpr uint32_t kShadingBlock = 512;
constexpr uint32_t kShadingPixelWords = 6;
constexpr const char kKeyPath[] = "Software\\Tavrelo\\ScanDriver\\";

// A failed step of the current operation: the chip layer has lost the scanner.
void Lost() {
    Uapi_Ret = 0;
}

// Runs `step` when the chip layer works; a failing step clears the success flag.
template <class Step>
void Guarded(Step&& step) {
    if (!Uapi_Ret)
        return;
    if (!step())
        Lost();
}

bool WaitMotorStill() {
    return WaitForRegisterBitsClear(ScanObj, kRegStatus, kStatusBusy);
}

bool SetGpio(uint8_t mask, bool on) {
    // The level goes first so that a pin just turned into an output does not drive an old level.
    return WriteRegisterBits(ScanObj, kRegGpioLevel, mask, on) &&
           ScanObj.WriteRegister(kRegGpioOutput, uint8_t(ShadowOf(ScanObj, kRegGpioOutput) | mask),
                                 1);
}

void StoreLE16(uint8_t* p, uint16_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

// The carriage move itself; false on any failure.
bool AutoRunMotor(double speed, int32_t steps) {
    // Backward as soon as either sign is negative; the distance itself is taken without its sign.
    const bool forward = speed >= 0.0 && steps >= 0;
    const int32_t n = std::abs(steps);
    if (!ScanObj.SetPeriodTime(1))
        return false;
    const SlopeRec& shortRow = forward ? api_SD_F_Rec : api_SD_B_Rec;
    int32_t a = 0;
    int32_t longCurve = 0;
    bool shortMove = n <= shortRow.stepLimit;
    if (shortMove) {
        a = SetShortFastTable(forward ? 1 : 0);
    } else {
        const double magnitude = std::fabs(speed);
        a = SetFastTable(forward ? magnitude : -magnitude, BackHome);
        longCurve = BackHome;
        // The feed formula below subtracts twice a, so the mean counts both ramp lengths: 300
        // entries give 405, and 810 is 300 + 510.
        if (BackHome && a != 0)
            a = (a + int32_t(kMaxTableEntries)) / 2;
    }
    if (a == 0)
        return false;

    const double gear = double(std::max<uint16_t>(ScanObj.m_MaxResolution, 1));
    // n comes in 2400 dpi steps and is scaled to the gear, then loses both ramps: n 2400, gear
    // 1200, m_Table2Steps 2 and a 510 give 1200 * 2 - 1020 = 1380.
    int64_t feed = int64_t(n / (2400.0 / gear) * ScanObj.m_Table2Steps - 2.0 * a);
    // A homing move gets extra feed, so it is not limited to the distance gMotorPosition has
    // counted.
    if (BackHome)
        feed += shortMove ? kShortBackHomeFeed : ScanObj.m_BackHomeOffset;
    // A move shorter than its own acceleration and deceleration runs no feed steps.
    feed = std::max<int64_t>(feed, 0);

    // Feed and direction are written only once the busy bit is clear, so a move still under way is
    // not altered.
    if (!ScanObj.EnableLongCurve(longCurve) || !WaitMotorStill() ||
        !ScanObj.SetFeedSteps(uint32_t(feed)) || !ScanObj.SetMotorDirect(forward ? 1 : 0))
        return false;
    gMotorPosition = int16_t(forward ? gMotorPosition + n : gMotorPosition - n);
    if (!ScanObj.SetMotorPowerBit(1) || !ScanObj.EnableAutoGoHome(0) ||
        !ScanObj.EnableFastMoveSlope(1) || !ScanObj.SetMotorOnOff(1))
        return false;
    // Undoes the hold that GL_SetScanParameter set up: phase off, flag cleared, watchdog off.
    if (ScanObj.m_KeepMotor == 1) {
        GL_SwitchMotorPhase(0);
        ScanObj.m_KeepMotor = 0;
        if (!ScanObj.EnableASICWatchDog(0))
            return false;
    }
    // GL_SwitchMotorPhase returns nothing, so its failure shows only in Uapi_Ret.
    return Uapi_Ret != 0;
}

void RunMotor(double speed, int32_t steps) {
    const bool moved = AutoRunMotor(speed, steps);
    BackHome = 0;
    if (!moved)
        Lost();
}

// The raw line of the current scan in bytes: its pixels (one more for an odd width) times the
// bytes per sample, times three unless one channel is read as it is.
uint32_t RawLineBytes() {
    // True gray reads all three channels although one is delivered: 641 pixels at 8 bits take 642
    // * 3 = 1926 raw bytes and leave as 641.
    const uint32_t channels = (gScanParam.bOneChannel == 1 && !g_TrueGray) ? 1 : 3;
    return (uint32_t(gScanParam.wPixels) + uint32_t(g_LinePixel)) *
           (gScanParam.bBitsPerSample / 8u) * channels;
}

uint32_t OutputLineBytes() {
    const uint32_t channels = (gScanParam.bOneChannel == 1 || g_TrueGray) ? 1 : 3;
    return uint32_t(gScanParam.wPixels) * (gScanParam.bBitsPerSample / 8u) * channels;
}

// Mixes each pixel's red, green and blue samples into one gray sample, in place.
void MixTrueGray(uint8_t* line, uint32_t pixels, bool wide) {
    // Mixing in place works from the front because a gray sample lands at 2p or p, never beyond
    // the 6p or 3p its colours came from.
    if (wide) {
        for (uint32_t p = 0; p < pixels; ++p) {
            uint16_t rgb[3];
            std::memcpy(rgb, line + 6 * size_t(p), sizeof rgb);
            const uint16_t gray = uint16_t(TrueGray(rgb[0], rgb[1], rgb[2]));
            std::memcpy(line + 2 * size_t(p), &gray, sizeof gray);
        }
    } else {
        for (uint32_t p = 0; p < pixels; ++p) {
            const uint8_t* rgb = line + 3 * size_t(p);
            line[p] = uint8_t(TrueGray(rgb[0], rgb[1], rgb[2]));
        }
    }
}

// Asks the register model for the raw data of the next `lines` lines, in chunks at 75 dpi.
bool FetchAhead(uint16_t lines, uint32_t raw) {
    // Single-line scans (m_ScanMode 1) read their bytes directly in GL_ReadScanData_Orn, so
    // nothing is asked for ahead.
    if (ScanObj.m_StopFlag || ScanObj.m_ScanMode == 1)
        return true;
    uint64_t bytes = uint64_t(lines) * raw;
    if (DoCT) {
        if (Linecnt < LastCtLine)
            bytes = (CtCnt > 0 && Linecnt % CtCnt == 0) ? uint64_t(CtCnt) * raw : 0;
        // Counts calls, not lines, so a chunked scan has to be read one line per call, as
        // GL_ReadScanData does.
        ++Linecnt;
    }
    if (bytes == 0)
        return true;
    return bytes <= UINT32_MAX && ScanObj.FetchRawImage(uint32_t(bytes));
}

uint8_t FailRead() {
    Lost();
    ScanObj.FreeDiffBuf();
    return 0;
}

} // namespace

// Link and bring-up.

int GL_CheckScannerLinked(const char* name) {
    if (!GFindScannerEx(name))
        return 0;
    Uapi_Ret = 1;
    ScanObj.m_Fault = ScannerFault::None;
    return 1;
}

void GL_CloseScannerLinked() {
    ScanObj.CloseDevice();
}

void GL_InitiateAsic() {
    if (!Uapi_Ret || Be_Init != 0)
        return;
    // Set before the steps run, so a second call does nothing, even after a failure, until
    // GL_ClearOffAsic resets the flag.
    Be_Init = 1;
    inscan = 0;
    uint8_t connection = 0;
    // The chain stops at the first failing step, so no later chip write follows a failed one.
    const bool ok = ScanObj.WaitMotorStop() && GInitializeDriver() && GInitializeScanner() &&
                    ScanObj.SetTable2Steps(GetRes_Unit(0)) && GetConnectionType(&connection) &&
                    ScanObj.SetMotorOnOff(0) && ScanObj.SetXPLampOnOff(0) &&
                    ScanObj.SetDefaultShadding() && ScanObj.SetDefaultGamma() &&
                    ScanObj.EnableAverage(0);
    if (!ok) {
        Lost();
        return;
    }
    ScanObj.m_ConnectionType = connection;
    ScanObj.SetASICWatchTime(300);
    if (!ScanObj.EnableASICWatchDog(0)) {
        Lost();
        return;
    }
    // Dark values stay zero until GL_DownLoadShadingData stores measured ones, which its gain
    // calculation reads.
    for (auto& dark : ScanObj.m_Dark)
        std::fill(std::begin(dark), std::end(dark), 0);
}

int GL_ClearOffAsic() {
    if (Be_Init != 1)
        return 0;
    Be_Init = 0;
    return GTerminateDriver();
}

void GL_GetAsicProperty(uint8_t* length, uint8_t* record) {
    if (!Uapi_Ret || !length || !record)
        return;
    *length = uint8_t(kAsicPropertyBytes);
    std::memset(record, 0, kAsicPropertyBytes);
    std::memcpy(record, "UniAsic", 7);
    // The link reports no device ids; the record carries 0 for both.
    StoreLE16(record + 10, 0);
    StoreLE16(record + 12, 0);
    uint8_t connection = 0;
    if (!GetConnectionType(&connection))
        Lost();
    record[14] = connection == 1 ? 1 : 2;
    record[15] = 0x89;
    const uint32_t words[3] = {0x24924, 0x24924, 0x7FF};
    for (size_t i = 0; i < 3; ++i) {
        for (size_t b = 0; b < 4; ++b)
            record[16 + 4 * i + b] = uint8_t(words[i] >> (8 * b));
    }
}

void GL_LogDeviceProperty(uint8_t* length, const uint8_t* record) {
    if (!length || !record)
        return;
    *length = uint8_t(kDevicePropertyBytes);
    std::memcpy(gDeviceProperty, record, kDevicePropertyBytes);
    std::memcpy(ScanObj.m_KeyPath, kKeyPath, sizeof kKeyPath);
    uint32_t handle = 0;
    for (size_t b = 0; b < 4; ++b)
        handle |= uint32_t(record[b]) << (8 * b);
    ScanObj.BindDevice(reinterpret_cast<void*>(uintptr_t(handle)));
    GInit_BindDevice();
    Uapi_Ret = 1;
    ScanObj.m_Fault = ScannerFault::None;
}

// Status reads.

uint8_t GL_GetDeviceStatus(uint8_t which) {
    if (!Uapi_Ret || which != 1)
        return 0;
    uint8_t level = 0;
    // Turns the pin into an input first; otherwise the level read back could be the one the chip
    // itself drives.
    const uint8_t output = uint8_t(ShadowOf(ScanObj, kRegGpioOutput) & ~kGpioFilmAdapter);
    if (!ScanObj.WriteRegister(kRegGpioOutput, output, 1) ||
        !ScanObj.ReadRegister(kRegGpioLevel, &level)) {
        Lost();
        return 0;
    }
    return (level & kGpioFilmAdapter) ? 1 : 0;
}

uint16_t GL_GetButtonStatus() {
    if (!Uapi_Ret)
        return 0;
    uint8_t value = 0;
    // A failed read leaves Uapi_Ret alone and answers 0xFFFF, which the four button bits cannot
    // produce.
    if (!ScanObj.ReadRegister(kRegButtons, &value))
        return 0xFFFF;
    // Flips the low four bits, so a clear bit counts as pressed: 0x0E becomes 0x01, and 0x0F,
    // nothing pressed, becomes 0.
    return uint16_t((value & 0x0F) ^ 0x0F);
}

uint8_t GL_GetMotorStatus() {
    if (!Uapi_Ret)
        return 0;
    uint8_t status = 0;
    if (!ScanObj.ReadRegister(kRegStatus, &status)) {
        Lost();
        return 0;
    }
    if (status & kStatusBusy)
        return 1;
    // At rest on the home sensor the counted position is reset, which clears any drift.
    if (status & kStatusHome)
        gMotorPosition = 0;
    return 0;
}

uint8_t GL_GetCoverStatus() {
    return 0;
}

uint8_t GL_GetHomeSensorStatus() {
    // A lost link answers home, so a caller polling for 1 does not loop forever.
    if (!Uapi_Ret)
        return 1;
    uint8_t status = 0;
    const bool read = ReadEX == 1 ? ScanObj.ReadRegisterEx(kRegStatus, &status)
                                  : ScanObj.ReadRegister(kRegStatus, &status);
    if (!read) {
        Lost();
        return 1;
    }
    if (!(status & kStatusHome))
        return 0;
    ReadEX = 0;
    gMotorPosition = 0;
    return 1;
}

uint8_t GL_GetLampStatus(uint8_t lamp) {
    if (!Uapi_Ret)
        return 0;
    uint8_t lampReg = 0;
    uint8_t value = 0;
    uint8_t result = 0;
    if (!ScanObj.ReadRegister(kRegLamp, &lampReg)) {
        Lost();
        return 0;
    }
    // One lit bit serves both lamps; the transparency bit tells which is selected, and the other
    // is reported as off.
    const bool transparency = lampReg & kLampTransparency;
    if (lamp == 0 || lamp == 1) {
        if (!ScanObj.ReadRegister(kRegStatus, &value)) {
            Lost();
            return 0;
        }
        if ((lamp == 1) == transparency)
            result = (value & kStatusLampLit) ? 1 : 0;
    } else if (lamp == 2) {
        if (!ScanObj.ReadRegister(kRegGpioLevel, &value)) {
            Lost();
            return 0;
        }
        result = (value & kGpioInfraredLit) ? 1 : 0;
    }
    gLampStatus = result;
    return result;
}

uint8_t GL_GetWatchDogStatus() {
    if (!Uapi_Ret)
        return 0;
    uint8_t status = 0;
    if (!ScanObj.ReadRegister(kRegStatus, &status)) {
        Lost();
        return 0;
    }
    if (!(status & kStatusConfigured)) {
        // A clear configured bit is taken to mean that the chip has dropped its settings, so its
        // registers are written again.
        if (!ScanObj.ReWriteReg()) {
            Lost();
            return 0;
        }
        // Cleared so that the next call does not report the same restore again.
        ScanObj.m_Restored = 0;
        return 1;
    }
    if (ScanObj.m_Restored) {
        ScanObj.m_Restored = 0;
        return 1;
    }
    return 0;
}

uint8_t GL_GetReturnStatus() {
    return Uapi_Ret ? 1 : 0;
}

ScannerFault GL_GetFault() {
    if (Uapi_Ret)
        return ScannerFault::None;
    // A failure that recorded no fault of its own is reported as a lost link.
    return ScanObj.m_Fault != ScannerFault::None ? ScanObj.m_Fault : ScannerFault::LinkLost;
}

void GL_GiveUp(ScannerFault fault) {
    ScanObj.NoteFault(fault);
    Lost();
}

bool GL_ResumeAfterCancel() {
    // Only a cancel can be taken back here; after another fault the scanner has to be linked
    // again.
    if (Uapi_Ret || ScanObj.m_Fault != ScannerFault::Canceled)
        return false;
    Uapi_Ret = 1;
    ScanObj.m_Fault = ScannerFault::None;
    return true;
}

int16_t GL_GetMotorPosition() {
    return gMotorPosition;
}

// Lamps, front end and power.

void GL_SwitchLampPower(uint8_t lamp, uint8_t on) {
    Guarded([&] {
        if (lamp == 2) {
            if (!ScanObj.SetLampOnOff(0) || !SetGpio(kGpioInfraredLamp, on == 1))
                return false;
        } else {
            if (on == 1) {
                // The lamp is chosen before power comes on, so that power reaches the right one.
                if (!ScanObj.SetXPLampOnOff(lamp == 1 ? 1 : 0) || !ScanObj.SetLampOnOff(1))
                    return false;
            } else if (!ScanObj.SetLampOnOff(0)) {
                return false;
            }
            if (!SetGpio(kGpioInfraredLamp, false))
                return false;
        }
        gLampStatus = on;
        return true;
    });
}

void GL_SetLampTimeout(uint16_t minutes) {
    Guarded([&] {
        uint8_t status = 0;
        if (!ScanObj.ReadRegister(kRegStatus, &status))
            return false;
        const bool lit = status & kStatusLampLit;
        uint8_t v = ShadowOf(ScanObj, kRegLamp);
        v = lit ? uint8_t(v | kLampPower) : uint8_t(v & ~kLampPower);
        if (minutes == 0)
            return ScanObj.WriteRegister(kRegLamp, uint8_t(v & 0x7F), 1);
        // The time is count times 1, 2 or 4 minutes, rounded down: 31 gives 15 * 2 = 30, 50 gives
        // 12 * 4 = 48, and anything above 60 keeps the preset 15 * 4 = 60.
        uint8_t count = 15;
        uint8_t range = 2;
        if (minutes < 16) {
            count = uint8_t(minutes);
            range = 0;
        } else if (minutes < 32) {
            count = uint8_t(minutes / 2);
            range = 1;
        } else if (minutes <= 60) {
            count = uint8_t(minutes / 4);
            range = 2;
        }
        return ScanObj.WriteRegister(kRegLamp, uint8_t((v & 0x60) | count), 1) &&
               ScanObj.WriteRegister(
                   kRegMode, uint8_t((ShadowOf(ScanObj, kRegMode) & 0xCF) | (range * 16)), 1) &&
               ScanObj.WriteRegister(
                   kRegLamp, uint8_t(ShadowOf(ScanObj, kRegLamp) | kLampTimer | kLampPower),
                   1);
    });
}

void GL_SetLampLuminance(uint8_t level) {
    Guarded([&] {
        ScanObj.m_LampPWM = level;
        return ScanObj.WriteRegister(kRegLampPWM, level, 1);
    });
}

void GL_SetAspOffset(const int16_t offsets[3]) {
    Guarded([&] {
        if (!offsets)
            return true;
        uint8_t magnitude[3];
        for (int c = 0; c < 3; ++c) {
            magnitude[c] = uint8_t(std::abs(int32_t(offsets[c])));
            if (!ScanObj.WriteAFERegister(uint8_t(kAfeOffset + c), magnitude[c], 0))
                return false;
        }
        // The stored copies change only after all three writes went through, so a failure leaves
        // the former set.
        for (int c = 0; c < 3; ++c)
            ScanObj.m_AFEOffset[c] = magnitude[c];
        return true;
    });
}

void GL_SetAspGainCode(const uint8_t codes[3]) {
    Guarded([&] {
        if (!codes)
            return true;
        for (int c = 0; c < 3; ++c) {
            if (!ScanObj.WriteAFERegister(uint8_t(kAfeGain + c), codes[c], 0))
                return false;
        }
        for (int c = 0; c < 3; ++c)
            ScanObj.m_AFEGain[c] = codes[c];
        return true;
    });
}

void GL_SwitchCCDPower(uint8_t off) {
    Guarded([&] { return SetGpio(kGpioCCDPowerOff, off == 1); });
}

void GL_SwitchMotorPhase(uint8_t on) {
    Guarded([&] { return WriteRegisterBits(ScanObj, kRegMotorPhase, kMotorPhaseOn, on == 1); });
}

void GL_SwitchMotorPower(uint8_t on) {
    Guarded([&] { return ScanObj.SetMotorPowerBit(on); });
}

void GL_SetAspClamping(uint8_t, uint8_t, uint8_t) {}
void GL_SwitchAsicPower(uint8_t) {}
void GL_SwitchBulbPower(uint8_t, uint8_t) {}
void GL_SwitchHomeSensor(uint8_t) {}
void GL_ReadNvram(uint8_t, uint8_t, uint8_t*) {}
void GL_WriteNvram(uint8_t, uint8_t, uint8_t*) {}

void GL_ReadDataCache(uint8_t* buffer) {
    if (buffer)
        std::memcpy(buffer, gDataCache, kDataCacheBytes);
}

void GL_SaveDataCache(const uint8_t* buffer) {
    if (buffer)
        std::memcpy(gDataCache, buffer, kDataCacheBytes);
}

// Motor.

void GL_SetMotorSelfTest(uint8_t run, uint8_t pattern, uint8_t tableSteps, uint32_t feedSteps) {
    Guarded([&] {
        const uint8_t bits = pattern < 4 ? kSelfTestPatterns[pattern] : 0x00;
        if (!ScanObj.SetTable1Steps(tableSteps) || !ScanObj.SetTable2Steps(tableSteps) ||
            !ScanObj.SetFeedSteps(feedSteps) || !ScanObj.WriteRegister(kRegMotorVref, bits, 1) ||
            !ScanObj.WriteRegister(kRegMotorTest, kSelfTestRun, 1))
            return false;
        // A non-zero run leaves the test going; with 0 it runs about 100 ms and is stopped.
        if (run != 0)
            return true;
        ReadEX = 1;
        delay_mini_second(kSelfTestWaitMs);
        return ScanObj.WriteRegister(kRegMotorTest, kSelfTestStop, 1);
    });
}

void GL_AutoRunMotor(double speed, int16_t steps) {
    if (!Uapi_Ret)
        return;
    // Only a move with both signs negative gets past this test. It runs forward with both signs
    // turned, while SetScanForward(0) is in force.
    if (speed >= 0.0 || steps >= 0) {
        RunMotor(speed, steps);
        return;
    }
    if (!ScanObj.SetScanForward(0)) {
        Lost();
        return;
    }
    RunMotor(-speed, -int32_t(steps));
    if (!Uapi_Ret)
        return;
    // The scan direction has to hold for the whole move, so it is restored only when the motor is
    // still.
    if (!WaitMotorStill() || !ScanObj.SetScanForward(1))
        Lost();
}

void GL_StartAutoGoHome(double speed) {
    if (!Uapi_Ret)
        return;
    // Speed 0 means stop: the motor goes off and the present place becomes the new zero.
    if (speed == 0.0) {
        if (!ScanObj.SetMotorOnOff(0))
            Lost();
        BackHome = 0;
        gMotorPosition = 0;
        return;
    }
    uint8_t status = 0;
    if (!ScanObj.ReadRegister(kRegStatus, &status)) {
        Lost();
        return;
    }
    if (status & kStatusHome)
        return;
    if (!ScanObj.SetPeriodTime(1)) {
        Lost();
        return;
    }
    BackHome = 1;
    // The negative speed makes the move backward for any position, and the counted steps bring a
    // positive gMotorPosition to 0: 5000 - 5000.
    RunMotor(-std::fabs(speed), gMotorPosition);
}

// Shading, gamma and scanning.

void GL_DownLoadShadingData(uint8_t kind, uint16_t count, const uint16_t* planes) {
    if (!Uapi_Ret || ScanObj.m_ShadingEnable != 1 || !planes)
        return;
    const uint32_t pixels =
        std::min<uint32_t>({count, uint32_t(kShadingPlaneEntries), uint32_t(IImage::kCalibrationPixels)});
    // Dark planes are only stored; they have to arrive before the other kind, whose gains are
    // computed against them.
    if (kind == 0) {
        for (int c = 0; c < 3; ++c)
            std::copy_n(planes + c * kShadingPlaneEntries, pixels, ScanObj.m_Dark[c]);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        const uint16_t* plane = planes + c * kShadingPlaneEntries;
        // The last entry of each plane holds the target value for that channel's gains.
        const uint16_t target = plane[kShadingPlaneEntries - 1];
        for (uint32_t i = 0; i < pixels; ++i)
            ScanObj.m_Gain[c][i] = IImage::ShadingGain(plane[i], ScanObj.m_Dark[c][i], target);
    }

    if (!WaitMotorStill()) {
        Lost();
        return;
    }
    // Leaves room for the started block: 5000 pixels need 30012 words, 58 full blocks and part of
    // another, so 59 * 512 = 30208 words.
    const size_t words = (size_t(pixels) * kShadingPixelWords + kShadingHeaderWords) /
                             kShadingBlockUsed * kShadingBlock +
                         kShadingBlock;
    KBlock<uint8_t> block(words * 2);
    if (!block)
        return;
    size_t written = kShadingHeaderWords;
    for (uint32_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            StoreLE16(&block[2 * written++], ScanObj.m_Dark[c][i]);
            StoreLE16(&block[2 * written++], ScanObj.m_Gain[c][i]);
        }
        // No pixel straddles a block end: the 12 header words and 83 pixels fill the first 510
        // words, and later blocks take 85 pixels.
        if (written % kShadingBlock == kShadingBlockUsed)
            written += kShadingBlock - kShadingBlockUsed;
    }
    uint8_t enable = 0;
    if (!ScanObj.WriteBuffer(0, block.get(), uint32_t(written * 2)) ||
        !ScanObj.ReadRegister(kRegEnable, &enable) ||
        !ScanObj.WriteRegister(kRegEnable, uint8_t(enable & ~kShadingAreaOnly), 1))
        Lost();
}

void GL_DownLoadGammaTable(uint8_t* tables) {
    if (!Uapi_Ret || !tables)
        return;
    for (uint8_t channel = 1; channel <= 3; ++channel) {
        if (!SetGammaCurve(channel, kGammaCurveEntries, 1,
                           tables + size_t(channel - 1) * kGammaCurveEntries)) {
            Lost();
            return;
        }
    }
}

void GL_SetScanParameter(uint8_t* length, const sUniScanParam* param) {
    if (!length || !param)
        return;
    *length = kScanParamBytes;
    // The record and the line count are kept even when the link is down; the chip work below is
    // then left out.
    gScanParam = *param;
    gRestScanLines = gScanParam.wLines;
    if (!Uapi_Ret)
        return;
    const sUniScanParam& p = gScanParam;

    if (!p.fStationary) {
        GL_SwitchMotorPhase(1);
        delay_mini_second(kMotorPhaseWaitMs);
        ScanObj.m_KeepMotor = 1;
        if (!ScanObj.EnableASICWatchDog(1))
            Lost();
    } else {
        GL_SwitchMotorPhase(0);
        ScanObj.m_KeepMotor = 0;
    }
    if (!Uapi_Ret)
        return;

    scan_Y_scale = (p.fStationary || p.wYRes == 0) ? 0.0 : 2400.0 / p.wYRes;
    // One channel with channel number 3 asks for a mix of all three, so GSetScanParameter is told
    // 0 for bOneChannel.
    g_TrueGray = (p.bOneChannel == 1 && p.bChannel == 3) ? 1 : 0;
    inscan = 1;
    ScanObj.m_ScanMode = p.wLines == 1 ? 1 : 0;
    g_LinePixel = (p.wPixels & 1) ? 1 : 0;

    DoCT = 0;
    if (p.wXRes == 75) {
        // Sized for three channels, the widest case, so CtCnt lines of a one-channel scan fit in
        // kChunkBytes as well.
        const uint32_t raw = (uint32_t(p.wPixels) + uint32_t(g_LinePixel)) *
                             (p.bBitsPerSample / 8u) * 3;
        CtCnt = raw ? int32_t(kChunkBytes / raw) : 0;
        LastCtLine = CtCnt ? uint16_t(CtCnt * (p.wLines / CtCnt)) : 0;
        Linecnt = 0;
        DoCT = LastCtLine != 0 ? 1 : 0;
    }

    const uint32_t xBase = std::max<uint32_t>(ScanObj.m_XBaseResolution, 1);
    const uint32_t yGear = std::max<uint32_t>(ScanObj.m_MaxResolution, 1);
    // Start positions arrive in 2400 dpi units: with a base of 1200 the divisor is 2 and start 300
    // becomes 150. The max calls rule out a division by zero.
    const uint32_t xDivisor = std::max<uint32_t>(2400 / xBase, 1);
    const uint32_t yDivisor = std::max<uint32_t>(2400 / yGear, 1);
    double reserved[3];
    double exposures[3];
    std::copy(std::begin(p.dReserved), std::end(p.dReserved), reserved);
    std::copy(std::begin(p.dChannelTime), std::end(p.dChannelTime), exposures);
    const int ok = GSetScanParameter(
        uint16_t(p.wXStart / xDivisor), uint16_t(p.wPixels + g_LinePixel),
        uint16_t(p.wYStart / yDivisor), p.wLines, p.wXRes, p.wYRes,
        g_TrueGray ? 0 : p.bOneChannel, p.bChannel, p.bBitsPerSample, p.bReserved, p.dLineTime,
        reserved, exposures, p.wReserved, p.bSpeed, p.bDummyLines, p.fKeepSetup, p.fUnused1,
        p.fStationary, p.fUnused3, p.fAutoGoHome, p.fStartStop, p.fLineCorrection, p.fUnused7,
        p.fUnused0, p.fShading, p.fGamma);
    if (!ok) {
        Lost();
        ScanObj.FreeDiffBuf();
    }
}

uint8_t GL_ReadScanData(uint16_t lines, uint8_t* buffer, int ignored) {
    (void)ignored;
    if (!buffer)
        return 0;
    const size_t line = OutputLineBytes();
    for (uint16_t i = 0; i < lines; ++i) {
        GL_ReadScanData_Orn(1, buffer + i * line, 0);
        if (!Uapi_Ret)
            return 0;
    }
    return 1;
}

uint8_t GL_ReadScanData_Orn(uint16_t lines, uint8_t* buffer, int ignored) {
    (void)ignored;
    if (!Uapi_Ret || !buffer)
        return 0;
    const uint32_t raw = RawLineBytes();
    const bool wide = gScanParam.bBitsPerSample == 16;
    const uint32_t grayPixels = gScanParam.wPixels + uint32_t(g_LinePixel);
    // A line's read writes its raw bytes, and the true-gray mix its gray samples in place.
    const size_t written =
        std::max<size_t>(raw, g_TrueGray ? size_t(grayPixels) * (wide ? 2 : 1) : 0);
    uint8_t* const lineBuffer = ScanObj.ReadLineBuffer(kReadLineBufferBytes, written);
    // The raw size is 0 for samples below 8 bits or an empty line, and there is nothing to read
    // then.
    if (!lineBuffer || raw == 0 || raw > kReadLineBufferBytes)
        return FailRead();
    if (!FetchAhead(lines, raw))
        return FailRead();

    const uint32_t out = OutputLineBytes();
    for (uint16_t i = 0; i < lines; ++i) {
        if (ScanObj.m_ScanMode == 1) {
            if (!ScanObj.ReadRawData(lineBuffer, raw))
                return FailRead();
            // Tells GL_CancelScan that no bulk read is left to cancel.
            ScanObj.m_BytesRemaining = 0;
        } else if (!GReadScan(nullptr, lineBuffer, raw)) {
            return FailRead();
        }
        if (g_TrueGray)
            MixTrueGray(lineBuffer, grayPixels, wide);
        if (gRestScanLines > 0)
            --gRestScanLines;
        // Copies only the output size, which drops the padding pixel: 1923 of 1926 bytes for 641
        // colour pixels at 8 bits.
        std::memcpy(buffer + size_t(i) * out, lineBuffer, out);
    }
    return 1;
}

uint32_t GL_ScanLineBytes() {
    return inscan == 1 ? OutputLineBytes() : 0;
}

void GL_CancelScan() {
    // Depends on inscan alone, so stopping the scan is still attempted after Uapi_Ret fell to 0.
    if (inscan != 1)
        return;
    inscan = 0;
    if (ScanObj.m_ScanMode == 1) {
        if (ScanObj.m_BytesRemaining != 0 && !ScanObj.CancelBulkRead()) {
            Lost();
            return;
        }
        if (!ScanObj.EnableScan(0))
            Lost();
        return;
    }
    gRestScanLines = 0;
    if (!GStopScan() || !ScanObj.SetDummyLine(0)) {
        Lost();
        return;
    }
    // A stationary scan moved nothing, so the counted position stays.
    if (scan_Y_scale == 0.0)
        return;
    uint32_t scanned = 0;
    // The chip's own line count is used, since lines may have been scanned that nobody has read
    // yet.
    if (!ScanObj.ReadTriRegister(kRegLinesScanned, &scanned)) {
        Lost();
        return;
    }
    const int32_t gear = std::max<int32_t>(ScanObj.m_MaxResolution, 1);
    // Brings gear steps to 2400 dpi steps: at gear 1200, 100 become 200.
    scan_forward_steps *= int32_t(2400.0 / gear);
    // Adds the steps before the first line and those of the lines: 1000 lines at 600 dpi add 4000,
    // any fraction cut off.
    gMotorPosition = int16_t(gMotorPosition + scan_forward_steps +
                             int32_t(std::trunc(scanned * scan_Y_scale)));
}

void GL_SetSlopeData(int a, int b, int c, int d, int e) {
    SetSlopeData(a, b, c, d, e);
}
