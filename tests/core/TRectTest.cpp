/*
 * Checks the rectangle template for double, signed, unsigned and 16-bit edges: conversions,
 * emptiness, set operations, hit testing and fitting. Two argument orders meet throughout: TRect's
 * constructor takes left, top, right, bottom, while Rect and the two helpers take top, left,
 * bottom, right. Expected values are therefore written in a different order from the ones that
 * built the rectangle. Many cases sit where edge types differ, such as truncation, wrapping,
 * clamping and unsigned subtraction.
 */
#include "core/types/TRect.h"
#include "core/types/SPoly.h"
#include "core/types/TPoint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

namespace {

// Taking a Rect makes a TRect argument convert implicitly at the call, and that conversion is what
// the callers test.
void ExpectRect(const Rect& r, int16_t top, int16_t left, int16_t bottom, int16_t right) {
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.bottom, bottom);
    EXPECT_EQ(r.right, right);
}

// type_identity_t keeps the four edges out of deduction, so T comes from the rectangle alone.
// Plain int literals can then be given for a TRect<int16_t>, where deduction would otherwise
// conflict.
template <class T>
void ExpectEdges(const TRect<T>& r, std::type_identity_t<T> top, std::type_identity_t<T> left,
                 std::type_identity_t<T> bottom, std::type_identity_t<T> right) {
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.bottom, bottom);
    EXPECT_EQ(r.right, right);
}

} // namespace

// Rectangles of different edge types never meet implicitly: their conversions truncate or clamp.
static_assert(!std::is_convertible_v<TRect<uint32_t>, TRect<double>>);
// Asking through a concept turns a missing operator into false, so its absence can be asserted;
// writing the comparison directly would stop compilation.
template <class A, class B>
concept Comparable = requires(A a, B b) {
    a == b;
};
static_assert(!Comparable<TRect<double>, TRect<uint32_t>>);
static_assert(Comparable<TRect<double>, Rect> && Comparable<TRect<uint32_t>, Rect>);
static_assert(std::is_convertible_v<TRect<double>, Rect> &&
              std::is_convertible_v<Rect, TRect<double>>);

TEST(TRect, SetRectTakesLeftTopRightBottom) {
    TRect<double> d(1, 2, 3, 4);
    ExpectEdges(d, 2.0, 1.0, 4.0, 3.0);
    TRect<int32_t> l;
    l.SetRect(10, 20, 30, 40);
    ExpectEdges(l, 20, 10, 40, 30);
    TRect<uint32_t> u(5, 6, 7, 8);
    ExpectEdges(u, 6, 5, 8, 7);
    d.SetRect(TPoint<double>(-1, -2), TPoint<double>(3, 4));
    ExpectEdges(d, -2.0, -1.0, 4.0, 3.0);

    d.Empty();
    ExpectEdges(d, 0.0, 0.0, 0.0, 0.0);
    ExpectEdges(TRect<uint32_t>(), 0u, 0u, 0u, 0u);
}

TEST(TRect, ConversionsToThePlatformRectangle) {
    // Truncation toward zero, then the low 16 bits.
    TRect<double> d;
    // Rounding down would give -1 here; truncation gives 0.
    d.top = -0.7;
    d.left = 10.9;
    d.bottom = 20.5;
    d.right = 30.999;
    ExpectRect(d, 0, 10, 20, 30);
    // Top 70000 leaves 70000 - 65536 = 4464, right 65535 reads as -1, and bottom -32769 wraps to
    // 32767.
    d.SetRect(-1.9, 70000.0, 65535.0, -32769.0);
    ExpectRect(d, 4464, -1, 32767, -1);

    // Integer edges wrap in the same way: right 100000 becomes 100000 - 131072 = -31072.
    ExpectRect(TRect<int32_t>(-5, 65536 + 7, 100000, -1), 7, -5, -1, -31072);
    ExpectRect(TRect<uint32_t>(0xFFFFFFFFu, 65535, 0x12345678u, 2), -1, -1, 2, 0x5678);

    // A point: h = x, v = y, truncated toward zero.
    Point p = TPoint<double>(-3.9, 7.2);
    EXPECT_EQ(p.h, -3);
    EXPECT_EQ(p.v, 7);
}

TEST(TRect, ConversionsFromThePlatformRectangleAndBetweenEdgeTypes) {
    // Right lies left of the left edge; conversions must carry an inverted rectangle over without
    // reordering it.
    const Rect r{-2, 3, 400, -500};
    ExpectEdges(TRect<double>(r), -2.0, 3.0, 400.0, -500.0);
    ExpectEdges(TRect<int32_t>(r), -2, 3, 400, -500);
    ExpectEdges(TRect<int16_t>(r), -2, 3, 400, -500);
    // Sign-extended to 32 bits and taken as unsigned.
    ExpectEdges(TRect<uint32_t>(r), 0xFFFFFFFEu, 3u, 400u, 0xFFFFFE0Cu);

    // These edges do not fit 16 bits, so a detour through Rect would change them.
    const Rect32 r32{-70000, 1, 2, 3000000};
    ExpectEdges(TRect<double>(r32), -70000.0, 1.0, 2.0, 3000000.0);

    // The bottom and right edges lie outside both 32-bit ranges, and the top is negative, so each
    // limit of the two conversions is reached.
    TRect<double> d;
    d.top = -1.5;
    d.left = 2.9;
    d.bottom = 5e9;
    d.right = -7e9;
    // Truncated toward zero; the signed 32-bit form holds at its limits.
    ExpectEdges(TRect<int32_t>(d), -1, 2, INT32_MAX, INT32_MIN);
    // Clamped to 0 .. 4294967295 first.
    ExpectEdges(TRect<uint32_t>(d), 0u, 2u, 0xFFFFFFFFu, 0u);

    // Between integer types the bits are kept, not clamped: -1 becomes 0xFFFFFFFF here, while a
    // double of -1.5 became 0 above.
    ExpectEdges(TRect<uint32_t>(TRect<int32_t>(-1, 2, -3, 4)), 2u, 0xFFFFFFFFu, 4u, 0xFFFFFFFDu);
    // The unsigned value is widened as such, giving 4294967295 and not -1.
    ExpectEdges(TRect<double>(TRect<uint32_t>(0xFFFFFFFFu, 1, 2, 3)), 1.0, 4294967295.0, 3.0, 2.0);
    ExpectEdges(TRect<double>(TRect<int16_t>(r)), -2.0, 3.0, 400.0, -500.0);

    TRect<double> assigned;
    assigned = TRect<uint32_t>(7, 8, 9, 10);
    ExpectEdges(assigned, 8.0, 7.0, 10.0, 9.0);
    assigned = r;
    ExpectEdges(assigned, -2.0, 3.0, 400.0, -500.0);
}

TEST(TRect, WidthHeightAndEmptiness) {
    struct Case {
        double left, top, right, bottom;
        double width, height;
        bool empty;
    };
    // An inverted side measures 0, not a negative length: left 10 and right 4 give width 0. One
    // side of 0 is enough to make the rectangle empty.
    const Case cases[] = {
        {0, 0, 10, 5, 10, 5, false},   {10, 0, 4, 5, 0, 5, true},
        {0, 5, 10, 5, 10, 0, true},    {0, 8, 10, 5, 10, 0, true},
        {-3, -3, -1, -1, 2, 2, false}, {0, 0, 0.5, 0.25, 0.5, 0.25, false},
    };
    for (const Case& c : cases) {
        TRect<double> d(c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(d.Width(), c.width) << c.left << "," << c.top;
        EXPECT_EQ(d.Height(), c.height) << c.left << "," << c.top;
        EXPECT_EQ(d.IsEmpty(), c.empty) << c.left << "," << c.top;
        // Negative or fractional edges would change on the way to unsigned, so their expected
        // sizes would no longer apply.
        if (c.left != static_cast<int>(c.left) || c.right != static_cast<int>(c.right) ||
            c.left < 0 || c.top < 0)
            continue;
        TRect<uint32_t> u(c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(u.Width(), static_cast<uint32_t>(c.width));
        EXPECT_EQ(u.Height(), static_cast<uint32_t>(c.height));
        EXPECT_EQ(u.IsEmpty(), c.empty);
    }

    // Unsigned edges: an inverted rectangle has width 0, not a wrapped difference.
    EXPECT_EQ(TRect<uint32_t>(0xFFFFFFF0u, 0, 4, 2).Width(), 0u);
    EXPECT_TRUE(TRect<uint32_t>(0xFFFFFFF0u, 0, 4, 2).IsEmpty());

    // 16-bit edges: the difference is taken as 16 bits, so a span beyond 32767 reads empty.
    const TRect<int16_t> wide(Rect{0, -30000, 1, 30000});
    // The span is 30000 + 30000 = 60000, which as 16 bits is 60000 - 65536 = -5536. Unlike an
    // inverted rectangle, this one is not brought up to 0, yet it still counts as empty.
    EXPECT_EQ(wide.Width(), -5536);
    EXPECT_TRUE(wide.IsEmpty());
    const TRect<int16_t> inverted(Rect{0, 10, 1, 4});
    EXPECT_EQ(inverted.Width(), 0);
    EXPECT_TRUE(inverted.IsEmpty());
    EXPECT_FALSE(TRect<int16_t>(Rect{0, 0, 1, 1}).IsEmpty());
}

TEST(TRect, OffsetAndInset) {
    TRect<double> d(1, 2, 3, 4);
    d.OffsetRect(-1.5, 10);
    ExpectEdges(d, 12.0, -0.5, 14.0, 1.5);

    TRect<uint32_t> u(10, 20, 30, 40);
    // A move to the left relies on unsigned wrap-around: adding 0xFFFFFFFB to 10 gives 5, and to
    // 30 gives 25.
    u.OffsetRect(static_cast<uint32_t>(-5), 1);
    ExpectEdges(u, 21u, 5u, 41u, 25u);
    u.InsetRect(2, 3);
    ExpectEdges(u, 24u, 7u, 38u, 23u);

    TRect<int32_t> l(0, 0, 10, 10);
    // A negative inset widens and a large one lets the edges cross: top 6 ends up below bottom 4.
    // The edges stay crossed, and only Height() reports 0.
    l.InsetRect(-2, 6);
    ExpectEdges(l, 6, -2, 4, 12);
    EXPECT_EQ(l.Height(), 0);
}

TEST(TRect, SectAndUnion) {
    // The intersection takes the larger left and top and the smaller right and bottom, so the
    // first case gives left max(0, 5) = 5 and bottom min(10, 6) = 6.
    const TRect<double> a(0, 0, 10, 10);
    // Overlap.
    ExpectEdges(a.SectRect(TRect<double>(5, -5, 20, 6)), 0.0, 5.0, 6.0, 10.0);
    // No overlap: an inverted rectangle, not the all-zero one.
    const TRect<double> apart = a.SectRect(TRect<double>(20, 30, 40, 50));
    // Callers must test IsEmpty() and not compare with zero, since the edges still hold max(0, 30)
    // = 30 over min(10, 50) = 10.
    ExpectEdges(apart, 30.0, 20.0, 10.0, 10.0);
    EXPECT_EQ(apart.Width(), 0.0);
    EXPECT_EQ(apart.Height(), 0.0);
    EXPECT_TRUE(apart.IsEmpty());
    // Only an empty receiver gives the all-zero rectangle.
    ExpectEdges(TRect<double>(5, 5, 5, 9).SectRect(a), 0.0, 0.0, 0.0, 0.0);

    const TRect<uint32_t> u(10, 10, 100, 100);
    ExpectEdges(u.SectRect(Rect{20, 0, 50, 60}), 20u, 10u, 50u, 60u);

    ExpectEdges(TRect<int32_t>(0, 0, 1, 1).UnionRect(TRect<int32_t>(-5, 3, -2, 8)), 0, -5, 8, 1);
    // Empty operands count like any other.
    ExpectEdges(TRect<uint32_t>(50, 50, 50, 50).UnionRect(TRect<uint32_t>(1, 2, 3, 4)), 2u, 1u, 50u,
                50u);
}

TEST(TRect, EqualityWidensThePlatformRectangle) {
    const Rect r{-1, 2, 3, 4};
    TRect<double> d(2, -1, 4, 3);
    EXPECT_TRUE(d.EqualRect(r));
    EXPECT_TRUE(d == r);
    EXPECT_TRUE(r == d);
    // Had the double side been truncated to a Rect instead, 4.5 would become 4 and the two would
    // still be equal.
    d.right = 4.5;
    EXPECT_FALSE(d == r);
    EXPECT_TRUE(d != r);
    EXPECT_FALSE(d.EqualRect(TRect<double>(r)));

    const TRect<uint32_t> u(2, 0xFFFFFFFFu, 4, 3);
    EXPECT_TRUE(u == r);
    EXPECT_TRUE(u.EqualRect(TRect<uint32_t>(r)));
    // The platform edge -1 widens to 0xFFFFFFFF, so 0xFFFF must differ; the two would match only
    // in a 16-bit comparison.
    EXPECT_FALSE(TRect<uint32_t>(2, 0xFFFFu, 4, 3) == r);
}

TEST(TRect, PointsAndCorners) {
    const TRect<double> d(10, 20, 30, 40);
    struct Case {
        double x, y;
        bool inside;
    };
    // All four edges belong to the rectangle, right and bottom included, so (30, 40) is inside.
    const Case cases[] = {
        {10, 20, true},    {30, 40, true},     {30, 20, true},    {20, 30, true},
        {9.99, 30, false}, {30.01, 30, false}, {20, 19.9, false}, {20, 40.1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d.PtInRect(TPoint<double>(c.x, c.y)), c.inside) << c.x << "," << c.y;
        // Fractional points are left out for the integer Point, because 30.01 would truncate to 30
        // and land inside.
        if (c.x == static_cast<int>(c.x) && c.y == static_cast<int>(c.y)) {
            Point p;
            p.h = static_cast<int16_t>(c.x);
            p.v = static_cast<int16_t>(c.y);
            EXPECT_EQ(d.PtInRect(p), c.inside) << c.x << "," << c.y;
        }
    }

    EXPECT_EQ(d.TopLeft(), TPoint<double>(10, 20));
    EXPECT_EQ(d.TopRight(), TPoint<double>(30, 20));
    EXPECT_EQ(d.BottomLeft(), TPoint<double>(10, 40));
    EXPECT_EQ(d.BottomRight(), TPoint<double>(30, 40));
    EXPECT_EQ(TRect<int32_t>(-1, -2, 3, 4).TopLeft(), TPoint<int32_t>(-1, -2));

    // The corners run from top left through top right and bottom right to bottom left, so
    // neighbouring entries share an edge.
    const SPoly poly(d);
    EXPECT_TRUE(poly.rect == d);
    EXPECT_EQ(poly.point[0], TPoint<double>(10, 20));
    EXPECT_EQ(poly.point[1], TPoint<double>(30, 20));
    EXPECT_EQ(poly.point[2], TPoint<double>(30, 40));
    EXPECT_EQ(poly.point[3], TPoint<double>(10, 40));
    SPoly copy;
    EXPECT_TRUE(copy.rect.IsEmpty());
    EXPECT_EQ(copy.point[2], TPoint<double>());
    copy = poly;
    EXPECT_EQ(copy, poly);
}

// Nothing is swapped or moved: top -3 and bottom -1 both become 0, which leaves a rectangle
// without height.
TEST(TRect, NormalRectZeroesNegativeEdges) {
    TRect<double> d;
    d.top = -3;
    d.left = 5;
    d.bottom = -1;
    d.right = 8;
    d.NormalRect();
    ExpectEdges(d, 0.0, 5.0, 0.0, 8.0);
}

TEST(TRect, ShiftRectMovesARectangleIntoTheBounds) {
    const TRect<double> bounds(0, 0, 100, 100);
    struct Case {
        TRect<double> r;
        TRect<double> shifted;
    };
    // The receiver is the bounds and the argument is what moves. In the second case the right edge
    // is 20 too far and the bottom 30, so left goes from 80 to 60 and top from 90 to 60.
    const Case cases[] = {
        // Inside already: unchanged.
        {TRect<double>(10, 10, 20, 30), TRect<double>(10, 10, 20, 30)},
        // Past the right and bottom edges: moved back, size kept.
        {TRect<double>(80, 90, 120, 130), TRect<double>(60, 60, 100, 100)},
        // Before the left and top edges.
        {TRect<double>(-15, -5, 25, 35), TRect<double>(0, 0, 40, 40)},
        // Wider than the bounds: size kept, overhanging on both sides.
        {TRect<double>(-10, 10, 110, 20), TRect<double>(-10, 10, 110, 20)},
    };
    for (const Case& c : cases) {
        const TRect<double> s = bounds.ShiftRect(c.r);
        EXPECT_TRUE(s == c.shifted) << s.left << "," << s.top << "," << s.right << "," << s.bottom;
    }
    // Bounds of zero width give the all-zero rectangle, whatever the argument.
    ExpectEdges(TRect<double>(0, 0, 0, 100).ShiftRect(TRect<double>(1, 2, 3, 4)), 0.0, 0.0, 0.0,
                0.0);
}

TEST(TRect, ExpandRectFitsTheProportionsIntoAnotherRectangle) {
    // The receiver supplies only the ratio and the argument the space. For 4:3 in a space 40 wide
    // and 80 high, the height is 40 * 3 / 4 = 30, so the result runs from top 20 to 50.
    const TRect<double> proportions(0, 0, 4, 3);
    // Limited by the width.
    ExpectEdges(proportions.ExpandRect(TRect<double>(10, 20, 50, 100), false), 20.0, 10.0, 50.0,
                50.0);
    // With the flag set the spare height is split: (80 - 30) / 2 = 25 moves the top from 20 to 45.
    ExpectEdges(proportions.ExpandRect(TRect<double>(10, 20, 50, 100), true), 45.0, 10.0, 75.0,
                50.0);
    // Limited by the height.
    ExpectEdges(proportions.ExpandRect(TRect<double>(0, 0, 100, 30), false), 0.0, 0.0, 30.0, 40.0);
    // The width is 30 * 4 / 3 = 40, and half of the spare 60 puts the left edge at 30.
    ExpectEdges(proportions.ExpandRect(TRect<double>(0, 0, 100, 30), true), 0.0, 30.0, 30.0, 70.0);
    // An empty receiver gives the all-zero rectangle without dividing.
    ExpectEdges(TRect<double>(5, 5, 5, 10).ExpandRect(TRect<double>(0, 0, 10, 10), true), 0.0, 0.0,
                0.0, 0.0);

    // Unsigned edges divide with truncation and halve the centring offsets by a shift.
    const TRect<uint32_t> up(0, 0, 3, 2);
    // The height 10 * 2 / 3 truncates to 6, and the spare 4 gives an offset of 2, hence 2 to 8.
    ExpectEdges(up.ExpandRect(TRect<uint32_t>(0, 0, 10, 10), true), 2u, 0u, 8u, 10u);
    // The width 5 * 3 / 2 truncates to 7; the spare 3 shifts down to 1, which leaves 1 free on the
    // left and 2 on the right.
    ExpectEdges(up.ExpandRect(TRect<uint32_t>(0, 0, 10, 5), true), 0u, 1u, 5u, 8u);
    ExpectEdges(TRect<uint32_t>().ExpandRect(TRect<uint32_t>(0, 0, 10, 5), false), 0u, 0u, 0u, 0u);
    // A full page at 9600 dpi: the products pass 2^32 and must not wrap.
    const TRect<uint32_t> page(0, 0, 81600, 112320);
    // 163200 * 112320 is 18330624000, more than four times 2^32; divided by 81600 it gives the
    // height 224640.
    ExpectEdges(page.ExpandRect(TRect<uint32_t>(0, 0, 163200, 300000), false), 0u, 0u, 224640u,
                163200u);
}
