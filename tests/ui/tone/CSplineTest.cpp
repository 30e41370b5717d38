// The tone curve's interpolation: the worked values, the flat ends and the identity, and the
// 16-bit table against an independent natural cubic spline.
#include "ui/tone/curve/CSpline.h"

#include "support/NaturalSpline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using fv::test::NaturalSpline;

std::vector<uint8_t> Table8(const std::vector<Point>& points) {
    std::vector<uint8_t> table(256, 0xAB);
    CSpline().CalculateGraph(table.data(), points.data(), int32_t(points.size()));
    return table;
}

std::vector<uint16_t> Table16(const std::vector<Point>& points) {
    std::vector<uint16_t> table(65536, 0xABCD);
    CSpline().CalculateGraph16(table.data(), points.data(), int32_t(points.size()));
    return table;
}

// Points are (v output, h input).
const std::vector<Point> kPreset2 = {{0, 0}, {103, 30}, {195, 100}, {255, 255}};
const std::vector<Point> kPreset3 = {{0, 0}, {131, 155}, {255, 255}};
const std::vector<Point> kPreset4 = {{0, 0}, {40, 75}, {225, 175}, {255, 255}};

TEST(CSpline, WorkedValuesOfThePresetCurves) {
    struct Case {
        const std::vector<Point>* points;
        int input;
        int output;
    };
    const Case cases[] = {
        {&kPreset2, 15, 55},  {&kPreset2, 30, 103},  {&kPreset2, 64, 167}, {&kPreset2, 100, 195},
        {&kPreset2, 128, 208}, {&kPreset2, 200, 236}, {&kPreset3, 64, 47},  {&kPreset3, 128, 103},
        {&kPreset3, 155, 131}, {&kPreset3, 200, 183}, {&kPreset4, 64, 27},  {&kPreset4, 128, 139},
        {&kPreset4, 175, 225}, {&kPreset4, 255, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.output, Table8(*c.points)[c.input]) << "input " << c.input;
    const auto wide = Table16(kPreset2);
    EXPECT_EQ(26471, wide[7710]);
    EXPECT_EQ(43133, wide[16448]);
}

TEST(CSpline, TwoEndPointsGiveTheIdentityInBothTables) {
    const auto narrow = Table8({{0, 0}, {255, 255}});
    const auto wide = Table16({{0, 0}, {255, 255}});
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(i, narrow[i]);
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(i, wide[i]);
}

TEST(CSpline, OutsideTheFirstAndLastPointTheTableIsFlat) {
    // Straight line from (40, 200) to (180, 60), in any storage order.
    const auto table = Table8({{60, 180}, {200, 40}});
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(200, table[i]);
    for (int i = 180; i < 256; ++i)
        ASSERT_EQ(60, table[i]);
    EXPECT_EQ(200 - 140 * 70 / 140, table[110]);
    // One point: a constant.
    const auto single = Table16({{90, 120}});
    EXPECT_EQ(90 * 257, single[0]);
    EXPECT_EQ(90 * 257, single[65535]);
}

TEST(CSpline, PointsBeingRemovedAreSkipped) {
    // The hidden point would pull the curve far up; without it the three points are a line.
    const auto table = Table8({{0, 0}, {-100, 60}, {128, 128}, {255, 255}});
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(i, table[i]);
}

TEST(CSpline, OvershootIsClampedToTheScale) {
    // A steep step makes the spline swing below 0 before it and above 255 after it.
    const std::vector<Point> points = {{0, 0}, {0, 100}, {255, 120}, {255, 255}};
    const NaturalSpline reference({0, 100, 120, 255}, {0, 0, 255, 255});
    const auto table = Table8(points);
    bool below = false, above = false;
    for (int i = 0; i < 255; ++i) {
        const double r = std::trunc(reference(i));
        below = below || r < 0;
        above = above || r > 255;
        ASSERT_NEAR(std::clamp(r, 0.0, 255.0), table[i], 1.0) << "input " << i;
    }
    EXPECT_TRUE(below);
    EXPECT_TRUE(above);
}

TEST(CSpline, NeverReadsMoreThanFifteenPointsNorDividesIntoUndefinedValues) {
    // Twenty points, two of them on one input level: only the first 15 are read (ASan
    // watches the array), and the result is a table of defined values.
    std::vector<Point> points;
    for (int i = 0; i < 20; ++i)
        points.push_back(Point{int16_t(i * 12), int16_t(i < 3 ? 50 : i * 12)});
    const auto table = Table16(points);
    EXPECT_EQ(65536u, table.size());
    const auto none = Table8({});
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(i, none[i]);
}

TEST(CSpline, MatchesAnIndependentNaturalSplineToOneStep) {
    std::mt19937 gen(47);
    for (int run = 0; run < 60; ++run) {
        const int n = 3 + run % 13;
        std::vector<int> inputs;
        std::uniform_int_distribution<int> level(0, 255);
        while (int(inputs.size()) < n) {
            const int h = level(gen);
            if (std::find(inputs.begin(), inputs.end(), h) == inputs.end())
                inputs.push_back(h);
        }
        std::vector<Point> points;
        for (int h : inputs)
            points.push_back(Point{int16_t(level(gen)), int16_t(h)});
        std::sort(inputs.begin(), inputs.end());
        std::vector<double> x, y;
        for (int h : inputs) {
            const auto it = std::find_if(points.begin(), points.end(),
                                         [h](const Point& p) { return p.h == h; });
            x.push_back(h * 257.0);
            y.push_back(it->v * 257.0);
        }
        const NaturalSpline reference(x, y);
        const auto table = Table16(points);
        for (long i = 0; i < 65536; ++i) {
            double expected;
            if (i < long(x.front()))
                expected = y.front();
            else if (i >= long(x.back()))
                expected = y.back();
            else
                expected = std::clamp(std::trunc(reference(double(i))), 0.0, 65535.0);
            ASSERT_NEAR(expected, table[size_t(i)], 1.0) << "run " << run << " entry " << i;
        }
    }
}

} // namespace
