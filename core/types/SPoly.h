// A crop polygon: its bounding rectangle, then its four corners.
#pragma once

#include "core/types/TPoint.h"
#include "core/types/TRect.h"

struct SPoly {
    TRect<double> rect;
    TPoint<double> point[4];

    SPoly() = default;
    // The upright polygon of a rectangle: corners top-left, top-right, bottom-right, bottom-left.
    explicit SPoly(const TRect<double>& r)
        : rect(r), point{r.TopLeft(), r.TopRight(), r.BottomRight(), r.BottomLeft()} {}

    bool operator==(const SPoly&) const = default;
};
