/*
 * Checks how counted histograms are resampled through the inverse of a base gamma table, or simply
 * summed, depending on the switch byte. Each case fills the counted arrays in the shared
 * workspace, sets pBaseGammaM where the table is used, runs the update and then reads the W arrays
 * and their totals. WalkPosition and ContributionAt form a slow reference: the first finds where a
 * target lies in the table, the second reads the histogram at that fractional position.
 */
#include "AutoToneTestSupport.h"

#include "imaging/autotone/UpdateHeapDensity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace fv::autotone;
using namespace fv::autotone::test;

namespace {

// The inverse position exactly as described: a walk from entry 0 for every target.
bool WalkPosition(const uint16_t* g, uint32_t t, double& position) {
    if (g[0] > t)
        return false;
    // j1 is the last entry below the target, j2 and j3 the first and last equal to it, j4 the
    // first above it. The walk ends at j4, so in an unordered table later entries don't count,
    // even equal ones.
    int64_t j1 = -1, j2 = -1, j3 = -1, j4 = -1;
    for (int64_t j = 0; j < 65536; ++j) {
        if (g[j] > t) {
            j4 = j;
            break;
        }
        if (g[j] < t)
            j1 = j;
        if (g[j] == t) {
            if (j2 < 0)
                j2 = j;
            j3 = j;
        }
    }
    if (j2 >= 0) {
        position = j2 == j3 ? double(j2) : (j2 + j3) / 2.0;
        return true;
    }
    // Entry 0 is below the target by now, so j1 is set; a missing j4 means the target lies above
    // every entry.
    if (j1 < 0 || j4 < 0)
        return false;
    // Linear between the two neighbours: entries 4 and 5 holding 10 and 20 put target 15 at 4.5.
    position = j1 + double(j4 - j1) * (double(t) - g[j1]) / (double(g[j4]) - g[j1]);
    return true;
}

uint32_t ContributionAt(const uint32_t* h, uint32_t last, double p) {
    double k = std::floor(p);
    double q = p - k;
    // From the last bin on there is no right neighbour to mix in, so the bin is taken whole and
    // nothing past the array is read.
    if (k >= last)
        return h[last];
    uint32_t i = uint32_t(k);
    return q > 0 ? uint32_t(q * h[i + 1] + (1 - q) * h[i]) : h[i];
}

void FillCounted(AutoToneWorkspace& w, unsigned seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < 256; ++i)
        w.HeapDensityM[i] = rng() % 1000;
    for (int i = 0; i < 65536; ++i)
        w.HeapDensityM2[i] = rng() % 1000;
}

} // namespace

TEST(UpdateHeapDensity, IdentityGammaMixesNeighbouringBins) {
    WorkingBuffers buffers;
    AutoToneWorkspace& w = AutoTone();
    FillCounted(w, 1);
    for (uint32_t i = 0; i < 65536; ++i)
        w.BaseGamma[i] = uint16_t(i);
    w.pBaseGammaM = w.BaseGamma;
    // Bin i has target 257 * i, and its position becomes (257 * i + 128.5) / 257 = i + 0.5, hence
    // the equal halves below. The 65536-bin pass adds 0.499 instead.
    UpdateHeapDensity_With2ndBase_MONO(0x11);
    uint64_t total = 0;
    for (int i = 0; i < 255; ++i) {
        ASSERT_EQ(w.HeapDensityW[i],
                  uint32_t(0.5 * w.HeapDensityM[i + 1] + 0.5 * w.HeapDensityM[i]))
            << i;
        total += w.HeapDensityW[i];
    }
    EXPECT_EQ(w.HeapDensityW[255], w.HeapDensityM[255]);
    EXPECT_EQ(w.SampleOfDensityW, total + w.HeapDensityW[255]);
    for (uint32_t i : {0u, 1u, 1000u, 65534u}) {
        // The weight is computed by the same addition and subtraction, not written as 0.499,
        // because the rounding error can change the truncated result.
        double q = (i + 0.499) - i;
        EXPECT_EQ(w.HeapDensityW2[i],
                  uint32_t(q * w.HeapDensityM2[i + 1] + (1 - q) * w.HeapDensityM2[i]))
            << i;
    }
    EXPECT_EQ(w.HeapDensityW2[65535], w.HeapDensityM2[65535]);
}

TEST(UpdateHeapDensity, TargetsOutsideTheTableAndFlatRuns) {
    WorkingBuffers buffers;
    AutoToneWorkspace& w = AutoTone();
    FillCounted(w, 2);
    for (uint32_t j = 0; j < 65536; ++j)
        w.BaseGamma[j] = uint16_t(j < 100 ? 1000 + j : j < 110 ? 1100 : 1100 + (j - 108) / 2);
    w.pBaseGammaM = w.BaseGamma;
    UpdateHeapDensity_With2ndBase_MONO(0x11);
    EXPECT_EQ(w.HeapDensityW2[999], 0u) << "below the first entry";
    EXPECT_EQ(w.HeapDensityW2[40000], 0u) << "above every entry";
    // Target 1100 equals entries 100 to 109: the middle of the run, 104.5.
    EXPECT_EQ(w.HeapDensityW2[1100], ContributionAt(w.HeapDensityM2, 65535, 104.5 + 0.499));
    EXPECT_EQ(w.HeapDensityW[0], 0u) << "target 0 lies below entry 0";
    uint64_t counted = 0;
    for (int i = 0; i < 256; ++i)
        counted += w.HeapDensityM[i];
    // The table spans 1000 to 33813, so bins 0 to 3 and 132 to 255 have targets outside it and add
    // nothing to the total.
    EXPECT_LT(w.SampleOfDensityW, counted);
}

TEST(UpdateHeapDensity, UnorderedTablesGiveThePositionsOfTheWalk) {
    WorkingBuffers buffers;
    AutoToneWorkspace& w = AutoTone();
    FillCounted(w, 3);
    std::mt19937 rng(4);
    for (uint32_t j = 0; j < 65536; ++j)
        w.BaseGamma[j] = uint16_t(rng() % 65536);
    // A low first entry keeps the test meaningful, since every target below entry 0 gives 0 at
    // once.
    w.BaseGamma[0] = 5;
    w.BaseGamma[7] = 300; // a repeated value with other entries between
    w.BaseGamma[9] = 300;
    w.pBaseGammaM = w.BaseGamma;
    UpdateHeapDensity_With2ndBase_MONO(0x11);
    for (uint32_t t = 0; t < 65536; ++t) {
        double f = 0;
        uint32_t expected =
            WalkPosition(w.BaseGamma, t, f) ? ContributionAt(w.HeapDensityM2, 65535, f + 0.499) : 0;
        ASSERT_EQ(w.HeapDensityW2[t], expected) << t;
    }
    // A noisy increasing table, checked on the 256-bin pass.
    for (uint32_t j = 0; j < 65536; ++j)
        w.BaseGamma[j] =
            uint16_t(std::clamp<int64_t>(int64_t(j) + int64_t(rng() % 601) - 300, 0, 65535));
    UpdateHeapDensity_With2ndBase_MONO(0x11);
    for (uint32_t i = 0; i < 256; ++i) {
        double f = 0;
        uint32_t expected = WalkPosition(w.BaseGamma, 257 * i, f)
                                ? ContributionAt(w.HeapDensityM, 255, (f + 128.5) / 257)
                                : 0;
        ASSERT_EQ(w.HeapDensityW[i], expected) << i;
    }
}

TEST(UpdateHeapDensity, OtherSwitchesSumTheCountedHistograms) {
    WorkingBuffers buffers;
    AutoToneWorkspace& w = AutoTone();
    for (int i = 0; i < 256; ++i) {
        w.HeapDensityR[i] = 1;
        w.HeapDensityG[i] = 2;
        w.HeapDensityB[i] = i;
    }
    w.HeapDensityR2[70000 % 65536] = 5;
    w.HeapDensityB2[4464] = 6;
    // The second switch runs over the results of the first, so equal sums also show that the W
    // arrays are overwritten and not added to.
    for (unsigned char s : {0x22, 0x33}) {
        UpdateHeapDensity_With2ndBase_RGB(s);
        EXPECT_EQ(w.HeapDensityW[10], 13u);
        EXPECT_EQ(w.SampleOfDensityW, 256u * 3 + 255 * 128);
        EXPECT_EQ(w.HeapDensityW2[4464], 11u);
        EXPECT_EQ(w.SampleOfDensityW2, 11u);
    }
}
