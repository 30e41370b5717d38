// The scan set-up against the emulated chip: the period multiplier and line period, exposure
// modes, the scan table synchronised to the line period, the feed to the first line, and the
// start with its read-ahead of the realignment ring.
#include "AsicTestSupport.h"

#include "driver/asic/FastMoveTables.h"
#include "driver/asic/ScanSetup.h"
#include "driver/asic/SettingParsers.h"
#include "driver/asic/SettingTables.h"

#include <numeric>

using fv::emulator::Chip;
using fv::emulator::MotorTable;
using fv::emulator::TraceEntry;
using namespace fv::driver;

namespace {

// One request with the defaults of an uncalibrated 8-bit colour scan at 300 dpi.
struct Request {
    uint16_t left = 0;
    uint16_t width = 100;
    uint16_t top = 5000;
    uint16_t lines = 10;
    uint16_t xres = 300;
    uint16_t yres = 300;
    uint8_t colorMode = 0;
    uint8_t channel = 0;
    uint8_t bits = 8;
    double lineTime = 3.563;
    double exposures[3] = {3.563, 3.563, 3.563};
    uint8_t speed = 0;
    uint8_t dummyLines = 0;
    uint32_t startOnly = 0;
    uint32_t stationary = 0;
    uint32_t autoGoHome = 0;
    uint32_t lineCorrection = 1;
    uint32_t calibrated = 0;
    uint32_t gamma = 0;
};

int SetUpScan(Request r) {
    double reserved[3] = {};
    return GSetScanParameter(r.left, r.width, r.top, r.lines, r.xres, r.yres, r.colorMode,
                             r.channel, r.bits, 0, r.lineTime, reserved, r.exposures, 0, r.speed,
                             r.dummyLines, r.startOnly, 0, r.stationary, 0, r.autoGoHome, 0,
                             r.lineCorrection, 0, 0, r.calibrated, r.gamma);
}

class ScanSetupTest : public fv::test::AsicTest {
protected:
    void SetUp() override {
        AsicTest::SetUp();
        ASSERT_EQ(GInitializeDriver(), 1);
        ScanObj.m_ConnectionType = 2;
        ScanObj.m_ScanMode = 0;
        // The chip reports image data available at once.
        OnChip([](Chip& c) { c.WriteRegister(0x44, 1); });
    }
    void TearDown() override {
        ScanObj.m_ScanMode = 0;
        ScanObj.m_LineSteps = 1;
        AsicTest::TearDown();
    }

    // Queues the lines the start reads ahead: `lines` lines of `bytes` bytes.
    void QueueLines(uint32_t lines, uint32_t bytes) {
        std::vector<uint8_t> data(size_t(lines) * bytes, 0x5A);
        OnChip([&](Chip& c) { c.QueueImageData(data); });
    }
    size_t Pending() {
        return OnChip([](Chip& c) { return c.PendingImageBytes(); });
    }
    uint16_t Pair(uint8_t reg) { return uint16_t(Register(reg) << 8 | Register(uint8_t(reg + 1))); }
    uint32_t Triple(uint8_t reg) {
        return uint32_t(Register(reg)) << 16 | uint32_t(Register(uint8_t(reg + 1))) << 8 |
               Register(uint8_t(reg + 2));
    }
};

} // namespace

TEST(ScanTableMath, PeriodMultiplierKeepsTheLinePeriodInSixteenBits) {
    // Line times in ms from a count of 0.375-microsecond units (half a unit above it).
    auto ms = [](double units) { return (units + 0.5) * 0.375 / 1000.0; };
    struct Case {
        double units;
        uint32_t lineSteps;
        uint8_t period;
    };
    const Case cases[] = {
        {22000, 1, 1},      {65535, 1, 1},      {65536, 1, 2},      {2 * 65536, 1, 4},
        {3 * 65536, 1, 8},  {6 * 65536, 1, 8}, {7 * 65536, 1, 16},  {8 * 65536, 1, 16}, {20 * 65536, 1, 32},
        {40 * 65536, 1, 41}, // beyond 31 the count stays as it is
        {22000, 3, 2},       // three line periods per delivered line
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeriodMultiplierFor(ms(c.units), 0.375, c.lineSteps), c.period)
            << c.units << " x " << c.lineSteps;
}

TEST_F(ScanSetupTest, ThreeHundredDpiScanTableEndsOnTheLineStep) {
    // 300 dpi, line period 9501, curve 2 with two motor steps per entry.
    const SlopeCurveRec& curve = api_SlopeCurve[1];
    ScanTable table = BuildScanTable(9501, 300, 2400, 1, 1, 2, 0.375, curve.curve, curve.count,
                                     false);
    ASSERT_EQ(table.count, 100u);
    EXPECT_NEAR(table.speed, 2248.45, 0.01);
    EXPECT_EQ(table.entries[0], 6475);
    EXPECT_EQ(table.entries[97], 593); // the curve's last point below the target speed
    EXPECT_EQ(table.entries[98], 593);
    EXPECT_EQ(table.entries[99], 593);

    ScanTable calibrated = BuildScanTable(9501, 300, 2400, 1, 1, 2, 0.375, curve.curve,
                                          curve.count, true);
    ASSERT_EQ(calibrated.count, 184u);
    EXPECT_EQ(calibrated.entries[183], 593);
    EXPECT_EQ(calibrated.entries[100], 593);

    // Ramps of 7 and of 8 entries below the target speed, plus the line step.
    const double seven[] = {100, 200, 300, 400, 500, 600, 700, 1e9};
    const double eight[] = {100, 200, 300, 400, 500, 600, 700, 800, 1e9};
    EXPECT_EQ(BuildScanTable(9501, 300, 2400, 1, 1, 2, 0.375, seven, 8, false).count, 8u);
    EXPECT_EQ(BuildScanTable(9501, 300, 2400, 1, 1, 2, 0.375, eight, 9, false).count, 10u);
    // A table long enough on its own is not stretched.
    std::vector<double> slow(200);
    std::iota(slow.begin(), slow.end(), 1.0);
    EXPECT_EQ(BuildScanTable(9501, 300, 2400, 1, 1, 2, 0.375, slow.data(), 199, true).count, 200u);
}

TEST_F(ScanSetupTest, ThreeHundredDpiScanProgramsTheChip) {
    Request r;
    // Colour at 300 dpi: line difference 32 / 8 = 4, ring of 9 lines of 300 bytes.
    QueueLines(9, 300);
    ASSERT_EQ(SetUpScan(r), 1);
    EXPECT_EQ(Pair(0x38), 9488);
    EXPECT_EQ(ScanObj.m_LinePeriod, 9488u);
    const std::vector<uint16_t> scan = TableOf(MotorTable::Scan1);
    ASSERT_EQ(scan.size(), 100u);
    EXPECT_EQ(scan.front(), 6475);
    EXPECT_EQ(scan[98], 593);
    EXPECT_EQ(scan[99], 593);
    EXPECT_EQ(Register(0x1F), 2);
    // The ring was read ahead and the rest of the scan is still to come.
    EXPECT_EQ(ScanObj.m_RingSize, 9u);
    EXPECT_EQ(Pending(), 0u);
    EXPECT_EQ(ScanObj.m_BytesRemaining, 10u * 300);
    EXPECT_EQ(Triple(0x25), 19u); // lines + ring
    EXPECT_EQ(ScanObj.m_ScanActive, 1);
    EXPECT_EQ(api_iSlopeIdx, 4);
    EXPECT_EQ(api_ScanParameter_XRes, 300);
}

TEST_F(ScanSetupTest, LampTimingAndLinkChooseThePeriodMultiplier) {
    // 48-bit colour at 2400 dpi, one inch wide, line time 8.25 ms: difference 32 and stagger 4
    // make a ring of 69 lines.
    struct Case {
        uint8_t connection;
        uint8_t period;
        uint8_t code; // reg 0x1C bits 2:0
        uint16_t firstLinePeriod;
    };
    const Case cases[] = {{2, 2, 1, 11000}, {1, 8, 3, 2750}};
    for (const Case& c : cases) {
        ScanObj.m_ConnectionType = c.connection;
        Request r;
        r.xres = r.yres = 2400;
        r.bits = 16;
        r.width = 2400;
        r.lineTime = 8.25;
        r.exposures[0] = r.exposures[1] = r.exposures[2] = 8.25;
        QueueLines(69, 2400 * 6);
        Trace();
        ASSERT_EQ(SetUpScan(r), 1) << int(c.connection);
        EXPECT_EQ(ScanObj.m_PeriodMultiplier, c.period);
        EXPECT_EQ(Register(0x1C) & 0x07, c.code);
        EXPECT_EQ(ScanObj.m_RingSize, 69u);
        EXPECT_EQ(ScanObj.m_16Bit, 1);
        EXPECT_EQ(Pending(), 0u);
        // The first write of pair 0x38 is the line time in units of 0.375 x P microseconds.
        int first = -1;
        for (const auto& pairs : PairWrites(Trace())) {
            for (size_t i = 0; first < 0 && i + 3 < pairs.size(); i += 2) {
                if (pairs[i] == 0x38 && pairs[i + 2] == 0x39)
                    first = pairs[i + 1] << 8 | pairs[i + 3];
            }
        }
        EXPECT_EQ(first, c.firstLinePeriod) << int(c.connection);
        GStopScan();
        bestop = 0;
    }
}

TEST_F(ScanSetupTest, ExposureModes) {
    struct Case {
        double e[3];
        bool transparency;
        uint8_t mode; // reg 0x17 bits 7:6
        uint16_t red; // pair 0x10, when written
        double lineTime = 3.563;
        uint8_t period = 1;
        uint8_t shortest = 0; // reg 0x19 in transparency
    };
    const Case cases[] = {
        {{3.563, 3.563, 3.563}, false, 0x00, 0},
        {{0.0, 0.0, 0.0}, false, 0x00, 0},
        {{3.0, 2.0, 1.0}, false, 0x40, uint16_t(int((3.563 - 3.0) * 1000 / 0.375))},
        // The shortest exposure, 1 ms, is 2666 units: its high byte.
        {{3.0, 2.0, 1.0}, true, 0x80, uint16_t(int((3.563 - 3.0) * 1000 / 0.375)), 3.563, 1,
         2666 >> 8},
        // A line of 30 ms is 80000 units: counted in pairs of units. The exposure pairs are in
        // those, but the shortest exposure (10 ms, 26666 units) is not divided.
        {{25.0, 20.0, 10.0}, true, 0x80, uint16_t(int((30.0 - 25.0) * 1000 / 0.375 / 2)), 30.0,
         2, 26666 >> 8},
    };
    for (const Case& c : cases) {
        ScanObj.WriteRegister(0x03, c.transparency ? 0x20 : 0x00, 1);
        ScanObj.WriteRegister(0x10, 0, 1);
        ScanObj.WriteRegister(0x11, 0, 1);
        ScanObj.WriteRegister(0x09, 0, 1);
        Request r;
        std::copy(std::begin(c.e), std::end(c.e), r.exposures);
        r.lineTime = c.lineTime;
        r.stationary = 1;
        QueueLines(9, 300);
        ASSERT_EQ(SetUpScan(r), 1);
        EXPECT_EQ(ScanObj.m_PeriodMultiplier, c.period) << c.e[0];
        EXPECT_EQ(Register(0x17) & 0xC0, c.mode) << c.e[0];
        EXPECT_EQ(Pair(0x10), c.red) << c.e[0];
        if (c.transparency) {
            EXPECT_EQ(Register(0x19), c.shortest) << c.e[0];
            EXPECT_EQ(Register(0x09) & 0x02, 0x02);
        } else {
            EXPECT_EQ(Register(0x09) & 0x02, 0);
        }
        GStopScan();
        bestop = 0;
    }
}

TEST_F(ScanSetupTest, FeedToTheFirstLine) {
    struct Case {
        uint16_t top;
        bool fast;          // the feed uses the fast-move table
        bool shortTable;    // the feed's table is the forward short-move one
    };
    const Case cases[] = {{2999, true, true}, {3000, true, false}, {40, false, true}};
    for (const Case& c : cases) {
        Request r;
        r.top = c.top;
        QueueLines(9, 300);
        ASSERT_EQ(SetUpScan(r), 1) << c.top;
        EXPECT_EQ(ScanObj.m_FastFeed, c.fast ? 1 : 0) << c.top;
        EXPECT_EQ((Register(0x02) & 0x08) != 0, c.fast) << c.top;
        const size_t fastEntries = TableOf(MotorTable::Fast1).size();
        const int expected = c.shortTable ? SetShortFastTable(1) : SetFastTable(0.01, 0);
        EXPECT_EQ(fastEntries, size_t(expected)) << c.top;
        // The scan table has 100 entries of 2 steps: 50 steps of acceleration, and as many of
        // run-out after the last line.
        if (c.fast)
            EXPECT_EQ(scan_forward_steps, c.top + 50) << c.top;
        else
            EXPECT_EQ(scan_forward_steps, 50 + 50) << c.top; // top below the acceleration: d = 0
        GStopScan();
        bestop = 0;
    }
}

TEST_F(ScanSetupTest, AFastFeedShortensTheStopForTheStartOnly) {
    // The motor's stop of 500 ms in lines of 32: 500 / 20 / 32 rounds down to 0 and is raised
    // to 1; 500 / 3.563 / 32 is 4.39. The stored value comes back once data flows.
    struct Case {
        double lineTime;
        uint8_t stop;
    };
    for (const Case c : {Case{20.0, 1}, Case{3.563, 4}}) {
        SCOPED_TRACE(c.lineTime);
        ScanObj.WriteRegister(0x5E, 0xE0 | 0x1B, 1);
        Request r;
        r.lineTime = c.lineTime;
        std::fill(std::begin(r.exposures), std::end(r.exposures), c.lineTime);
        QueueLines(9, 300);
        Trace();
        ASSERT_EQ(SetUpScan(r), 1);
        ASSERT_EQ(ScanObj.m_FastFeed, 1);
        std::vector<uint8_t> written;
        for (const auto& pairs : PairWrites(Trace()))
            for (size_t i = 0; i + 1 < pairs.size(); i += 2)
                if (pairs[i] == 0x5E)
                    written.push_back(pairs[i + 1]);
        EXPECT_EQ(written, (std::vector<uint8_t>{uint8_t(0xE0 | c.stop), 0xE0 | 0x1B}));
        EXPECT_EQ(Register(0x5E), 0xE0 | 0x1B);
        GStopScan();
        bestop = 0;
    }
}

TEST_F(ScanSetupTest, FailuresStopTheSetUp) {
    Request unknown;
    unknown.xres = 333;
    EXPECT_EQ(SetUpScan(unknown), 0);

    // No image data ever becomes available: the start gives up on the simulated clock.
    fv::clock::UseSimulatedTime(0, 1'000'000);
    scanner->SetDataNeverComes(true);
    Request r;
    EXPECT_EQ(SetUpScan(r), 0);

    // The scanner goes away in the middle of the set-up.
    scanner->SetDataNeverComes(false);
    scanner->SetPlugged(false);
    EXPECT_EQ(SetUpScan(r), 0);
}

TEST_F(ScanSetupTest, SingleLineModeNeedsNoRing) {
    ScanObj.m_ScanMode = 1;
    ScanObj.m_RingSize = 0;
    Request r;
    r.lines = 1;
    ASSERT_EQ(SetUpScan(r), 1);
    EXPECT_EQ(ScanObj.m_RingSize, 0u);
    EXPECT_EQ(ScanObj.m_BytesRemaining, 1u);
    EXPECT_EQ(Triple(0x25), 1u);
    EXPECT_EQ(Triple(0x3D), 1u);
    const std::vector<uint16_t> scan = TableOf(MotorTable::Scan1);
    ASSERT_EQ(scan.size(), 4u);
    EXPECT_EQ(scan[0], scan[3]);
    EXPECT_EQ(Pair(0x60), 0);
}

// The motor follows the lines down the page: its slope row (curve, step unit) is the Y
// resolution's, whatever the X resolution. From the settings tables: 300 dpi runs curve 2
// (first speed 205.92 pulses/s) in steps of 2; 600 dpi runs curve 3 (198.0) in steps of 4. The
// first table entry is one step of the curve's first speed in units of 0.375 us:
// 1e6 / 205.92 / 0.375 / 2 = 6475 and 1e6 / 198.0 / 0.375 / 4 = 3367.
TEST_F(ScanSetupTest, TheMotorRunsTheSlopeOfTheYResolution) {
    struct Case {
        uint16_t xres, yres;
        int32_t slopeRow;   // position of yres in the resolution list
        uint8_t unitCode;   // reg 0x67 bits 7:6: steps 2 -> 1, 4 -> 2
        uint16_t firstStep; // the scan table's first entry
    };
    const Case cases[] = {{600, 300, 4, 1, 6475}, {300, 600, 3, 2, 3367}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xres) + " x " + std::to_string(c.yres));
        Request r;
        r.xres = c.xres;
        r.yres = c.yres;
        QueueLines(40, 300);
        ASSERT_EQ(SetUpScan(r), 1);
        EXPECT_EQ(ScanObj.m_PeriodMultiplier, 1);
        EXPECT_EQ(api_iSlopeIdx, c.slopeRow);
        EXPECT_EQ(Register(0x67) >> 6, c.unitCode);
        const std::vector<uint16_t> scan = TableOf(MotorTable::Scan1);
        ASSERT_FALSE(scan.empty());
        EXPECT_EQ(scan.front(), c.firstStep);
        GStopScan();
        bestop = 0;
    }
}
