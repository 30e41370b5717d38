// The interpolation behind the tone-curve editor: the curve through up to 15 control points
// as a lookup table of 256 bytes or 65536 16-bit entries. Three or more points give a natural
// cubic spline, two the straight line through them and one a constant; a point whose output
// level is negative is being removed and is skipped. Outside the first and last point the
// table stays flat.
#pragma once

#include "toolbox/MacTypes.h"

#include <cstdint>

class CSpline {
public:
    static constexpr int kMaxPoints = 15;
    static constexpr uint32_t kEntries8 = 256;
    static constexpr uint32_t kEntries16 = 65536;

    CSpline() = default;

    // Fill all 256 or 65536 entries of `table` from `count` points (`v` output, `h` input,
    // 0 to 255). Points beyond the 15th are not read; without a usable point the table is the
    // identity.
    void CalculateGraph(uint8_t* table, const Point* points, int32_t count);
    void CalculateGraph16(uint16_t* table, const Point* points, int32_t count);
    void Reset() {}

private:
    // The working pairs of one computation, ascending by input level.
    struct SPairs {
        double x[kMaxPoints];
        double y[kMaxPoints];
        int m = 0;
    };

    int SortXYTable(SPairs& pairs) const;
    template <class T>
    void FillTable(T* table, uint32_t entries, double scale);

    uint8_t* mGraph = nullptr;
    const Point* mPoints = nullptr;
    int32_t mCount = 0;
    uint16_t* mGraph16 = nullptr;
};
