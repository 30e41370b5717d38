/*
 * Does set arithmetic on pixel shapes held as sorted bands of rows, each with a sorted list of x
 * edges. Combine cuts both inputs into horizontal strips, merges the edge lists of each strip with
 * CombineSpans and hands the rows to AppendBand, which keeps the result in its normal form. The
 * dilations, Inset and RegionBuilder also end in AppendBand, directly or through Combine. Bands
 * must reach it from top to bottom; equality and the rectangle test depend on that form.
 */
#include "toolbox/QuickDrawRegionData.h"

#include <algorithm>
#include <climits>

namespace fv::qd {

namespace {

bool Apply(RegionOp op, bool inA, bool inB) {
    switch (op) {
    case RegionOp::Union:
        return inA || inB;
    case RegionOp::Intersect:
        return inA && inB;
    case RegionOp::Difference:
        return inA && !inB;
    case RegionOp::Xor:
        return inA != inB;
    }
    return false;
}

// Combines two sorted span lists of one row.
std::vector<int32_t> CombineSpans(const std::vector<int32_t>& a, const std::vector<int32_t>& b,
                                  RegionOp op) {
    // Sweeps the edges of both lists from left to right; each edge flips its own side, and an x is
    // kept when the combined state changes. Edges at equal x are consumed together, so the union
    // of {0, 5} and {5, 10} is {0, 10} with no break at 5.
    std::vector<int32_t> out;
    size_t i = 0;
    size_t j = 0;
    bool inA = false;
    bool inB = false;
    bool state = false;
    while (i < a.size() || j < b.size()) {
        int32_t x = INT32_MAX;
        if (i < a.size())
            x = a[i];
        if (j < b.size())
            x = std::min(x, b[j]);
        while (i < a.size() && a[i] == x) {
            inA = !inA;
            ++i;
        }
        while (j < b.size() && b[j] == x) {
            inB = !inB;
            ++j;
        }
        bool next = Apply(op, inA, inB);
        if (next != state) {
            out.push_back(x);
            state = next;
        }
    }
    return out;
}

// Merges a list of possibly overlapping spans into sorted disjoint spans.
std::vector<int32_t> MergeSpans(std::vector<std::pair<int32_t, int32_t>> spans) {
    std::sort(spans.begin(), spans.end());
    std::vector<int32_t> out;
    for (const auto& [x0, x1] : spans) {
        if (x1 <= x0)
            continue;
        // Touching spans join as well as overlapping ones: (0, 5), (5, 8), (6, 7) give {0, 8},
        // where max keeps the contained last span from shrinking the result.
        if (!out.empty() && x0 <= out.back()) {
            out.back() = std::max(out.back(), x1);
            continue;
        }
        out.push_back(x0);
        out.push_back(x1);
    }
    return out;
}

// Clamps to half the 32-bit range, so the difference of two results still fits in an int32_t.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    int64_t sum = int64_t(a) + b;
    return int32_t(std::clamp<int64_t>(sum, INT32_MIN / 2, INT32_MAX / 2));
}

} // namespace

RegionData RegionData::FromBox(const Box& box) {
    RegionData r;
    if (!box.IsEmpty())
        r.bands_.push_back(Band{box.top, box.bottom, {box.left, box.right}});
    return r;
}

RegionData RegionData::FromRect(const Rect& r) {
    return FromBox(Box{r.left, r.top, r.right, r.bottom});
}

bool RegionData::IsRectangular() const {
    return bands_.size() == 1 && bands_[0].xs.size() == 2;
}

Box RegionData::Bounds() const {
    if (bands_.empty())
        return Box{};
    // Top and bottom come from the first and last band, but the outermost left and right edges may
    // sit in other bands, so those need the loop.
    Box box{INT32_MAX, bands_.front().top, INT32_MIN, bands_.back().bottom};
    for (const Band& band : bands_) {
        box.left = std::min(box.left, band.xs.front());
        box.right = std::max(box.right, band.xs.back());
    }
    return box;
}

Rect RegionData::BoundsRect() const {
    Box b = Bounds();
    auto clamp16 = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); };
    return Rect{clamp16(b.top), clamp16(b.left), clamp16(b.bottom), clamp16(b.right)};
}

// Finds the first band whose bottom lies below y, then counts the edges at or left of x; an odd
// count is inside. For {2, 5}, x = 2 counts one edge and x = 5 counts two, so the right edge is
// outside.
bool RegionData::Contains(int32_t x, int32_t y) const {
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                               [](int32_t value, const Band& band) { return value < band.bottom; });
    if (it == bands_.end() || y < it->top)
        return false;
    const std::vector<int32_t>& xs = it->xs;
    auto pos = std::upper_bound(xs.begin(), xs.end(), x);
    return (pos - xs.begin()) % 2 == 1;
}

void RegionData::Offset(int32_t dx, int32_t dy) {
    for (Band& band : bands_) {
        band.top = SaturatingAdd(band.top, dy);
        band.bottom = SaturatingAdd(band.bottom, dy);
        for (int32_t& x : band.xs)
            x = SaturatingAdd(x, dx);
    }
}

void RegionData::AppendBand(int32_t top, int32_t bottom, std::vector<int32_t> xs) {
    if (xs.empty() || bottom <= top)
        return;
    if (!bands_.empty() && bands_.back().bottom == top && bands_.back().xs == xs) {
        bands_.back().bottom = bottom;
        return;
    }
    bands_.push_back(Band{top, bottom, std::move(xs)});
}

RegionData RegionData::Combine(const RegionData& a, const RegionData& b, RegionOp op) {
    std::vector<int32_t> ys;
    ys.reserve(2 * (a.bands_.size() + b.bands_.size()));
    for (const Band& band : a.bands_) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    for (const Band& band : b.bands_) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    // Each band edge becomes a strip boundary, so a band covers a strip whole or not at all: rows
    // 0 to 10 and 5 to 15 give the strips 0-5, 5-10 and 10-15.
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    static const std::vector<int32_t> kNone;
    RegionData out;
    size_t ia = 0;
    size_t ib = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        int32_t y0 = ys[k];
        int32_t y1 = ys[k + 1];
        while (ia < a.bands_.size() && a.bands_[ia].bottom <= y0)
            ++ia;
        while (ib < b.bands_.size() && b.bands_[ib].bottom <= y0)
            ++ib;
        const std::vector<int32_t>& xa =
            ia < a.bands_.size() && a.bands_[ia].top <= y0 ? a.bands_[ia].xs : kNone;
        const std::vector<int32_t>& xb =
            ib < b.bands_.size() && b.bands_[ib].top <= y0 ? b.bands_[ib].xs : kNone;
        out.AppendBand(y0, y1, CombineSpans(xa, xb, op));
    }
    return out;
}

RegionData RegionData::DilateHorizontal(int32_t d) const {
    RegionData out;
    for (const Band& band : bands_) {
        std::vector<std::pair<int32_t, int32_t>> spans;
        for (size_t i = 0; i + 1 < band.xs.size(); i += 2)
            spans.emplace_back(SaturatingAdd(band.xs[i], -d), SaturatingAdd(band.xs[i + 1], d));
        // Widened bands can now equal their neighbours; AppendBand merges those.
        out.AppendBand(band.top, band.bottom, MergeSpans(std::move(spans)));
    }
    return out;
}

RegionData RegionData::DilateVertical(int32_t d) const {
    // Grown by radius r, the shape grows to r + t by uniting copies moved by t up and down,
    // as long as t <= 2r + 1 leaves no gap; so the radius roughly triples every step.
    RegionData out = *this;
    int32_t radius = 0;
    while (radius < d) {
        // For d = 5 the steps are 1, 3 and 1, which take the radius through 1 and 4 to 5. Both
        // copies are made from out before it changes.
        int32_t step = std::min(d - radius, 2 * radius + 1);
        RegionData up = out;
        up.Offset(0, -step);
        RegionData down = out;
        down.Offset(0, step);
        out = Combine(Combine(out, up, RegionOp::Union), down, RegionOp::Union);
        radius += step;
    }
    return out;
}

RegionData RegionData::Inset(int32_t dh, int32_t dv) const {
    if (IsEmpty())
        return *this;
    RegionData result = *this;
    // A shrink is the dilation of the complement taken away: the complement is formed inside
    // a frame large enough that the dilation reaches every edge of the shape.
    auto complement = [](const RegionData& shape, int32_t mh, int32_t mv) {
        Box frame = shape.Bounds();
        frame.left = SaturatingAdd(frame.left, -(mh + 1));
        frame.right = SaturatingAdd(frame.right, mh + 1);
        frame.top = SaturatingAdd(frame.top, -(mv + 1));
        frame.bottom = SaturatingAdd(frame.bottom, mv + 1);
        return Combine(FromBox(frame), shape, RegionOp::Difference);
    };
    if (dh < 0) {
        result = result.DilateHorizontal(-dh);
    } else if (dh > 0) {
        // For a span {0, 10} and dh = 2 the frame is {-3, 13} and the complement {-3, 0, 10, 13};
        // grown by 2 it is {-5, 2, 8, 15}, and taking that away leaves {2, 8}. The vertical pass
        // starts from this result.
        RegionData grown = complement(result, dh, 0).DilateHorizontal(dh);
        result = Combine(result, grown, RegionOp::Difference);
    }
    if (dv < 0) {
        result = result.DilateVertical(-dv);
    } else if (dv > 0) {
        RegionData grown = complement(result, 0, dv).DilateVertical(dv);
        result = Combine(result, grown, RegionOp::Difference);
    }
    return result;
}

void RegionBuilder::AddSpan(int32_t y, int32_t x0, int32_t x1) {
    if (x1 <= x0)
        return;
    rows_[y].emplace_back(x0, x1);
}

RegionData RegionBuilder::Build() const {
    RegionData out;
    // The map yields rows in ascending y, the order AppendBand needs, and equal neighbouring rows
    // fuse into one band.
    for (const auto& [y, spans] : rows_)
        out.AppendBand(y, y + 1, MergeSpans(spans));
    return out;
}

} // namespace fv::qd
