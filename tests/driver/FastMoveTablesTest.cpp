/*
 * Checks the acceleration tables for fast carriage moves. The fixture tests have the driver load
 * tables into the emulated chip, then read back the tables and the registers that describe them.
 * The last test calls the ramp calculations directly, without a chip. Entries are step times, so
 * falling numbers mean a motor gaining speed. The slope rows in `api_slopeRec` are global and set
 * the curve, Vref and step limit of later tables.
 */
#include "AsicTestSupport.h"

#include "driver/asic/FastMoveTables.h"
#include "driver/asic/SettingParsers.h"
#include "driver/asic/SettingTables.h"

using fv::emulator::MotorTable;
using namespace fv::driver;

namespace {

class FastMoveTablesTest : public fv::test::AsicTest {
protected:
    void SetUp() override {
        AsicTest::SetUp();
        // The driver is initialized before the scanner, and the traffic of both is then dropped
        // from the trace.
        ASSERT_EQ(GInitializeDriver(), 1);
        ASSERT_EQ(GInitializeScanner(), 1);
        Trace();
    }
};

} // namespace

TEST_F(FastMoveTablesTest, ShortMoveTableEndsAtItsSpeed) {
    ASSERT_EQ(SetShortFastTable(1), 64);
    for (MotorTable t : {MotorTable::Fast1, MotorTable::Fast2}) {
        auto table = TableOf(t);
        ASSERT_EQ(table.size(), 64u);
        EXPECT_EQ(table.front(), 3367);
        EXPECT_EQ(table.back(), 669);
        for (size_t i = 1; i < table.size(); ++i)
            EXPECT_LE(table[i], table[i - 1]);
    }
    EXPECT_EQ(Register(0x80), 0xDF);   // Vref 1 in bits 4 and 5
    EXPECT_EQ(Register(0x68) >> 6, 2); // 4 steps per entry
    EXPECT_EQ(ScanObj.m_Table2Steps, 4);
    EXPECT_EQ(SetShortFastTable(0), 64);
}

TEST_F(FastMoveTablesTest, LongMoveTablesTakeTheRampUpToTheStepLimit) {
    struct Case {
        double period;
        int entries;
        uint16_t first;
    };
    // The sign of the period gives the direction and its size the milliseconds per step: 1000 /
    // 440 is 440 steps per second. The limit of 510 entries ends the first two ramps, the target
    // speed the third.
    const Case cases[] = {
        {0.01, 510, 6539},         // forward: curve 8, whole
        {-0.01, 510, 6554},        // backward: curve 7
        {1000.0 / 440.0, 6, 6539}, // five points below 440 pulses per second, made even
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SetFastTable(c.period, 0), c.entries) << c.period;
        auto table = TableOf(MotorTable::Fast2);
        ASSERT_EQ(table.size(), size_t(c.entries));
        EXPECT_EQ(table.front(), c.first);
        EXPECT_EQ(Register(0x68) >> 6, 1);
    }
    // Fast1 still holds the table of the last case, whose sixth entry repeats the fifth to make
    // the count even.
    auto odd = TableOf(MotorTable::Fast1);
    EXPECT_EQ(odd[5], odd[4]);

    // The first point already at the speed: no entries, a failure for the callers.
    EXPECT_EQ(SetFastTable(10.0, 0), 0);
    EXPECT_EQ(Register(0x6A), 0);
}

TEST_F(FastMoveTablesTest, SlopeRowsCanBeRewritten) {
    // The first argument selects the row: 1 is row 7, -1 row 8 and 300 row 4.
    SetSlopeData(1, 4, 2, 4, 100);
    EXPECT_EQ(api_slopeRec[7].curve, 4);
    EXPECT_EQ(api_slopeRec[7].vref, 2);
    EXPECT_EQ(api_slopeRec[7].stepLimit, 100);
    // Curve 4 starts so slowly that its first entries are clipped.
    ASSERT_EQ(SetFastTable(0.01, 0), 100);
    auto table = TableOf(MotorTable::Fast2);
    EXPECT_EQ(table.front(), 65535);
    // Bits 4 and 5 of 0xEF hold 2, the Vref just written to the row.
    EXPECT_EQ(Register(0x80), 0xEF);

    SetSlopeData(-1, 2, 1, 2, 110);
    EXPECT_EQ(api_slopeRec[8].curve, 2);
    EXPECT_EQ(api_slopeRec[8].stepLimit, 110);
    SetSlopeData(300, 3, 2, 4, 116);
    EXPECT_EQ(api_slopeRec[4].curve, 3);
    EXPECT_EQ(api_slopeRec[4].unit, 4);
    SlopeRec before[kSlopeRecSlots];
    std::copy(std::begin(api_slopeRec), std::end(api_slopeRec), before);
    // 1234 selects no row, so the whole array must stay as it was.
    SetSlopeData(1234, 1, 1, 1, 1);
    EXPECT_EQ(std::memcmp(before, api_slopeRec, sizeof before), 0);
}

TEST(FastMoveRamps, ScanRampOfTheThreeHundredDpiExample) {
    // Curve 2 up to 2248.45 pulses per second in units of 0.375 x 1 x 2 microseconds.
    const double speed = (1000000.0 / 0.375) / 1186.0;
    auto ramp = RampEntries(Rg_PPS_Curve[1], 510, speed, 0.75);
    ASSERT_EQ(ramp.size(), 98u);
    EXPECT_EQ(ramp.front(), 6475);
    // At 2248.45 steps per second a step lasts 444.75 microseconds, which is 593 units of 0.75.
    EXPECT_EQ(ramp.back(), 593);

    std::vector<uint16_t> odd = {5, 4, 3};
    MakeEvenAndLimit(odd);
    EXPECT_EQ(odd, (std::vector<uint16_t>{5, 4, 3, 3}));
    // 511 is odd but over the limit, so it is cut to 510 rather than padded to 512.
    std::vector<uint16_t> long511(511, 7);
    MakeEvenAndLimit(long511);
    EXPECT_EQ(long511.size(), 510u);
}
