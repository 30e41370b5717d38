/*
 * Turns speeds and curves into 16-bit timer entries, and entries into a motor phase. Values stay
 * doubles until TableEntry truncates and limits them, so scaling and interpolation work on
 * unrounded numbers. No state is kept between calls.
 */
#include "driver/asic/MotorTableMath.h"

#include <algorithm>
#include <cmath>

namespace fv::driver {
namespace {

constexpr double kLargestEntry = 65535.0;
constexpr uint32_t kPhaseMask = 0x1FFFFF;

} // namespace

double TimerValue(double speed, double unit) {
    return 1000000.0 / speed / unit;
}

uint16_t TableEntry(double value) {
    // The negated test also catches NaN, which has no defined conversion to an integer.
    if (!(value < kLargestEntry))
        return uint16_t(kLargestEntry);
    if (!(value > 0.0))
        return 0;
    return uint16_t(value);
}

std::vector<uint16_t> StretchedFastTable(const uint16_t* table, size_t count, const double* curve,
                                         size_t curveCount, double unit) {
    if (count == 0 || curveCount == 0)
        return {};
    // TimerValue is its own inverse for one unit, so it turns the last entry back into a speed:
    // entry 100 with unit 10 gives 1000.
    double target = TimerValue(table[count - 1], unit);
    size_t n = std::min(curveCount, kMaxTableEntries);
    std::vector<uint16_t> entries;
    entries.reserve(n);
    if (target < curve[0]) {
        // The given table at the end of a 510-entry table led by copies of its first entry.
        size_t tail = std::min(count, kMaxTableEntries);
        // 200 given entries follow 310 copies of the first; a table of more than 510 loses its
        // front, not its end.
        std::vector<uint16_t> padded(kMaxTableEntries - tail, table[0]);
        padded.insert(padded.end(), table + (count - tail), table + count);
        entries.assign(padded.begin(), padded.begin() + std::ptrdiff_t(n));
        return entries;
    }
    double span = curve[curveCount - 1] - curve[0];
    // A flat curve has no span to divide by. For a curve from 100 to 500 and target 300 the ratio
    // is 0.5, and the point 300 becomes 200.
    double ratio = span > 0.0 ? (target - curve[0]) / span : 1.0;
    for (size_t k = 0; k < n; ++k)
        entries.push_back(TableEntry(TimerValue(curve[0] + (curve[k] - curve[0]) * ratio, unit)));
    return entries;
}

std::vector<uint16_t> ResampledScanTable(const uint16_t* table, size_t count, const double* curve,
                                         size_t curveCount, double startValue, int32_t divisor) {
    if (count == 0 || curveCount < 2)
        return {};
    const size_t m = curveCount;
    const double last = table[count - 1];
    const double low = curve[m - 1];
    const double high = curve[0];
    std::vector<double> t(m);
    for (size_t j = 0; j < m; ++j) {
        t[j] = high != low ? (startValue - last) * (curve[j] - low) / (high - low) + last : last;
    }
    // Set exactly, so that rounding in the mapping cannot move either end.
    t[0] = startValue;
    t[m - 1] = last;

    // Count 21 with divisor 4 gives 5, made 6; count 10 gives 2, raised to 4.
    size_t n = count / size_t(std::max(divisor, int32_t(1)));
    if (n % 2)
        ++n;
    n = std::max<size_t>(n, 4);
    std::vector<uint16_t> entries(n);
    for (size_t k = 0; k < n; ++k) {
        // Position in the curve: with m = 5 and n = 4, k = 1 falls at 4/3, a third of the way from
        // t[1] to t[2].
        double p = double(k) * double(m - 1) / double(n - 1);
        size_t j = std::min(size_t(p), m - 1);
        double f = p - double(j);
        if (k == 0 || k == n - 1 || f == 0.0 || j + 1 >= m)
            entries[k] = TableEntry(t[j]);
        else
            entries[k] = TableEntry(t[j] - (t[j] - t[j + 1]) * f);
    }
    return entries;
}

uint32_t MotorPhase(const uint16_t* table, size_t count, int64_t steps, uint32_t linePeriod) {
    if (count == 0 || linePeriod == 0)
        return 0;
    int64_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += table[i];
    // Entries 30, 20, 10 with 5 steps and period 64: 4 * 10 + 60 = 100, phase 36. A negative value
    // leaves a negative remainder, hence the correction below.
    int64_t value = (steps - 1) * int64_t(table[count - 1]) + sum;
    int64_t phase = value % int64_t(linePeriod);
    if (phase < 0)
        phase += linePeriod;
    return uint32_t(phase) & kPhaseMask;
}

} // namespace fv::driver
