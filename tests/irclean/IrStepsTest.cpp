// The band's steps one by one, on small hand-made bands with hand-computed results.
#include "IrFixture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace fv::irtest {
namespace {

tagDERA1_CORRECT_PARAM Param() {
    return ToParam(ShippedRow(0, 1200, 1));
}

TEST(IrScaleDown, WithoutPolynomialItShiftsByThePositionDifference) {
    for (uint32_t dpi : {400u, 600u, 1200u, 2400u}) {
        const uint32_t extra = uint32_t(120.0f * (float(dpi) / 1200.0f));
        tagDERA1_IMAGE_INFO ir = Gray8(50 + extra, 3, dpi), res = Gray8(50, 3, dpi);
        ir.dwPosX = 1000;
        res.dwPosX = 1000 + extra / 2;
        std::vector<uint8_t> in(ir.dwRowBytes * 3), out(50 * 3);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = uint8_t(i * 7);
        tagDERA1_SCALE_PARAM scale{0, 0, 0, 0, 5000};
        ASSERT_EQ(IrScaleDown(in.data(), &ir, out.data(), &res, &scale, 5, nullptr), kDera1Ok);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 50; ++x)
                ASSERT_EQ(out[y * 50 + x], in[y * ir.dwRowBytes + x + extra / 2])
                    << dpi << " " << x;
        res.dwPosX += 1;
        EXPECT_EQ(IrScaleDown(in.data(), &ir, out.data(), &res, &scale, 5, nullptr),
                  kDera1BadPosition);
        res.dwPosX -= 1;
        ir.dwWidth -= 1;
        EXPECT_EQ(IrScaleDown(in.data(), &ir, out.data(), &res, &scale, 5, nullptr), kDera1BadSize);
        ir.dwWidth += 1;
        EXPECT_EQ(IrScaleDown(in.data(), &ir, out.data(), &res, &scale, 0, nullptr),
                  kDera1Internal);
    }
}

// Left of the centre a film point p is read at p - s: a coefficient of 0.01 at distance 100
// reads one pixel further left; the fraction interpolates.
TEST(IrScaleDown, PolynomialDisplacesAboutTheCentre) {
    tagDERA1_IMAGE_INFO ir = Gray8(10 + 120, 1, 1200), res = Gray8(10, 1, 1200);
    ir.dwPosX = 3840;
    res.dwPosX = 3900; // columns at 3900.., centre 4000: distances 100..91
    std::vector<uint8_t> in(ir.dwRowBytes), out(10);
    for (uint32_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(2 * i);
    tagDERA1_SCALE_PARAM scale{0.01, 0, 0, 0, 4000};
    ASSERT_EQ(IrScaleDown(in.data(), &ir, out.data(), &res, &scale, 1, nullptr), kDera1Ok);
    EXPECT_EQ(out[0], 2 * 59); // q = 3899: column 59
    // x = 5: p = 3905, d = 95, q = 3904.05: column 64 and 5 % of the way to 65: 128 + 0.1.
    EXPECT_EQ(out[5], 128);
}

TEST(IrShadowErase, FillsShadowedEdgesUpToTheMedianAndMargin) {
    tagDERA1_CORRECT_PARAM p = Param(); // floor 24; at 1200 dpi margin 12, every 3rd line
    const uint32_t W = 6, H = 40;
    tagDERA1_IMAGE_INFO info = Gray8(W, H, 1200);
    std::vector<uint8_t> band(W * H, 200);
    std::vector<uint8_t> same = band;
    ASSERT_EQ(IrShadowErase(same.data(), &info, &p), kDera1Ok);
    EXPECT_EQ(same, band);
    // Columns 0 and 3 are sampled: shadow 4 and 7 rows deep; median (4 + 7) / 2 = 5.
    for (uint32_t y = 0; y < 4; ++y)
        band[y * W + 0] = 10;
    for (uint32_t y = 0; y < 7; ++y)
        band[y * W + 3] = 10;
    band[39 * W + 5] = 100; // moves the mean of the pixels above the floor
    ASSERT_EQ(IrShadowErase(band.data(), &info, &p), kDera1Ok);
    const uint64_t sum = 200ull * (W * H - 11 - 1) + 100;
    const uint8_t fill = uint8_t(sum / (W * H - 11));
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            uint8_t expect = y <= 5 + 12 ? fill : (y == 39 && x == 5 ? 100 : 200);
            ASSERT_EQ(band[y * W + x], expect) << x << "," << y;
        }
}

TEST(IrMove, ShiftsRowsAndFillsWithTheMeanAboveTheFloor) {
    tagDERA1_CORRECT_PARAM p = Param();
    p.wShiftStepX = 2;
    tagDERA1_IMAGE_INFO info = Gray8(10, 2, 1200);
    uint32_t hist[256] = {};
    hist[10] = 50; // at or below the floor: not counted
    hist[100] = 1;
    hist[200] = 3; // mean 175
    struct Case {
        int8_t s;
        uint8_t expected[10];
    };
    const Case cases[] = {
        {-3, {6, 7, 8, 9, 175, 175, 175, 175, 175, 175}},
        {2, {175, 175, 175, 175, 0, 1, 2, 3, 4, 5}},
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        fnCallBackFnc = nullptr;
        std::vector<uint8_t> band(20);
        std::iota(band.begin(), band.begin() + 10, 0);
        std::iota(band.begin() + 10, band.end(), 0);
        gwCalNo = 0;
        ASSERT_EQ(IrMove(band.data(), &info, c.s, hist, &p, 1, &CallBackFnc), kDera1Ok);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(band[i], c.expected[i]) << int(c.s) << " " << i;
            EXPECT_EQ(band[10 + i], c.expected[i]);
        }
        EXPECT_EQ(gwCalNo, c.s == 0 ? 0 : 1); // a move of 0 is no stage
    }
    uint32_t empty[256] = {};
    std::vector<uint8_t> band(20, 1);
    ASSERT_EQ(IrMove(band.data(), &info, 1, empty, &p, 1, nullptr), kDera1Ok);
    EXPECT_EQ(band[0], 255);
    EXPECT_EQ(IrMove(band.data(), &info, 11, empty, &p, 1, nullptr), kDera1ParamRange);
}

TEST(IrCalcThreshold, ModesOnAHandMadeHistogram) {
    // 90 pixels at 200, 10 at 100, 5 at or below the floor of 24.
    uint32_t hist[256] = {};
    hist[200] = 90;
    hist[100] = 10;
    hist[5] = 5;
    tagDERA1_WORK sums{};
    sums.dIrSum = 90 * 200 + 10 * 100;                   // mean 190
    sums.dIrSumSq = 90 * 200.0 * 200 + 10 * 100.0 * 100; // variance 900, sigma 30
    struct Case {
        uint16_t mode;
        double k;
        uint32_t spreadLimit;
        uint8_t rc;
        uint16_t threshold;
    };
    const Case cases[] = {
        {0, 0.6, 16, kDera1Ok, 120}, // 0.6 * peak 200
        {0, 1.0, 16, kDera1ParamRange, 0},
        {0, 0.4, 16, kDera1Ok, 80},           // the pixels at or below the floor count too
        {0, 0.02, 16, kDera1NothingFound, 0}, // 4: nothing below
        {1, 2.0, 100, kDera1Ok, 130},         // 190 - 2 * 30
        {1, 2.0, 16, kDera1Ok, 158},          // sigma limited to 16
        {1, 7.0, 100, kDera1Internal, 0},     // below 0
        {2, 0.5, 16, kDera1Ok, 185},          // top bin 200: 190 - 10 * 0.5
        {3, 0.5, 16, kDera1ParamRange, 0},
    };
    for (const Case& c : cases) {
        tagDERA1_CORRECT_PARAM p = Param();
        p.wThrMode = c.mode;
        sums.dwSpreadLimit = c.spreadLimit;
        uint16_t thr = 0;
        uint8_t low = 0;
        EXPECT_EQ(Calc_Threshold(hist, &sums, &thr, c.k, &p, &low), c.rc) << c.mode << " " << c.k;
        if (c.rc == kDera1Ok) {
            EXPECT_EQ(thr, c.threshold) << c.mode << " " << c.k;
        }
        EXPECT_EQ(low, c.mode < 3 ? 1 : 0);
    }
    uint32_t dark[256] = {};
    dark[3] = 100;
    tagDERA1_WORK none{};
    tagDERA1_CORRECT_PARAM p = Param();
    uint16_t thr = 0;
    uint8_t low = 0;
    EXPECT_EQ(Calc_Threshold(dark, &none, &thr, 2.0, &p, &low), kDera1StatisticsEmpty);
}

TEST(IrExpand, SearchPatternAndWidening) {
    int32_t hw[11];
    MakeSearchPattern(hw, 1);
    EXPECT_EQ(hw[0], 1);
    EXPECT_EQ(hw[1], 0);
    MakeSearchPattern(hw, 2);
    EXPECT_EQ((std::vector<int32_t>(hw, hw + 3)), (std::vector<int32_t>{2, 2, 1}));
    MakeSearchPattern(hw, 3);
    EXPECT_EQ((std::vector<int32_t>(hw, hw + 4)), (std::vector<int32_t>{3, 3, 2, 1}));

    tagDERA1_CORRECT_PARAM p = Param();
    p.wExpandRadius = 2;
    const uint32_t W = 9, H = 9;
    tagDERA1_IMAGE_INFO info = Gray8(W, H, 1200);
    struct Case {
        uint32_t x, y;
        const char* rows; // per row, the marked columns as a string of 0/1/.
    };
    const Case cases[] = {
        {4, 4,
         "........."
         "........."
         "...111..."
         "..11111.."
         "..11011.."
         "..11111.."
         "...111..."
         "........."
         "........."},
        // Upwards as far as downwards: a defect on row 2 reaches row 0.
        {4, 2,
         "...111..."
         "..11111.."
         "..11011.."
         "..11111.."
         "...111..."
         "........."
         "........."
         "........."
         "........."},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> mask(W * H, kMaskClean);
        mask[c.y * W + c.x] = kMaskDefect;
        ASSERT_EQ(ExpandDefect(nullptr, &info, mask.data(), &info, 0, &p, 1, nullptr), kDera1Ok);
        for (uint32_t i = 0; i < W * H; ++i) {
            const char want = c.rows[i];
            const uint8_t expect = want == '.'   ? kMaskClean
                                   : want == '1' ? kMaskWidened
                                                 : kMaskDefect;
            ASSERT_EQ(mask[i], expect) << c.y << ": " << i % W << "," << i / W;
        }
    }
}

TEST(IrBlockingDetect, BlocksJudgeAgainstTheirSurroundings) {
    tagDERA1_CORRECT_PARAM p = Param(); // block 48, surround 12
    const uint32_t W = 100, H = 40;     // one row of blocks: binarised after the loop
    tagDERA1_IMAGE_INFO info = Gray8(W, H, 1200);
    std::vector<uint8_t> vis(W * H, 100);
    std::vector<uint8_t> mask(W * H, 200);
    EXPECT_EQ(
        BlockingDetectDefect(vis.data(), &info, mask.data(), &info, 150, 3.0, 200, &p, 10, nullptr),
        kDera1NothingFound);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), kMaskClean), long(W * H));
    std::fill(mask.begin(), mask.end(), 200);
    mask[20 * W + 70] = 120;
    mask[20 * W + 10] = 160; // above the band threshold: clean
    EXPECT_EQ(
        BlockingDetectDefect(vis.data(), &info, mask.data(), &info, 150, 3.0, 200, &p, 10, nullptr),
        kDera1Ok);
    EXPECT_EQ(mask[20 * W + 70], kMaskDefect);
    EXPECT_EQ(mask[20 * W + 10], kMaskClean);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), kMaskDefect), 1);
}

TEST(IrBlockThreshold, EachModeOnAHandMadeHistogram) {
    tagDERA1_CORRECT_PARAM p = Param();
    struct Case {
        uint16_t mode;
        std::vector<std::pair<int, uint32_t>> bins; // value, count
        double k;
        uint16_t threshold;
    };
    const Case cases[] = {
        // 90 at 200 and 10 at 100: mean 190, sigma 30.
        {0, {{200, 90}, {100, 10}}, 0.6, 120}, // 0.6 x the peak 200
        {0, {{200, 50}, {100, 50}}, 0.6, 60},  // a tie: the first peak, 100
        {0, {{200, 90}, {100, 10}}, 1.5, 0},   // 300 is beyond a byte
        {1, {{200, 90}, {100, 10}}, 2.0, 130}, // 190 - 2 x 30
        {2, {{200, 90}, {100, 10}}, 0.5, 185}, // top bin 200: 190 - 10 x 0.5
        // 300 pixels: the top bin is where more than 3 are counted from above, 240 and not
        // 250. The mean is 59390 / 300 = 197.97: 197.97 - (240 - 197.97) x 0.5 is 176.95.
        {2, {{250, 3}, {240, 1}, {200, 256}, {180, 40}}, 0.5, 176},
    };
    for (const Case& c : cases) {
        p.wBlockThrMode = c.mode;
        uint32_t hist[256] = {};
        uint32_t n = 0;
        double sum = 0, sumSq = 0;
        for (const auto& [value, count] : c.bins) {
            hist[value] += count;
            n += count;
            sum += double(value) * count;
            sumSq += double(value) * value * count;
        }
        EXPECT_EQ(CalcBlockThreshold(n, &p, hist, sum, sumSq, c.k), c.threshold)
            << c.mode << " " << c.k;
    }
}

TEST(IrBlockingDetect, APixelAtItsBlocksThresholdIsClean) {
    tagDERA1_CORRECT_PARAM p = Param(); // block 48, surround 12
    p.dMinBlockDev = 0;
    const uint32_t W = 100, H = 40; // the first block's window: columns 0 to 59, every row
    tagDERA1_IMAGE_INFO info = Gray8(W, H, 1200);
    std::vector<uint8_t> vis(W * H, 100);
    struct Case {
        uint16_t mode;
        double k;
        uint8_t left; // columns 0 to 19; the rest 200
        uint8_t below, at;
    };
    const Case cases[] = {
        // 0.9 x the peak 200.
        {0, 0.9, 200, 179, 180},
        // 800 at 160, 1598 at 200, 178 and 179: the mean 186.649, the top bin 200;
        // 186.649 - 13.351 x 0.5 is 179.97 (the mean less half a deviation would be 177.2).
        {2, 0.5, 160, 178, 179},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        p.wBlockThrMode = c.mode;
        std::vector<uint8_t> mask(W * H, 200);
        for (uint32_t y = 0; y < H; ++y)
            std::fill(mask.begin() + y * W, mask.begin() + y * W + 20, c.left);
        mask[20 * W + 40] = c.below;
        mask[20 * W + 41] = c.at;
        // The band's threshold 150 is below both; an infrared mean of 0 leaves it as it is.
        EXPECT_EQ(BlockingDetectDefect(vis.data(), &info, mask.data(), &info, 150, c.k, 0, &p, 10,
                                       nullptr),
                  kDera1Ok);
        EXPECT_EQ(mask[20 * W + 40], kMaskDefect);
        EXPECT_EQ(mask[20 * W + 41], kMaskClean);
        EXPECT_EQ(mask[20 * W + 60], kMaskClean);
    }
}

TEST(IrCorrectPixel, DecidesWhichPixelsAreCorrected) {
    tagDERA1_IMAGE_INFO gray = Gray8(1, 1, 1200), colour = Colour(1, 1, 1200, 16);
    tagDERA1_IMAGE_INFO maskInfo = Gray8(1, 1, 1200);
    struct Case {
        const char* what;
        bool isColour;
        uint16_t brightLimit;
        uint32_t current[3]; // 8-bit units
        uint32_t next[3];
        bool corrected;
    };
    const Case cases[] = {
        {"gray below the limit", false, 0xFFFF, {249}, {10}, true},
        {"gray at the limit", false, 0xFFFF, {250}, {10}, false},
        {"colour sum at three limits", true, 0xFFFF, {250, 250, 250}, {1, 1, 1}, false},
        {"colour, test off", true, 0xFFFF, {10, 200, 30}, {100, 100, 100}, true},
        {"colour brighter than the limit", true, 50, {60, 70, 80}, {100, 100, 100}, true},
        {"one channel not brighter", true, 50, {40, 70, 80}, {100, 100, 100}, false},
        {"darker replacement", true, 50, {40, 70, 80}, {30, 60, 70}, true},
        {"limit counted negative", true, 0x8000, {40, 70, 80}, {100, 100, 100}, false},
    };
    for (const Case& c : cases) {
        tagDERA1_CORRECT_PARAM p = Param(); // correct limit 250
        p.wBrightLimit = c.brightLimit;
        const tagDERA1_IMAGE_INFO& info = c.isColour ? colour : gray;
        const uint32_t s = c.isColour ? 256 : 1;
        std::vector<uint8_t> vis(6);
        uint32_t cur[3], next[3];
        for (int k = 0; k < 3; ++k) {
            cur[k] = c.current[k] * s;
            next[k] = c.next[k] * s;
        }
        SetPixelValue(&info, vis.data(), 0, 0, cur);
        uint8_t mask = 0;
        CorrectPixel(vis.data(), &info, &mask, &maskInfo, &p, 0, 0, 0, nullptr, next, kMaskOctagon);
        uint32_t got[3];
        GetPixelValue(&info, vis.data(), 0, 0, got);
        EXPECT_EQ(got[0], c.corrected ? next[0] : cur[0]) << c.what;
        EXPECT_EQ(mask, c.corrected ? kMaskOctagon : kMaskClean) << c.what;
    }
}

// A gray row: clean columns 0-9 and 18-27 around a run of defects from column 10.
struct PatternRow {
    tagDERA1_IMAGE_INFO info = Gray8(28, 1, 1200);
    std::vector<uint8_t> vis = std::vector<uint8_t>(28, 0);
    std::vector<uint8_t> mask = std::vector<uint8_t>(28, kMaskClean);
    tagDERA1_CORRECT_PARAM p = Param();
    PatternRow(uint32_t runLength) {
        p.wPatternTolerance = 20;
        p.wPatternMaxRun = 20;
        p.wCorrectLimit = 256;
        for (uint32_t x = 10; x < 10 + runLength; ++x)
            mask[x] = kMaskDefect;
    }
    uint8_t Cover() {
        return PatternCoverDefect(vis.data(), &info, mask.data(), &info, 0, 0, &p, 5, nullptr);
    }
};

TEST(IrPatternCover, ChoosesTheLongerOrSmoother) {
    {
        PatternRow r(8); // left spread 10, right spread 6, both 8 long: right
        for (uint32_t x = 0; x < 10; ++x)
            r.vis[x] = x % 2 ? 105 : 95;
        for (uint32_t x = 18; x < 28; ++x)
            r.vis[x] = x % 2 ? 118 : 112;
        ASSERT_EQ(r.Cover(), kDera1Ok);
        for (uint32_t x = 10; x < 18; ++x) {
            EXPECT_EQ(r.vis[x], r.vis[x + 8]) << x;
            EXPECT_EQ(r.mask[x], kMaskPattern) << x;
        }
    }
    {
        PatternRow r(9); // left 9 long, right stopped at 8 by a pixel out of tolerance: left
        for (uint32_t x = 0; x < 10; ++x)
            r.vis[x] = uint8_t(96 + x);
        for (uint32_t x = 19; x < 27; ++x)
            r.vis[x] = 110;
        r.vis[27] = 200;
        r.vis[18] = 110;
        ASSERT_EQ(r.Cover(), kDera1Ok);
        // Period 9 rounded down to 8, left pattern from column 1: phase (10 - 1) % 8 = 1.
        for (uint32_t x = 10; x < 19; ++x)
            EXPECT_EQ(r.vis[x], 96 + 1 + (x - 10 + 1) % 8) << x;
    }
}

TEST(IrPatternCover, PeriodAndPhase) {
    {
        PatternRow r(7); // a pattern of 7 is used with period 4; phase (10 - 3) % 4 = 3
        for (uint32_t x = 0; x < 10; ++x)
            r.vis[x] = uint8_t(96 + x);
        for (uint32_t x = 17; x < 28; ++x)
            r.vis[x] = 250; // out of tolerance: no right pattern
        r.vis[17] = 105;
        ASSERT_EQ(r.Cover(), kDera1Ok);
        for (uint32_t x = 10; x < 17; ++x)
            EXPECT_EQ(r.vis[x], 96 + 3 + (x - 10 + 3) % 4) << x;
    }
    {
        PatternRow r(4); // a pattern of 4: period 4, phase 0
        for (uint32_t x = 0; x < 10; ++x)
            r.vis[x] = uint8_t(96 + x);
        for (uint32_t x = 14; x < 28; ++x)
            r.vis[x] = 250;
        r.vis[14] = 105;
        ASSERT_EQ(r.Cover(), kDera1Ok);
        for (uint32_t x = 10; x < 14; ++x)
            EXPECT_EQ(r.vis[x], 96 + 6 + (x - 10) % 4) << x;
    }
    {
        PatternRow r(5); // boundaries differ by more than the tolerance: left alone
        for (uint32_t x = 0; x < 28; ++x)
            r.vis[x] = x < 10 ? 100 : 140;
        ASSERT_EQ(r.Cover(), kDera1Ok);
        EXPECT_EQ(r.vis[12], 140);
        EXPECT_EQ(r.mask[12], kMaskDefect);
    }
}

// At 4800 dpi a pattern may be 192 colours long: a run of 150 takes a pattern of 150.
TEST(IrPatternCover, LongPatternsAtTheHighestResolution) {
    const uint32_t W = 160 + 150 + 160;
    tagDERA1_IMAGE_INFO info = Gray8(W, 1, 4800);
    std::vector<uint8_t> vis(W), mask(W, kMaskClean);
    for (uint32_t x = 0; x < W; ++x)
        vis[x] = uint8_t(100 + x % 10);
    for (uint32_t x = 160; x < 310; ++x) {
        vis[x] = 0;
        mask[x] = kMaskDefect;
    }
    tagDERA1_CORRECT_PARAM p = Param();
    p.wPatternTolerance = 20;
    p.wPatternMaxRun = 200;
    p.wCorrectLimit = 256;
    ASSERT_EQ(PatternCoverDefect(vis.data(), &info, mask.data(), &info, 0, 0, &p, 5, nullptr),
              kDera1Ok);
    // Left pattern of 150 from column 10, period 148, phase 150 % 148 = 2.
    for (uint32_t x = 160; x < 310; ++x)
        EXPECT_EQ(vis[x], 100 + (10 + (x - 160 + 2) % 148) % 10) << x;
}

// The first pixel in reading order, so that no pixel covered before it serves as a source.
TEST(IrOctagonCover, NeedsEnoughDirectionsAndWeighsByDistance) {
    const uint32_t W = 7, H = 5;
    tagDERA1_IMAGE_INFO info = Gray8(W, H, 1200);
    struct Case {
        uint16_t minHits;
        uint32_t cleanX2, cleanY2;
        uint8_t expected;
    };
    // A clean 60 to the right at distance 2 and a clean 140 below or down-right at distance 2.
    const Case cases[] = {
        {3, 0, 2, 50},  // two directions, three needed: unchanged
        {2, 0, 2, 100}, // equal weights
        {2, 2, 2, uint8_t((0.5 * 60 + 0.707 * 140) / (0.5 + 0.707))}, // diagonal 1.414 / 2
    };
    for (const Case& c : cases) {
        tagDERA1_CORRECT_PARAM p = Param();
        p.wOctagonMinHits = c.minHits;
        p.wOctagonReach = 3;
        p.wCorrectLimit = 256;
        std::vector<uint8_t> vis(W * H, 50), mask(W * H, kMaskDefect);
        vis[2] = 60;
        mask[2] = kMaskClean;
        vis[c.cleanY2 * W + c.cleanX2] = 140;
        mask[c.cleanY2 * W + c.cleanX2] = kMaskClean;
        ASSERT_EQ(OctagonCoverDefect(vis.data(), &info, mask.data(), &info, 0, 0, &p, 5, nullptr),
                  kDera1Ok);
        EXPECT_EQ(vis[0], c.expected) << c.minHits << " " << c.cleanX2;
        EXPECT_EQ(mask[0], c.minHits == 3 ? kMaskDefect : kMaskOctagon);
    }
}

TEST(IrAverage, SmoothsCoveredPixelsButNeverTheBorder) {
    const uint32_t W = 5, H = 4;
    tagDERA1_IMAGE_INFO info = Gray8(W, H, 1200);
    tagDERA1_CORRECT_PARAM p = Param(); // weights 8 (pattern) and 4 (octagon)
    std::vector<uint8_t> vis(W * H), mask(W * H, kMaskPattern);
    for (uint32_t i = 0; i < W * H; ++i)
        vis[i] = uint8_t(i * 37 % 251);
    mask[1 * W + 2] = kMaskOctagon;
    mask[2 * W + 3] = kMaskClean;
    const std::vector<uint8_t> before = vis;
    ASSERT_EQ(AverageDefect(vis.data(), &info, mask.data(), &info, 0, 0, &p, 1, nullptr), kDera1Ok);
    for (uint32_t x = 0; x < W; ++x) {
        EXPECT_EQ(vis[x], before[x]);
        EXPECT_EQ(vis[(H - 1) * W + x], before[(H - 1) * W + x]);
    }
    for (uint32_t y = 0; y < H; ++y) {
        EXPECT_EQ(vis[y * W], before[y * W]);
        EXPECT_EQ(vis[y * W + W - 1], before[y * W + W - 1]);
    }
    auto around = [&](const std::vector<uint8_t>& img, uint32_t cx, uint32_t cy) {
        uint32_t sum = 0;
        for (uint32_t y = cy - 1; y <= cy + 1; ++y)
            for (uint32_t x = cx - 1; x <= cx + 1; ++x)
                sum += img[y * W + x];
        return sum;
    };
    // (1,1), pattern weight 8, from the original values.
    EXPECT_EQ(vis[1 * W + 1], (around(before, 1, 1) + before[1 * W + 1] * 7) / 16);
    // (2,1), octagon weight 4, sees (1,1) already smoothed.
    std::vector<uint8_t> seen = before;
    seen[1 * W + 1] = vis[1 * W + 1];
    EXPECT_EQ(vis[1 * W + 2], (around(seen, 2, 1) + before[1 * W + 2] * 3) / 12);
    EXPECT_EQ(vis[2 * W + 3], before[2 * W + 3]); // not covered: unchanged
}

} // namespace
} // namespace fv::irtest
