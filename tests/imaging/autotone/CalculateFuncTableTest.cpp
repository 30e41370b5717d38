/*
 * Checks the builders of the tone tables against values worked out by hand. A first pass fills a
 * table with a line or a power curve between a lower and an upper level; a second pass then
 * rewrites both ends of that same table as shoulders, so it needs the first pass to have run.
 * Power16 and Shoulders stand for these two passes in the tests. The variants that read through a
 * base table are compared with the direct curve or with each other.
 */
#include "AutoToneTestSupport.h"

#include "imaging/autotone/CalculateFuncTable.h"

#include <gtest/gtest.h>

using namespace fv::autotone::test;

namespace {

// The upper level comes before the lower one, as in the builders. Both are uint16_t, so swapped
// arguments would still compile.
std::vector<uint16_t> Power16(double gamma, uint16_t upper, uint16_t lower) {
    std::vector<uint16_t> t(65536);
    CalculatePowerFuncTable(gamma, 2, 65535, 65536, upper, lower, t.data());
    return t;
}

// The shoulders of the worked example over a first pass with the same limits.
void Shoulders(std::vector<uint16_t>& t, uint16_t catchlight = 62000, uint16_t highlightMin = 50000,
               uint16_t shadowMax = 14000, uint16_t solid = 2000, uint16_t midtoneMax = 56000,
               uint16_t midtoneMin = 8000) {
    // The entry count comes from the table, so smaller tables work too. The exponent is fixed at
    // 0.8; a first pass with another one would not meet these shoulders at their connecting
    // points.
    CalculateHyperboraFuncTable(0.8, 2, 65535, int(t.size()), catchlight, 60000, highlightMin,
                                midtoneMax, midtoneMin, shadowMax, 4000, solid, 0.001, 100, 0, 0,
                                100, 0, 0, t.data());
}

} // namespace

TEST(CalculateFuncTable, LineAndPowerBetweenTheLimits) {
    std::vector<uint16_t> line(65536);
    CalculateLineFuncTable(2, 65535, 65536, 40000, 20000, line.data());
    EXPECT_EQ(line[20000], 0);
    // Halfway between the limits the line gives 65535 / 2 = 32767.5, and the fraction is cut off,
    // not rounded.
    EXPECT_EQ(line[30000], 32767);
    EXPECT_EQ(line[40000], 65535);
    std::vector<uint16_t> power = Power16(2.0, 40000, 20000);
    // The gamma is the exponent itself, not its inverse: 0.5 squared times 65535 is 16383.75,
    // stored as 16383.
    EXPECT_EQ(power[30000], 16383);

    // The unary plus turns each lambda into a plain function pointer. Without it the two have
    // different types and the list could not be deduced.
    for (auto make :
         {+[](uint16_t* t) { CalculateLineFuncTable(2, 65535, 65536, 30000, 30000, t); },
          +[](uint16_t* t) { CalculatePowerFuncTable(0.5, 2, 65535, 65536, 30000, 30000, t); }}) {
        // The filler 9 is neither of the expected values, so an entry left unwritten would show.
        std::vector<uint16_t> step(65536, 9);
        make(step.data());
        EXPECT_EQ(step[30000], 0) << "a step: 0 up to and including the level";
        EXPECT_EQ(step[30001], 65535);
    }
}

TEST(CalculateFuncTable, ByteTablesUseTheHighByteOfTheLevels) {
    std::vector<uint8_t> t(256);
    // 0xC000 and 0x4000 become entries 192 and 64. Entry 65 is then 255 / 128 = 1.99, cut to 1,
    // and entry 128 is 127.5, cut to 127.
    CalculateLineFuncTable(1, 255, 256, 0xC000, 0x4000, t.data());
    EXPECT_EQ(t[64], 0);
    EXPECT_EQ(t[65], 1);
    EXPECT_EQ(t[128], 127);
    EXPECT_EQ(t[192], 255);
}

TEST(CalculateFuncTable, SmallerSixteenBitTablesStepThroughTheLevels) {
    std::vector<uint16_t> t(4096);
    // With 4096 entries each index stands for 16 levels, so the last one is level 65520 and stays
    // just short of 65535.
    CalculateLineFuncTable(2, 65535, 4096, 65535, 0, t.data());
    EXPECT_EQ(t[1], uint16_t(65535.0 * 16 / 65535));
    EXPECT_EQ(t[2048], uint16_t(65535.0 * 32768 / 65535));
    EXPECT_EQ(t[4095], uint16_t(65535.0 * 65520 / 65535));
}

TEST(CalculateFuncTable, ThroughAnIdentityBaseTableEqualsTheDirectCurve) {
    std::vector<uint16_t> identity(65536);
    for (uint32_t i = 0; i < 65536; ++i)
        identity[i] = uint16_t(i);
    std::vector<uint16_t> direct = Power16(0.7, 50000, 9000);
    std::vector<uint16_t> based(65536);
    CalculatePowerFuncTable2(0.7, 2, 65535, 65536, 50000, 9000, identity.data(), based.data());
    EXPECT_EQ(direct, based);

    std::vector<uint8_t> direct8(256), based8(256);
    CalculatePowerFuncTable(1.4, 1, 255, 256, 0xD000, 0x2000, direct8.data());
    // The base table keeps 65536 two-byte entries even when the output has only 256 one-byte
    // entries.
    CalculatePowerFuncTable2(1.4, 1, 255, 256, 0xD000, 0x2000, identity.data(), based8.data());
    EXPECT_EQ(direct8, based8);
}

TEST(CalculateFuncTable, ShouldersOfTheWorkedExample) {
    std::vector<uint16_t> t = Power16(0.8, 56000, 8000);
    // (50000 - 8000) / 48000 = 0.875, and 0.875 to the power 0.8 times 65535 gives 58895. Entry
    // 14000 lies at 0.125 and gives 12416.
    EXPECT_EQ(t[50000], 58895);
    EXPECT_EQ(t[14000], 12416);
    EXPECT_EQ(t[56000], 65535);
    EXPECT_EQ(t[4000], 0);
    Shoulders(t);
    // The connecting points 50000 and 14000 keep their first-pass values; only entries beyond them
    // move, such as 56000 from 65535 down to 64907 and 4000 from 0 up to 280.
    EXPECT_EQ(t[50000], 58895);
    EXPECT_EQ(t[14000], 12416);
    EXPECT_EQ(t[56000], 64907);
    EXPECT_EQ(t[4000], 280);
    for (uint32_t i = 62000; i < 65536; ++i)
        ASSERT_EQ(t[i], 65535) << i;
    for (uint32_t i = 0; i <= 2000; ++i)
        ASSERT_EQ(t[i], 0) << i;
    EXPECT_TRUE(NonDecreasing(t.data(), t.size()));
}

TEST(CalculateFuncTable, ShouldersAreLeftOutWhenTheirPointsAreOutOfOrder) {
    const std::vector<uint16_t> first = Power16(0.8, 56000, 8000);
    struct Case {
        const char* what;
        uint16_t catchlight, highlightMin, shadowMax, solid;
        bool lightKept, darkKept;
    };
    // The flags tell which end must still hold the first pass. Equality already counts as out of
    // order, as with highlightMin at 56000, and one refused shoulder does not stop the other.
    const Case cases[] = {
        {"catchlight below the cross point", 50500, 50000, 14000, 2000, true, false},
        {"highlightMin at midtoneMax", 62000, 56000, 14000, 2000, true, false},
        {"shadowMax at midtoneMin", 62000, 50000, 8000, 2000, false, true},
        {"solid above the cross point", 62000, 50000, 14000, 13000, false, true},
        {"connect points below midtoneMin", 62000, 7000, 7000, 2000, true, true},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> t = first;
        Shoulders(t, c.catchlight, c.highlightMin, c.shadowMax, c.solid);
        // Entries 56000 and 4000 serve as probes because a shoulder that is applied changes both,
        // as the worked example shows.
        EXPECT_EQ(t[56000] == first[56000], c.lightKept) << c.what;
        EXPECT_EQ(t[4000] == first[4000], c.darkKept) << c.what;
        EXPECT_TRUE(NonDecreasing(t.data(), t.size())) << c.what;
    }
}

TEST(CalculateFuncTable, BaseTableShouldersDoNotDependOnTheBaseTable) {
    std::vector<uint16_t> a(65536), b(65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        a[i] = uint16_t(i);
        // A falling base table is as unlike the identity as possible, so any use of it in the
        // shoulders would make the two results differ.
        b[i] = uint16_t(65535 - i);
    }
    std::vector<uint16_t> first(65536);
    CalculatePowerFuncTable2(1.2, 2, 65535, 65536, 56000, 8000, a.data(), first.data());
    // Both copies start from one first pass, which leaves the base table of the second pass as the
    // only difference.
    std::vector<uint16_t> withA = first, withB = first;
    for (auto* pair : {&withA, &withB})
        CalculateHyperboraFuncTable2(1.2, 2, 65535, 65536, 62000, 60000, 50000, 56000, 8000, 14000,
                                     4000, 2000, 0.001, 100, 0, 0, 100, 0, 0,
                                     pair == &withA ? a.data() : b.data(), pair->data());
    EXPECT_EQ(withA, withB);
    EXPECT_NE(withA, first);
    EXPECT_EQ(withA[50000], first[50000]);
    EXPECT_EQ(withA[62000], 65535);
    EXPECT_TRUE(NonDecreasing(withA.data(), withA.size()));
}

TEST(CalculateFuncTable, DegenerateLimitsStayInsideTheTable) {
    // Equal midtone limits: the range of 1 stands in; smaller tables keep every index inside.
    for (int size : {65536, 4096, 16384}) {
        std::vector<uint16_t> t(size);
        // Equal limits make the first pass a step at 30000, and the shoulders must still give a
        // table that never falls.
        CalculatePowerFuncTable(0.8, 2, 65535, size, 30000, 30000, t.data());
        CalculateHyperboraFuncTable(0.8, 2, 65535, size, 62000, 60000, 50000, 30000, 30000, 14000,
                                    4000, 2000, 0.001, 100, 0, 0, 100, 0, 0, t.data());
        EXPECT_TRUE(NonDecreasing(t.data(), t.size())) << size;
        std::vector<uint16_t> s(size);
        CalculatePowerFuncTable(0.8, 2, 65535, size, 56000, 8000, s.data());
        Shoulders(s);
        EXPECT_TRUE(NonDecreasing(s.data(), s.size())) << size;
        EXPECT_EQ(s.back(), 65535);
        EXPECT_EQ(s.front(), 0);
    }
}
