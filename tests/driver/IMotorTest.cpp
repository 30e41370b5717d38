/*
 * Checks the motor side of the register model, the analogue front end and the table arithmetic
 * beneath them. The arithmetic turns speeds into timer values, where a larger entry means a slower
 * step, and shapes acceleration tables from a curve; it is tested without a scanner. The fixture
 * tests then send tables and registers through the model and read them back from the emulated
 * chip. Table writes depend on chip state: they wait for the motor to stop and go to addresses
 * that follow from register 0x05.
 */
#include "AsicTestSupport.h"

#include "driver/asic/MotorTableMath.h"

#include <functional>

using fv::emulator::Chip;
using fv::emulator::MotorTable;
using fv::emulator::TraceEntry;
using namespace fv::driver;

namespace {

class IMotorTest : public fv::test::AsicTest {
protected:
    // Register 0x05 is set twice, in the model's configuration and directly on the chip, because
    // both sides must agree on where the motor tables start. The trace is emptied last, so the
    // set-up traffic does not count in a test.
    void SetUp() override {
        AsicTest::SetUp();
        ctrl->GetDeviceFeatures();
        ctrl->m_BulkSelector = 0x82;
        std::vector<RegRec> image(0xA0, RegRec{0, 1});
        image[0x05] = {0x80, 1}; // 2400 dpi: tables from 0x2000
        ctrl->SetConfig(image.data(), 0xA0);
        OnChip([](Chip& c) { c.WriteRegister(0x05, 0x80); });
        Trace();
    }

    std::unique_ptr<ScanCtrl> ctrl = std::make_unique<ScanCtrl>();
};

} // namespace

TEST(MotorTableMath, TimerValuesAndEntries) {
    // The timer value is 1000000 / speed / (step factor x units): 1000 pulses per second at 0.375
    // x 4 give about 666.7.
    EXPECT_DOUBLE_EQ(TimerValue(1000.0, 0.375 * 4), 1000000.0 / 1000.0 / 1.5);
    EXPECT_EQ(TableEntry(669.9), 669);
    EXPECT_EQ(TableEntry(70000.0), 65535);
    // A speed of 0 has no finite timer value and must still end as the largest entry.
    EXPECT_EQ(TableEntry(TimerValue(0.0, 1.0)), 65535);
}

TEST(MotorTableMath, ResampledScanTableLengths) {
    const double curve[] = {7.0, 50.0, 400.0};
    struct Case {
        size_t count;
        int32_t divisor;
        size_t entries;
    };
    // The length is count / divisor, rounded up to an even number and at least 4: 10 / 2 = 5
    // becomes 6, and 5 entries are raised to 4. A divisor of 0 counts as 1, so 9 entries become
    // 10.
    for (Case c : {Case{5, 2, 4}, Case{9, 2, 4}, Case{10, 2, 6}, Case{20, 2, 10}, Case{9, 0, 10}}) {
        std::vector<uint16_t> table(c.count, 900);
        // Of the given table the last entry sets the end of the ramp. The start comes from the
        // separate argument, here 40000, and the entries between follow the curve without rising.
        table.back() = 600;
        auto entries = ResampledScanTable(table.data(), c.count, curve, 3, 40000.0, c.divisor);
        ASSERT_EQ(entries.size(), c.entries) << c.count;
        EXPECT_EQ(entries.front(), 40000);
        EXPECT_EQ(entries.back(), 600);
        for (size_t k = 1; k < entries.size(); ++k)
            EXPECT_LE(entries[k], entries[k - 1]);
    }
    // The curve's shape: a point halfway in speed lies halfway between start and end.
    const double linear[] = {0.0, 50.0, 100.0};
    std::vector<uint16_t> four(4, 100);
    // Four entries span 1100 to 100 in three steps of 333.3; fractions are cut off, so 766.7
    // becomes 766.
    auto entries = ResampledScanTable(four.data(), 4, linear, 3, 1100.0, 1);
    EXPECT_EQ(entries, (std::vector<uint16_t>{1100, 766, 433, 100}));
}

TEST(MotorTableMath, StretchedFastTable) {
    const double curve[] = {200.0, 400.0, 800.0, 1600.0};
    // The last entry 1000 at 0.375 x 4 units is 666.7 pulses per second: the curve is scaled
    // into 200 ... 666.7.
    const uint16_t table[] = {3000, 2000, 1000};
    // The result has the curve's four entries and not the table's three.
    auto entries = StretchedFastTable(table, 3, curve, 4, 1.5);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], TableEntry(TimerValue(200.0, 1.5)));
    EXPECT_EQ(entries[3], 1000);
    // The scale is (666.7 - 200) / 1400, about one third. The curve's 400 therefore becomes about
    // 266.7 pulses per second, a timer value near 2500.
    const double ratio = (TimerValue(1000.0, 1.5) - 200.0) / 1400.0;
    EXPECT_EQ(entries[1], TableEntry(TimerValue(200.0 + 200.0 * ratio, 1.5)));

    // Entries beyond 65535 are clipped.
    const double slow[] = {5.0, 10.0};
    const uint16_t fast[] = {30};
    auto clipped = StretchedFastTable(fast, 1, slow, 2, 1.5);
    // 5 pulses per second at 1.5 would need a timer value of 133333.
    EXPECT_EQ(clipped[0], 65535);

    // A table slower than the curve's start is led by copies of its first entry instead.
    const uint16_t crawl[] = {9000, 8000, 7000};
    auto padded = StretchedFastTable(crawl, 3, curve, 4, 1.5);
    EXPECT_EQ(padded, (std::vector<uint16_t>{9000, 9000, 9000, 9000}));
}

TEST(MotorTableMath, PhasesStayBelowTheLinePeriod) {
    const uint16_t table[] = {500, 400, 300};
    // The phase is the sum of the table plus its last entry for each step after the first, modulo
    // the line period. The sum is 500 + 400 + 300 = 1200, so one step gives 1200 and 40 steps give
    // 12900 mod 10000 = 2900.
    EXPECT_EQ(MotorPhase(table, 3, 1, 10000), 1200u);
    EXPECT_EQ(MotorPhase(table, 3, 40, 10000), (39 * 300 + 1200) % 10000u);
    EXPECT_EQ(MotorPhase(table, 3, 0, 1000), 900u); // (-300 + 1200) mod 1000
    // A line period of 0 yields phase 0 instead of a division by zero.
    EXPECT_EQ(MotorPhase(table, 3, 5, 0), 0u);
    for (int64_t steps : {0, 1, 7, 4096, 1048575})
        EXPECT_LT(MotorPhase(table, 3, steps, 777), 777u);
}

TEST_F(IMotorTest, ScanTablesGoToTheirAddressesWithHalfCounts) {
    const uint16_t table[] = {6475, 5000, 2000, 593, 593, 593};
    // With the last argument 0 nothing is scaled: all three scan tables receive the six entries as
    // given, and the scan table length stays 0.
    ASSERT_TRUE(ctrl->SetScanSlopeTable(table, 6, 0));
    for (MotorTable t : {MotorTable::Scan1, MotorTable::Scan2, MotorTable::Scan3})
        EXPECT_EQ(TableOf(t), std::vector<uint16_t>(table, table + 6));
    EXPECT_EQ(ctrl->m_ScanTableLength, 0);

    // Scaled with a scan curve, the third table is resampled to count / divisor entries.
    double curve[] = {7.0, 100.0, 2000.0};
    ctrl->m_ScanCurve = curve;
    ctrl->m_ScanCurveCount = 3;
    ctrl->m_StartSpeed = 7.0;
    ctrl->m_Divisor = 2;
    ctrl->SetTable1Steps(2);
    // Only the first five entries are passed. 5 / 2 would give fewer than the minimum of 4
    // entries, so the third table has 4, and it ends on the fifth entry, 593.
    ASSERT_TRUE(ctrl->SetScanSlopeTable(table, 5, 1));
    EXPECT_EQ(ctrl->m_ScanTableLength, 4);
    auto third = TableOf(MotorTable::Scan3);
    ASSERT_EQ(third.size(), 4u);
    EXPECT_EQ(third.front(), 65535); // 1000000 / 7 / 0.375 / 2, clipped
    EXPECT_EQ(third.back(), 593);
    EXPECT_EQ(TableOf(MotorTable::Scan1).size(), 4u); // 5 / 2 pairs
    // The curve array ends with this test body while the model lives until the fixture is
    // destroyed, so the pointer must not stay behind.
    ctrl->m_ScanCurve = nullptr;
}

TEST_F(IMotorTest, FastTablesUnscaledAndStretched) {
    const uint16_t table[] = {3367, 2000, 1000, 669};
    ASSERT_TRUE(ctrl->SetFastSlopeTable(table, 4, 0));
    EXPECT_EQ(TableOf(MotorTable::Fast1), std::vector<uint16_t>(table, table + 4));
    EXPECT_EQ(TableOf(MotorTable::Fast2), std::vector<uint16_t>(table, table + 4));

    std::vector<double> curve(600);
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = 200.0 + double(i);
    ctrl->m_FastCurve = curve.data();
    ctrl->m_FastCurveCount = int32_t(curve.size());
    ctrl->SetTable2Steps(2);
    // Scaling leaves the first fast table at its own four entries and stretches only the second,
    // whose length follows the curve: 600 points, cut to 510 entries.
    ASSERT_TRUE(ctrl->SetFastSlopeTable(table, 4, 1));
    EXPECT_EQ(TableOf(MotorTable::Fast1).size(), 4u);
    auto stretched = TableOf(MotorTable::Fast2);
    EXPECT_EQ(stretched.size(), 510u); // the curve's length, limited
    EXPECT_EQ(stretched.front(), TableEntry(TimerValue(200.0, 0.75)));
    // The register counts pairs: 510 entries are 255.
    EXPECT_EQ(Register(0x5F), 255);
    ctrl->m_FastCurve = nullptr;
}

TEST_F(IMotorTest, TablesWaitForTheMotorAndAreNotWrittenWhileItNeverStops) {
    const uint16_t table[] = {1, 2};
    OnChip([](Chip& c) { c.Motor().RunFor(100'000); });
    // The 7 makes it visible that the call stores its own result, 0.
    int32_t out = 7;
    ASSERT_TRUE(ctrl->SetSlopeTable(0x2040, table, 2, &out));
    EXPECT_EQ(out, 0);

    // On simulated time the wait for a motor that keeps running expires without costing real
    // seconds.
    fv::clock::UseSimulatedTime(0, 1'000'000);
    OnChip([](Chip& c) { c.Motor().RunForever(); });
    Trace();
    EXPECT_FALSE(ctrl->SetSlopeTable(0x2040, table, 2, &out));
    EXPECT_EQ(Count(Trace(), TraceEntry::Kind::BulkOut), 0u);
    // A table larger than its room is refused.
    std::vector<uint16_t> big(513);
    // The motor is stopped first, so the refusal that follows can only come from the table's size.
    OnChip([](Chip& c) { c.Motor().Stop(); });
    EXPECT_FALSE(ctrl->SetSlopeTable(0x2040, big.data(), 513, &out));
}

TEST_F(IMotorTest, MotorBits) {
    ctrl->m_Shadow[0x02].value = 0x38;
    ctrl->m_KeepMotor = 1;
    // While m_KeepMotor is set, requests to switch the motor off succeed without sending anything.
    // Switching it on still writes register 0x02 first and 0x0F after it.
    ASSERT_TRUE(ctrl->SetMotorOnOff(0));
    ASSERT_TRUE(ctrl->SetMotorPowerBit(0));
    EXPECT_TRUE(Trace().empty());
    ASSERT_TRUE(ctrl->SetMotorOnOff(1));
    EXPECT_EQ(PairWrites(Trace()), (std::vector<std::vector<uint8_t>>{{0x02, 0x38}, {0x0F, 0xFF}}));
    ctrl->m_KeepMotor = 0;
    ASSERT_TRUE(ctrl->SetMotorOnOff(0));
    EXPECT_EQ(Register(0x02), 0x28);

    struct Case {
        const char* name;
        std::function<bool(ScanCtrl&)> call;
        uint8_t reg, before, after;
    };
    // Some bits work inverted: backward sets 0x04 and forward clears it, and start clears 0x40
    // while stop sets 0xC0. The step count lies in the top two bits: 1 gives 0x00, 3 gives 0x40, 4
    // gives 0x80 and 8 gives 0xC0.
    const Case cases[] = {
        {"backward", [](ScanCtrl& s) { return s.SetMotorDirect(0); }, 0x02, 0x38, 0x3C},
        {"forward", [](ScanCtrl& s) { return s.SetMotorDirect(1); }, 0x02, 0x3C, 0x38},
        {"power", [](ScanCtrl& s) { return s.SetMotorPowerBit(1); }, 0x02, 0x28, 0x38},
        {"start", [](ScanCtrl& s) { return s.Set_Start_Stop(1); }, 0x02, 0xF8, 0xB8},
        {"stop", [](ScanCtrl& s) { return s.Set_Start_Stop(0); }, 0x02, 0x38, 0xF8},
        {"fast move", [](ScanCtrl& s) { return s.EnableFastMoveSlope(0); }, 0x02, 0x38, 0x30},
        {"go home", [](ScanCtrl& s) { return s.EnableAutoGoHome(1); }, 0x02, 0x38, 0x38},
        {"long curve", [](ScanCtrl& s) { return s.EnableLongCurve(1); }, 0x02, 0x38, 0x39},
        {"dummy lines", [](ScanCtrl& s) { return s.SetDummyLine(5); }, 0x1E, 0xA3, 0xA5},
        {"feed", [](ScanCtrl& s) { return s.SetFeedSteps(0xF12345); }, 0x3D, 0xFF, 0x01},
        {"steps 1", [](ScanCtrl& s) { return s.SetTable1Steps(1); }, 0x67, 0xFF, 0x3F},
        {"steps 3", [](ScanCtrl& s) { return s.SetTable1Steps(3); }, 0x67, 0x3F, 0x7F},
        {"steps 8", [](ScanCtrl& s) { return s.SetTable2Steps(8); }, 0x68, 0x3F, 0xFF},
        {"steps 4", [](ScanCtrl& s) { return s.SetTable2Steps(4); }, 0x68, 0x3F, 0xBF},
    };
    for (const Case& c : cases) {
        ctrl->m_Shadow[c.reg].value = c.before;
        ASSERT_TRUE(c.call(*ctrl)) << c.name;
        EXPECT_EQ(Register(c.reg), c.after) << c.name;
    }
    // Left by the feed case: of 0xF12345 only 20 bits are kept, so 0x3D holds 0x01 and 0x3F the
    // low byte 0x45.
    EXPECT_EQ(Register(0x3F), 0x45);
    // The member keeps the count as it was passed, 3, and not the register's bits.
    EXPECT_EQ(ctrl->m_Table1Steps, 3);
    EXPECT_EQ(ctrl->m_Table2Steps, 4);
}

TEST_F(IMotorTest, MotorPhasesFromTheFeedOrTheFastSteps) {
    const uint16_t table[] = {1000, 800, 600};
    ctrl->m_LinePeriod = 5000;
    ctrl->m_Shadow[0x22].value = 0xF0;
    ASSERT_TRUE(ctrl->SetFeedSteps(0x00010));
    ctrl->m_Shadow[0x02].value = 0x30;
    ASSERT_TRUE(ctrl->SetZ1Z2Value(table, 3, 0, 0));
    // Joins three neighbouring registers into one number, high byte first.
    auto tri = [&](uint8_t reg) {
        return uint32_t(Register(reg) << 16 | Register(uint8_t(reg + 1)) << 8 |
                        Register(uint8_t(reg + 2)));
    };
    // The table sums to 2400 and ends in 600. Register 0x22 holds 240 steps: 239 x 600 + 2400 =
    // 145800, modulo 5000 gives 800. The feed of 16 steps gives 11400 mod 5000 = 1400.
    EXPECT_EQ(tri(0x60), (239u * 600 + 2400) % 5000);
    EXPECT_EQ(tri(0x63), (15u * 600 + 2400) % 5000);

    ctrl->m_Shadow[0x02].value = 0x38; // fast move: the steps of reg 0x1F
    ctrl->m_Shadow[0x1F].value = 4;
    ASSERT_TRUE(ctrl->SetZ1Z2Value(table, 3, 0, 0));
    EXPECT_EQ(tri(0x63), (3u * 600 + 2400) % 5000);
}

TEST_F(IMotorTest, FrontEndRegistersGoThroughTheAccessRegisters) {
    ASSERT_TRUE(ctrl->WriteAFERegister(0x28, 0x0160, 0));
    EXPECT_EQ(PairWrites(Trace()),
              (std::vector<std::vector<uint8_t>>{{0x51, 0x28}, {0x3A, 0x01, 0x3B, 0x60}}));
    ASSERT_TRUE(ctrl->SetAFEGain(0x60, 0x70, 0x80));
    // The chip receives only the low byte, so 0x140 arrives as 0x40 and -2 as 0xFE, while the
    // model remembers the full 0x140.
    ASSERT_TRUE(ctrl->SetAFEOffset(0x140, -2, 0x40));
    auto afe = [&](uint8_t reg) { return OnChip([&](Chip& c) { return c.AfeRegister(reg); }); };
    EXPECT_EQ(afe(0x28), 0x60);
    EXPECT_EQ(afe(0x2A), 0x80);
    EXPECT_EQ(afe(0x20), 0x40);
    EXPECT_EQ(afe(0x21), 0xFE);
    EXPECT_EQ(ctrl->m_AFEGain[1], 0x70);
    EXPECT_EQ(ctrl->m_AFEOffset[0], 0x140);

    // These tables are register and value pairs, and the count in RegTable is the number of pairs,
    // not of bytes.
    uint8_t colour[] = {0x01, 0x23, 0x28, 0xB0};
    uint8_t lineArt[] = {0x01, 0x09};
    const RegTable tables[2] = {{2, colour}, {1, lineArt}};
    Trace();
    EXPECT_FALSE(ctrl->SetAFEMode(0)); // no tables yet
    ctrl->SetAFEScanConfig(tables, 2);
    // Two tables allow the modes 0 and 1; mode 2 is refused before anything is sent.
    EXPECT_FALSE(ctrl->SetAFEMode(2));
    EXPECT_TRUE(Trace().empty());
    ASSERT_TRUE(ctrl->SetAFEMode(0));
    EXPECT_EQ(afe(0x01), 0x23);
    EXPECT_EQ(afe(0x28), 0xB0);
    ASSERT_TRUE(ctrl->SetAFEMode(uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(4)));
    EXPECT_EQ(afe(0x03), 4);

    // A failing write stops the gains unchanged.
    scanner->SetPlugged(false);
    EXPECT_FALSE(ctrl->SetAFEGain(1, 2, 3));
    // The remembered gain still matches what the chip last received.
    EXPECT_EQ(ctrl->m_AFEGain[0], 0x60);
    EXPECT_TRUE(ctrl->WriteAFEMultiRegister(colour, 2));
}
