#include "TestImage.h"

#include "imaging/regions/film/CapsSnakes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fv::test::STestImage;

// A 60 x 12 preview whose columns have the given luminances (the rest of a row keeps the
// last value).
STestImage Columns(const std::vector<uint16_t>& values) {
    STestImage img(60, 12, values.back());
    for (size_t x = 0; x < values.size(); ++x)
        img.Gray(int32_t(x), 0, int32_t(x) + 1, 12, values[x]);
    return img;
}

const CapsRect kStrip{0, 0, 60, 12, 0, 0, 0, 0};

TEST(FilmEdges, PositiveSidesGoToTheBestRiseAndStopAboveMaxDiff) {
    // Rises of 900 at column 8, 1500 at 11 and 2600 at 14.
    STestImage img = Columns(
        {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1900, 1900, 1900, 3400, 3400, 3400, 6000});
    SnakesParameter p{};
    p.LeftAdjust = 1;
    p.Xrange = 20;
    p.Yrange = 2;
    p.MaxDiff = 1000.0;
    CapsRect f{5, 3, 50, 8, 0, 0, 0, 0};
    SnakesPos(img.Pixels(), &img.info, &f, kStrip, &p);
    EXPECT_EQ(f.left, 12);
    EXPECT_EQ(f.left_diff, 1500.0);
    // Nothing rises towards the inside from the right, the top or the bottom.
    EXPECT_EQ(f.right, 50);
    EXPECT_EQ(f.right_diff, 0.0);
    EXPECT_EQ(f.top, 3);
    EXPECT_EQ(f.top_diff, 0.0);
    EXPECT_EQ(f.bottom, 8);
    EXPECT_EQ(f.bottom_diff, 0.0);

    // Without the early stop the best rise wins.
    p.MaxDiff = 5000.0;
    CapsRect g{5, 3, 50, 8, 0, 0, 0, 0};
    SnakesPos(img.Pixels(), &img.info, &g, kStrip, &p);
    EXPECT_EQ(g.left, 15);
    EXPECT_EQ(g.left_diff, 2600.0);
}

TEST(FilmEdges, NegativeSidesWeighTheRiseAgainstTheDrop) {
    // From column 5: a rise of 400 at 6, a drop of 1000 at 7.
    STestImage img = Columns({5000, 5000, 5000, 5000, 5000, 5000, 5400, 4400});
    struct SCase {
        double ratio;
        int32_t minDiff;
        int32_t left;
        double strength;
    };
    const SCase cases[] = {
        {0.5, 100, 7, 1000.0}, // 400 / 1000 = 0.4 < 0.5: the drop
        {0.3, 100, 6, 400.0},  // 0.4 > 0.3: the rise
        {0.5, 2000, 8, 0.0},   // both below MinDiff: only the adjust
    };
    for (const SCase& c : cases) {
        SnakesParameter p{};
        p.LeftAdjust = c.minDiff > 1000 ? 3 : 0;
        p.Xrange = 10;
        p.Yrange = 2;
        p.RatioX = c.ratio;
        p.RatioY = 1.0;
        p.MinDiff = c.minDiff;
        CapsRect f{5, 4, 50, 8, 0, 0, 0, 0};
        SnakesNeg(img.Pixels(), &img.info, &f, kStrip, &p, nullptr);
        EXPECT_EQ(f.left, c.left) << c.ratio;
        EXPECT_EQ(f.left_diff, c.strength) << c.ratio;
        EXPECT_EQ(f.right_diff, 0.0); // nothing on the right: below MinDiff
    }
}

TEST(FilmEdges, PanoramaBandsMoveTheSideSearchesInward) {
    // Bright even bands in columns 10..29 and 70..89 around an image in 30..69.
    STestImage img(100, 12, 300);
    img.Gray(10, 0, 90, 12, 40000);
    img.Gray(30, 0, 70, 12, 10000);
    SnakesParameter p{};
    p.Xrange = 5;
    p.Yrange = 2;
    p.RatioX = p.RatioY = 1.0;
    p.MinDiff = 1000;
    const PanoramaParameter q{30000, 100.0, 18, 0, 15};
    const CapsRect strip{0, 0, 100, 12, 0, 0, 0, 0};
    CapsRect f{10, 4, 89, 8, 0, 0, 0, 0};
    SnakesNeg(img.Pixels(), &img.info, &f, strip, &p, &q);
    EXPECT_EQ(f.left, 30);
    EXPECT_EQ(f.right, 69);
    EXPECT_EQ(f.left_diff, 30000.0);
    CapsRect g{10, 4, 89, 8, 0, 0, 0, 0};
    SnakesNeg(img.Pixels(), &img.info, &g, strip, &p, nullptr);
    EXPECT_EQ(g.left, 10);
    EXPECT_EQ(g.right, 89);
}

} // namespace
