/*
 * Turns a channel's control points into a lookup table. CalculateGraph and CalculateGraph16 lend
 * the caller's table and points to the object for one call. FillTable then sorts and scales the
 * points, picks a cubic spline for three or more or Newton's form for one or two, and has Fill
 * write the entries. Both curve types offer the same Value method, which lets one Fill template
 * serve them.
 */
#include "ui/tone/curve/CSpline.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncation toward zero that stays defined for values no table can hold (two points on
// one input level divide by zero).
long Trunc(double v) {
    if (std::isnan(v))
        return 0;
    return long(std::clamp(v, -1e9, 1e9));
}

template <class T>
T Clamp(long v, long top) {
    return T(std::clamp(v, 0L, top));
}

// Natural cubic spline: z[i] is one sixth of the second derivative at x[i], both ends 0. The
// tridiagonal system is solved by forward elimination into d[] and back substitution.
struct SSpline {
    const double* x;
    const double* y;
    int m;
    double z[CSpline::kMaxPoints];

    // Needs at least three points, since x[2] and d[2] are read unconditionally. Only the pointers
    // px and py are kept, so the arrays must outlive the object.
    SSpline(const double* px, const double* py, int n) : x(px), y(py), m(n) {
        double h[CSpline::kMaxPoints];
        double d[CSpline::kMaxPoints];
        z[0] = 0;
        z[m - 1] = 0;
        for (int i = 0; i < m - 1; ++i) {
            h[i] = x[i + 1] - x[i];
            d[i + 1] = (y[i + 1] - y[i]) / h[i];
        }
        // d[] starts as segment slopes and is overwritten with pivots from index 1 up, so each
        // right-hand side must be taken before its slope is replaced. For (0,0), (100,150),
        // (200,200) the slopes are 1.5 and 0.5, z[1] starts as -1, the pivot is 400 and z[1] ends
        // as -0.0025.
        z[1] = d[2] - d[1] - h[0] * z[0];
        d[1] = 2 * (x[2] - x[0]);
        for (int i = 1; i < m - 2; ++i) {
            const double t = h[i] / d[i];
            z[i + 1] = d[i + 2] - d[i + 1] - z[i] * t;
            d[i + 1] = 2 * (x[i + 2] - x[i]) - h[i] * t;
        }
        z[m - 2] -= h[m - 2] * z[m - 1];
        for (int i = m - 2; i >= 1; --i)
            z[i] = (z[i] - h[i] * z[i + 1]) / d[i];
    }

    long Value(double t) const {
        // Binary search for the first x not below t, then one step back to the left end of the
        // segment. An input equal to an inner point therefore uses the segment that ends there.
        int i = 0;
        int j = m - 1;
        while (i < j) {
            const int k = (i + j) / 2;
            if (x[k] < t)
                i = k + 1;
            else
                j = k;
        }
        if (i > 0)
            --i;
        const double h = x[i + 1] - x[i];
        const double u = t - x[i];
        return Trunc((((z[i + 1] - z[i]) * u / h + 3 * z[i]) * u + (y[i + 1] - y[i]) / h -
                      (2 * z[i] + z[i + 1]) * h) *
                         u +
                     y[i]);
    }
};

// Newton's divided differences: the line through two points, a constant for one.
struct SNewton {
    const double* x;
    int m;
    double a[CSpline::kMaxPoints];

    SNewton(const double* px, const double* py, int n) : x(px), m(n) {
        double w[CSpline::kMaxPoints];
        for (int i = 0; i < m; ++i) {
            w[i] = py[i];
            for (int j = i - 1; j >= 0; --j)
                w[j] = (w[j + 1] - w[j]) / (x[i] - x[j]);
            a[i] = w[0];
        }
    }

    long Value(double t) const {
        double p = a[m - 1];
        for (int i = m - 2; i >= 0; --i)
            p = a[i] + (t - x[i]) * p;
        return Trunc(p);
    }
};

template <class T, class Curve>
void Fill(T* table, long entries, const double* x, const double* y, int m, const Curve& curve) {
    const long top = entries - 1;
    const long s = std::clamp(Trunc(x[0]), 0L, entries);
    // Bounding e below by s keeps the three ranges in order. In the byte table, points (50,20) and
    // (200,220) give 20 to entries 0 to 49, the curve to 50 to 199 and 220 to 200 to 255. With one
    // point s equals e and the curve is not evaluated.
    const long e = std::clamp(Trunc(x[m - 1]), s, entries);
    const T first = Clamp<T>(Trunc(y[0]), top);
    const T last = Clamp<T>(Trunc(y[m - 1]), top);
    std::fill(table, table + s, first);
    for (long i = s; i < e; ++i)
        table[i] = Clamp<T>(curve.Value(double(i)), top);
    std::fill(table + e, table + entries, last);
}

} // namespace

int CSpline::SortXYTable(SPairs& pairs) const {
    const int n = std::clamp<int32_t>(mCount, 0, kMaxPoints);
    bool taken[kMaxPoints] = {};
    pairs.m = 0;
    for (int round = 0; round < n; ++round) {
        int best = -1;
        for (int i = 0; i < n; ++i) {
            // The strict comparison keeps points of equal input level in their given order.
            if (!taken[i] && (best < 0 || mPoints[i].h < mPoints[best].h))
                best = i;
        }
        taken[best] = true;
        if (mPoints[best].v < 0)
            continue;
        pairs.x[pairs.m] = mPoints[best].h;
        pairs.y[pairs.m] = mPoints[best].v;
        ++pairs.m;
    }
    return pairs.m;
}

template <class T>
void CSpline::FillTable(T* table, uint32_t entries, double scale) {
    SPairs p;
    const int m = SortXYTable(p);
    if (m == 0) {
        for (uint32_t i = 0; i < entries; ++i)
            table[i] = T(i);
        return;
    }
    for (int i = 0; i < m; ++i) {
        p.x[i] *= scale;
        p.y[i] *= scale;
    }
    if (m > 2)
        Fill(table, long(entries), p.x, p.y, m, SSpline(p.x, p.y, m));
    else
        Fill(table, long(entries), p.x, p.y, m, SNewton(p.x, p.y, m));
}

void CSpline::CalculateGraph(uint8_t* table, const Point* points, int32_t count) {
    mGraph = table;
    mPoints = points;
    mCount = count;
    FillTable(mGraph, kEntries8, 1.0);
    mGraph = nullptr;
    mPoints = nullptr;
}

void CSpline::CalculateGraph16(uint16_t* table, const Point* points, int32_t count) {
    mGraph16 = table;
    mPoints = points;
    mCount = count;
    // 257 maps level 255 to 65535, the last 16-bit entry.
    FillTable(mGraph16, kEntries16, 257.0);
    mGraph16 = nullptr;
    mPoints = nullptr;
}
