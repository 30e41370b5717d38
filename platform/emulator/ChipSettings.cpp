#include "emulator/ChipSettings.h"

#include "emulator/Chip.h"
#include "emulator/ClockCode.h"
#include "emulator/MemoryLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace fv::emulator {
namespace {

constexpr uint32_t kUnitsPerInch = 2400;
constexpr uint32_t kSensorWidth = 22000; // 1/2400 inch
constexpr std::array<uint32_t, 4> kOpticalDpi{600, 1200, 2400, 2400};
// Used when the host has not set a clock code the chip knows.
constexpr double kDefaultTimeUnitMicros = 15.0 / 40.0;
constexpr uint32_t kMaxPeriodCode = 5;
constexpr std::array<double, 7> kLinePitches{0.5, 1, 2, 4, 8, 16, 32};

uint32_t Pair(const Chip& chip, uint8_t reg) {
    return uint32_t(chip.StoredRegister(reg) << 8) | chip.StoredRegister(uint8_t(reg + 1));
}

uint32_t Triple(const Chip& chip, uint8_t reg, uint8_t topMask) {
    return (uint32_t(chip.StoredRegister(reg) & topMask) << 16) | Pair(chip, uint8_t(reg + 1));
}

uint32_t StepUnit(uint8_t reg) {
    return 1u << (reg >> 6);
}

double Sum(const std::vector<uint16_t>& table) {
    return std::accumulate(table.begin(), table.end(), 0.0);
}

double Last(const std::vector<uint16_t>& table) {
    return table.empty() ? 0.0 : table.back();
}

} // namespace

uint32_t ImageSettings::BytesPerLine() const {
    if (lineArt)
        return (pixels + 7) / 8;
    return pixels * channels * sampleBytes;
}

ImageSettings DecodeImageSettings(const Chip& chip) {
    ImageSettings s;
    s.opticalDpi = kOpticalDpi[chip.StoredRegister(kRegMode) >> 6];
    s.speed = (chip.StoredRegister(kRegSpeed) & 0x03) + 1u;
    s.dpiset = Pair(chip, kRegDpiset);
    s.startPixel = Pair(chip, kRegStart);
    s.endPixel = Pair(chip, kRegEnd);
    s.pixelOffset = chip.StoredRegister(kRegPixelOffset);
    if (s.dpiset > 0 && s.endPixel > s.startPixel)
        s.pixels = uint32_t(uint64_t(s.endPixel - s.startPixel) * s.dpiset / s.opticalDpi);
    // Sensor pixels at the optical resolution, then physical units.
    const uint32_t unit = kUnitsPerInch / s.opticalDpi;
    const uint32_t first = s.startPixel > s.pixelOffset ? s.startPixel - s.pixelOffset : 0;
    s.firstX = int32_t(first * s.speed * unit);
    const uint32_t pitch = s.dpiset > 0 ? s.speed * s.opticalDpi / s.dpiset : 1;
    s.pitchX = int32_t(std::max(1u, pitch) * unit);
    s.staggered = s.pitchX == 1;
    // A line holds at most the sensor's pixels, whatever window the registers describe.
    s.pixels = std::min<uint32_t>(s.pixels, kSensorWidth / uint32_t(s.pitchX));

    const uint8_t depth = chip.StoredRegister(kRegDepth);
    const uint32_t select = (depth >> 2) & 0x03;
    s.channels = select == 0 ? 3 : 1;
    s.channel = select == 0 ? 1 : int(select) - 1;
    s.lineArt = depth & kLineArt;
    s.sampleBytes = !s.lineArt && (depth & kSixteenBit) ? 2 : 1;
    s.lineArtThreshold = chip.StoredRegister(kRegThreshold);

    const uint8_t control = chip.StoredRegister(kRegScanControl);
    s.shading = control & kShadingEnable;
    s.areaShading = control & kAreaShading;
    s.gamma = chip.StoredRegister(kRegMode) & kGammaEnable;
    s.fallingGamma = chip.StoredRegister(kRegGammaMode) & kFallingGamma;
    s.average = chip.StoredRegister(kRegLamp) & kAverageOn;
    return s;
}

MotorSettings DecodeMotorSettings(const Chip& chip) {
    MotorSettings m;
    double unit = ControllerTimeUnitMicros(ChipClock(chip));
    if (unit <= 0.0)
        unit = kDefaultTimeUnitMicros;
    const uint32_t periodCode =
        std::min<uint32_t>(chip.StoredRegister(kRegPeriodCode) & 0x07, kMaxPeriodCode);
    m.timeUnitMicros = unit * double(1u << periodCode);
    m.feedSteps = Triple(chip, kRegFeed, 0x0F);
    m.table1Steps = StepUnit(chip.StoredRegister(kRegTable1Unit));
    m.table2Steps = StepUnit(chip.StoredRegister(kRegTable2Unit));
    m.stepsPerLine = (chip.StoredRegister(kRegDummyLines) & 0x0F) + 1u;
    m.linePeriod = Pair(chip, kRegLinePeriod);
    m.lineCount = Triple(chip, kRegLineCount, 0xFF);
    m.scan3Entries = 2u * chip.StoredRegister(kRegScan3Count);
    m.scanTable = ReadMotorTable(chip, MotorTable::Scan1);
    m.fastTable = ReadMotorTable(chip, MotorTable::Fast2);

    const uint8_t motor = chip.StoredRegister(kRegMotorControl);
    m.scanEnabled = chip.StoredRegister(kRegScanControl) & kScanEnable;
    m.backward = bool(motor & kBackward) != bool(chip.StoredRegister(kRegReverse) & kReverse);
    m.fastSlope = motor & kFastSlope;
    m.power = motor & kMotorPower;
    m.autoGoHome = motor & kAutoGoHome;
    const uint8_t depth = chip.StoredRegister(kRegDepth);
    m.wide16 = (depth & kSixteenBit) && !(depth & kLineArt) && ((depth >> 2) & 0x03) == 0;
    return m;
}

double MotorSettings::MoveDistance() const {
    if (fastSlope)
        return double(feedSteps + 2 * fastTable.size()) / table2Steps;
    return double(feedSteps) / table1Steps;
}

// Each table entry is one step's duration in time units: the motor ramps up through the table,
// runs at its last entry and ramps down through it again.
double MotorSettings::MoveMicros(double distance) const {
    const std::vector<uint16_t>& table = fastSlope ? fastTable : scanTable;
    const double steps = distance * (fastSlope ? table2Steps : table1Steps);
    const double ramp = 2.0 * double(table.size());
    if (steps <= ramp)
        return timeUnitMicros * Last(table) * steps;
    return timeUnitMicros * (2.0 * Sum(table) + (steps - ramp) * Last(table));
}

// The carriage travels one line per K line periods; the host makes the scan table's last step
// one line period, so the pitch is LPERIOD x K / (U1 x last entry), rounded to the nearest of
// the pitches the resolutions give.
double MotorSettings::LinePitch() const {
    if (!power)
        return 0.0;
    const double last = Last(scanTable);
    if (last <= 0.0 || linePeriod == 0)
        return 1.0;
    const double raw = double(linePeriod) * stepsPerLine / (table1Steps * last);
    double best = kLinePitches[0];
    for (double p : kLinePitches) {
        if (std::abs(std::log(raw / p)) < std::abs(std::log(raw / best)))
            best = p;
    }
    return best;
}

// The feed to the first line inverts the host's split of its top edge into feed steps,
// acceleration a and fast ramp f: top = FEEDL / U2 - d + a + 2f with the fast-move slope, else
// FEEDL / U1 - d + a, where d = 0 for 48-bit colour and 1 otherwise (the host feeds one step
// more for every other depth).
double MotorSettings::ScanTop() const {
    if (!power)
        return 0.0;
    const double extra = wide16 ? 0.0 : 1.0;
    const double a = double(scanTable.size() / table1Steps);
    double top = 0.0;
    if (fastSlope)
        top = double(feedSteps / table2Steps) - extra + a +
              2.0 * double(fastTable.size() / table2Steps);
    else
        top = double(feedSteps / table1Steps) - extra + a;
    return std::max(0.0, top);
}

// After its last line the carriage runs on while the motor decelerates through scan table 3.
// A table entry is one micro-step of table 1's step unit, so the run-out in carriage units is
// the entry count over that unit, exactly as the acceleration before line 0 is: the host adds
// that same ramp to its own position for the scan, and a go-home of that length must reach the
// sensor.
double MotorSettings::ScanTail() const {
    if (!power)
        return 0.0;
    const size_t entries = scan3Entries > 0 ? scan3Entries : scanTable.size();
    return double(entries / table1Steps);
}

double MotorSettings::FeedMicros() const {
    if (!power)
        return 0.0;
    const double feed = fastSlope ? double(feedSteps) * Last(fastTable) + 2.0 * Sum(fastTable)
                                  : double(feedSteps) * Last(scanTable);
    return timeUnitMicros * (feed + Sum(scanTable));
}

double MotorSettings::LineMicros() const {
    return timeUnitMicros * double(linePeriod) * stepsPerLine;
}

double MotorSettings::ReturnMicros(double distance) const {
    return timeUnitMicros * Last(fastTable) * distance * table2Steps;
}

} // namespace fv::emulator
