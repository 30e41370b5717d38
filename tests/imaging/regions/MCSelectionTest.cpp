/*
 * Checks how labelled regions become picture rectangles. GetRectanglePoint collects two candidate
 * sets of four corners for a label, and NomalizeRect picks a set whose angles lie in the allowed
 * window. CheckRect and ColigionDetect judge side lengths and overlaps, and Selection builds the
 * final list, with entry 0 for the overall area and the pictures from entry 1 on. SLabels draws
 * the label images, so the expected corners follow from the centre, size and angle of each
 * rectangle.
 */
#include "imaging/regions/MCSelection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

MC_PARAM FitParam() {
    MC_PARAM p{};
    p.MinAngle = 80;
    p.MaxAngle = 100;
    p.MinLength = 30;
    p.NgPaper = 3;
    return p;
}

struct SLabels {
    MC_IMAGE_INFO info{};
    std::vector<int32_t> labels;
    SLabels(int w, int h) : labels(size_t(w) * h, 0) {
        info.width = uint16_t(w);
        info.height = uint16_t(h);
    }
    // Fills a rectangle of w x h pixels centred at (cx, cy), turned by `degrees`.
    void Rect(int32_t label, double cx, double cy, double w, double h, double degrees) {
        const double t = degrees * std::numbers::pi / 180;
        for (int y = 0; y < info.height; ++y)
            for (int x = 0; x < info.width; ++x) {
                // Measured from the pixel's centre. Together with the strict comparison below, a
                // width of 100 around 100 covers exactly columns 50 to 149.
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                // Turns the offset back into the rectangle's own axes, where the test is a plain
                // comparison with half the width and height.
                const double u = dx * std::cos(t) + dy * std::sin(t);
                const double v = -dx * std::sin(t) + dy * std::cos(t);
                if (std::fabs(u) < w / 2 && std::fabs(v) < h / 2)
                    labels[size_t(y) * info.width + x] = label;
            }
    }
};

TEST(MultiCropFit, UprightTurnedAndNonRectangularRegions) {
    SLabels upright(200, 150);
    upright.Rect(1, 100, 75, 100, 60, 0);
    // The first set holds the diagonal extremes, the second the axis extremes.
    MC_POINT points[2][4];
    GetRectanglePoint(&upright.info, upright.labels.data(), 1, points);
    MC_POINT corners[4];
    ASSERT_EQ(NomalizeRect(corners, points, 80, 100), 0);
    const MC_POINT expect[4] = {{50, 45}, {149, 45}, {149, 104}, {50, 104}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(corners[i], expect[i]) << i;

    // Turned by 30 degrees, the diagonal extremes are no rectangle; the axis extremes are.
    SLabels turned(300, 300);
    turned.Rect(1, 150, 150, 160, 100, 30);
    GetRectanglePoint(&turned.info, turned.labels.data(), 1, points);
    ASSERT_EQ(NomalizeRect(corners, points, 80, 100), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(corners[i] == points[1][i] || i == 0 || i == 2, true) << i;
    // Corners 0 and 1 span the short side here. The long side is turned by 30 degrees, so the
    // short one stands at 90 - 30 = 60 degrees from the horizontal; the tolerance covers the
    // rounding to whole pixels.
    const double top = std::atan2(corners[1].y - corners[0].y, corners[1].x - corners[0].x);
    EXPECT_NEAR(std::fabs(top) * 180 / std::numbers::pi, 60, 1.0);

    // A right triangle's corners are 45, 45 and 90 degrees apart from the repeated point, and
    // with a narrow window none qualifies.
    const MC_POINT triangle[2][4] = {{{10, 10}, {90, 10}, {10, 90}, {10, 90}},
                                     {{10, 10}, {90, 10}, {10, 90}, {10, 90}}};
    EXPECT_EQ(NomalizeRect(corners, triangle, 89.9, 89.95), 1);
    // Even when no set qualifies, the corners are filled, here from the first set.
    EXPECT_EQ(corners[1], triangle[0][1]);
}

TEST(MultiCropFit, CollisionsLengthsAndAngles) {
    MC_PICTURE_INFO kept{};
    const MC_POINT square[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    std::copy(square, square + 4, kept.corner);
    MC_PICTURE_INFO onEdge{};
    const MC_POINT touching[4] = {{100, 50}, {200, 50}, {200, 150}, {100, 150}};
    std::copy(touching, touching + 4, onEdge.corner);
    EXPECT_EQ(ColigionDetect(onEdge, kept), 1);
    // Sharing the line x = 100 counts as a collision; one pixel further right the two are apart.
    for (MC_POINT& c : onEdge.corner)
        c.x += 1;
    EXPECT_EQ(ColigionDetect(onEdge, kept), 0);

    const MC_PARAM p = FitParam();
    MC_PICTURE_INFO shortSide{};
    const MC_POINT c1[4] = {{0, 0}, {29, 7}, {29, 57}, {0, 50}}; // 29.8 and 50
    std::copy(c1, c1 + 4, shortSide.corner);
    EXPECT_EQ(CheckRect(&shortSide, &p), 0);
    // The first side is now exactly 30, which the minimum length allows. The opposite side keeps
    // its 29.8, so it does not decide the result.
    shortSide.corner[1] = {30, 0};
    EXPECT_EQ(CheckRect(&shortSide, &p), 1);

    // The arguments are two vectors, and one of length zero gives a full turn. That is 360
    // degrees, far outside a window of 80 to 100, so a repeated corner cannot pass as a right
    // angle.
    EXPECT_DOUBLE_EQ(CalcAngle(0, 0, 1, 0), 2 * std::numbers::pi);
    EXPECT_NEAR(CalcAngle(1, 0, 0, 5), std::numbers::pi / 2, 1e-12);
    EXPECT_DOUBLE_EQ(CalcLength(0, 0, 3, 4), 5.0);
}

TEST(MultiCropFit, SelectionKeepsRectanglesAndBuildsTheUnion) {
    const MC_PARAM p = FitParam();
    SLabels three(400, 300);
    three.Rect(1, 60, 60, 80, 60, 0);
    three.Rect(2, 250, 80, 120, 100, 5);
    three.Rect(3, 150, 220, 200, 90, -8);
    MC_SEARCH_RESULT result{};
    // The label count includes the background, so three regions are passed as 4; the result also
    // has 4 entries, the union and three pictures.
    ASSERT_EQ(Selection(&three.info, three.labels.data(), 4, &result, &p), 0);
    ASSERT_EQ(result.count, 4);
    MC_POINT lo = result.picture[1].min, hi = result.picture[1].max;
    for (int i = 2; i < 4; ++i) {
        lo = {std::min(lo.x, result.picture[i].min.x), std::min(lo.y, result.picture[i].min.y)};
        hi = {std::max(hi.x, result.picture[i].max.x), std::max(hi.y, result.picture[i].max.y)};
    }
    EXPECT_EQ(result.picture[0].min, lo);
    EXPECT_EQ(result.picture[0].max, hi);
    EXPECT_EQ(result.picture[1].min, (MC_POINT{20, 30}));

    // One picture: entry 0 is a copy of it, corners included.
    SLabels one(400, 300);
    one.Rect(1, 150, 220, 200, 90, -8);
    result = {};
    ASSERT_EQ(Selection(&one.info, one.labels.data(), 2, &result, &p), 0);
    ASSERT_EQ(result.count, 2);
    EXPECT_EQ(result.picture[0], result.picture[1]);

    // Too many small fragments give up the list; so do more than 14 regions.
    SLabels crumbs(400, 300);
    crumbs.Rect(1, 200, 150, 200, 120, 0);
    // Three fragments of 10 x 10, well under the minimum length of 30, against an NgPaper of 3.
    for (int i = 0; i < 3; ++i)
        crumbs.Rect(2 + i, 30 + 40 * i, 20, 10, 10, 0);
    result = {};
    ASSERT_EQ(Selection(&crumbs.info, crumbs.labels.data(), 5, &result, &p), 0);
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(result.picture[0].min, (MC_POINT{0, 0}));
    // The area starts at the origin, not at the first region, and ends at the large region's last
    // pixel: 200 + 100 - 1 = 299 and 150 + 60 - 1 = 209.
    EXPECT_EQ(result.picture[0].max, (MC_POINT{299, 209}));

    SLabels many(400, 300);
    // Each square is 50 wide at steps of 70 and 90, so none touch and none is too short; the
    // number of regions alone empties the list.
    for (int i = 0; i < 15; ++i)
        many.Rect(1 + i, 40 + 70 * (i % 5), 40 + 90 * (i / 5), 50, 50, 0);
    result = {};
    ASSERT_EQ(Selection(&many.info, many.labels.data(), 16, &result, &p), 0);
    EXPECT_EQ(result.count, 1);
}

} // namespace
