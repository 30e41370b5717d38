/*
 * Checks how slide mounts and single-frame holders are located on synthetic grey previews. Each
 * test paints rectangles of known luminance, fills a fresh settings record with the few values it
 * needs, runs one detector and compares the result. The edge search changes the caller's rectangle
 * in place, while the two detectors return a list whose count is checked before entry 0 is read.
 */
#include "TestImage.h"

#include "imaging/regions/film/CapsMount.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using fv::test::STestImage;

TEST(FilmMount, SnakesMountMovesEachSideOntoTheFirstRise) {
    STestImage img(40, 20, 1000);
    img.Gray(15, 0, 40, 20, 3000); // a step between columns 14 and 15
    SnakesParameter p{};
    p.LeftAdjust = 2;
    p.Xrange = 20;
    p.MaxDiff = 1300.0;
    CapsRect r{10, 2, 30, 18, 0.0, 0.0, 0.0, 0.0};
    SnakesMount(img.Pixels(), &img.info, &r, &p);
    // The first bright column is 15 and LeftAdjust adds 2, which gives 17. Coming from the right,
    // the brightness only falls on the way in, and the rows are uniform, so the other three sides
    // stay put.
    EXPECT_EQ(r.left, 17);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.bottom, 18);
    EXPECT_EQ(r.left_diff, kCapsNoEdge);
    EXPECT_EQ(r.bottom_diff, kCapsNoEdge);

    // The step is 3000 - 1000 = 2000 and the comparison is strict, so no edge is found. LeftAdjust
    // is then not applied either, and left stays at 10.
    p.MaxDiff = 2000.0; // no step is larger
    CapsRect same{10, 2, 30, 18, 0.0, 0.0, 0.0, 0.0};
    SnakesMount(img.Pixels(), &img.info, &same, &p);
    EXPECT_EQ(same.left, 10);
    EXPECT_EQ(same.top_diff, kCapsNoEdge);
}

// A slide holder slot at (150, 150) with half-lengths 40 and 80.
struct SSlot {
    std::unique_ptr<CapsParameter> p = std::make_unique<CapsParameter>();
    SSlot(int32_t x, int32_t y, int32_t lx, int32_t ly) {
        p->MountNumber = 1;
        p->Mount[0].left = x;
        p->Mount[0].top = y;
        p->MountLengthX = lx;
        p->MountLengthY = ly;
        p->MountFAULuminance = 15000;
    }
};

TEST(FilmMount, DetectMountTurnsEachFrameTheWayItsOpeningLies) {
    const SSlot slot(150, 150, 40, 80);
    // Both frames share the slot's centre: a spans 150 -/+ 40 by 150 -/+ 80, and b has the two
    // half-lengths swapped.
    const CapsRect a{110, 70, 190, 230, 0, 0, 0, 0}, b{70, 110, 230, 190, 0, 0, 0, 0};
    struct SCase {
        const char* name;
        int32_t l, t, r, b; // the lit opening, half-open
        bool bandLit;
        int count;
        CapsRect frame;
    };
    const SCase cases[] = {
        {"landscape", 76, 116, 224, 184, false, 1, b},
        {"portrait", 116, 76, 184, 224, false, 1, a},
        {"empty slot", 76, 116, 224, 184, true, 0, {}},
    };
    for (const SCase& c : cases) {
        STestImage img(300, 300, 500);
        img.Gray(c.l, c.t, c.r, c.b, 20000);
        // The patch covers the ten rows just above a's top of 70. Light there, far over the 15000
        // in MountFAULuminance, makes the slot count as empty although the opening is lit as well.
        if (c.bandLit)
            img.Gray(140, 60, 160, 70, 60000);
        auto list = DetectMount(img.Pixels(), &img.info, slot.p.get());
        ASSERT_TRUE(list);
        ASSERT_EQ(list->count, c.count) << c.name;
        if (c.count == 0)
            continue;
        const CapsRect& f = list->frame[0];
        EXPECT_EQ(f.left, c.frame.left) << c.name;
        EXPECT_EQ(f.top, c.frame.top) << c.name;
        EXPECT_EQ(f.right, c.frame.right) << c.name;
        EXPECT_EQ(f.bottom, c.frame.bottom) << c.name;
        EXPECT_EQ(list->film_format[0], kFormat35Mount);
        EXPECT_EQ(list->film_type[0], kFilmPositive);
        EXPECT_EQ(f.top_diff, kCapsNoEdge);
    }

    // A test band above the preview's top is not measured: the slot counts as occupied, even
    // in full light. With equal half-lengths both scores are equal and B is taken.
    STestImage lit(300, 300, 62000);
    // The top is 65 - 60 = 5, so fewer rows remain above the frame than the ten lit in the table's
    // last case.
    const SSlot high(150, 65, 60, 60);
    auto list = DetectMount(lit.Pixels(), &lit.info, high.p.get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(list->frame[0].left, 90);
    EXPECT_EQ(list->frame[0].top, 5);
}

TEST(FilmMount, SingleFrameHoldersHoldFilmWhereLightIsAbsorbed) {
    auto p = std::make_unique<CapsParameter>();
    p->Film4X5 = {10, 10, 110, 110, 0, 0, 0, 0};
    p->Blowne4X5SET = {0, 10, 600, 110, 0, 0, 0, 0};
    p->MountFAULuminance = 15000;
    STestImage img(620, 130, 62000);
    img.Gray(40, 40, 80, 80, 10000);   // film inside the large-format area's measured part
    img.Gray(250, 40, 350, 80, 10000); // and inside the roll-film set's
    struct SCase {
        int kind;
        int count;
        int32_t format;
    };
    for (const SCase& c :
         {SCase{kHolderLarge, 1, kFormat4x5}, SCase{kHolderLargeSetFor120, 1, kFormat35Full},
          SCase{kHolderSleeve120, 0, 0}}) {
        // A kind that yields no frame still gives a list with count 0, not a null pointer.
        auto list = SetFramePosition(img.Pixels(), &img.info, p.get(), c.kind);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->count, c.count) << c.kind;
        if (c.count) {
            EXPECT_EQ(list->film_format[0], c.format);
        }
    }
    STestImage empty(620, 130, 62000);
    auto none = SetFramePosition(empty.Pixels(), &empty.info, p.get(), kHolderLarge);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->count, 0);
}

} // namespace
