#include "emulator/ScannerModel.h"

#include "ChipWrites.h"
#include "emulator/Chip.h"
#include "emulator/TestChart.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace fv::emulator;
namespace simclock = fv::clock;

namespace {

using fv::test::WritePair;
using fv::test::WriteTable;
using fv::test::WriteTriple;

constexpr uint8_t kStatusBusy = kStatusMotorBusy;
constexpr uint16_t kScan1 = 0x2000;
constexpr uint16_t kFast2 = 0x2080;

// A chip at 40 MHz (time unit 0.375 us), optical 2400, period multiplier 1, with a fast table
// {1000, 800, 600, 400} (U2 = 1) and a scan table {2000, 1000} (U1 = 1).
struct Rig {
    Chip chip;
    ScannerModel model{chip};

    Rig() {
        // A lamp at its steady light as soon as it is switched on.
        model.FlatbedLamp().SetOptions({LampFault::None, 0.6f, 0});
        chip.WriteUsbRegister(0x10, 0x50);
        chip.WriteRegister(0x05, 0x80);
        chip.WriteRegister(0x67, 0x00);
        chip.WriteRegister(0x68, 0x00);
        chip.WriteRegister(0x21, 1);
        chip.WriteRegister(0x5F, 2);
        WriteTable(chip, kScan1, {2000, 1000});
        WriteTable(chip, kFast2, {1000, 800, 600, 400});
    }

    uint8_t Status() { return chip.ReadRegister(kRegStatus); }
    bool Busy() { return Status() & kStatusBusy; }

    // A move of FEEDL steps with the fast slope; backward when asked.
    void Move(uint32_t feed, bool backward) {
        chip.WriteRegister(0x01, 0x00);
        WriteTriple(chip, 0x3D, feed);
        chip.WriteRegister(0x02, uint8_t(0x18 | (backward ? 0x04 : 0)));
        chip.WriteRegister(kRegGo, 0xFF);
    }

    // A scan of `lines` lines of `pixels` 8-bit colour pixels at 2400 dpi from x = 2000; the
    // carriage moves (one line per 1/2400 inch, line period 1000) or stays.
    void Scan(uint32_t lines, uint32_t pixels, bool moving) {
        chip.WriteRegister(0x04, 0x00);
        chip.WriteRegister(0x18, 0x00);
        chip.WriteRegister(0x34, 10);
        WritePair(chip, 0x2C, 2400);
        WritePair(chip, 0x30, 2010);
        WritePair(chip, 0x32, 2010 + pixels);
        WritePair(chip, 0x38, 1000);
        WriteTriple(chip, 0x25, lines);
        WriteTriple(chip, 0x3D, 1);
        chip.WriteRegister(0x02, moving ? 0x10 : 0x00);
        chip.WriteRegister(0x03, 0x10); // lamp on
        chip.WriteRegister(0x01, 0x01);
        chip.WriteRegister(kRegGo, 0xFF);
    }

    uint32_t DataCount() {
        return uint32_t(chip.ReadRegister(0x43) << 8) | chip.ReadRegister(0x44);
    }
    uint32_t LinesScanned() {
        return uint32_t(chip.ReadRegister(0x4B) << 16) | uint32_t(chip.ReadRegister(0x4C) << 8) |
               chip.ReadRegister(0x4D);
    }
    bool Read(std::vector<uint8_t>& bytes) {
        auto port = chip.Port(kRegDataReadPort);
        port->Announce(BulkDirection::ToHost, uint32_t(bytes.size()));
        return port->Read(bytes);
    }
};

} // namespace

// Forward 1000 steps: (1000 + 2 x 4) / 1 = 1008 units in 0.375 x (2 x 2800 + 1000 x 400) us.
TEST(EmulatorMechanics, MovesTakeTheirTimeAndEndWhereTheTablesSay) {
    simclock::ScopedSimulatedTime time(0);
    Rig rig;
    EXPECT_TRUE(rig.Status() & kStatusHome);
    rig.Move(1000, false);
    EXPECT_TRUE(rig.Busy());
    EXPECT_TRUE(rig.chip.ReadRegister(kRegMotorStatus) & kMotorStatusBusy);
    simclock::Advance(152099);
    EXPECT_TRUE(rig.Busy());
    EXPECT_FALSE(rig.Status() & kStatusHome);
    EXPECT_LT(rig.model.CarriageUnit().Position(), 1008.0);
    simclock::Advance(2);
    EXPECT_FALSE(rig.Busy());
    EXPECT_DOUBLE_EQ(rig.model.CarriageUnit().Position(), 1008.0);

    // Backward with a feed far beyond the position: the chip stops at the home sensor.
    rig.Move(120000, true);
    EXPECT_TRUE(rig.Busy());
    simclock::Advance(1'000'000);
    EXPECT_FALSE(rig.Busy());
    EXPECT_DOUBLE_EQ(rig.model.CarriageUnit().Position(), 0.0);
    EXPECT_TRUE(rig.Status() & kStatusHome);
}

TEST(EmulatorMechanics, LockedCarriageAndMotorFaults) {
    simclock::ScopedSimulatedTime time(0);
    {
        Rig rig;
        rig.model.CarriageUnit().SetLocked(true);
        rig.Move(1000, false);
        EXPECT_TRUE(rig.Busy());
        simclock::Advance(200'000);
        EXPECT_FALSE(rig.Busy());
        EXPECT_TRUE(rig.Status() & kStatusHome);
    }
    {
        Rig rig;
        rig.model.SetMotorNeverStops(true);
        rig.Move(1000, false);
        simclock::Advance(3'600'000'000);
        EXPECT_TRUE(rig.Busy());
        rig.chip.WriteRegister(0x02, 0x08); // motor power off does not help either
        EXPECT_TRUE(rig.Busy());
    }
    {
        Rig rig;
        rig.Move(1000, false);
        simclock::Advance(76'050);
        rig.chip.WriteRegister(0x02, 0x08); // motor off: the carriage stops where it is
        EXPECT_FALSE(rig.Busy());
        const double stopped = rig.model.CarriageUnit().Position();
        EXPECT_GT(stopped, 0.0);
        simclock::Advance(1'000'000);
        EXPECT_DOUBLE_EQ(rig.model.CarriageUnit().Position(), stopped);
    }
}

// The host's lock test: 1000 units forward, 300 back. A free carriage stands 700 units out, off
// the home sensor; a locked one never left home. Either way the moves take their time.
TEST(EmulatorMechanics, LockTestMovesSeeALockedCarriageAtHome) {
    simclock::ScopedSimulatedTime time(0);
    for (bool locked : {false, true}) {
        Rig rig;
        rig.model.CarriageUnit().SetLocked(locked);
        rig.Move(992, false); // 992 + 2 x 4 fast steps = 1000
        EXPECT_TRUE(rig.Busy());
        simclock::Advance(1'000'000);
        rig.Move(292, true);
        EXPECT_TRUE(rig.Busy());
        simclock::Advance(1'000'000);
        EXPECT_FALSE(rig.Busy());
        EXPECT_DOUBLE_EQ(rig.model.CarriageUnit().Position(), locked ? 0.0 : 700.0);
        EXPECT_EQ(bool(rig.Status() & kStatusHome), locked);
    }
}

// A power loss mid-move stops the motor and leaves the carriage where it stood; a scan running
// then ends with nothing more to read.
TEST(EmulatorMechanics, PowerLossStopsTheCarriageAndTheScan) {
    simclock::ScopedSimulatedTime time(0);
    Rig rig;
    rig.Move(1000, false);
    simclock::Advance(76'050); // about halfway
    const double halfway = rig.model.CarriageUnit().Position();
    rig.chip.PowerLoss();
    EXPECT_FALSE(rig.Busy());
    simclock::Advance(1'000'000);
    EXPECT_DOUBLE_EQ(rig.model.CarriageUnit().Position(), halfway);
    EXPECT_GT(halfway, 100.0);
    EXPECT_LT(halfway, 900.0);

    Rig scanning;
    scanning.Scan(100, 10, false);
    simclock::Advance(10'000);
    ASSERT_GT(scanning.DataCount(), 0u);
    scanning.chip.PowerLoss();
    EXPECT_FALSE(scanning.Busy());
    EXPECT_EQ(scanning.DataCount(), 0u);
    EXPECT_FALSE(scanning.model.ScanHasData());
}

// Lines come at the line period (1000 x 0.375 us) after the feed: buffer empty until the first
// one, then the counters follow; the motor stops after the last line.
TEST(EmulatorScanModel, LinesComeAtTheLinePeriodAndTheCountersFollow) {
    simclock::ScopedSimulatedTime time(0);
    Rig rig;
    rig.Scan(4, 10, false);
    EXPECT_TRUE(rig.Busy());
    EXPECT_TRUE(rig.Status() & kStatusBufferEmpty);
    EXPECT_EQ(rig.DataCount(), 0u);
    simclock::Advance(375);
    EXPECT_FALSE(rig.Status() & kStatusBufferEmpty);
    EXPECT_EQ(rig.DataCount(), 15u); // 30 bytes
    EXPECT_EQ(rig.LinesScanned(), 1u);
    simclock::Advance(3 * 375);
    EXPECT_EQ(rig.LinesScanned(), 4u);
    EXPECT_FALSE(rig.Busy());

    std::vector<uint8_t> all(120);
    EXPECT_TRUE(rig.Read(all));
    EXPECT_TRUE(rig.Status() & kStatusBufferEmpty);
    EXPECT_FALSE(rig.model.ScanHasData());
    // A stationary scan at home sees the white strip in every line: 8-bit samples of the
    // front end at its register codes 0 (gain level 0.735): 0.735 x 38500 / 256 = 110.
    for (uint8_t v : all)
        EXPECT_EQ(v, uint8_t(208.0 / 283.0 * 38500.0 / 256.0));

    rig.chip.WriteRegister(kRegClearCount, 0x01);
    EXPECT_EQ(rig.LinesScanned(), 0u);
}

// Scans are counted as they start; moves are not scans.
TEST(EmulatorScanModel, CountsTheScansItStarts) {
    simclock::ScopedSimulatedTime time(0);
    Rig rig;
    EXPECT_EQ(rig.model.ScansStarted(), 0u);
    rig.Move(100, false);
    simclock::Advance(1'000'000);
    EXPECT_EQ(rig.model.ScansStarted(), 0u);
    rig.Scan(2, 10, false);
    simclock::Advance(1'000'000);
    rig.Scan(2, 10, true);
    EXPECT_EQ(rig.model.ScansStarted(), 2u);
}

TEST(EmulatorScanModel, ReadsWaitForLinesOnTheClockAndFailWhenNoneWillCome) {
    simclock::ScopedSimulatedTime time(0);
    Rig rig;
    rig.Scan(100, 10, true);
    std::vector<uint8_t> bytes(30 * 100);
    const uint64_t before = simclock::NowMicros();
    EXPECT_TRUE(rig.Read(bytes));
    EXPECT_GE(simclock::NowMicros() - before, uint64_t(100 * 375));

    Rig never;
    never.model.SetDataNeverComes(true);
    never.Scan(10, 10, false);
    simclock::Advance(1'000'000);
    EXPECT_EQ(never.DataCount(), 0u);
    EXPECT_TRUE(never.Status() & kStatusBufferEmpty);
    std::vector<uint8_t> line(30);
    EXPECT_FALSE(never.Read(line));
}

// The host's stop: cancel the bulk read (pending data dropped), line count 0 with threshold
// 0xFF; the counter keeps the lines scanned, the carriage ends after them and its run-out.
TEST(EmulatorScanModel, CancelFlushesAndStopFreezesTheCount) {
    simclock::ScopedSimulatedTime time(0);
    Rig rig;
    rig.chip.WriteRegister(0x69, 3); // scan table 3: six entries of run-out
    rig.Scan(1000, 10, true);
    const uint64_t feed = uint64_t(0.375 * (1 * 1000 + 3000)); // FEEDL x last + acceleration
    simclock::Advance(feed + 10 * 375);
    EXPECT_EQ(rig.LinesScanned(), 10u);
    std::vector<uint8_t> some(45);
    EXPECT_TRUE(rig.Read(some));
    rig.chip.DiscardImageData();
    EXPECT_EQ(rig.DataCount(), 0u);

    WriteTriple(rig.chip, 0x25, 0);
    rig.chip.WriteRegister(kRegBufferThreshold, 0xFF);
    EXPECT_FALSE(rig.Busy());
    simclock::Advance(1'000'000);
    EXPECT_EQ(rig.LinesScanned(), 10u);
    EXPECT_EQ(rig.DataCount(), 0u);
    // top: FEEDL / U1 - 1 + a = 1 - 1 + 2 = 2; then 10 lines and 6 steps of run-out.
    EXPECT_DOUBLE_EQ(rig.model.CarriageUnit().Position(), 2.0 + 10.0 + 6.0);
    rig.Move(120000, true); // the return home keeps the count
    EXPECT_EQ(rig.LinesScanned(), 10u);
}

TEST(EmulatorScanModel, ScanEndsByClearingTheEnableBitAndGoesHomeOnItsOwn) {
    simclock::ScopedSimulatedTime time(0);
    Rig rig;
    rig.Scan(50, 10, true);
    simclock::Advance(10'000);
    rig.chip.WriteRegister(0x01, 0x00);
    EXPECT_FALSE(rig.Busy());
    const uint32_t lines = rig.LinesScanned();
    EXPECT_GT(lines, 0u);
    EXPECT_LT(lines, 50u);

    rig.chip.WriteRegister(0x02, 0x30); // motor power and automatic return home
    rig.chip.WriteRegister(0x01, 0x01);
    rig.chip.WriteRegister(kRegGo, 0xFF);
    simclock::Advance(60'000);
    EXPECT_FALSE(rig.Busy());
    EXPECT_TRUE(rig.Status() & kStatusHome);
    EXPECT_EQ(rig.LinesScanned(), 50u);
}

TEST(EmulatorScanModel, LampAndFilmAdapterLines) {
    Rig rig;
    rig.chip.WriteRegister(0x03, 0x10);
    EXPECT_TRUE(rig.Status() & kStatusLampLit);
    rig.chip.WriteRegister(0x03, 0x00);
    EXPECT_FALSE(rig.Status() & kStatusLampLit);

    rig.chip.WriteRegister(kRegGpioDirection, 0x0C); // bit 5 an input
    rig.chip.WriteRegister(kRegGpioData, 0x04);
    EXPECT_EQ(rig.chip.ReadRegister(kRegGpioData), 0x24); // no adapter by default
    rig.model.SetFilmAdapterAttached(true);
    EXPECT_EQ(rig.chip.ReadRegister(kRegGpioData), 0x04);
}

// Every scan takes the lamp's light at its start: 8-bit white = 0.735 x (36000 x light + 2500)
// / 256 at front-end codes 0, so 38 for a new cold tube (0.3), 110 once steady, 89 for a flickering
// tube's dip (0.8) on every other exposure, and 7 (the dark level) for a tube that never lights.
TEST(EmulatorScanModel, ScansSeeTheLampsLight) {
    simclock::ScopedSimulatedTime time(0);
    const struct {
        const char* name;
        LampOptions lamp;
        std::vector<uint8_t> firstScan;  // its three lines
        std::vector<uint8_t> secondScan; // 20 s later
    } cases[] = {
        {"warming", {}, {38, 38, 38}, {110, 110, 110}},
        {"flickering", {LampFault::Flickers, 0.6f, 0}, {110, 89, 110}, {89, 110, 89}},
        {"dead", {LampFault::NeverLights, 0.6f, 0}, {7, 7, 7}, {7, 7, 7}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.model.FlatbedLamp().SetOptions(c.lamp);
        for (const auto* expected : {&c.firstScan, &c.secondScan}) {
            rig.Scan(3, 10, false);
            std::vector<uint8_t> lines(90);
            ASSERT_TRUE(rig.Read(lines)) << c.name;
            for (size_t line = 0; line < 3; ++line)
                EXPECT_EQ(lines[line * 30 + 4], (*expected)[line]) << c.name << " line " << line;
            simclock::Advance(20'000'000);
        }
    }
}

// The lamp timer (one minute here) counts from the scanner's last use (a move or a scan); when it
// runs out the chip clears the lamp's power bit and its lit bit.
TEST(EmulatorScanModel, UseKeepsTheLampTimerFromRunningOut) {
    simclock::ScopedSimulatedTime time(0);
    Rig rig;
    rig.chip.WriteRegister(0x03, 0x91);
    simclock::Advance(50'000'000);
    rig.chip.WriteRegister(0x01, 0x00);
    rig.chip.WriteRegister(kRegGo, 0xFF); // a move without motor power
    simclock::Advance(59'999'999);
    EXPECT_TRUE(rig.Status() & kStatusLampLit);
    EXPECT_EQ(rig.chip.ReadRegister(0x03), 0x91);
    simclock::Advance(1);
    EXPECT_FALSE(rig.Status() & kStatusLampLit);
    EXPECT_EQ(rig.chip.ReadRegister(0x03), 0x81);
}

TEST(EmulatorScanModel, DisablingAFinishedScanLeavesItsReturnHomeAlone) {
    simclock::ScopedSimulatedTime time(0);
    Rig rig;
    rig.Scan(20, 10, true);
    rig.chip.WriteRegister(0x02, 0x30); // the return home is decided at the go register
    rig.chip.WriteRegister(0x01, 0x01);
    rig.chip.WriteRegister(kRegGo, 0xFF);
    // Feed 1500 us, 20 lines to 9000 us, run-out to 9375 us at 2 + 20 + 2 = 24, then home at
    // 0.375 x 400 us per unit: halfway back at about 11200 us.
    simclock::Advance(11'200);
    const double returning = rig.model.CarriageUnit().Position();
    EXPECT_GT(returning, 5.0);
    EXPECT_LT(returning, 19.0);
    rig.chip.WriteRegister(0x01, 0x00);
    EXPECT_TRUE(rig.Busy());
    EXPECT_LE(rig.model.CarriageUnit().Position(), returning);
    simclock::Advance(1'000'000);
    EXPECT_TRUE(rig.Status() & kStatusHome);
    EXPECT_EQ(rig.LinesScanned(), 20u);
}

// The red patch's top-left corner scanned through the registers at several resolutions: after
// the host's realignment (colour c from line j + c x 32 / pitch, even pixels 4 / pitch lines
// later at 2400 dpi) all three colours turn at output row 10 and at the column where the
// chart puts the patch: the first whose middle lies on it (column 6, or 7 where the window's
// start lost its bit 0).
TEST(EmulatorScanModel, ChartCornerLandsWhereTheChartPutsIt) {
    namespace chart = fv::emulator::chart;
    const chart::Rect patch = chart::PatchRect(2); // blue sky, lid and paper above it
    for (uint32_t dpi : {2400u, 1200u, 600u, 300u, 75u}) {
        simclock::ScopedSimulatedTime time(0);
        Rig rig;
        const uint32_t pitch = 2400 / dpi;
        const uint32_t speed = dpi == 2400 ? 1 : dpi == 1200 ? 2 : 4;
        const uint32_t left = uint32_t(patch.x) - 6 * pitch;
        const uint32_t pixels = 16;
        const uint32_t start = (10 + left / speed) & ~1u;
        // The start pixel loses its bit 0, which can move the window left by one cell.
        const uint32_t firstX = (start - 10) * speed;
        const uint32_t edge = (uint32_t(patch.x) - firstX - pitch / 2 + pitch - 1) / pitch;
        const uint32_t shift = 32 / pitch;
        const uint32_t stagger = dpi == 2400 ? 4 : 0;
        const uint32_t lines = 20 + 2 * shift + stagger;
        {
            Chip& chip = rig.chip;
            chip.WriteRegister(0x04, 0x00);
            chip.WriteRegister(0x18, uint8_t(speed - 1));
            chip.WriteRegister(0x34, 10);
            WritePair(chip, 0x2C, std::min(speed * dpi, 2400u));
            WritePair(chip, 0x30, start);
            WritePair(chip, 0x32, start + pixels * pitch / speed);
            WritePair(chip, 0x38, pitch * 1000);
            WriteTriple(chip, 0x25, lines);
            // Line 0 at 10 lines above the patch: top = FEEDL - 1 + a with a = 2.
            WriteTriple(chip, 0x3D, uint32_t(patch.y) - 10 * pitch - 2 + 1);
            chip.WriteRegister(0x02, 0x10);
            chip.WriteRegister(0x03, 0x10);
            chip.WriteRegister(0x01, 0x01);
            chip.WriteRegister(kRegGo, 0xFF);
        }
        std::vector<uint8_t> raw(size_t(lines) * pixels * 3);
        ASSERT_TRUE(rig.Read(raw)) << dpi;
        auto sample = [&](uint32_t line, uint32_t pixel, uint32_t c) {
            return raw[(size_t(line) * pixels + pixel) * 3 + c];
        };
        auto realigned = [&](uint32_t j, uint32_t k, uint32_t c) {
            return sample(j + c * shift + (k % 2 == 0 ? stagger : 0), k, c);
        };
        for (uint32_t j = 0; j < 20; ++j) {
            for (uint32_t k = 0; k < pixels; ++k) {
                for (uint32_t c = 0; c < 3; ++c) {
                    const bool onPatch = j >= 10 && k >= edge;
                    EXPECT_EQ(realigned(j, k, c) == realigned(19, pixels - 1, c), onPatch)
                        << dpi << " dpi, row " << j << " column " << k << " colour " << c;
                }
            }
        }
    }
}

// Shading slots: a full download gives output pixel k the slot of its sensor pixel at the
// scan's sampling (x / (S x 2400 / H)) after two lead slots; area shading gives it slot k.
TEST(EmulatorScanModel, ShadingSlotsOfFullAndAreaDownloads) {
    struct Case {
        bool area;
        size_t slot; // the slot that doubles output pixel 3
    };
    // 600 dpi (S = 4) from x = 2000: pixel 3 lies at x = 2012, sensor pixel 503.
    for (Case c : {Case{false, 503 + 2}, Case{true, 3}}) {
        simclock::ScopedSimulatedTime time(0);
        Rig rig;
        Chip& chip = rig.chip;
        std::vector<uint16_t> words(size_t(600) * 6 / 510 * 512 + 512);
        for (size_t slot = 0; slot < 600; ++slot) {
            const size_t w = slot / 85 * 512 + slot % 85 * 6;
            for (size_t colour = 0; colour < 3; ++colour)
                words[w + 2 * colour + 1] = slot == c.slot ? 16384 : 8192;
        }
        WriteTable(chip, 0, words);
        chip.WriteRegister(0x04, 0x40); // 16-bit
        chip.WriteRegister(0x18, 0x03);
        chip.WriteRegister(0x34, 10);
        WritePair(chip, 0x2C, 2400);
        WritePair(chip, 0x30, 10 + 500);
        WritePair(chip, 0x32, 10 + 500 + 8);
        WritePair(chip, 0x38, 1000);
        WriteTriple(chip, 0x25, 1);
        chip.WriteRegister(0x02, 0x00);
        chip.WriteRegister(0x03, 0x00); // lamp off: dark current and pedestal only
        chip.WriteRegister(0x01, uint8_t(0x21 | (c.area ? 0x02 : 0)));
        chip.WriteRegister(kRegGo, 0xFF);
        std::vector<uint8_t> line(8 * 6);
        ASSERT_TRUE(rig.Read(line));
        auto red = [&](size_t k) { return uint16_t(line[k * 6] | (line[k * 6 + 1] << 8)); };
        // Lamp off at codes 0: 0.735 x 2500 = 1837; doubled where the gain is 2.0.
        EXPECT_EQ(red(2), 1837) << c.area;
        EXPECT_EQ(red(3), 3674) << c.area;
        EXPECT_EQ(red(4), 1837) << c.area;
    }
}
