// The shape behind a region handle: horizontal bands, each a run of rows that share one
// sorted list of half-open spans [x0, x1). Bands are ordered top to bottom, do not overlap,
// hold at least one span, and two touching bands never have equal spans (they are merged),
// so equal shapes have equal representations.
#pragma once

#include "toolbox/MacTypes.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace fv::qd {

struct Box {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

struct Band {
    int32_t top;
    int32_t bottom;
    std::vector<int32_t> xs; // pairs: x0, x1, x0, x1 ...
    bool operator==(const Band&) const = default;
};

enum class RegionOp { Union, Intersect, Difference, Xor };

class RegionData {
public:
    RegionData() = default;
    static RegionData FromBox(const Box& box);
    static RegionData FromRect(const Rect& r);

    bool IsEmpty() const { return bands_.empty(); }
    bool IsRectangular() const;
    Box Bounds() const;
    // The bounds as a rectangle, clamped into the 16-bit range.
    Rect BoundsRect() const;
    bool Contains(int32_t x, int32_t y) const;
    const std::vector<Band>& Bands() const { return bands_; }

    void Offset(int32_t dx, int32_t dy);
    static RegionData Combine(const RegionData& a, const RegionData& b, RegionOp op);
    // Moves every edge inward by dh and dv pixels (outward when negative).
    RegionData Inset(int32_t dh, int32_t dv) const;

    bool operator==(const RegionData&) const = default;

private:
    friend class RegionBuilder;
    // Appends a band below the last one, merging it with the last when they touch and have
    // equal spans. Empty span lists are dropped.
    void AppendBand(int32_t top, int32_t bottom, std::vector<int32_t> xs);
    RegionData DilateHorizontal(int32_t d) const;
    RegionData DilateVertical(int32_t d) const;

    std::vector<Band> bands_;
};

// Builds a region from spans given row by row, in any order; overlapping spans merge.
class RegionBuilder {
public:
    void AddSpan(int32_t y, int32_t x0, int32_t x1);
    RegionData Build() const;

private:
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> rows_;
};

} // namespace fv::qd
