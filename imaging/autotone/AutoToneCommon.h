// Small numeric helpers shared by the automatic-tone modules: conversions toward zero that
// stay defined for every input, the limit of table entries, and table entry access by size.
#pragma once

#include <cmath>
#include <cstdint>

namespace fv::autotone {

// Conversion toward zero to a signed 32-bit value. Out-of-range values saturate and NaN
// gives 0: a degenerate histogram must never turn the conversion itself into undefined
// behaviour.
inline int32_t TruncInt32(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Conversion toward zero to an unsigned 32-bit value; negative values and NaN give 0, values
// above the range give 4294967295.
inline uint32_t TruncUInt32(double v) {
    if (std::isnan(v) || v <= 0.0)
        return 0;
    if (v >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

// A computed entry limited to 0..range.
inline int32_t LimitEntry(int64_t v, int32_t range) {
    if (v < 0)
        return 0;
    if (v > range)
        return range;
    return static_cast<int32_t>(v);
}

// Tables hold one-byte entries when the unit size is 1 and 16-bit entries otherwise.
inline void StoreEntry(void* table, int unitSize, uint32_t i, int32_t value) {
    if (unitSize == 1)
        static_cast<uint8_t*>(table)[i] = static_cast<uint8_t>(value);
    else
        static_cast<uint16_t*>(table)[i] = static_cast<uint16_t>(value);
}

inline int32_t LoadEntry(const void* table, int unitSize, uint32_t i) {
    if (unitSize == 1)
        return static_cast<const uint8_t*>(table)[i];
    return static_cast<const uint16_t*>(table)[i];
}

} // namespace fv::autotone
