// Number conversions shared by the geometry types and the TWAIN value conversions: truncation
// toward zero that never overflows, clamping to the unsigned 32-bit range, and integer edge
// arithmetic that wraps like the fixed-width fields it works on.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace fv::geometry {

// Truncates toward zero; values beyond the 64-bit range saturate and NaN gives 0.
inline int64_t TruncToInt64(double d) {
    if (std::isnan(d))
        return 0;
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (d < -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// Truncates toward zero, saturating at the signed 32-bit range; NaN gives 0.
inline int32_t TruncToInt32(double d) {
    int64_t v = TruncToInt64(d);
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Clamps to 0 .. 4294967295, then truncates toward zero; NaN gives 0.
inline uint32_t ClampToUInt32(double d) {
    if (!(d > 0.0))
        return 0;
    if (d >= 4294967295.0)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(d);
}

// Converts one coordinate between the edge types of the geometry templates: to double exactly;
// from double by truncation toward zero (clamped for unsigned 32-bit edges, low 16 bits for
// 16-bit edges, saturated for signed 32-bit edges); between integer types by keeping the low bits
// of the sign-extended value.
template <class To, class From>
constexpr To ConvertEdge(From v) {
    if constexpr (std::is_same_v<To, From>) {
        return v;
    } else if constexpr (std::is_floating_point_v<To>) {
        return static_cast<To>(v);
    } else if constexpr (std::is_floating_point_v<From>) {
        if constexpr (std::is_same_v<To, uint32_t>)
            return ClampToUInt32(static_cast<double>(v));
        else if constexpr (std::is_same_v<To, int32_t>)
            return TruncToInt32(static_cast<double>(v));
        else
            return static_cast<To>(
                static_cast<std::make_unsigned_t<To>>(TruncToInt64(static_cast<double>(v))));
    } else {
        return static_cast<To>(v);
    }
}

// Edge arithmetic: exact for doubles, modulo the type's width for integers.
template <class T>
constexpr T WrapAdd(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        return a + b;
    } else {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
    }
}

template <class T>
constexpr T WrapSub(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        return a - b;
    } else {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(static_cast<U>(a) - static_cast<U>(b)));
    }
}

} // namespace fv::geometry
