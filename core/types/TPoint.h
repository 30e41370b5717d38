// A point of the data source's geometry: x (horizontal) before y (vertical), the reverse of the
// platform Point.
#pragma once

#include "core/types/EdgeConversion.h"
#include "toolbox/MacTypes.h"

template <class T>
struct TPoint {
    T x{};
    T y{};

    constexpr TPoint() = default;
    constexpr TPoint(T px, T py) : x(px), y(py) {}

    void SetPoint(T px, T py) {
        x = px;
        y = py;
    }

    // h = x and v = y, each truncated toward zero and cut to 16 bits.
    constexpr operator Point() const {
        return Point{fv::geometry::ConvertEdge<int16_t>(y), fv::geometry::ConvertEdge<int16_t>(x)};
    }

    constexpr bool operator==(const TPoint&) const = default;
};
