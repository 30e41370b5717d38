// The flatbed engine's own rules against a chip object that answers what each test sets: the
// lamp warm-up state machine, the motor values, the lock test, the mark search, the scan flow,
// gamma tables, buttons and the shading store.
#include "driver/engine/CBookScan.h"

#include "FakeChip.h"
#include "toolbox/Clock.h"
#include "toolbox/Timer.h"

#include <gtest/gtest.h>

#include <vector>

using fv::test::FakeChip;

namespace {

uint32_t LineBytes(const sUniScanParam& p) {
    return uint32_t(p.wPixels) * (p.bBitsPerSample / 8u) * (p.bOneChannel ? 1u : 3u);
}

class BookScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeChip>();
        chip = fake.get();
        engine.m_pChip = std::move(fake);
        CBookScan::m_ViewLeft = 666;
        CBookScan::m_ViewTop = 1383;
        CBookScan::b_IsFindScanner = 0;
    }

    // Every measured line shows these peaks on R, G and B (the rest of the line darker).
    void Peaks(uint8_t r, uint8_t g, uint8_t b) {
        chip->image = [=](const sUniScanParam& p, uint16_t lines, uint8_t* buffer) {
            const uint32_t bytes = LineBytes(p) * lines;
            for (uint32_t i = 0; i < bytes; ++i)
                buffer[i] = uint8_t((i % 3 == 0 ? r : i % 3 == 1 ? g : b) / 2);
            buffer[30] = r;
            buffer[31] = g;
            buffer[32] = b;
        };
    }

    uint32_t TPU() {
        tagTPUParameter mode{};
        return engine.SetTPUMode(&mode);
    }

    fv::clock::ScopedSimulatedTime time;
    CBookScan engine;
    FakeChip* chip = nullptr;
};

} // namespace

TEST_F(BookScanTest, WarmUpTakesOneStepPerCall) {
    Peaks(200, 190, 180);
    std::vector<std::pair<uint32_t, int>> seen;
    for (int i = 0; i < 4; ++i) {
        const uint32_t r = TPU();
        seen.push_back({r, engine.m_Status});
    }
    // Lamp on, calibration position, a first check (no previous peaks), a steady check.
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, int>>{{0, 164}, {0, 164}, {0, 164}, {1, 0}}));
    EXPECT_EQ(chip->requests.size(), 2u);
    const sUniScanParam& m = chip->requests.back();
    EXPECT_EQ(m.wXStart, 5350);
    EXPECT_EQ(m.wPixels, 10700);
    EXPECT_EQ(m.wLines, 1);
    EXPECT_EQ(m.wXRes, 2400);
    EXPECT_EQ(m.fStationary, 1);
    EXPECT_EQ(m.fShading, 0);
    EXPECT_EQ(m.fGamma, 0);
    EXPECT_EQ(engine.m_WarmState, CBookScan::kWarmIdle);
    EXPECT_EQ(engine.m_LampReady, 1);

    // A lit, warmed lamp: success at once, no measurement, the status stays "warming up".
    EXPECT_EQ(TPU(), 1u);
    EXPECT_EQ(engine.m_Status, 164);
    EXPECT_EQ(chip->requests.size(), 2u);

    // The lamp found off: switched on and warmed up again.
    chip->lampLit = 0;
    const int switches = chip->lampSwitches;
    EXPECT_EQ(TPU(), 0u);
    EXPECT_EQ(chip->lampSwitches, switches + 2); // here and in the first step
    EXPECT_EQ(engine.m_LampReady, 0);
}

TEST_F(BookScanTest, StabilityOfTheMeasuredPeaks) {
    struct Case {
        uint8_t previous[3];
        uint8_t now[3];
        uint32_t steady;
    };
    const Case cases[] = {
        {{97, 97, 97}, {100, 100, 100}, 0},    // exactly 3 %
        {{98, 98, 98}, {100, 100, 100}, 1},    // 2 %
        {{103, 100, 100}, {100, 100, 100}, 0}, // one channel is enough
        {{21, 21, 21}, {21, 21, 21}, 1},
        {{20, 20, 20}, {20, 20, 20}, 0},
        {{0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        std::copy_n(c.previous, 3, engine.m_PrevPeak);
        engine.m_WarmTries = 0;
        Peaks(c.now[0], c.now[1], c.now[2]);
        EXPECT_EQ(engine.WarmUp_6(), c.steady) << int(c.previous[0]) << "->" << int(c.now[0]);
        EXPECT_EQ(engine.m_Status, 164);
        // An unsteady check keeps its peaks for the next one.
        EXPECT_EQ(engine.m_PrevPeak[0], c.steady ? 0 : c.now[0]);
    }
}

TEST_F(BookScanTest, DeadLampFailsOnTheTwelfthCheckAndFlickerIsAcceptedAfterThirty) {
    Peaks(7, 7, 7);
    TPU(); // lamp on
    TPU(); // calibration position
    for (int check = 1; check <= 11; ++check) {
        EXPECT_EQ(TPU(), 0u) << check;
        EXPECT_EQ(engine.m_Status, 164) << check;
    }
    const int homes = chip->goHomes;
    EXPECT_EQ(TPU(), 0u);
    EXPECT_EQ(engine.m_Status, 178);
    EXPECT_EQ(engine.m_WarmState, CBookScan::kWarmIdle);
    EXPECT_GT(chip->goHomes, homes); // the carriage went home
    // The next call starts over.
    EXPECT_EQ(TPU(), 0u);
    EXPECT_EQ(engine.m_Status, 164);

    // A flickering lamp: every check differs from the last.
    engine.m_WarmState = CBookScan::kWarmMeasure;
    engine.m_WarmTries = 0;
    int checks = 0;
    uint32_t result = 0;
    while (!result && checks < 100) {
        ++checks;
        const uint8_t p = checks % 2 ? 100 : 200;
        Peaks(p, p, p);
        result = TPU();
    }
    EXPECT_EQ(checks, 31);
    EXPECT_EQ(engine.m_Status, 0);
}

TEST_F(BookScanTest, MovingCarriageDelaysTheWarmUpForAtMostFortyOneSeconds) {
    chip->motorRunning = true;
    EXPECT_EQ(TPU(), 0u);
    EXPECT_EQ(engine.m_Status, 150);
    fv::clock::Advance(40'900'000); // 4090 hundredths
    EXPECT_EQ(TPU(), 0u);
    EXPECT_EQ(engine.m_Status, 150);
    fv::clock::Advance(200'000);
    EXPECT_EQ(TPU(), 0u);
    EXPECT_EQ(engine.m_Status, 164);
    EXPECT_EQ(engine.m_WarmState, CBookScan::kWarmLampOn);
}

TEST_F(BookScanTest, RestoredChipOrLostLinkStopsTheWarmUp) {
    engine.m_LampReady = 1;
    engine.m_WarmState = CBookScan::kWarmMeasure;
    chip->watchDog = 1;
    EXPECT_EQ(TPU(), 0u);
    EXPECT_EQ(engine.m_Status, 164);
    EXPECT_EQ(engine.m_LampReady, 0);
    EXPECT_EQ(engine.m_WarmState, CBookScan::kWarmIdle);
    EXPECT_EQ(chip->calls.back(), "SwitchLampPower 0 1");

    chip->watchDog = 0;
    chip->connected = 0;
    EXPECT_EQ(TPU(), 0u);
    EXPECT_EQ(engine.m_Status, 155);
}

TEST_F(BookScanTest, EarlierWarmUpStepsKeepTheirRules) {
    // The level and the long wait of the slower step.
    struct Case {
        uint8_t peaks[3];
        bool freshStamp;
        uint32_t result;
        uint8_t status;
        int32_t seconds;
    };
    const Case cases[] = {
        {{80, 76, 64}, true, 1, 164, 18}, // good levels reached
        {{7, 7, 7}, true, 2, 178, 18},    // dark
        {{25, 80, 80}, true, 3, 164, 30}, // dim red
        {{15, 80, 80}, true, 3, 164, 120}, {{5, 80, 80}, true, 3, 164, 180},
        {{50, 50, 50}, true, 0, 164, 18}, // not yet 19 seconds
        {{50, 50, 50}, false, 1, 164, 18},
    };
    for (const Case& c : cases) {
        engine.m_WarmSeconds = 18;
        engine.m_Status = 164;
        engine.m_WarmStamp = uint32_t(FVClock());
        if (!c.freshStamp)
            fv::clock::Advance(19'010'000);
        Peaks(c.peaks[0], c.peaks[1], c.peaks[2]);
        EXPECT_EQ(engine.WarmUp_4(), c.result) << int(c.peaks[0]);
        EXPECT_EQ(engine.m_Status, c.status) << int(c.peaks[0]);
        EXPECT_EQ(engine.m_WarmSeconds, c.seconds) << int(c.peaks[0]);
        EXPECT_EQ(engine.m_PrevPeak[0], c.peaks[0]);
    }

    // The lamp-level search: halving steps from 128 towards peaks of 191.
    Peaks(250, 250, 250);
    chip->levels.clear();
    EXPECT_EQ(engine.WarmUp_5(), 1u);
    EXPECT_EQ(chip->levels, (std::vector<uint8_t>{128, 64, 32, 16, 8, 4, 2, 1}));
    Peaks(5, 5, 5);
    chip->levels.clear();
    engine.m_Status = 0;
    EXPECT_EQ(engine.WarmUp_5(), 1u);
    EXPECT_EQ(chip->levels, (std::vector<uint8_t>{128, 192, 224, 240, 248, 252, 254, 255}));
    EXPECT_EQ(engine.m_Status, 178);

    // The plain waits.
    engine.m_WarmStamp = uint32_t(FVClock());
    EXPECT_EQ(engine.WarmUp_3(), 0u);
    fv::clock::Advance(7'010'000);
    EXPECT_EQ(engine.WarmUp_3(), 1u);
    EXPECT_EQ(engine.WarmUp_3(), 0u); // restamped
    engine.m_WarmSeconds = 30;
    EXPECT_EQ(engine.WarmUp_LL(), 0u);
    fv::clock::Advance(30'000'000);
    EXPECT_EQ(engine.WarmUp_LL(), 0u); // 30 seconds are not more than 30
    fv::clock::Advance(1'000'000);
    EXPECT_EQ(engine.WarmUp_LL(), 1u);

    // The first step: below the lowest levels it answers 0, else it waits and answers 1.
    Peaks(45, 46, 39);
    EXPECT_EQ(engine.WarmUp_2(), 0u);
    EXPECT_EQ(engine.m_AtCalPosition, 1);
    Peaks(45, 47, 39);
    EXPECT_EQ(engine.WarmUp_2(), 1u);
}

TEST_F(BookScanTest, DummyLinesFromTheLinkOrTheTables) {
    struct Case {
        int32_t usb;
        uint16_t xres, pixels;
        uint8_t bits, oneChannel;
        double time;
        int mode;
        uint8_t quiet;
        int32_t lines;
        uint8_t startStop;
    };
    const Case cases[] = {
        {1, 2400, 20416, 16, 0, 8.25, 0, 0, 15, 1}, // 122496 bytes need 29 periods
        {2, 2400, 1000, 8, 0, 8.25, 0, 0, 0, 1},    // 2400 dpi always starts and stops
        {1, 1200, 100, 8, 0, 7.125, 1, 0, 5, 0},     {2, 300, 100, 8, 0, 3.563, 1, 0, 1, 0},
        {2, 75, 100, 8, 0, 4.6, 1, 1, 2, 0},         {1, 4800, 100, 8, 0, 8.25, 1, 0, 9, 0},
        {1, 1200, 4000, 16, 0, 7.125, 0, 0, 6, 0},   // 24000 bytes / 3648 per period
        {1, 1200, 10000, 16, 0, 7.125, 0, 0, 15, 1}, // 60000 / 3648 = 16: more than 14
        {2, 600, 5000, 8, 1, 3.563, 0, 0, 0, 0},     // one channel: 5000 / 18680
    };
    for (const Case& c : cases) {
        engine.m_UsbType = c.usb;
        engine.m_ScanParameter.bytes[34] = c.quiet;
        sUniScanParam p;
        p.wXRes = c.xres;
        p.wPixels = c.pixels;
        p.bBitsPerSample = c.bits;
        p.bOneChannel = c.oneChannel;
        p.dLineTime = c.time;
        const int32_t lines = engine.CalculateDummyLine(p, c.mode);
        EXPECT_EQ(lines, c.lines) << c.xres << " mode " << c.mode;
        EXPECT_EQ(p.fStartStop, c.startStop) << c.xres << " mode " << c.mode;
    }
}

TEST_F(BookScanTest, MotorRowFollowsTheSpeedBand) {
    struct Case {
        double time;
        uint16_t yres;
        uint8_t dummy, shading;
        uint16_t start;
        FakeChip::SlopeCall row;
        uint16_t startAfter;
    };
    const Case cases[] = {
        {1000.0 / 4540, 2400, 0, 1, 0, {2400, 1, 1, 2, 508}, 508}, // exactly 4540: first band
        {1000.0 / 580, 2400, 0, 1, 10, {2400, 4, 1, 4, 22}, 37},   // exactly 580
        {1000.0 / 580, 2400, 0, 0, 10, {2400, 4, 3, 4, 22}, 37},   // without shading
        {1000.0 / 200, 2400, 0, 0, 500, {2400, 3, 3, 4, 37}, 500}, // 200 to 580
        {8.25, 2400, 0, 1, 10, {2400, 4, 1, 4, 22}, 22},           // 121: slow
        {3.563, 600, 0, 1, 36, {600, 3, 1, 4, 37}, 37},            // 1123: the mark scan
        {8.25, 4800, 1, 1, 0, {4800, 6, 1, 4, 4}, 4},              // 30: slowest
    };
    for (const Case& c : cases) {
        chip->slopes.clear();
        sUniScanParam p;
        p.dLineTime = c.time;
        p.wYRes = c.yres;
        p.bDummyLines = c.dummy;
        p.fShading = c.shading;
        p.wYStart = c.start;
        EXPECT_EQ(engine.CalculateAndSetMotorTable(p), 1u);
        ASSERT_EQ(chip->slopes.size(), 1u);
        EXPECT_EQ(chip->slopes[0], c.row) << c.time << " " << c.yres;
        EXPECT_EQ(p.wYStart, c.startAfter) << c.time << " " << c.yres;
    }

    chip->slopes.clear();
    engine.InitializeMotorTable();
    EXPECT_EQ(chip->slopes.size(), 9u);
    EXPECT_EQ(chip->slopes[0], (FakeChip::SlopeCall{1, 8, 1, 2, 510}));
    EXPECT_EQ(chip->slopes[1], (FakeChip::SlopeCall{-1, 7, 1, 2, 510}));
    EXPECT_EQ(chip->slopes[5], (FakeChip::SlopeCall{600, 3, 2, 4, 135}));
}

TEST_F(BookScanTest, CarriageLockTestMovesOutAndBack) {
    chip->home = 1; // never leaves home
    EXPECT_EQ(engine.CheckCarriageLock(), 0u);
    EXPECT_EQ(chip->moves, (std::vector<FakeChip::Move>{{0.01, 1000}, {0.01, -300}}));
    chip->home = 0;
    EXPECT_EQ(engine.CheckCarriageLock(), 1u);
    EXPECT_EQ(engine.m_AtCalPosition, 0);
}

TEST_F(BookScanTest, MarkEdgesGiveTheOrigin) {
    struct Case {
        const char* what;
        int rightEdge[4]; // last dark pixel on lines 0 to 3
        int lowerEdge;    // last dark line
        uint32_t found;
        uint16_t left, top;
    };
    const Case cases[] = {
        {"mark at 119 x 75", {119, 119, 119, 119}, 75, 1, 666, 1381},
        {"rounded down", {120, 121, 121, 121}, 10, 1, 190 + 4 * 120, 1081 + 40},
        {"edges add up to 7", {1, 2, 2, 2}, 75, 0, 666, 1383},
        {"no lower edge", {119, 119, 119, 119}, -1, 0, 666, 1383},
    };
    for (const Case& c : cases) {
        CBookScan::m_ViewLeft = 666;
        CBookScan::m_ViewTop = 1383;
        chip->image = [&](const sUniScanParam& p, uint16_t lines, uint8_t* buffer) {
            for (int r = 0; r < lines; ++r) {
                for (int x = 0; x < p.wPixels; ++x) {
                    const int edge = r < 4 ? c.rightEdge[r] : c.rightEdge[0];
                    const bool dark = x <= edge && r <= c.lowerEdge;
                    for (int ch = 0; ch < 3; ++ch)
                        buffer[(size_t(r) * p.wPixels + x) * 3 + ch] = dark ? 10 : 250;
                }
            }
        };
        EXPECT_EQ(engine.MarkDetect(), c.found) << c.what;
        EXPECT_EQ(CBookScan::m_ViewLeft, c.left) << c.what;
        EXPECT_EQ(CBookScan::m_ViewTop, c.top) << c.what;
    }
    const sUniScanParam& m = chip->requests.back();
    EXPECT_EQ(m.wXStart, 0);
    EXPECT_EQ(m.wYStart, 37); // 36, raised to the band's shortest start
    EXPECT_EQ(m.wPixels, 250);
    EXPECT_EQ(m.wLines, 375);
    EXPECT_EQ(m.wXRes, 600);
    EXPECT_EQ(m.fLineCorrection, 1);
    EXPECT_EQ(m.fStationary, 0);
}

TEST_F(BookScanTest, ReadScanDeliversWholeLinesAndNoMoreThanTheScanHas) {
    engine.m_ScanParam.wPixels = 10;
    engine.m_ScanParam.wLines = 3;
    engine.m_ScanParam.bBitsPerSample = 8;
    chip->image = [](const sUniScanParam& p, uint16_t lines, uint8_t* buffer) {
        std::fill_n(buffer, LineBytes(p) * lines, uint8_t(7));
    };
    uint8_t done = 9;
    std::vector<uint8_t> buffer(75, 0xEE); // 2.5 lines of 30 bytes
    ASSERT_EQ(engine.ReadScan(&done, buffer.data(), 75), 1u);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(buffer[59], 7);
    EXPECT_EQ(buffer[60], 0xEE);          // the half line is untouched
    EXPECT_EQ(chip->requests.size(), 1u); // programmed at the first read only

    EXPECT_EQ(engine.ReadScan(&done, buffer.data(), 29), 0u); // shorter than a line
    EXPECT_EQ(done, 0);
    EXPECT_EQ(engine.m_Status, kDriverStatusBadParameter);
    // One line is left for a buffer of ten: delivered, and the read told as short.
    engine.m_Status = kDriverStatusNone;
    std::vector<uint8_t> big(300, 0xEE);
    EXPECT_EQ(engine.ReadScan(&done, big.data(), 300), 0u);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(engine.m_Status, kDriverStatusBadParameter);
    EXPECT_EQ(big[29], 7);
    EXPECT_EQ(big[30], 0xEE);
    // Past the end: nothing, and a status that says so.
    engine.m_Status = kDriverStatusNone;
    EXPECT_EQ(engine.ReadScan(&done, big.data(), 300), 0u);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(engine.m_Status, kDriverStatusBadParameter);
    EXPECT_EQ(chip->requests.size(), 1u);
}

// The chip copies lines of the request it was programmed with: when that is not the engine's
// scan (set up anew since, or by a measurement), nothing is read into a buffer sized for it.
TEST_F(BookScanTest, ReadScanReadsNothingWhenTheChipRunsAnotherRequest) {
    engine.m_ScanParam.wPixels = 10;
    engine.m_ScanParam.wLines = 4;
    engine.m_ScanParam.bBitsPerSample = 8;
    int reads = 0;
    chip->image = [&](const sUniScanParam& p, uint16_t lines, uint8_t* buffer) {
        ++reads;
        std::fill_n(buffer, LineBytes(p) * lines, uint8_t(7));
    };
    uint8_t done = 0;
    std::vector<uint8_t> buffer(60);
    ASSERT_EQ(engine.ReadScan(&done, buffer.data(), 60), 1u);
    engine.m_ScanParam.wPixels = 5; // half the line the chip delivers
    EXPECT_EQ(engine.ReadScan(&done, buffer.data(), 60), 0u);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(engine.m_Status, kDriverStatusBadParameter);
    EXPECT_EQ(reads, 1);
}

TEST_F(BookScanTest, SecondGammaMapsSixteenBitScansOnly) {
    std::vector<uint16_t> inverse(65536);
    for (size_t i = 0; i < inverse.size(); ++i)
        inverse[i] = uint16_t(65535 - i);
    const uint32_t bytes = uint32_t(inverse.size() * 2);
    EXPECT_EQ(engine.SetSecondGamma(inverse.data(), 1, bytes), 1u);
    EXPECT_EQ(engine.SetSecondGamma(inverse.data(), 0, 0), 1u); // ignored
    EXPECT_EQ(engine.SetSecondGamma(inverse.data(), 4, 0), 1u); // ignored
    // A table shorter than its entries is refused and changes nothing.
    EXPECT_EQ(engine.SetSecondGamma(inverse.data() + 1, 2, bytes - 2), 0u);
    EXPECT_EQ(engine.m_Status, kDriverStatusBadParameter);
    EXPECT_EQ(engine.m_pGamma8[0x1234], 0xED);
    EXPECT_EQ(engine.m_pGamma8[65536 + 0x1234], 0x12);
    EXPECT_EQ(engine.m_pGamma16[2 * 65536 + 0x1234], 0x1234);

    struct Case {
        uint8_t bits, oneChannel;
        std::vector<uint16_t> expected; // of samples 0x1000, 0x2000, 0x3000
    };
    const Case cases[] = {
        {16, 0, {0xEFFF, 0x2000, 0x3000}},
        {16, 1, {0x1000}}, // one channel: the green table, one sample per pixel
    };
    for (const Case& c : cases) {
        engine.m_ScanParam.wPixels = 1;
        engine.m_ScanParam.wLines = 1;
        engine.m_ScanParam.bBitsPerSample = c.bits;
        engine.m_ScanParam.bOneChannel = c.oneChannel;
        engine.m_ScanParam.fGamma = 0;
        engine.m_FirstRead = 1;
        chip->image = [](const sUniScanParam& p, uint16_t, uint8_t* buffer) {
            const uint16_t raw[3] = {0x1000, 0x2000, 0x3000};
            std::memcpy(buffer, raw, LineBytes(p));
        };
        std::vector<uint16_t> samples(c.expected.size());
        uint8_t done = 0;
        ASSERT_EQ(engine.ReadScan(&done, reinterpret_cast<uint8_t*>(samples.data()),
                                  uint32_t(samples.size() * 2)),
                  1u);
        EXPECT_EQ(samples, c.expected) << int(c.oneChannel);
    }
    // 8-bit scans are the chip's business.
    engine.m_ScanParam.bBitsPerSample = 8;
    engine.m_ScanParam.bOneChannel = 0;
    engine.m_ScanParam.fGamma = 1;
    engine.m_FirstRead = 1;
    chip->image = [](const sUniScanParam&, uint16_t, uint8_t* b) { b[0] = 0x10; };
    uint8_t line[3] = {};
    uint8_t done = 0;
    ASSERT_EQ(engine.ReadScan(&done, line, 3), 1u);
    EXPECT_EQ(line[0], 0x10);
}

TEST_F(BookScanTest, ButtonHeldDownIsReportedOnce) {
    struct Step {
        uint16_t bits;
        uint32_t result;
        uint8_t byte0, byte1;
        uint8_t status;
    };
    const Step steps[] = {
        {0, 1, 0, 0, 0},        {2, 1, 0x80, 2, 0}, {2, 1, 0, 0, 0},    {2, 1, 0, 0, 0},
        {3, 0, 0, 0, 0},        {0, 1, 0, 0, 0},    {4, 1, 0x80, 4, 0}, {0, 1, 0, 0, 0},
        {0xFFFF, 0, 0, 0, 155}, // the buttons could not be read
    };
    int i = 0;
    for (const Step& s : steps) {
        chip->buttons = s.bits;
        READBUTTONINDEX index;
        std::memset(index.bytes, 0x55, sizeof index.bytes);
        EXPECT_EQ(engine.ReadPushButton(&index), s.result) << i;
        EXPECT_EQ(index.bytes[0], s.byte0) << i;
        EXPECT_EQ(index.bytes[1], s.byte1) << i;
        EXPECT_EQ(index.bytes[5], 0) << i;
        EXPECT_EQ(engine.m_Status, s.status) << i;
        ++i;
    }
}

TEST_F(BookScanTest, FurtherFilmFrameStartsFromTheCarriage) {
    struct Case {
        int16_t carriage;
        uint16_t start;
        std::vector<FakeChip::Move> moves;
        uint16_t startAfter;
    };
    const Case cases[] = {
        {2000, 1700, {{0.01, -1300}}, 1000}, // start behind the carriage: back 1300
        {2000, 2900, {{0.01, -100}}, 1000},  // close ahead: back to 1000 before it
        {2000, 3500, {}, 1500},              // far ahead: no move
    };
    for (const Case& c : cases) {
        chip->moves.clear();
        chip->position = c.carriage;
        engine.m_ModeJustSet = 0;
        engine.m_HoldCarriage = 1;
        sUniScanParam p;
        p.wYStart = c.start;
        p.dLineTime = 0.1; // fast: no band raises the start
        p.wYRes = 75;
        engine.Scan(p);
        EXPECT_EQ(chip->moves, c.moves) << c.start;
        EXPECT_EQ(chip->requests.back().wYStart, c.startAfter) << c.start;
    }
}

TEST_F(BookScanTest, StopScanReturnsTheCarriageUnlessAskedToKeepIt) {
    engine.m_WarmState = CBookScan::kWarmMeasure;
    engine.m_ScanParameter.bytes[33] = 1;
    ASSERT_EQ(engine.StopScan(), 1u);
    EXPECT_EQ(chip->goHomes, 0);
    EXPECT_EQ(engine.m_WarmState, CBookScan::kWarmMeasure);
    engine.m_ScanParameter.bytes[33] = 0;
    ASSERT_EQ(engine.StopScan(), 1u);
    EXPECT_EQ(chip->goHomes, 1);
    EXPECT_EQ(engine.m_WarmState, CBookScan::kWarmIdle);
}

TEST_F(BookScanTest, ServiceTests) {
    struct Case {
        uint8_t kind, a, b, c;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {32, 0, 1, 200, {"SetLampTimeout 60"}},
        {32, 0, 1, 255, {"SetLampTimeout 0"}},
        {32, 0, 0, 3, {"SetLampTimeout 12"}},
        {1, 0x21, 0, 0, {"SwitchLampPower 0 1"}},
        {1, 0x02, 0, 0, {"SwitchLampPower 1 1"}},
        {1, 0x00, 0, 0, {"SwitchLampPower 0 0", "SwitchLampPower 1 0", "SwitchLampPower 2 0"}},
        {1, 0x07, 0, 0, {}},
        {0, 0, 0, 0, {"SwitchLampPower 0 1", "SetMotorSelfTest 1 56000"}},
        {9, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        chip->calls.clear();
        EXPECT_EQ(engine.TestScanner(c.kind, c.a, c.b, c.c), 1u);
        EXPECT_EQ(chip->calls, c.calls) << int(c.kind) << " " << int(c.a);
    }
    // The carriage test moves the carriage out first: a carriage that never leaves home has
    // its lock closed, and the motor self-test is not run.
    chip->calls.clear();
    chip->moves.clear();
    chip->home = 1;
    EXPECT_EQ(engine.TestScanner(4, 0, 0, 0), 0u);
    EXPECT_EQ(engine.m_Status, 179);
    EXPECT_EQ(chip->calls, std::vector<std::string>{"SwitchLampPower 0 1"});
    EXPECT_EQ(chip->moves, (std::vector<FakeChip::Move>{{0.01, 1000}, {0.01, -300}}));
    // It leaves home, but the motor never brings it back: the poll ends after its limit.
    engine.m_Status = 0;
    chip->calls.clear();
    chip->home = 0;
    const UInt32 start = TickCount();
    EXPECT_EQ(engine.TestScanner(4, 0, 0, 0), 1u);
    EXPECT_EQ(chip->calls,
              (std::vector<std::string>{"SwitchLampPower 0 1", "SetMotorSelfTest 0 5600"}));
    EXPECT_GT(TickCount() - start, 1600u);
    chip->connected = 0;
    EXPECT_EQ(engine.TestScanner(9, 0, 0, 0), 0u);
    EXPECT_EQ(engine.m_Status, 155);
}

TEST_F(BookScanTest, ScanStartSendsShadingOnlyOnceTheStoresAreFilled) {
    ASSERT_EQ(engine.StartScan(), 1u);
    EXPECT_EQ(chip->calls, (std::vector<std::string>{"DownLoadGammaTable"}));
    chip->calls.clear();
    engine.m_WhiteShading.m_Calibrated = 1;
    ASSERT_EQ(engine.StartScan(), 1u);
    EXPECT_EQ(chip->calls,
              (std::vector<std::string>{"DownLoadShadingData 0", "DownLoadShadingData 1",
                                        "DownLoadGammaTable"}));
    EXPECT_EQ(engine.m_FirstRead, 1);
}

TEST(ShadingStore, DownloadPlanesPerResolutionClass) {
    CShadingData white;
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < CShadingData::kPlaneEntries; ++i)
            white.Plane(c)[i] = uint16_t(i);
    ASSERT_EQ(white.MakeDownloadData(1200), 1);
    const uint16_t* d = white.DownloadPlane(2);
    EXPECT_EQ((std::vector<uint16_t>(d, d + 5)), (std::vector<uint16_t>{1, 1, 1, 3, 5}));
    EXPECT_EQ(d[10751], 2 * 10751 - 3);
    EXPECT_EQ(d[21503], 225);
    EXPECT_EQ(white.m_DownloadCount, 10752);
    ASSERT_EQ(white.MakeDownloadData(600), 1);
    EXPECT_EQ(white.DownloadPlane(0)[7], 7);
    EXPECT_EQ(white.m_DownloadCount, 21504);

    CShadingData dark;
    dark.Plane(0)[7] = 10;
    dark.Plane(1)[21503] = 2;
    dark.m_DownloadCount = 100;
    white.AddDarkShadingData(dark, 2400);
    white.Sub2400ShadingData(dark, 2400);
    EXPECT_EQ(white.DownloadPlane(0)[7], 7);
    EXPECT_EQ(white.Plane(0)[7], 7);
    white.AddDarkShadingData(dark, 600);
    EXPECT_EQ(white.DownloadPlane(0)[7], 17);
    EXPECT_EQ(white.DownloadPlane(1)[21503], 227); // the target entry too
    white.Sub2400ShadingData(dark, 1200);
    EXPECT_EQ(white.Plane(0)[7], uint16_t(7 - 10)); // wraps
    EXPECT_EQ(white.Plane(1)[21503], 21503);        // beyond the dark count

    white.m_Valid = 0;
    EXPECT_EQ(white.MakeDownloadData(600), 0);
    EXPECT_EQ(white.DownloadPlane(1)[21503], 227);
    white.ClearShadingData();
    EXPECT_EQ(white.Plane(2)[500], 0);
}
