// The fast-move tables of the carriage motor (its second table, the ramp a move accelerates
// along), built afresh for every move from the slope rows and motor curves, and the change of
// one slope row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fv::driver {

// The ramp of a curve up to `speed` (pulses per second): one entry per curve point below the
// speed, among the first `limit` points, each the point's step duration in units of `unit`
// microseconds, at most 65535.
std::vector<uint16_t> RampEntries(const double* curve, size_t limit, double speed, double unit);
// An odd table gains a copy of its last entry; then it is cut to 510 entries.
void MakeEvenAndLimit(std::vector<uint16_t>& table);

} // namespace fv::driver

// The table for a short carriage move, from the forward (`forward` non-zero) or backward
// short-move row. Answers the entries loaded, 0 on failure or when none was made.
int SetShortFastTable(int forward);
// The table for a long move up to the step period |period| milliseconds (0.01 asks for the
// whole ramp), forward for period >= 0 and backward otherwise. Answers the entries loaded, or
// 0 on failure.
int SetFastTable(double period, int longCurve);
// Rewrites one slope row: 1 the forward fast move, -1 the backward fast move, any other value
// the row of that resolution (a resolution without a row changes nothing).
void SetSlopeData(int resolution, int curve, int vref, int unit, int step);
