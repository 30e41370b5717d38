/*
 * Checks how a 256-bin histogram is described on a logarithmic scale. Each occupied bin weighs
 * log10 of its count; the running sum of these weights is cut at fixed percentages into segments
 * with start, end, width and height, and a line can then be fitted through the segment mid-points.
 * The clip depth reaches the code through the shared AutoTone() state and not as an argument, so
 * Characterize sets it before each call. The band search and the line fit are tested on their own
 * with hand-made input.
 */
#include "AutoToneTestSupport.h"

#include "imaging/autotone/CharacterizeHeapOnLog.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fv::autotone;
using namespace fv::autotone::test;

namespace {

// Characterises with a clip depth so deep that every occupied bin keeps its full log count.
int Characterize(const std::vector<uint32_t>& heap, tagHEAP_LOG_INFO& info,
                 float clipDepth = 100.0f) {
    // This stays set in the shared state after the call, so a test that needs another depth has to
    // pass it here.
    AutoTone().IPPforSTAD.ClipDepth = clipDepth;
    uint32_t total = 0;
    for (uint32_t c : heap)
        total += c;
    return CharacterizeHeapOnLog(heap.data(), total, &info);
}

// Borders found inside the histogram are scaled by this factor, while the first start and the last
// end remain plain bin numbers.
constexpr double kScale = 255.0 / 256.0;

} // namespace

TEST(CharacterizeHeapOnLog, FewerThanTwoOccupiedBins) {
    tagHEAP_LOG_INFO info{};
    std::vector<uint32_t> heap(256, 0);
    EXPECT_EQ(Characterize(heap, info), 1);
    // With nothing occupied both ends fall back to 255; with one occupied bin both ends are that
    // bin. In either case the result code is 1.
    EXPECT_EQ(info.Range000_009.Start, 255.0);
    EXPECT_EQ(info.Range090_100.End, 255.0);
    EXPECT_EQ(info.NonZeroBins, 0u);
    EXPECT_EQ(info.LogMean, 0.0) << "an empty histogram has no mean; 0 stands for it";
    heap[40] = 1000;
    EXPECT_EQ(Characterize(heap, info), 1);
    EXPECT_EQ(info.Range000_009.Start, 40.0);
    EXPECT_EQ(info.Range090_100.End, 40.0);
    // log10(1000) = 3, averaged over the single occupied bin.
    EXPECT_DOUBLE_EQ(info.LogMean, 3.0);
}

TEST(CharacterizeHeapOnLog, FirstSegmentEndsInsideItsFirstBin) {
    // Log masses 1 (bin 200) and 2 (bin 210): the 10 % border 0.3 lies at 200.3.
    std::vector<uint32_t> heap(256, 0);
    heap[200] = 10;
    heap[210] = 100;
    tagHEAP_LOG_INFO info{};
    ASSERT_EQ(Characterize(heap, info), 0);
    EXPECT_EQ(info.Range000_009.Start, 200.0);
    // 200.3 * 255 / 256 = 199.517578125. The start is the unscaled 200, which is why the width
    // comes out negative.
    EXPECT_DOUBLE_EQ(info.Range000_009.End, 199.517578125);
    EXPECT_DOUBLE_EQ(info.Range000_009.Width, -0.482421875);
    EXPECT_EQ(info.Range090_100.End, 210.0);
    EXPECT_EQ(info.NonZeroBins, 2u);
    // The mean is taken over occupied bins only: (1 + 2) / 2.
    EXPECT_DOUBLE_EQ(info.LogMean, 1.5);
    // Bin 200 holds a third of the mass: the 10, 20 % borders fall in it, the rest in 210.
    EXPECT_DOUBLE_EQ(info.Range010_019.End, 200.6 * kScale);
    // The 40 % border is 1.2. Bin 200 supplies 1, and the missing 0.2 of the 2 in bin 210 puts the
    // border a tenth into that bin.
    EXPECT_DOUBLE_EQ(info.Range020_039.End, (210 + 0.2 / 2) * kScale);
    EXPECT_DOUBLE_EQ(info.Median, (210 + 0.5 / 2) * kScale);
    // Half the mass is 1.5, so 0.5 is taken from the median's bin; the log of the total count, 10
    // + 100, is then subtracted.
    EXPECT_DOUBLE_EQ(info.MedianStep, 0.5 - std::log10(110.0));
    // Starts chain to the previous ends; masses are 10, 10, 20, 20, 20, 10, 10 % of 3.
    EXPECT_EQ(info.Range010_019.Start, info.Range000_009.End);
    EXPECT_EQ(info.Range090_100.Start, info.Range080_089.End);
    // A height is the segment's log mass divided by its width, less the log of the total count.
    // Here the mass is 20 % of 3, or 0.6.
    EXPECT_NEAR(info.Range040_059.Height, 0.6 / info.Range040_059.Width - std::log10(110.0), 1e-9);
    EXPECT_NEAR(info.Range090_100.Height, 0.3 / info.Range090_100.Width - std::log10(110.0), 1e-9);
}

TEST(CharacterizeHeapOnLog, BorderReachedExactlyAtTheEndOfABin) {
    std::vector<uint32_t> heap(256, 0);
    heap[10] = 10;
    heap[20] = 10;
    tagHEAP_LOG_INFO info{};
    ASSERT_EQ(Characterize(heap, info), 0);
    // Each bin weighs 1, so half of 2 is reached just as bin 10 ends. The median must stay at 11
    // and not jump over the gap to bin 20.
    EXPECT_DOUBLE_EQ(info.Median, 11 * kScale);
    EXPECT_DOUBLE_EQ(info.MedianStep, 1.0 - std::log10(20.0));
    EXPECT_DOUBLE_EQ(info.Range000_009.End, 10.2 * kScale);
    EXPECT_DOUBLE_EQ(info.Range040_059.End, 20.2 * kScale);
}

TEST(CharacterizeHeapOnLog, ClippingAwayAllMassDetectsEveryBorderAtTheFirstBin) {
    std::vector<uint32_t> heap(256, 0);
    for (int i = 30; i < 40; ++i)
        heap[i] = 100; // each bin a tenth of the total, below 10^-0.5 of it
    tagHEAP_LOG_INFO info{};
    ASSERT_EQ(Characterize(heap, info, 0.5f), 0);
    // With no mass left each border is 0 and is met at once, at the end of the first occupied bin,
    // 30 + 1.
    EXPECT_DOUBLE_EQ(info.Range000_009.End, 31 * kScale);
    EXPECT_DOUBLE_EQ(info.Range080_089.End, 31 * kScale);
    EXPECT_DOUBLE_EQ(info.Median, 31 * kScale);
    EXPECT_EQ(info.Range040_059.Width, 0.0);
    EXPECT_EQ(info.Range040_059.Height, 0.0) << "no width: 0 stands for the density";
    // The outer end still follows occupied bins, clipped or not, so the last segment takes up the
    // whole remaining width.
    EXPECT_EQ(info.Range090_100.End, 39.0);
    EXPECT_DOUBLE_EQ(info.Range090_100.Width, 39 - 31 * kScale);
}

TEST(CharacterizeHeapOnLog, SeekRangeFindsTheBandOverTheLevel) {
    std::vector<uint32_t> heap(256, 0);
    heap[3] = 1;
    heap[10] = 150;
    // One short of the threshold of 100, yet inside the band from 10 to 200: only the outermost
    // bins that reach the level matter.
    heap[90] = 99;
    heap[200] = 100;
    heap[250] = 2;
    struct Case {
        double level;
        uint32_t threshold;
        int32_t first, last;
    };
    // The threshold is 10 to the level, cut to an integer: 316.2 becomes 316, and 0.1 becomes 0,
    // which even empty bins reach. Level 20 would overflow and is held at the largest 32-bit
    // value. When no bin qualifies, both ends are -1.
    for (Case c : {Case{0.0, 1, 3, 250}, Case{2.0, 100, 10, 200}, Case{2.5, 316, -1, -1},
                   Case{-1.0, 0, 0, 255}, Case{20.0, 4294967295u, -1, -1}}) {
        tagHEAP_LOG_INFO info{};
        SeekRangeOverHeap(heap.data(), c.level, &info);
        EXPECT_EQ(info.SeekThreshold, c.threshold) << c.level;
        EXPECT_EQ(info.SeekFirst, c.first) << c.level;
        EXPECT_EQ(info.SeekLast, c.last) << c.level;
        EXPECT_EQ(info.LogMean, c.level);
    }
}

TEST(CharacterizeHeapOnLog, EstimeteLineFitsSegmentMidPoints) {
    tagHEAP_LOG_INFO info{};
    tagHEAP_LOG_RANGE* segments[] = {&info.Range010_019, &info.Range020_039, &info.Range040_059,
                                     &info.Range060_079, &info.Range080_089};
    // Mid-points 10, 20, 30, 40, 50 with heights on y = -0.5 x + 3, except the 10-20 % one.
    for (int s = 0; s < 5; ++s) {
        segments[s]->Start = 10.0 * (s + 1) - 1;
        segments[s]->End = 10.0 * (s + 1) + 1;
        segments[s]->Height = -0.5 * 10 * (s + 1) + 3;
    }
    // This outlier shows which segments take part: fits over 3 or 4 leave the 10-20 % one out, and
    // a fit over 5 includes it.
    info.Range010_019.Height = 100;
    EXPECT_DOUBLE_EQ(EstimeteLine_K(&info, 3), -0.5);
    EXPECT_DOUBLE_EQ(EstimeteLine_K(&info, 4), -0.5);
    EXPECT_NE(EstimeteLine_K(&info, 5), -0.5);
    for (tagHEAP_LOG_RANGE* s : segments)
        s->Start = s->End = 7;
    EXPECT_EQ(EstimeteLine_K(&info, 3), 0.0) << "coinciding mid-points: a flat line";
}

TEST(CharacterizeHeapOnLog, LinearMatching) {
    const double x[] = {1, 2, 3, 4};
    const double y[] = {3, 5, 7, 9};
    double slope = -9, intercept = -9;
    // Here 1 means success and 0 failure, the reverse of CharacterizeHeapOnLog. On failure slope
    // and intercept keep their old values, which the -9 makes visible.
    EXPECT_EQ(LinearMatching(x, y, 0, &slope, &intercept), 0);
    EXPECT_EQ(slope, -9.0);
    const double same[] = {2, 2, 2};
    EXPECT_EQ(LinearMatching(same, y, 3, &slope, &intercept), 0) << "no single line";
    EXPECT_EQ(intercept, -9.0);
    ASSERT_EQ(LinearMatching(x, y, 4, &slope, &intercept), 1);
    EXPECT_DOUBLE_EQ(slope, 2.0);
    EXPECT_DOUBLE_EQ(intercept, 1.0);
}
