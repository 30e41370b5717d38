#include "imaging/filters/AusmEngine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace fv::filters {

namespace {

template <typename T>
inline int32_t Load(const uint8_t* row, uint32_t index) {
    T v;
    std::memcpy(&v, row + size_t(index) * sizeof(T), sizeof(T));
    return int32_t(v);
}

// Sample i of a run of samples that starts at `p`: a signed index, so that loops over it
// become vector code.
template <typename T>
inline int32_t At(const uint8_t* p, ptrdiff_t i) {
    T v;
    std::memcpy(&v, p + i * ptrdiff_t(sizeof(T)), sizeof(T));
    return int32_t(v);
}

template <typename T>
inline void Store(uint8_t* row, uint32_t index, int32_t value) {
    const T v = T(value);
    std::memcpy(row + size_t(index) * sizeof(T), &v, sizeof(T));
}

// Contrast is measured on 8-bit levels: the high byte of a 16-bit sample.
template <typename T>
inline int32_t Level(int32_t v) {
    return sizeof(T) == 1 ? v : v >> 8;
}

template <typename T>
inline int32_t Clamp(int32_t v) {
    constexpr int32_t kMax = sizeof(T) == 1 ? 255 : 65535;
    return v < 0 ? 0 : (v > kMax ? kMax : v);
}

// 0 to 765: gray counts three times the one difference, colour adds its three.
template <typename T, int C>
inline int32_t Difference(const int32_t* c, const int32_t* p) {
    if constexpr (C == 1)
        return 3 * std::abs(Level<T>(c[0]) - Level<T>(p[0]));
    else
        return std::abs(Level<T>(c[0]) - Level<T>(p[0])) +
               std::abs(Level<T>(c[1]) - Level<T>(p[1])) +
               std::abs(Level<T>(c[2]) - Level<T>(p[2]));
}

template <typename T, int C>
inline void LoadPixel(const uint8_t* row, int32_t x, int32_t* p) {
    for (int k = 0; k < C; ++k)
        p[k] = Load<T>(row, uint32_t(x) * C + k);
}

// Gray images sharpen with the second set.
template <int C>
inline const int32_t* Dosage(const AusmStageSetup& s, int k) {
    return C == 1 ? s.dosage[1] : s.dosage[size_t(k)];
}

template <typename T, int C>
inline void Sharpen(const AusmStageSetup& s, const int32_t* c, const int32_t* mean, int32_t d,
                    uint8_t* out, int32_t x) {
    for (int k = 0; k < C; ++k) {
        const int32_t v = c[k] + (c[k] - mean[k]) * Dosage<C>(s, k)[d] / 100;
        Store<T>(out, uint32_t(x) * C + k, Clamp<T>(v));
    }
}

struct LineView {
    const uint8_t* const* rows; // rows[dy + reach]
    int32_t reach;
    int32_t width;
    const uint8_t* Row(int32_t dy) const { return rows[dy + reach]; }
};

// Seep: the centre weighs 100, every existing ring tap by the weight of its difference.
template <typename T, int C, bool Checked>
inline void SeepPixel(const LineView& v, const AusmStageSetup& s, const FilterTap* taps,
                      int32_t x, uint8_t* out) {
    int32_t c[C], p[C];
    LoadPixel<T, C>(v.Row(0), x, c);
    uint32_t acc[C];
    for (int k = 0; k < C; ++k)
        acc[k] = 100u * uint32_t(c[k]);
    uint32_t total = 100;
    for (int i = 0; i < 8; ++i) {
        const uint8_t* row = v.Row(taps[i].dy);
        const int32_t xx = x + taps[i].dx;
        if (Checked && (row == nullptr || xx < 0 || xx >= v.width))
            continue;
        LoadPixel<T, C>(row, xx, p);
        const uint32_t w = s.weight[Difference<T, C>(c, p)];
        for (int k = 0; k < C; ++k)
            acc[k] += w * uint32_t(p[k]);
        total += w;
    }
    for (int k = 0; k < C; ++k)
        Store<T>(out, uint32_t(x) * C + k, int32_t(acc[k] / total));
}

// The seep over the inner columns of a line whose rows all exist, in passes over stretches of
// the line as the disc's: per tap, each sample's level difference (vector code), the tap's
// weight per pixel from the table, and the weighted sums (vector code); then the division,
// exact in double precision (a sum below 2^28 by a total below 2^12), so every output equals
// the pixel-by-pixel rule.
template <typename T, int C>
void SeepInner(const LineView& v, const AusmStageSetup& s, const FilterTap* taps,
               int32_t firstColumn, int32_t endColumn, StretchScratch& scratch, uint8_t* out) {
    int32_t* const difference = scratch.a.data();
    int32_t* const weight = scratch.b.data();
    int32_t* const acc = scratch.c.data();
    int32_t* const total = scratch.d.data();
    const uint8_t* centre = v.Row(0);
    for (int32_t from = firstColumn * C; from < endColumn * C;
         from += StretchScratch::kStretch) {
        const ptrdiff_t count = std::min(endColumn * C - from, StretchScratch::kStretch);
        const uint8_t* here = centre + ptrdiff_t(from) * ptrdiff_t(sizeof(T));
        for (ptrdiff_t j = 0; j < count; ++j) {
            acc[j] = 100 * At<T>(here, j);
            total[j] = 100;
        }
        for (int i = 0; i < 8; ++i) {
            const uint8_t* there =
                v.Row(taps[i].dy) + ptrdiff_t(from + taps[i].dx * C) * ptrdiff_t(sizeof(T));
            for (ptrdiff_t j = 0; j < count; ++j)
                difference[j] = std::abs(Level<T>(At<T>(here, j)) - Level<T>(At<T>(there, j)));
            for (ptrdiff_t j = 0; j < count; j += C) {
                int32_t d = 0;
                for (int k = 0; k < C; ++k)
                    d += difference[j + k];
                const int32_t w = s.weight[C == 1 ? 3 * d : d];
                for (int k = 0; k < C; ++k)
                    weight[j + k] = w;
            }
            for (ptrdiff_t j = 0; j < count; ++j) {
                acc[j] += weight[j] * At<T>(there, j);
                total[j] += weight[j];
            }
        }
        for (ptrdiff_t j = 0; j < count; ++j)
            Store<T>(out, uint32_t(from + j), int32_t(double(acc[j]) / double(total[j])));
    }
}

// Four-point rings: a ring with missing taps is rescaled to four taps.
template <typename T, int C, bool Checked>
inline void FourRingPixel(const LineView& v, const AusmStageSetup& s, const FilterTap* axis,
                          const FilterTap* diagonal, int32_t x, uint8_t* out) {
    int32_t c[C], p[C];
    LoadPixel<T, C>(v.Row(0), x, c);
    int32_t sum[2][C] = {}, level[2][C] = {};
    int32_t count[2] = {0, 0};
    const FilterTap* rings[2] = {axis, diagonal};
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < 4; ++i) {
            const uint8_t* row = v.Row(rings[r][i].dy);
            const int32_t xx = x + rings[r][i].dx;
            if (Checked && (row == nullptr || xx < 0 || xx >= v.width))
                continue;
            LoadPixel<T, C>(row, xx, p);
            for (int k = 0; k < C; ++k) {
                sum[r][k] += p[k];
                level[r][k] += Level<T>(p[k]);
            }
            ++count[r];
        }
    }
    int32_t scaled[2][C], mean[C];
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < C; ++k) {
            if (sizeof(T) == 1)
                scaled[r][k] = count[r] == 0 ? 4 * c[k] : sum[r][k] * 4 / count[r];
            else
                scaled[r][k] = count[r] == 0 ? 4 * Level<T>(c[k]) : level[r][k] * 4 / count[r];
        }
    int32_t d = 0;
    for (int k = 0; k < C; ++k)
        d += std::abs(scaled[0][k] - scaled[1][k]);
    if (C == 1)
        d *= 3;
    for (int k = 0; k < C; ++k) {
        if (sizeof(T) == 1) {
            mean[k] = (scaled[0][k] + scaled[1][k]) >> 3;
        } else {
            const int32_t n = count[0] + count[1];
            const int64_t full = int64_t(sum[0][k]) + sum[1][k];
            mean[k] = n == 0 ? c[k] : int32_t((full * 8 / n) >> 3);
        }
    }
    Sharpen<T, C>(s, c, mean, d, out, x);
}

// The four-point rings over the inner columns of a line whose rows all exist, in passes over
// stretches of the line: every ring tap is there, so each ring's sum needs no rescaling and
// the mean is the eight taps' sum over 8, for both depths (vector code); then the sharpening
// pixel by pixel. Every output equals the pixel-by-pixel rule.
template <typename T, int C>
void FourRingInner(const LineView& v, const AusmStageSetup& s, const FilterTap* axis,
                   const FilterTap* diagonal, int32_t firstColumn, int32_t endColumn,
                   StretchScratch& scratch, uint8_t* out) {
    int32_t* const mean = scratch.b.data();
    int32_t* const contrast = scratch.c.data();
    const uint8_t* centre = v.Row(0);
    for (int32_t from = firstColumn * C; from < endColumn * C;
         from += StretchScratch::kStretch) {
        const ptrdiff_t count = std::min(endColumn * C - from, StretchScratch::kStretch);
        const uint8_t* a[4];
        const uint8_t* b[4];
        for (int i = 0; i < 4; ++i) {
            a[i] = v.Row(axis[i].dy) + ptrdiff_t(from + axis[i].dx * C) * ptrdiff_t(sizeof(T));
            b[i] = v.Row(diagonal[i].dy) +
                   ptrdiff_t(from + diagonal[i].dx * C) * ptrdiff_t(sizeof(T));
        }
        for (ptrdiff_t j = 0; j < count; ++j) {
            int32_t full = 0, axisLevels = 0, diagonalLevels = 0;
            for (int i = 0; i < 4; ++i) {
                const int32_t p = At<T>(a[i], j), q = At<T>(b[i], j);
                full += p + q;
                axisLevels += Level<T>(p);
                diagonalLevels += Level<T>(q);
            }
            mean[j] = full >> 3;
            contrast[j] = std::abs(axisLevels - diagonalLevels);
        }
        for (ptrdiff_t j = 0; j < count; j += C) {
            const int32_t x = int32_t((from + j) / C);
            int32_t c[C];
            LoadPixel<T, C>(centre, x, c);
            int32_t d = 0;
            for (int k = 0; k < C; ++k)
                d += contrast[j + k];
            Sharpen<T, C>(s, c, mean + j, C == 1 ? 3 * d : d, out, x);
        }
    }
}

// Disc: every row pointer exists (the caller repeats the edge lines); columns are clamped.
template <typename T, int C>
inline int32_t DiscContrast(const LineView& v, const FilterTap* ring, const int32_t* c,
                            int32_t x, bool clampColumns) {
    int32_t p[C];
    int32_t d = 0;
    for (int i = 0; i < 8; ++i) {
        int32_t xx = x + ring[i].dx;
        if (clampColumns)
            xx = std::clamp(xx, 0, v.width - 1);
        LoadPixel<T, C>(v.Row(ring[i].dy), xx, p);
        d += Difference<T, C>(c, p);
    }
    return d;
}

template <typename T, int C>
void DiscEdgePixel(const LineView& v, const AusmStageSetup& s, const FilterShape& shape,
                   int32_t x, uint8_t* out) {
    int32_t c[C], p[C];
    LoadPixel<T, C>(v.Row(0), x, c);
    int64_t sum[C] = {};
    for (const FilterTap& t : shape.disc) {
        LoadPixel<T, C>(v.Row(t.dy), std::clamp(x + t.dx, 0, v.width - 1), p);
        for (int k = 0; k < C; ++k)
            sum[k] += p[k];
    }
    int32_t mean[C];
    for (int k = 0; k < C; ++k)
        mean[k] = int32_t(sum[k] / int64_t(shape.disc.size()));
    Sharpen<T, C>(s, c, mean, DiscContrast<T, C>(v, shape.ring8.data(), c, x, true), out, x);
}

// The disc's inner columns [n, width - n) in passes over stretches of the line, each pass a
// plain loop over samples that the compiler turns into vector code: the rows sharing a
// half-width summed down the columns, the disc's sum as boxes over those column sums, its
// mean, and every sample's contrast against the eight-point ring; then the sharpening pixel by
// pixel. The sums are exact integers (at most 797 taps of 65535) and the mean's division by
// the tap count is exact in double precision (both below 2^26), so every output equals the
// pixel-by-pixel rule.
template <typename T, int C>
void DiscInner(const LineView& v, const AusmStageSetup& s, const FilterShape& shape,
               StretchScratch& scratch, uint8_t* out) {
    const int32_t n = shape.reach;
    const int32_t margin = n * C;
    const int32_t first = margin, last = (v.width - n) * C; // the inner samples
    const double taps = double(shape.disc.size());
    const uint8_t* centre = v.Row(0);
    int32_t* const sum = scratch.b.data();
    int32_t* const contrast = scratch.c.data();
    for (int32_t from = first; from < last; from += StretchScratch::kStretch) {
        const int32_t to = std::min(last, from + StretchScratch::kStretch);
        const int32_t count = to - from;
        // column[j] is sample from - margin + j.
        int32_t* const column = scratch.a.data();
        std::fill(sum, sum + count, 0);
        for (int32_t h = 0; h <= n; ++h) {
            bool any = false;
            const int32_t lo = margin - h * C, hi = margin + count + h * C;
            for (int32_t dy = -n; dy <= n; ++dy) {
                if (shape.discHalfWidth[size_t(dy + n)] != h)
                    continue;
                const uint8_t* row = v.Row(dy) + ptrdiff_t(from - margin) * ptrdiff_t(sizeof(T));
                if (!any)
                    for (ptrdiff_t j = lo; j < hi; ++j)
                        column[j] = At<T>(row, j);
                else
                    for (ptrdiff_t j = lo; j < hi; ++j)
                        column[j] += At<T>(row, j);
                any = true;
            }
            if (!any)
                continue;
            for (int32_t dx = -h; dx <= h; ++dx) {
                const int32_t* shifted = column + margin + dx * C;
                for (ptrdiff_t j = 0; j < count; ++j)
                    sum[j] += shifted[j];
            }
        }
        for (ptrdiff_t j = 0; j < count; ++j)
            sum[j] = int32_t(double(sum[j]) / taps);

        const uint8_t* here = centre + ptrdiff_t(from) * ptrdiff_t(sizeof(T));
        const uint8_t* there[8];
        for (int i = 0; i < 8; ++i)
            there[i] = v.Row(shape.ring8[size_t(i)].dy) +
                       ptrdiff_t(from + shape.ring8[size_t(i)].dx * C) * ptrdiff_t(sizeof(T));
        // The eight taps in one pass.
        for (ptrdiff_t j = 0; j < count; ++j) {
            const int32_t level = Level<T>(At<T>(here, j));
            int32_t d = 0;
            for (int i = 0; i < 8; ++i)
                d += std::abs(level - Level<T>(At<T>(there[i], j)));
            contrast[j] = d;
        }

        for (int32_t j = 0; j < count; j += C) {
            const int32_t x = (from + j) / C;
            int32_t c[C];
            LoadPixel<T, C>(centre, x, c);
            int32_t d = 0;
            for (int k = 0; k < C; ++k)
                d += contrast[j + k];
            Sharpen<T, C>(s, c, sum + j, C == 1 ? 3 * d : d, out, x);
        }
    }
}

template <typename T, int C>
void DiscLine(const LineView& v, const AusmStageSetup& s, const FilterShape& shape,
              StretchScratch& scratch, uint8_t* out) {
    const int32_t n = shape.reach;
    const int32_t w = v.width;
    const int32_t firstInner = n, endInner = w - n; // columns whose disc lies inside
    if (endInner <= firstInner) {
        for (int32_t x = 0; x < w; ++x)
            DiscEdgePixel<T, C>(v, s, shape, x, out);
        return;
    }
    for (int32_t x = 0; x < firstInner; ++x)
        DiscEdgePixel<T, C>(v, s, shape, x, out);
    DiscInner<T, C>(v, s, shape, scratch, out);
    for (int32_t x = endInner; x < w; ++x)
        DiscEdgePixel<T, C>(v, s, shape, x, out);
}

} // namespace

FilterShape BuildFilterShape(double radius) {
    FilterShape shape;
    const int32_t n = int32_t(std::trunc(radius));
    const int32_t m = int32_t(std::trunc(std::sqrt(radius * radius / 2.0)));
    shape.reach = n;
    shape.axisRing = {{0, -n}, {-n, 0}, {n, 0}, {0, n}};
    shape.diagonalRing = {{-m, -m}, {m, -m}, {-m, m}, {m, m}};
    shape.ring8 = {{0, -n}, {-m, -m}, {m, -m}, {-n, 0}, {n, 0}, {-m, m}, {m, m}, {0, n}};
    std::sort(shape.ring8.begin(), shape.ring8.end(), [](const FilterTap& a, const FilterTap& b) {
        return a.dy != b.dy ? a.dy < b.dy : a.dx < b.dx;
    });
    const double r2 = radius * radius;
    for (int32_t dy = -n; dy <= n; ++dy) {
        int32_t half = -1;
        for (int32_t dx = -n; dx <= n; ++dx)
            if (double(dx * dx + dy * dy) <= r2) {
                shape.disc.push_back({dx, dy});
                half = std::max(half, dx);
            }
        shape.discHalfWidth.push_back(half);
    }
    return shape;
}

int CAusmStage::Open(const AusmStageSetup& setup, const tagAUSM_IMAGE_INFO& in,
                     const tagAUSM_IMAGE_INFO& out) {
    mSetup = setup;
    mShape = BuildFilterShape(setup.radius);
    mIn = in;
    mOut = out;
    mKeptCapacity = uint32_t(2 * mShape.reach);
    mKept = NewFilterBlock(uint64_t(mKeptCapacity) * in.bytesPerLine);
    if (!mKept)
        return kAusmNoMemory;
    const size_t margin = size_t(mShape.reach) * in.samplesPerPixel;
    try {
        mScratch.a.assign(StretchScratch::kStretch + 2 * margin, 0);
        mScratch.b.assign(StretchScratch::kStretch, 0);
        mScratch.c.assign(StretchScratch::kStretch, 0);
        mScratch.d.assign(StretchScratch::kStretch, 0);
    } catch (const std::bad_alloc&) {
        return kAusmNoMemory;
    }
    mKeptLines = mKeptFirst = mConsumed = mProduced = 0;
    return kAusmOK;
}

uint32_t CAusmStage::Run(const uint8_t* band, uint32_t bandLines, uint8_t* out,
                         uint32_t outCapacity, uint32_t* firstLine) {
    const uint32_t height = mIn.lines;
    const uint32_t reach = uint32_t(mShape.reach);
    bandLines = std::min(bandLines, height - mConsumed);
    const uint32_t bandFirst = mConsumed;
    const uint32_t availableEnd = bandFirst + bandLines;

    uint32_t end = availableEnd;
    if (end < height)
        end = end - mProduced > reach ? end - reach : mProduced;
    end = std::min<uint64_t>(end, uint64_t(mProduced) + outCapacity);
    const uint32_t first = mProduced;
    *firstLine = first;

    // A line of the source: from the band, from the kept lines, or none outside the image.
    const auto source = [&](int64_t y) -> const uint8_t* {
        if (y < 0 || y >= int64_t(availableEnd))
            return nullptr;
        if (y >= int64_t(bandFirst))
            return band + size_t(y - bandFirst) * mIn.bytesPerLine;
        if (y < int64_t(mKeptFirst))
            return nullptr;
        return mKept.get() + size_t(y - mKeptFirst) * mIn.bytesPerLine;
    };
    const uint8_t* rows[33];
    const bool disc = mSetup.kind == AusmStageKind::Disc;
    const bool wide = mIn.bitsPerSample == 16;
    const bool colour = mIn.samplesPerPixel == 3;
    for (uint32_t y = first; y < end; ++y) {
        for (int32_t dy = -int32_t(reach); dy <= int32_t(reach); ++dy) {
            int64_t yy = int64_t(y) + dy;
            // The disc repeats the first and last lines past the image's edges.
            if (disc)
                yy = std::clamp<int64_t>(yy, 0, int64_t(height) - 1);
            rows[dy + reach] = source(yy);
        }
        uint8_t* line = out + size_t(y - first) * mOut.bytesPerLine;
        if (!wide && !colour)
            FilterLine<uint8_t, 1>(rows, line);
        else if (!wide)
            FilterLine<uint8_t, 3>(rows, line);
        else if (!colour)
            FilterLine<uint16_t, 1>(rows, line);
        else
            FilterLine<uint16_t, 3>(rows, line);
    }
    mProduced = end;
    mConsumed = availableEnd;

    // Keep the last lines of the source that later output lines still reach.
    if (mProduced < height) {
        const uint32_t keepFirst =
            availableEnd > mKeptCapacity ? availableEnd - mKeptCapacity : 0;
        const uint32_t bpl = mIn.bytesPerLine;
        uint32_t fromKept = 0;
        if (keepFirst < bandFirst) {
            fromKept = bandFirst - keepFirst;
            std::memmove(mKept.get(), mKept.get() + size_t(keepFirst - mKeptFirst) * bpl,
                         size_t(fromKept) * bpl);
        }
        const uint32_t bandFrom = std::max(keepFirst, bandFirst);
        if (availableEnd > bandFrom)
            std::memcpy(mKept.get() + size_t(fromKept) * bpl,
                        band + size_t(bandFrom - bandFirst) * bpl,
                        size_t(availableEnd - bandFrom) * bpl);
        mKeptFirst = keepFirst;
        mKeptLines = availableEnd - keepFirst;
    }
    return end - first;
}

template <typename T, int C>
void CAusmStage::FilterLine(const uint8_t* const* rows, uint8_t* out) {
    const int32_t n = mShape.reach;
    const LineView v{rows, n, int32_t(mIn.width)};
    if (mSetup.kind == AusmStageKind::Disc) {
        DiscLine<T, C>(v, mSetup, mShape, mScratch, out);
        return;
    }
    bool allRows = true;
    for (int32_t i = 0; i <= 2 * n; ++i)
        allRows = allRows && rows[i] != nullptr;
    const int32_t w = v.width;
    const int32_t innerFirst = allRows ? std::min(n, w) : w;
    const int32_t innerEnd = allRows ? std::max(innerFirst, w - n) : w;
    if (mSetup.kind == AusmStageKind::Seep) {
        const FilterTap* taps = mShape.ring8.data();
        for (int32_t x = 0; x < innerFirst; ++x)
            SeepPixel<T, C, true>(v, mSetup, taps, x, out);
        if (innerEnd > innerFirst)
            SeepInner<T, C>(v, mSetup, taps, innerFirst, innerEnd, mScratch, out);
        for (int32_t x = innerEnd; x < w; ++x)
            SeepPixel<T, C, true>(v, mSetup, taps, x, out);
        return;
    }
    const FilterTap* a = mShape.axisRing.data();
    const FilterTap* b = mShape.diagonalRing.data();
    for (int32_t x = 0; x < innerFirst; ++x)
        FourRingPixel<T, C, true>(v, mSetup, a, b, x, out);
    if (innerEnd > innerFirst)
        FourRingInner<T, C>(v, mSetup, a, b, innerFirst, innerEnd, mScratch, out);
    for (int32_t x = innerEnd; x < w; ++x)
        FourRingPixel<T, C, true>(v, mSetup, a, b, x, out);
}

} // namespace fv::filters
