/*
 * Checks region building, set operations, insetting, moving, mapping and outline recording by
 * asking the region routines about their own results. Regions are held in an owning pointer, so a
 * test can stop early without leaking one. Shapes are judged by bounds, by single points inside
 * and outside, and by a pixel count that depends on both the bounds and the point test. Rect
 * literals run top, left, bottom, right and Point literals run v, h, while MakeRect takes left and
 * top first.
 */
#include "QdTestSupport.h"

#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDraw.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Lets unique_ptr free a region through DisposeRgn. unique_ptr skips its deleter for a null
// pointer, so a failed NewRgn held in a Region leads to no DisposeRgn call.
struct RgnDeleter {
    void operator()(MacRegion** r) const { DisposeRgn(r); }
};
using Region = std::unique_ptr<MacRegion*, RgnDeleter>;

Region MakeRect(short left, short top, short right, short bottom) {
    Region r(NewRgn());
    SetRectRgn(r.get(), left, top, right, bottom);
    return r;
}

// Measures a region by testing every pixel inside its bounding box. The right and bottom edges are
// exclusive, so a 10 by 10 rectangle gives 100 and an empty box gives 0. Pixels outside reported
// bounds are not counted, so bounds that are too small show up as a low area.
int Area(RgnHandle rgn) {
    Rect b;
    GetRegionBounds(rgn, &b);
    int n = 0;
    for (short v = b.top; v < b.bottom; ++v) {
        for (short h = b.left; h < b.right; ++h)
            n += PtInRgn(Point{v, h}, rgn) ? 1 : 0;
    }
    return n;
}

TEST(QdRegion, SetOperationsOnOverlappingRects) {
    Region a = MakeRect(0, 0, 10, 10);
    Region b = MakeRect(5, 5, 15, 15);
    struct Case {
        void (*op)(RgnHandle, RgnHandle, RgnHandle);
        int area;
        Rect bounds;
        Point inside;
        Point outside;
    };
    // Both squares cover 100 pixels and share the 5 by 5 corner from 5 to 10. That gives 100 + 100
    // - 25 = 175 for the union, 25 for the intersection, 100 - 25 = 75 for the difference and 175
    // - 25 = 150 for the exclusive or.
    const Case cases[] = {
        {UnionRgn, 175, {0, 0, 15, 15}, {12, 12}, {12, 2}},
        {SectRgn, 25, {5, 5, 10, 10}, {7, 7}, {2, 2}},
        {DiffRgn, 75, {0, 0, 10, 10}, {2, 2}, {7, 7}},
        {XorRgn, 150, {0, 0, 15, 15}, {12, 12}, {7, 7}},
    };
    for (const Case& c : cases) {
        Region out(NewRgn());
        c.op(a.get(), b.get(), out.get());
        Rect bounds;
        GetRegionBounds(out.get(), &bounds);
        EXPECT_EQ(Area(out.get()), c.area);
        EXPECT_TRUE(EqualRect(&bounds, &c.bounds));
        EXPECT_TRUE(PtInRgn(c.inside, out.get()));
        EXPECT_FALSE(PtInRgn(c.outside, out.get()));
    }
    // A destination may be one of the sources.
    UnionRgn(a.get(), b.get(), a.get());
    EXPECT_EQ(Area(a.get()), 175);
}

TEST(QdRegion, EqualShapesCompareEqualWhateverTheirHistory) {
    Region left = MakeRect(0, 0, 5, 10);
    Region right = MakeRect(5, 0, 10, 10);
    Region whole = MakeRect(0, 0, 10, 10);
    Region joined(NewRgn());
    // The halves meet at h = 5 without overlapping. The result must not remember that seam, or it
    // would differ from the rectangle made in one call.
    UnionRgn(left.get(), right.get(), joined.get());
    EXPECT_TRUE(EqualRgn(joined.get(), whole.get()));
    EXPECT_TRUE(IsRegionRectangular(joined.get()));

    Region top = MakeRect(0, 0, 10, 4);
    Region bottom = MakeRect(0, 4, 10, 10);
    UnionRgn(top.get(), bottom.get(), joined.get());
    EXPECT_TRUE(EqualRgn(joined.get(), whole.get()));

    DiffRgn(whole.get(), whole.get(), joined.get());
    EXPECT_TRUE(EmptyRgn(joined.get()));
    Rect empty;
    GetRegionBounds(joined.get(), &empty);
    EXPECT_TRUE(EmptyRect(&empty));
}

TEST(QdRegion, InsetShrinksAndGrowsEveryEdge) {
    Region r = MakeRect(10, 10, 30, 20);
    // Positive insets move both opposite edges inward: 10 + 2 = 12 and 30 - 2 = 28 across, 10 + 3
    // = 13 and 20 - 3 = 17 down.
    InsetRgn(r.get(), 2, 3);
    Rect b;
    GetRegionBounds(r.get(), &b);
    EXPECT_EQ(b.left, 12);
    EXPECT_EQ(b.right, 28);
    EXPECT_EQ(b.top, 13);
    EXPECT_EQ(b.bottom, 17);
    InsetRgn(r.get(), -2, -3);
    Region original = MakeRect(10, 10, 30, 20);
    EXPECT_TRUE(EqualRgn(r.get(), original.get()));

    // An L shape: growing by 1 keeps the notch one pixel smaller on each side.
    Region l = MakeRect(0, 0, 10, 10);
    Region notch = MakeRect(5, 0, 10, 5);
    DiffRgn(l.get(), notch.get(), l.get());
    EXPECT_EQ(Area(l.get()), 75);
    InsetRgn(l.get(), -1, -1);
    EXPECT_TRUE(PtInRgn(Point{4, 5}, l.get()));
    EXPECT_FALSE(PtInRgn(Point{3, 6}, l.get()));
    // The outer square grows to -1..11, which is 12 by 12. The notch is left with h from 6 to 11
    // and v from -1 to 4, or 5 by 5, so 144 - 25 = 119 pixels remain.
    EXPECT_EQ(Area(l.get()), 12 * 12 - 5 * 5);

    Region thin = MakeRect(0, 0, 3, 50);
    // Taking 2 from both sides of a width of 3 would make the edges cross, and the result has to
    // be empty instead of inverted.
    InsetRgn(thin.get(), 2, 0);
    EXPECT_TRUE(EmptyRgn(thin.get()));
}

TEST(QdRegion, OffsetMapAndRectTests) {
    Region r = MakeRect(0, 0, 4, 4);
    // The square now spans h 10 to 14 and v -2 to 2. Column 13 is its last, so a rectangle
    // starting at 13 overlaps it and one starting at 14 does not.
    OffsetRgn(r.get(), 10, -2);
    EXPECT_TRUE(PtInRgn(Point{-2, 10}, r.get()));
    EXPECT_FALSE(PtInRgn(Point{2, 2}, r.get()));
    Rect touching{0, 13, 5, 20};
    Rect apart{0, 14, 5, 20};
    EXPECT_TRUE(RectInRgn(&touching, r.get()));
    EXPECT_FALSE(RectInRgn(&apart, r.get()));

    Region m = MakeRect(0, 0, 10, 10);
    Rect from{0, 0, 10, 10};
    // This is 20 wide and 30 high, so widths double and heights triple: 20 * 30 = 600.
    Rect to{0, 0, 30, 20};
    MapRgn(m.get(), &from, &to);
    Rect b;
    GetRegionBounds(m.get(), &b);
    EXPECT_EQ(b.right, 20);
    EXPECT_EQ(b.bottom, 30);
    EXPECT_EQ(Area(m.get()), 600);
}

TEST(QdRegion, BitMapBlackPixelsBecomeTheRegion) {
    // 10 x 3 bits: row 0 has pixels 1-3, row 1 none, row 2 pixel 9.
    uint8_t bits[3][2] = {{0x70, 0x00}, {0x00, 0x00}, {0x00, 0x40}};
    // Rows are 2 bytes long and the bounds start at v = 5, h = 5, so bit 1 of row 0 is the point v
    // 5, h 6, and bit 9 of row 2 is v 7, h 14.
    BitMap map{reinterpret_cast<Ptr>(bits), 2, {5, 5, 8, 15}};
    Region r(NewRgn());
    ASSERT_EQ(BitMapToRegion(r.get(), &map), noErr);
    EXPECT_EQ(Area(r.get()), 4);
    EXPECT_TRUE(PtInRgn(Point{5, 6}, r.get()));
    EXPECT_TRUE(PtInRgn(Point{5, 8}, r.get()));
    EXPECT_FALSE(PtInRgn(Point{5, 9}, r.get()));
    EXPECT_TRUE(PtInRgn(Point{7, 14}, r.get()));

    GWorldPtr deep = nullptr;
    Rect bounds{0, 0, 4, 4};
    ASSERT_EQ(NewGWorld(&deep, 32, &bounds, nullptr, nullptr, 0), noErr);
    EXPECT_EQ(BitMapToRegion(r.get(), GetPortBitMapForCopyBits(deep)), pixmapTooDeepErr);
    DisposeGWorld(deep);
}

TEST(QdRegion, RecordedOutlinesEncloseTheirArea) {
    CGrafPtr port = CreateNewPort();
    // The old port is saved before the switch and made current again before the new one is
    // disposed, so the current port is not left pointing at a dead one.
    CGrafPtr saved;
    GetPort(&saved);
    SetPort(port);

    Region square(NewRgn());
    OpenRgn();
    MoveTo(0, 0);
    LineTo(10, 0);
    LineTo(10, 10);
    LineTo(0, 10);
    LineTo(0, 0);
    CloseRgn(square.get());
    Region expected = MakeRect(0, 0, 10, 10);
    EXPECT_TRUE(EqualRgn(square.get(), expected.get()));

    // A diamond with a framed rectangle inside it: the frame cuts a hole.
    Region diamond(NewRgn());
    OpenRgn();
    MoveTo(20, 0);
    LineTo(40, 20);
    LineTo(20, 40);
    LineTo(0, 20);
    LineTo(20, 0);
    Rect hole{18, 18, 22, 22};
    FrameRect(&hole);
    CloseRgn(diamond.get());
    // A diamond with diagonals of 40 covers 40 * 40 / 2 = 800 pixels, less the 4 by 4 hole. The
    // margin of 40 allows for how slanted edges fall on whole pixels.
    EXPECT_NEAR(Area(diamond.get()), 2 * 20 * 20 - 16, 40);
    EXPECT_FALSE(PtInRgn(Point{20, 20}, diamond.get()));
    EXPECT_TRUE(PtInRgn(Point{10, 20}, diamond.get()));
    EXPECT_FALSE(PtInRgn(Point{2, 2}, diamond.get()));

    SetPort(saved);
    DisposePort(port);
}

TEST(QdRegion, AllocationFailureIsReported) {
    // Just one failure is requested, so the first NewRgn returns null and the next one has to work
    // again.
    fv::memory::FailNextAllocationsForTesting(1);
    EXPECT_EQ(NewRgn(), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    Region r(NewRgn());
    EXPECT_NE(r.get(), nullptr);
}

} // namespace
