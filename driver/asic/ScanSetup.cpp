/*
 * Runs a scan set-up as a chain of steps that GSetScanParameter calls in a fixed order: format,
 * line ring, timing, pixel window, motor tables, feed and geometry, then the start. A step that
 * fails ends the chain. The request travels as a read-only Request and intermediate results as a
 * Setup, but much of the state passes through ScanObj and its register shadows. So the order
 * matters: SetFormat fixes the line steps that SetTiming needs, SetTiming leaves a line period
 * that SetMotorTables reads and then replaces, and the feed is worked out from the finished motor
 * tables.
 */
#include "driver/asic/ScanSetup.h"

#include "driver/asic/ChipRegisterAccess.h"
#include "driver/asic/FastMoveTables.h"
#include "driver/asic/GenericDriver.h"
#include "driver/asic/MotorTableMath.h"
#include "driver/asic/ScanCtrl.h"
#include "driver/asic/SettingParsers.h"

#include <algorithm>
#include <cmath>

using namespace fv::driver;

extern "C" {

// This index and the next become -1 when api_iResolutions lacks the resolution; SetFormat then
// fails.
int32_t api_iSlopeIdx = 0;
int32_t api_iScanResIdx = 0;
int32_t api_iConfigIdx = 0;
uint8_t api_byte_channel = 0;
uint8_t api_resid = 0;
uint8_t api_wdid = 0;
// A single-line scan leaves this value as it was.
int32_t scan_forward_steps = 0;

} // extern "C"

namespace {

// Exposure limits in ms. One colour outside them makes SetTiming drop all three exposures and
// program the line period alone.
constexpr double kLongestExposure = 5000.0;
constexpr double kShortestExposure = 0.001;
// Bounds the line steps at 16, as SetFormat adds 1 to the dummy lines.
constexpr uint8_t kMaxDummyLines = 15;
constexpr uint8_t kTimingSelector = 15;
constexpr uint32_t kSingleLineTable = 4;

// The request as the set-up reads it.
struct Request {
    uint16_t left, width, top, lines, xres, yres;
    uint8_t colorMode, channel, bits;
    double lineTime;
    // Borrowed from the caller and may be null; otherwise three entries are read.
    const double* exposures;
    uint8_t speed, dummyLines;
    bool stationary, autoGoHome, startStop, lineCorrection, calibrated, gamma;
};

// Values the first half of the set-up hands to the second.
struct Setup {
    // Bits of a whole pixel over its channels, e.g. 24 for three channels of 8.
    uint8_t pixelBits = 0;
    uint32_t lineBytes = 0;  // L
    uint32_t ringLines = 0;  // N
    uint16_t windowStart = 0;
    uint16_t windowEnd = 0;
};

bool SingleLine() {
    return ScanObj.m_ScanMode == 1;
}

// The position of `value` among the entries of `list` before its first 0; -1 when absent.
int32_t PositionIn(const int32_t* list, size_t size, int32_t value) {
    // The first 0 ends the list, so a search for 0 itself gives -1; `size` is the bound for a list
    // filled to its last slot.
    for (size_t i = 0; i < size && list[i] != 0; ++i) {
        if (list[i] == value)
            return int32_t(i);
    }
    return -1;
}

// A time in ms as controller time units over the period multiplier, kept to 16 bits.
uint16_t TimeUnits(double ms, double unit, uint32_t period) {
    // With a unit of 0.5 us, 10 ms is 20000 units at period 1 and 10000 at period 2.
    return uint16_t(uint32_t(int64_t(ms * 1000.0 / unit / period)));
}

// Steps 1 to 15: the resolution, speed mode, register sets and pixel format.
bool SetFormat(const Request& r, Setup& s) {
    api_ScanParameter_XRes = r.xres;
    api_iSlopeIdx = PositionIn(api_iResolutions, kResolutionSlots, r.yres);
    api_iScanResIdx = PositionIn(api_iResolutions, kResolutionSlots, r.xres);
    // Both resolutions must be listed, since the indexes address the default-speed and slope rows
    // further on.
    if (api_iSlopeIdx < 0 || api_iScanResIdx < 0)
        return false;

    // The requested speed selects only the register sets. The acceleration set below comes from
    // the resolution's default speed, whatever speed was asked for.
    const int32_t defaultSpeed = api_iScanAcceleration[api_iScanResIdx];
    int32_t mode = r.speed;
    if (mode == 0)
        mode = defaultSpeed != 0 ? defaultSpeed : 1;
    const int32_t modes = std::clamp<int32_t>(api_iAcceleratedMode, 0, int32_t(kSpeedModeSlots));
    // A speed that is not listed falls back to slot 0. With speeds 1, 2, 4 listed, mode 4 gives
    // slot 2 and mode 3 gives slot 0.
    api_iConfigIdx = std::max(PositionIn(api_iAcceleratedSpeed, size_t(modes), mode), 0);

    s.pixelBits = r.colorMode == 1 ? r.bits : uint8_t(3 * r.bits);
    // A resolution without a default speed runs at speed setting 1.
    ScanObj.SetScanAcceleration(uint8_t(std::clamp<int32_t>(defaultSpeed, 1, 4)));
    ScanObj.SetAFEScanConfig(api_AFEConfig[api_iConfigIdx], 2);
    ScanObj.SetScanConfig(api_CCDConfig[api_iConfigIdx], 2);

    bestop = 0;
    ScanObj.m_16Bit = (s.pixelBits == 48 || s.pixelBits == 16) ? 1 : 0;
    const uint8_t dummy = std::min(r.dummyLines, kMaxDummyLines);
    if (!ScanObj.SetDummyLine(dummy))
        return false;
    // Line periods per scan line: 3 dummy lines make 4. The period multiplier and the motor table
    // are both scaled by this.
    ScanObj.m_LineSteps = dummy + 1u;
    if (!ScanObj.SetTable1Steps(GetRes_Unit(r.yres)) || !ScanObj.Set_Start_Stop(r.startStop ? 0 : 1))
        return false;

    // Chooses between AFE mode and register table 0 or 1 by the bits of the whole pixel, not of
    // one sample. A depth outside the cases, such as 30, leaves both as they are and does not
    // fail.
    switch (s.pixelBits) {
    case 8:
    case 16:
    case 24:
    case 42:
    case 48:
        if (!ScanObj.SetAFEMode(int32_t(0)) || !ScanObj.WriteConfigTable(0))
            return false;
        break;
    case 1:
    case 9:
    case 11:
        if (!ScanObj.SetAFEMode(int32_t(1)) || !ScanObj.WriteConfigTable(1))
            return false;
        break;
    default:
        break;
    }

    // Twice the low five bits of one register plus the low six bits of the other, taken from the
    // shadows as they stand after the table was written. The most is 2 * 31 + 63 = 125, so it fits
    // a byte. A delay of 10 and a mode of 0x45 give 20 + 5 = 25.
    const uint8_t offset = uint8_t(2 * (ShadowOf(ScanObj, kRegPixelDelay) & 0x1F) +
                                   (ShadowOf(ScanObj, kRegExposureMode) & 0x3F));
    if (!ScanObj.WriteRegister(kRegPixelOffset, offset, 1))
        return false;
    ScanObj.m_PixelOffset = offset;
    // Accelerations 1 to 4 are stored as 0 to 3 in the two low bits; the upper six bits are kept.
    const uint8_t speedBits = uint8_t((ScanObj.m_Acceleration - 1) & 0x03);
    if (!ScanObj.WriteRegister(kRegSpeed, uint8_t((ShadowOf(ScanObj, kRegSpeed) & 0xFC) | speedBits),
                               1))
        return false;

    ScanObj.m_TimingSelector = kTimingSelector;
    if (!ScanObj.SetColorDepth(s.pixelBits, r.channel))
        return false;
    const int64_t lineBytes = IImage::CalcImageRawDataLen(r.width, s.pixelBits);
    // The upper bound is half the 32-bit range, so that SetFeedAndGeometry can double the line
    // length without overflow.
    if (lineBytes <= 0 || lineBytes > int64_t(UINT32_MAX / 2))
        return false;
    s.lineBytes = uint32_t(lineBytes);
    return true;
}

// Steps 16 to 18: the ring of buffered lines that realigns the colour rows (and the staggered
// pixel rows).
bool SetRing(const Request& r, Setup& s) {
    const uint32_t optical = ScanObj.m_OpticalResolution;
    uint32_t difference = ScanObj.GetLineDifference(r.yres);
    // Without line correction the ring shrinks to the one line being read, plus any stagger.
    if (!r.lineCorrection)
        difference = 0;
    ScanObj.m_LineDiff = difference;
    // Three colour rows that lie `difference` lines apart span twice that distance plus the
    // current line: 8 lines apart needs a ring of 17.
    uint32_t ring = 2 * difference + 1;
    // The stagger counts only when the scan runs at the optical resolution across. It is converted
    // to scan lines: a distance of 4 at 1200 optical and 600 vertical is 4 / 2 = 2 lines.
    if (ScanObj.m_StaggerFlag && optical == r.xres && optical != 0) {
        const uint32_t stagger = uint32_t(std::trunc(api_iStgDiff / (double(optical) / r.yres)));
        ScanObj.m_StgDistance = stagger;
        ring += stagger;
    }
    ScanObj.m_RingSize = ring;
    ScanObj.m_RingIndex = 0;
    s.ringLines = ring;
    // Needs the line length from SetFormat.
    return ScanObj.AllocDiffBuf(ring, s.lineBytes);
}

// The lamp-timing period multiplier of the scan's resolution, width and link.
uint8_t LampTimingPeriod(const Request& r) {
    // 8-bit samples give 1 and 16-bit samples 2. Lower depths give 0, which matches no timing
    // column below, so the period stays 1.
    api_byte_channel = uint8_t(r.bits / 8);
    const double inches = double(r.width) / r.xres;
    api_resid = uint8_t(GetResID(r.xres));
    if (api_resid >= kFLESlots)
        return 1;
    const FLEItem& item = api_FLE[api_resid];
    const int sections = std::min<int>(item.count, FLEItem::kMaxSections);
    for (int k = 0; k < sections; ++k) {
        // Both bounds are exclusive. With boundaries 0, 4 and 9, a width of 2400 pixels at 300 is
        // 8 inches and falls in section 1.
        if (item.boundary[k] < inches && inches < item.boundary[k + 1]) {
            api_wdid = uint8_t(k);
            break;
        }
    }
    if (api_wdid > FLEItem::kMaxSections)
        return 1;
    // Timing columns 0 and 1 serve connection type 1, columns 2 and 3 type 2, with 16-bit samples
    // first in each pair. Another connection type keeps -1 and so a period of 1.
    int timing = -1;
    const bool wide = api_byte_channel == 2;
    if (ScanObj.m_ConnectionType == 1 && (wide || api_byte_channel == 1))
        timing = wide ? 0 : 1;
    else if (ScanObj.m_ConnectionType == 2 && (wide || api_byte_channel == 1))
        timing = wide ? 2 : 3;
    return timing < 0 ? 1 : item.timing[api_wdid][timing].Tp;
}

// Steps 19 to 26: the period multiplier, the exposure registers and the line period.
bool SetTiming(const Request& r) {
    const double unit = ScanObj.m_StepFactor;
    uint8_t period = be_multi_FLE ? LampTimingPeriod(r) : 1;
    // The lamp table is read from settings and may hold 0, by which TimeUnits would divide.
    if (period == 0)
        period = 1;
    // The larger multiplier wins: the lamp timing may ask for more than the line time needs, but
    // never lowers it below what the 16-bit line period requires.
    period = std::max(period, PeriodMultiplierFor(r.lineTime, unit, ScanObj.m_LineSteps));
    if (!ScanObj.SetPeriodTime(period))
        return false;

    const double line = r.lineTime;
    const double* e = r.exposures;
    auto outside = [](double t) { return t > kLongestExposure || t < kShortestExposure; };
    // Separate exposures are programmed only if all three are within the limits and red differs
    // from the line time. Otherwise the two top bits of the exposure mode are cleared, which is
    // the state without them.
    if (!e || e[0] == line || outside(e[0]) || outside(e[1]) || outside(e[2])) {
        if (!ScanObj.WriteTwiRegister(kRegLinePeriod, TimeUnits(line, unit, period)) ||
            !ScanObj.WriteRegister(kRegExposureMode,
                                   uint8_t(ShadowOf(ScanObj, kRegExposureMode) & 0x3F), 1))
            return false;
    } else {
        // The lamp in use is asked of the chip and decides which mode bit is set.
        uint8_t lamp = 0;
        if (!ScanObj.ReadRegister(kRegLamp, &lamp))
            return false;
        const bool transparency = lamp & kLampTransparency;
        const uint8_t mode = transparency ? 0x80 : 0x40;
        if (!ScanObj.WriteRegister(
                kRegExposureMode, uint8_t((ShadowOf(ScanObj, kRegExposureMode) & 0x3F) + mode), 1) ||
            !ScanObj.WriteTwiRegister(kRegExposureRed, TimeUnits(line - e[0], unit, period)) ||
            !ScanObj.WriteTwiRegister(kRegExposureGreen, TimeUnits(line - e[1], unit, period)) ||
            !ScanObj.WriteTwiRegister(kRegExposureBlue, TimeUnits(line - e[2], unit, period)) ||
            !ScanObj.WriteTwiRegister(kRegLinePeriod, TimeUnits(line, unit, period)))
            return false;
        if (transparency) {
            // Counted at period 1 whatever multiplier is set, and only the high byte is written: 4
            // ms at 0.5 us is 8000, or 0x1F40, so 0x1F goes out.
            const double shortest = std::min({e[0], e[1], e[2]});
            const uint16_t units = TimeUnits(shortest, unit, 1);
            if (!ScanObj.WriteRegister(kRegShortestExposure, uint8_t(units >> 8), 1) ||
                !WriteRegisterBits(ScanObj, kRegScanDirection, kExposureSync, true))
                return false;
        }
    }
    // Taken back from the register, so m_LinePeriod reflects the truncated value the chip holds.
    // It is stored with the multiplier included: 10000 at period 2 becomes 20000.
    uint16_t linePeriod = 0;
    if (!ScanObj.ReadTwiRegister(kRegLinePeriod, &linePeriod))
        return false;
    ScanObj.m_LinePeriod = uint32_t(linePeriod) * period;
    return true;
}

// Steps 27 and 28: the sensor resolution and the pixel window.
bool SetWindow(const Request& r, Setup& s) {
    const uint32_t optical = ScanObj.m_OpticalResolution;
    // An accelerated scan reads the sensor at a multiple of the scan resolution, limited to the
    // optical one: acceleration 2 at 300 gives 600.
    const uint32_t sensor = std::min<uint32_t>(uint32_t(ScanObj.m_Acceleration) * r.xres, optical);
    if (!ScanObj.SetScanResolution(uint16_t(sensor)))
        return false;
    // `left` is already in optical pixels while `width` is in scan pixels, so only the width is
    // scaled. Left 100 and width 1000 at 300 on a 1200 sensor end at 100 + 4000 = 4100.
    const double ratio = double(optical) / r.xres;
    s.windowStart = r.left;
    s.windowEnd = uint16_t(uint32_t(int64_t(r.left + r.width * ratio)));
    return true;
}

// Motor steps 1 to 8 (normal mode) or 9 (single-line mode); `fast` receives the entries of
// the feed's fast-move table and `entries` those of the scan table.
bool SetMotorTables(const Request& r, int& fast, uint32_t& entries) {
    // Set first so that the single-line path, which has no ramp, hands on zeros.
    fast = 0;
    entries = 0;
    if (SingleLine()) {
        // No acceleration here: four equal entries hold the motor table at the line period
        // SetTiming wrote, and both Z values are 0.
        uint16_t x = 0;
        if (!ScanObj.ReadTwiRegister(kRegLinePeriod, &x))
            return false;
        const uint16_t table[kSingleLineTable] = {x, x, x, x};
        return ScanObj.SetScanSlopeTable(table, kSingleLineTable, 0) &&
               ScanObj.WriteTwiRegister(kRegZ1, 0) && ScanObj.WriteTwiRegister(kRegZ2, 0);
    }
    if (api_iSlopeIdx < 0 || api_iSlopeIdx >= int32_t(kSlopeRecSlots))
        return false;
    const SlopeRec& row = api_slopeRec[api_iSlopeIdx];
    // Curve numbers in the slope rows count from 1.
    if (row.curve < 1 || row.curve > int32_t(kSlopeCurveSlots))
        return false;
    const SlopeCurveRec& curve = api_SlopeCurve[row.curve - 1];
    if (!curve.curve || curve.count <= 0)
        return false;

    // The second level repeats the first when SS_Vref is -1. Both share the low nibble, the second
    // two bits higher: levels 2 and 1 give 4 * 1 + 2 = 6. The high nibble is preserved.
    const int32_t v1 = row.vref;
    const int32_t v2 = SS_Vref == -1 ? v1 : SS_Vref;
    const uint8_t vref =
        uint8_t((ShadowOf(ScanObj, kRegMotorVref) & 0xF0) + uint8_t(4 * v2 + v1));
    // Replaces the table steps SetFormat derived from the resolution. It must come before u1 is
    // read, as the table and the feed are divided by it.
    if (!ScanObj.WriteRegister(kRegMotorVref, vref, 1) || !ScanObj.SetTable1Steps(row.unit))
        return false;

    const uint32_t period = ScanObj.m_PeriodMultiplier ? ScanObj.m_PeriodMultiplier : 1;
    const uint32_t k = ScanObj.m_LineSteps;
    const uint32_t u1 = uint32_t(std::max(ScanObj.m_Table1Steps, 1));
    const ScanTable table = BuildScanTable(ScanObj.m_LinePeriod, r.yres, ScanObj.m_MaxResolution, k,
                                           period, u1, ScanObj.m_StepFactor, curve.curve,
                                           curve.count, r.calibrated);
    if (table.count == 0)
        return false;
    entries = table.count;
    const uint16_t last = table.entries[table.count - 1];
    // The motor step was rounded to whole units, so the line period is recomputed from it to keep
    // sensor and motor in step. At 300 lines, u1 = 2, k = 4 and a last entry of 2500, this is 8 *
    // 2 * 2500 / 4 = 10000, even if SetTiming had left 10010.
    const uint16_t linePeriod = uint16_t(uint32_t(int64_t((2400.0 / r.yres) * u1 * last / k)));
    if (!ScanObj.WriteTwiRegister(kRegLinePeriod, linePeriod))
        return false;
    // SetTiming's value is now outdated; code from here on must see the motor's period.
    ScanObj.m_LinePeriod = uint32_t(linePeriod) * period;

    const int32_t resample = r.calibrated && table.speed > ScanObj.m_StartSpeed ? 1 : 0;
    if (!ScanObj.SetScanSlopeTable(table.entries, int32_t(table.count), resample) ||
        !ScanObj.WriteRegister(kRegFastSteps, uint8_t(u1), 1) ||
        !ScanObj.SetZ1Z2Value(table.entries, int32_t(table.count), 0, 0))
        return false;

    // Short feeds use their own table, with the limit taken from the short-move row. A table of 0
    // entries counts as failure.
    fast = r.top < api_SD_F_Rec.stepLimit ? SetShortFastTable(1) : SetFastTable(0.01, 0);
    return fast != 0;
}

// Feed steps 10 and 11, then the geometry and options (steps 12 to 16).
bool SetFeedAndGeometry(const Request& r, const Setup& s, int fast, uint32_t entries) {
    const uint32_t acceleration = ScanObj.m_Acceleration ? ScanObj.m_Acceleration : 1;
    // The window was computed in optical pixels; the margins are passed divided by the
    // acceleration, so 4100 at acceleration 2 becomes 2050.
    const uint16_t start = uint16_t(s.windowStart / acceleration);
    const uint16_t end = uint16_t(s.windowEnd / acceleration);
    if (SingleLine()) {
        if (!ScanObj.SetScanMargin(r.xres, start, end) || !ScanObj.SetFeedSteps(1) ||
            !ScanObj.SetScanLength(1))
            return false;
    } else {
        const int64_t u1 = std::max(ScanObj.m_Table1Steps, 1);
        const int64_t u2 = std::max(ScanObj.m_Table2Steps, 1);
        const uint32_t tableEntries = ScanObj.m_ScanTableLength > 0
                                          ? uint32_t(ScanObj.m_ScanTableLength)
                                          : 0;
        // `a` and `f` are the scan and fast tables in motor steps, and the fast one is subtracted
        // twice. With top 1000, 184 entries at u1 = 2 and 400 fast entries at u2 = 4, d is 1000 -
        // 92 - 200 = 708, so a fast feed fits.
        int64_t a = int64_t(entries) / u1;
        const int64_t f = int64_t(fast) / u2;
        int64_t d = int64_t(r.top) - a - 2 * f;
        int32_t fastFeed = 0;
        if (d > 0) {
            fastFeed = 1;
            // From here `a` serves only scan_forward_steps; `d` was already taken with the
            // computed length.
            if (tableEntries != 0)
                a = tableEntries;
            scan_forward_steps = int32_t(r.top + a);
        } else {
            // Too short for the fast feed, so just the scan ramp is deducted: top 250 with a ramp
            // of 92 leaves 158.
            d = int64_t(r.top) - a;
            // A top edge shorter than the acceleration cannot be met: the first line lies where
            // the ramp ends, and the carriage still runs out by the table after the last line.
            const int64_t firstLine = std::max<int64_t>(int64_t(r.top), a);
            if (tableEntries != 0)
                a = tableEntries;
            // The ramp alone overshoots the top edge, so nothing is left to feed.
            if (d < 0) {
                d = 0;
                scan_forward_steps = int32_t(firstLine + a);
            } else {
                scan_forward_steps = int32_t(r.top + a);
            }
        }
        ScanObj.m_FastFeed = fastFeed;
        const int64_t feedUnit = fastFeed ? u2 : u1;
        // The feed is counted in steps of the table that drives it. 708 steps at u2 = 4 give 709 *
        // 4 = 2836, or 2832 for 48-bit pixels, which go without the extra step.
        const int64_t feed = s.pixelBits == 48 ? d * feedUnit : (d + 1) * feedUnit;
        if (!ScanObj.SetScanMargin(r.xres, start, end) || !ScanObj.SetFeedSteps(uint32_t(feed)) ||
            !ScanObj.SetScanLength(uint32_t(r.lines) + s.ringLines))
            return false;
    }

    const uint32_t lb = ScanObj.m_LineBufferSize;
    const uint32_t l = s.lineBytes;
    // A line larger than m_LineBufferSize sets the chip's threshold to 0 but puts the old value
    // back in the shadow, even after a failed write. The shadow therefore differs from the chip on
    // purpose. Sizes 1000 and 3000 then give (2000 + 3000) / 2 = 2500.
    if (lb < l) {
        const uint8_t kept = ShadowOf(ScanObj, kRegBufferThreshold);
        const bool written = ScanObj.WriteRegister(kRegBufferThreshold, 0, 1);
        ScanObj.m_Shadow[kRegBufferThreshold].value = kept;
        if (!written || !ScanObj.SetWordPerLine((2 * lb + l) / 2))
            return false;
    } else if (r.xres != 75) {
        if (!ScanObj.SetWordPerLine((lb + l) / 2))
            return false;
    } else if (!ScanObj.SetWordPerLine(2 * l)) {
        return false;
    }

    // The single-line path never sets m_FastFeed, which may still hold an earlier scan's value.
    const int32_t fastFeed = SingleLine() ? 0 : ScanObj.m_FastFeed;
    if (!ScanObj.EnableShading(r.calibrated) || !ScanObj.EnableAutoGoHome(r.autoGoHome) ||
        !ScanObj.EnableGamma(r.gamma) || !ScanObj.EnableFastMoveSlope(fastFeed))
        return false;
    // Averaging applies to calibrated scans above 75 and up to 300, so 300 is averaged and 600 is
    // not.
    const bool average = r.calibrated && r.xres > 75 && r.xres <= 300;
    if (!ScanObj.EnableAverage(average) ||
        !ScanObj.WriteAreaShadding(average, r.xres, r.left, r.width))
        return false;
    // A stationary scan still goes through the motor start in StartScanning, but with the power
    // bit off.
    return ScanObj.SetMotorDirect(1) && ScanObj.SetMotorPowerBit(r.stationary ? 0 : 1);
}

// Waits until the chip's image buffer has data: the buffer-empty bit clears and the count of
// available lines becomes non-zero. Data that does not come in the time the feed to the first
// line can take is a fault of its own; so is a chip that lost its power meanwhile, as its scan
// is gone.
bool WaitForFirstData() {
    if (!WaitForRegisterBitsClear(ScanObj, kRegStatus, kStatusBufferEmpty,
                                  ScannerFault::DataNeverCame, kFirstDataWaitMicros,
                                  OnPowerLoss::End))
        return false;
    return PollUntilDone(ScanObj, [](bool& done) {
        // A failed read ends the wait with an error, while a count of 0 just means another round.
        uint16_t available = 0;
        if (!ScanObj.ReadTwiRegister(kRegLinesAvailable, &available))
            return false;
        done = available != 0;
        return true;
    }, ScannerFault::DataNeverCame, kFirstDataWaitMicros, OnPowerLoss::End);
}

// The start sequence (steps 17 to 23).
bool StartScanning(double lineTime, uint32_t lines) {
    const bool single = SingleLine();
    const bool fastFeed = !single && ScanObj.m_FastFeed == 1;
    // Remembered because the register holds a temporary value until the first data arrives.
    const uint8_t stopLines = ShadowOf(ScanObj, kRegStopLines);
    if (fastFeed) {
        // StopTimems in blocks of 32 lines, kept to 1 to 31 as it occupies five bits: 1000 ms at
        // 10 ms per line is 3.125, so 3. The limit of 255 keeps a very short line time from
        // wrapping in the byte before the clamp.
        const double ratio = lineTime > 0.0 ? StopTimems / lineTime / 32.0 : 0.0;
        uint8_t s = uint8_t(uint32_t(int64_t(std::min(ratio, 255.0))));
        s = std::clamp<uint8_t>(s, 1, 31);
        if (!ScanObj.WriteRegister(kRegStopLines, uint8_t((stopLines & 0xE0) + s), 1))
            return false;
    }
    // The lamp, the cleared count and the AFE values are in place before the scan is enabled, and
    // the motor is switched on last.
    if (!ScanObj.WriteRegister(kRegLampPWM, uint8_t(ScanObj.m_LampPWM), 1) ||
        !ScanObj.ClrScanCount() ||
        !ScanObj.SetAFEOffset(ScanObj.m_AFEOffset[0], ScanObj.m_AFEOffset[1],
                              ScanObj.m_AFEOffset[2]) ||
        !ScanObj.SetAFEGain(ScanObj.m_AFEGain[0], ScanObj.m_AFEGain[1], ScanObj.m_AFEGain[2]) ||
        !ScanObj.EnableScan(1) || !ScanObj.SetMotorOnOff(1))
        return false;
    if (!WaitForFirstData())
        return false;
    // The remembered value returns only once data has arrived, that is, after the feed.
    if (fastFeed && !ScanObj.WriteRegister(kRegStopLines, stopLines, 1))
        return false;

    // Single-line mode has no ring to fill, so it ends before the raw-data start with a count of
    // 1.
    if (single) {
        ScanObj.m_BytesRemaining = 1;
        return true;
    }
    ScanObj.StartRawData();
    const uint32_t ring = ScanObj.m_RingSize;
    const uint32_t l = ScanObj.m_LineBytes;
    // Computed in 64 bits and capped. 3000 lines and a ring of 17 at 7650 bytes make 23080050; the
    // read-ahead then takes off 130050 and leaves exactly the 3000 lines.
    const uint64_t total = (uint64_t(lines) + ring + (ScanObj.m_StopFlag ? 1 : 0)) * l;
    ScanObj.m_BytesRemaining = uint32_t(std::min<uint64_t>(total, UINT32_MAX));
    // With the stop flag set, the read-ahead is left out and its bytes stay in the count.
    if (ScanObj.m_StopFlag)
        return true;
    ScanCtrl::LineRing& lineRing = ScanObj.CurrentRing();
    // The ring was allocated by SetRing, possibly in an earlier call; this check keeps the loop
    // within it.
    if (lineRing.lines.size() < ring)
        return false;
    for (uint32_t i = 0; i < ring; ++i) {
        if (!ScanObj.ReadRawData(lineRing.lines[i], l))
            return false;
    }
    ScanObj.m_BytesRemaining -= std::min<uint32_t>(ScanObj.m_BytesRemaining, ring * l);
    return true;
}

} // namespace

// Counts how many 16-bit spans the time covers and rounds up to a multiplier from the series. At
// 0.5 us and one step, 70 ms is 140000 units, so n = 3 and the result 4 brings it to 35000; 150 ms
// is 300000, so n = 5 and 8 brings it to 37500.
uint8_t fv::driver::PeriodMultiplierFor(double lineTime, double unit, uint32_t lineSteps) {
    const double units = lineTime * 1000.0 / unit * lineSteps;
    const uint32_t t = units >= 4294967295.0 ? UINT32_MAX : uint32_t(int64_t(units));
    const uint8_t n = uint8_t(t / 65536 + 1);
    if (n == 3)
        return 4;
    if (n >= 4 && n <= 7)
        return 8;
    if (n >= 8 && n <= 15)
        return 16;
    if (n >= 16 && n <= 31)
        return 32;
    return n;
}

ScanTable fv::driver::BuildScanTable(uint32_t linePeriod, uint32_t yres, uint32_t yGear,
                                     uint32_t lineSteps, uint32_t period, uint32_t table1Steps,
                                     double unit, const double* curve, int32_t curveCount,
                                     bool calibrated) {
    ScanTable out;
    // An empty table, count 0, is how failure is reported. Writing the unit test as a negation
    // also rejects NaN.
    if (yres == 0 || yGear == 0 || lineSteps == 0 || period == 0 || table1Steps == 0 ||
        !(unit > 0.0) || !curve || curveCount <= 0)
        return out;
    const uint32_t k = lineSteps;
    // The time of one motor step at the line speed, rounded down twice to multiples of k so that
    // the caller's division by k comes out even. Line period 10010, 300 of 2400, k = 4, period 1
    // and u1 = 2 give 5005, then 5004, w = 2502, then 2500, and finally t = 5000.
    uint32_t t = uint32_t(int64_t(linePeriod * (double(yres) / yGear) * k));
    t = (t / k) * k;
    uint32_t w = uint16_t((t / period) / table1Steps);
    w = (w / k) * k;
    t = w * period * table1Steps;
    // A step that rounds to nothing would divide by zero in the speed below.
    if (t == 0)
        return out;
    // With a 0.5 us unit, t = 5000 means 2000000 / 5000 = 400 pulses per second.
    out.speed = (1000000.0 / unit) / t;

    uint32_t n = 0;
    // The two entries held back are for the line-speed step and the copy that makes the count
    // even.
    const uint32_t limit = std::min<uint32_t>(uint32_t(curveCount), kScanTableWork - 2);
    // The ramp ends at the first curve speed that reaches the target, which relies on an ascending
    // curve. A speed of 100 becomes 20000 units, or 10000 per entry at u1 = 2; very slow speeds
    // saturate at 65535.
    for (uint32_t i = 0; i < limit && out.speed > curve[i]; ++i) {
        const double value = 1000000.0 / curve[i] / unit / period / table1Steps;
        out.entries[n++] = uint16_t(std::min(65535.0, std::trunc(value)));
    }
    out.entries[n++] = uint16_t((t / period) / table1Steps);
    if (n % 2) {
        out.entries[n] = out.entries[n - 1];
        ++n;
    }
    n = std::min<uint32_t>(n, kMaxTableEntries);
    if (calibrated && n < kCalibratedTableLength) {
        std::fill(out.entries + n, out.entries + kCalibratedTableLength, out.entries[n - 1]);
        n = kCalibratedTableLength;
    }
    out.count = n;
    return out;
}

int GSetScanParameter(uint16_t left, uint16_t width, uint16_t top, uint16_t lines, uint16_t xres,
                      uint16_t yres, uint8_t colorMode, uint8_t channel, uint8_t bits,
                      uint8_t unused10, double lineTime, double* unused12, double* exposures,
                      uint16_t unused14, uint8_t speed, uint8_t dummyLines, uint32_t startOnly,
                      uint32_t unused18, uint32_t stationary, uint32_t unused20,
                      uint32_t autoGoHome, uint32_t startStop, uint32_t lineCorrection,
                      uint32_t unused24, uint32_t unused25, uint32_t calibrated, uint32_t gamma) {
    (void)unused10;
    (void)unused12;
    (void)unused14;
    (void)unused18;
    (void)unused20;
    (void)unused24;
    (void)unused25;
    // Tested before the arguments are checked: this call uses just `lineTime` and takes the line
    // count and ring from the previous set-up.
    if (startOnly == 1)
        return StartScanning(lineTime, ScanObj.m_ScanLines) ? 1 : 0;
    // Both are divisors later on.
    if (xres == 0 || yres == 0)
        return 0;

    // Filled by position, so the order must match the fields of Request. Some flags count only
    // when exactly 1, others whenever non-zero: a value of 2 turns gamma on but not calibration.
    const Request r{left,
                    width,
                    top,
                    lines,
                    xres,
                    yres,
                    colorMode,
                    channel,
                    bits,
                    lineTime,
                    exposures,
                    speed,
                    dummyLines,
                    stationary == 1,
                    autoGoHome != 0,
                    startStop == 1,
                    lineCorrection != 0,
                    calibrated == 1,
                    gamma != 0};
    Setup s;
    if (!SetFormat(r, s))
        return 0;
    // Kept in ScanObj for StartScanning, also when it is called later on its own.
    ScanObj.m_LineBytes = s.lineBytes;
    ScanObj.m_ScanLines = lines;
    if (!SingleLine() && !SetRing(r, s))
        return 0;
    if (SingleLine())
        s.ringLines = 0;
    if (!SetTiming(r) || !SetWindow(r, s))
        return 0;
    int fast = 0;
    uint32_t entries = 0;
    if (!SetMotorTables(r, fast, entries) || !SetFeedAndGeometry(r, s, fast, entries))
        return 0;
    return StartScanning(lineTime, lines) ? 1 : 0;
}
