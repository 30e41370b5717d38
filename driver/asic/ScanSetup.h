// Programming one scan: the register sets of the speed mode, the period multiplier, the line
// period and the per-colour exposure, the ring of buffered lines that realigns the colour rows,
// the motor acceleration table synchronised to the line period, the feed to the first line,
// the image geometry and options, and the start with the read-ahead of the ring's lines.
//
// Times are counted in controller time units u (15 / controller clock in MHz microseconds);
// one line period is counted in units of u x P, P the period multiplier, and must fit 16 bits.
#pragma once

#include <cstdint>

extern "C" {

// Positions, in the setting lists, of the scan's vertical resolution (its slope row), its
// horizontal resolution, and its speed mode (the register sets used).
extern int32_t api_iSlopeIdx;
extern int32_t api_iScanResIdx;
extern int32_t api_iConfigIdx;
// Bytes per sample, and the lamp-timing row and section of the last scan set up. The section
// keeps its previous value when the scan width falls in none.
extern uint8_t api_byte_channel;
extern uint8_t api_resid;
extern uint8_t api_wdid;
// The carriage travel of the scan before its first line, in motor steps.
extern int32_t scan_forward_steps;

} // extern "C"

// Sets up and starts one scan; 1 on success, 0 at the first failing step (nothing written
// before it is undone; the caller frees the line ring).
//
// left: first pixel at the optical resolution; width: pixels at the scan resolution; top:
// motor steps from the carriage to the first line; colorMode 1 for one channel, anything else
// for three; exposures: the red, green and blue exposure times (ms), lineTime the line time
// (ms); speed: speed mode, 0 for the resolution's default; startOnly 1: only the start
// sequence, with the set-up kept from the previous call. The arguments marked unused are
// accepted and not read.
int GSetScanParameter(uint16_t left, uint16_t width, uint16_t top, uint16_t lines, uint16_t xres,
                      uint16_t yres, uint8_t colorMode, uint8_t channel, uint8_t bits,
                      uint8_t unused10, double lineTime, double* unused12, double* exposures,
                      uint16_t unused14, uint8_t speed, uint8_t dummyLines, uint32_t startOnly,
                      uint32_t unused18, uint32_t stationary, uint32_t unused20,
                      uint32_t autoGoHome, uint32_t startStop, uint32_t lineCorrection,
                      uint32_t unused24, uint32_t unused25, uint32_t calibrated, uint32_t gamma);

namespace fv::driver {

// The largest number of scan table entries computed, and the length to which a calibrated
// scan's table is stretched.
constexpr uint32_t kScanTableWork = 512;
constexpr uint32_t kCalibratedTableLength = 184;

// The period multiplier needed so that a line time of `lineTime` ms over `lineSteps` line
// periods fits 16 bits in units of `unit` microseconds: 1, 2, 4, 8, 16 or 32, or the raw
// count (above 31) when even 32 is not enough.
uint8_t PeriodMultiplierFor(double lineTime, double unit, uint32_t lineSteps);

// The motor's scan table for a line period `linePeriod` (units of u, the period multiplier
// included), built from the ascending curve `curve` (pulses per second): the acceleration ramp
// below the line speed, then the line-synchronised step, made even and limited to 510 entries;
// a calibrated scan's table is stretched to 184 entries with its last entry. `speed` receives
// the target speed in pulses per second.
struct ScanTable {
    uint16_t entries[kScanTableWork] = {};
    uint32_t count = 0;
    double speed = 0.0;
};
ScanTable BuildScanTable(uint32_t linePeriod, uint32_t yres, uint32_t yGear, uint32_t lineSteps,
                         uint32_t period, uint32_t table1Steps, double unit, const double* curve,
                         int32_t curveCount, bool calibrated);

} // namespace fv::driver
