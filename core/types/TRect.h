// The rectangle of the data source's geometry, over double, signed and unsigned 32-bit and
// signed 16-bit edges. Edges are stored top, left, bottom, right like the platform Rect, but
// SetRect and the four-value constructor take left, top, right, bottom. Edges are not kept in
// order: a rectangle whose left exceeds its right (or top its bottom) is legal and reads empty.
#pragma once

#include "core/types/EdgeConversion.h"
#include "core/types/TPoint.h"
#include "toolbox/MacTypes.h"

#include <cstdint>
#include <limits>
#include <type_traits>

// Four signed 32-bit edges in the order top, left, bottom, right.
struct Rect32 {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

template <class T>
struct TRect {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, int32_t> ||
                      std::is_same_v<T, uint32_t> || std::is_same_v<T, int16_t>,
                  "TRect holds double, int32_t, uint32_t or int16_t edges");

    T top{};
    T left{};
    T bottom{};
    T right{};

    constexpr TRect() = default;
    constexpr TRect(T l, T t, T r, T b) : top(t), left(l), bottom(b), right(r) {}
    constexpr TRect(const Rect& r) { SetRect(r); }
    constexpr TRect(const Rect32& r) {
        top = Edge(r.top);
        left = Edge(r.left);
        bottom = Edge(r.bottom);
        right = Edge(r.right);
    }
    // Between edge types the conversion may truncate or clamp, so it is spelled out.
    template <class U>
    requires(!std::is_same_v<U, T>) constexpr explicit TRect(const TRect<U>& r) { SetRect(r); }

    constexpr TRect& operator=(const Rect& r) {
        SetRect(r);
        return *this;
    }
    template <class U>
    requires(!std::is_same_v<U, T>) constexpr TRect& operator=(const TRect<U>& r) {
        SetRect(r);
        return *this;
    }

    constexpr void SetRect(T l, T t, T r, T b) {
        top = t;
        left = l;
        bottom = b;
        right = r;
    }
    constexpr void SetRect(const Rect& r) {
        top = Edge(r.top);
        left = Edge(r.left);
        bottom = Edge(r.bottom);
        right = Edge(r.right);
    }
    template <class U>
    constexpr void SetRect(const TRect<U>& r) {
        top = Edge(r.top);
        left = Edge(r.left);
        bottom = Edge(r.bottom);
        right = Edge(r.right);
    }
    // left = a.x, top = a.y, right = b.x, bottom = b.y.
    constexpr void SetRect(const TPoint<T>& a, const TPoint<T>& b) { SetRect(a.x, a.y, b.x, b.y); }

    constexpr void Empty() { *this = TRect(); }

    // The platform rectangle: each edge truncated toward zero and cut to its low 16 bits.
    constexpr operator Rect() const {
        using fv::geometry::ConvertEdge;
        return Rect{ConvertEdge<int16_t>(top), ConvertEdge<int16_t>(left),
                    ConvertEdge<int16_t>(bottom), ConvertEdge<int16_t>(right)};
    }

    // right - left, or 0 when left > right (16-bit edges: the difference taken as 16 bits).
    constexpr T Width() const { return left > right ? T(0) : fv::geometry::WrapSub(right, left); }
    constexpr T Height() const { return top > bottom ? T(0) : fv::geometry::WrapSub(bottom, top); }

    constexpr bool IsEmpty() const {
        return !(Width() > T(0)) || !(Height() > T(0)) || left > right || top > bottom;
    }

    constexpr void OffsetRect(T dx, T dy) {
        using fv::geometry::WrapAdd;
        left = WrapAdd(left, dx);
        right = WrapAdd(right, dx);
        top = WrapAdd(top, dy);
        bottom = WrapAdd(bottom, dy);
    }

    constexpr void InsetRect(T dx, T dy) {
        using fv::geometry::WrapAdd;
        using fv::geometry::WrapSub;
        left = WrapAdd(left, dx);
        right = WrapSub(right, dx);
        top = WrapAdd(top, dy);
        bottom = WrapSub(bottom, dy);
    }

    // The overlap of the two; rectangles that do not overlap give an inverted rectangle. Only an
    // empty receiver gives the all-zero rectangle.
    constexpr TRect SectRect(const TRect& o) const {
        if (IsEmpty())
            return TRect();
        TRect s;
        s.left = Larger(left, o.left);
        s.top = Larger(top, o.top);
        s.right = Smaller(right, o.right);
        s.bottom = Smaller(bottom, o.bottom);
        return s;
    }
    constexpr TRect SectRect(const Rect& o) const { return SectRect(TRect(o)); }

    // The bounding rectangle of the two; empty operands are not treated specially.
    constexpr TRect UnionRect(const TRect& o) const {
        TRect u;
        u.left = Smaller(left, o.left);
        u.top = Smaller(top, o.top);
        u.right = Larger(right, o.right);
        u.bottom = Larger(bottom, o.bottom);
        return u;
    }

    constexpr bool EqualRect(const TRect& o) const {
        return top == o.top && left == o.left && bottom == o.bottom && right == o.right;
    }
    // The Rect's edges are widened first (sign-extended for unsigned edges).
    constexpr bool EqualRect(const Rect& o) const { return EqualRect(TRect(o)); }
    constexpr bool operator==(const TRect& o) const { return EqualRect(o); }
    constexpr bool operator==(const Rect& o) const { return EqualRect(o); }
    // Rectangles of different edge types are converted explicitly before they are compared.
    template <class U>
    requires(!std::is_same_v<U, T>) bool operator==(const TRect<U>&) const = delete;

    // Inclusive on all four sides.
    constexpr bool PtInRect(const TPoint<T>& p) const {
        return top <= p.y && p.y <= bottom && left <= p.x && p.x <= right;
    }
    constexpr bool PtInRect(const Point& p) const {
        return PtInRect(TPoint<T>(Edge(p.h), Edge(p.v)));
    }

    constexpr TPoint<T> TopLeft() const { return TPoint<T>(left, top); }
    constexpr TPoint<T> TopRight() const { return TPoint<T>(right, top); }
    constexpr TPoint<T> BottomLeft() const { return TPoint<T>(left, bottom); }
    constexpr TPoint<T> BottomRight() const { return TPoint<T>(right, bottom); }

    // Every negative edge becomes 0.
    constexpr void NormalRect() {
        if constexpr (std::is_signed_v<T>) {
            if (top < T(0))
                top = T(0);
            if (left < T(0))
                left = T(0);
            if (bottom < T(0))
                bottom = T(0);
            if (right < T(0))
                right = T(0);
        }
    }

    // This rectangle is the bounds: r moved inside them without changing its size. On an axis
    // where r is larger than the bounds it keeps its size and overhangs on both sides.
    constexpr TRect ShiftRect(const TRect& r) const {
        using fv::geometry::WrapAdd;
        using fv::geometry::WrapSub;
        if (IsEmpty())
            return TRect();
        TRect s;
        s.left = Larger(left, r.left);
        s.top = Larger(top, r.top);
        s.right = Smaller(right, r.right);
        s.bottom = Smaller(bottom, r.bottom);
        if (r.right > right)
            s.left = WrapSub(s.left, WrapSub(r.right, right));
        if (r.bottom > bottom)
            s.top = WrapSub(s.top, WrapSub(r.bottom, bottom));
        if (r.left < left)
            s.right = WrapAdd(s.right, WrapSub(left, r.left));
        if (r.top < top)
            s.bottom = WrapAdd(s.bottom, WrapSub(top, r.top));
        return s;
    }

    // The largest rectangle with this rectangle's proportions inside r, at r's top-left corner
    // or, with centre set, in its middle.
    constexpr TRect ExpandRect(const TRect& r, bool centre) const {
        using fv::geometry::WrapAdd;
        using fv::geometry::WrapSub;
        if (IsEmpty())
            return TRect();
        const T w1 = WrapSub(right, left);
        const T h1 = WrapSub(bottom, top);
        const T w2 = WrapSub(r.right, r.left);
        const T h2 = WrapSub(r.bottom, r.top);
        T fitW = w2;
        T fitH = Scale(w2, h1, w1);
        if (fitH > h2) {
            fitH = h2;
            fitW = Scale(h2, w1, h1);
        }
        TRect e(r.left, r.top, WrapAdd(r.left, fitW), WrapAdd(r.top, fitH));
        if (centre)
            e.OffsetRect(Half(WrapSub(w2, fitW)), Half(WrapSub(h2, fitH)));
        return e;
    }

private:
    template <class U>
    static constexpr T Edge(U v) {
        return fv::geometry::ConvertEdge<T>(v);
    }
    static constexpr T Larger(T a, T b) { return a < b ? b : a; }
    static constexpr T Smaller(T a, T b) { return a < b ? a : b; }

    // a * b / c; integer edges multiply in 64 bits so that large pixel rectangles cannot
    // overflow, and the quotient is brought back to the edge type.
    static constexpr T Scale(T a, T b, T c) {
        if constexpr (std::is_floating_point_v<T>) {
            return a * b / c;
        } else if constexpr (std::is_unsigned_v<T>) {
            uint64_t q = static_cast<uint64_t>(a) * b / c;
            return q > std::numeric_limits<T>::max() ? std::numeric_limits<T>::max()
                                                     : static_cast<T>(q);
        } else {
            int64_t q = static_cast<int64_t>(a) * b / c;
            if (q > std::numeric_limits<T>::max())
                return std::numeric_limits<T>::max();
            if (q < std::numeric_limits<T>::min())
                return std::numeric_limits<T>::min();
            return static_cast<T>(q);
        }
    }
    static constexpr T Half(T v) {
        if constexpr (std::is_unsigned_v<T>)
            return v >> 1;
        else
            return static_cast<T>(v / 2);
    }
};
