// The arithmetic of the motor's acceleration tables. A table entry is the duration of one table
// step in controller timer units; a speed v (motor pulses per second) takes
// 1000000 / v / unit units per entry, where unit is the timer unit in microseconds times the
// period multiplier times the motor steps per entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fv::driver {

// The largest number of entries the chip takes in one table.
constexpr size_t kMaxTableEntries = 510;

// 1000000 / speed / unit, not yet truncated.
double TimerValue(double speed, double unit);
// A timer value as a table entry: truncated and limited to 65535 (also for an infinite value).
uint16_t TableEntry(double value);

// The second fast table for a long move: the fast curve stretched so that it keeps its shape
// and ends at the speed of `table`'s last entry. When that speed lies below the curve's first
// point, the table is padded in front with copies of its first entry to 510 entries instead.
// At most 510 entries are returned; `unit` belongs to the second table.
std::vector<uint16_t> StretchedFastTable(const uint16_t* table, size_t count, const double* curve,
                                         size_t curveCount, double unit);

// The third scan table: the scan curve resampled to count / divisor points (made even, at
// least 4) running from `startValue` down to `table`'s last entry. `curveCount` is at least 2.
std::vector<uint16_t> ResampledScanTable(const uint16_t* table, size_t count, const double* curve,
                                         size_t curveCount, double startValue, int32_t divisor);

// The motor phase after `steps` steps of `table`: ((steps - 1) x last entry + sum of entries)
// modulo the line period, as 21 bits; 0 for an empty table or a zero period.
uint32_t MotorPhase(const uint16_t* table, size_t count, int64_t steps, uint32_t linePeriod);

} // namespace fv::driver
