/*
 * Checks how a 65536-entry gamma curve is turned into a 256-entry inverse table and how that table
 * reaches the emulated chip. The InverseGamma tests call MakeInverseGamma directly and need no
 * scanner. The GammaDownloadTest cases go through SetGammaCurve, then read back the chip's table
 * memory and mode register 0x08. Their checks that nothing was written rely on the trace being
 * emptied once the driver is initialised.
 */
#include "AsicTestSupport.h"

#include "driver/asic/GammaDownload.h"

#include <functional>

using fv::emulator::TraceEntry;
using namespace fv::driver;

namespace {

// Samples f at each input index in rising order, giving one 8-bit output per input.
std::vector<uint8_t> Curve(const std::function<uint8_t(int32_t)>& f) {
    std::vector<uint8_t> curve(kGammaCurveEntries);
    for (int32_t i = 0; i < kGammaCurveEntries; ++i)
        curve[size_t(i)] = f(i);
    return curve;
}

class GammaDownloadTest : public fv::test::AsicTest {
protected:
    void SetUp() override {
        AsicTest::SetUp();
        ASSERT_EQ(GInitializeDriver(), 1);
        // Reading the trace empties it, so the traffic of the initialisation can't count against a
        // test.
        Trace();
    }

    // Tables count from 0 while SetGammaCurve counts channels from 1: channel 3 is read back as
    // table 2.
    std::array<uint16_t, 256> Table(int table) {
        return OnChip(
            [&](fv::emulator::Chip& c) { return fv::emulator::ReadGammaTable(c, table); });
    }
};

} // namespace

TEST(InverseGamma, RisingCurves) {
    InverseGamma inverse;
    auto identity = Curve([](int32_t i) { return uint8_t(i / 256); });
    ASSERT_TRUE(MakeInverseGamma(identity.data(), inverse));
    EXPECT_EQ(inverse.direction, 1);
    EXPECT_FALSE(inverse.lowClip);
    EXPECT_FALSE(inverse.highClip);
    // A rising curve stores the first input that reaches each output: 2 is first produced by input
    // 512.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(inverse.entries[size_t(v)], 256 * v);

    auto narrow = Curve([](int32_t i) { return uint8_t(10 + int64_t(i) * 190 / 65535); });
    ASSERT_TRUE(MakeInverseGamma(narrow.data(), inverse));
    EXPECT_TRUE(inverse.lowClip);
    EXPECT_TRUE(inverse.highClip);
    // With the low end clipped, entry 0 holds the curve's lowest output, 10, instead of an input.
    EXPECT_EQ(inverse.entries[0], 10);
    for (int v = 1; v < 10; ++v)
        EXPECT_EQ(inverse.entries[size_t(v)], 0);
    EXPECT_EQ(inverse.entries[10], 0);
    EXPECT_EQ(inverse.entries[200], 65535);
    for (int v = 201; v < 256; ++v)
        EXPECT_EQ(inverse.entries[size_t(v)], 0xFFFF);
    // Starts at 11 because output 10 begins at input 0, which has no predecessor to compare.
    // Output 11 begins at input 345.
    for (int v = 11; v < 200; ++v) {
        const uint16_t first = inverse.entries[size_t(v)];
        EXPECT_EQ(narrow[first], v);
        EXPECT_LT(narrow[first - 1u], v);
    }

    // Outputs jumped over map to the input where the run before the jump began.
    auto step = Curve([](int32_t i) { return uint8_t(i < 40000 ? 0 : 255); });
    ASSERT_TRUE(MakeInverseGamma(step.data(), inverse));
    EXPECT_EQ(inverse.entries[0], 0);
    EXPECT_EQ(inverse.entries[1], 0);
    EXPECT_EQ(inverse.entries[254], 0);
    EXPECT_EQ(inverse.entries[255], 40000);
}

TEST(InverseGamma, FallingConstantAndMixedCurves) {
    InverseGamma inverse;
    auto falling = Curve([](int32_t i) { return uint8_t(255 - i / 256); });
    ASSERT_TRUE(MakeInverseGamma(falling.data(), inverse));
    EXPECT_EQ(inverse.direction, -1);
    EXPECT_FALSE(inverse.lowClip || inverse.highClip);
    EXPECT_EQ(inverse.entries[0], 65535);
    // A falling curve stores the last input for each output: inputs 256 to 511 give 254, so entry
    // 254 is 511.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(inverse.entries[size_t(v)], (255 - v) * 256 + 255) << v;

    auto flat = Curve([](int32_t) { return uint8_t(128); });
    ASSERT_TRUE(MakeInverseGamma(flat.data(), inverse));
    EXPECT_EQ(inverse.direction, 0);
    EXPECT_TRUE(inverse.lowClip && inverse.highClip);
    EXPECT_EQ(inverse.entries[0], 128);
    // A constant curve is filled the opposite way to a rising one: 0xFFFF below its output and 0
    // above.
    EXPECT_EQ(inverse.entries[127], 0xFFFF);
    EXPECT_EQ(inverse.entries[128], 65535);
    EXPECT_EQ(inverse.entries[129], 0);

    // Climbs to 255 at input 32767 and falls back to 0, so an output has two separate input runs
    // and no single inverse.
    auto peak = Curve([](int32_t i) { return uint8_t(i < 32768 ? i / 128 : (65535 - i) / 128); });
    EXPECT_FALSE(MakeInverseGamma(peak.data(), inverse));
}

TEST_F(GammaDownloadTest, TablesGoToTheChannelsMemoryWithTheirMode) {
    auto narrow = Curve([](int32_t i) { return uint8_t(10 + int64_t(i) * 190 / 65535); });
    // Bit 0x40 marks a falling curve. Setting it beforehand shows that a rising curve clears it.
    ScanObj.m_Shadow[0x08].value = 0x40;
    ASSERT_EQ(SetGammaCurve(1, 65536, 1, narrow.data()), 1);
    EXPECT_EQ(Register(0x08), 0x24); // rising, channel 1 clipped at both ends
    EXPECT_EQ(Table(0)[0], 10);
    EXPECT_EQ(Table(0)[255], 0xFFFF);

    auto falling = Curve([](int32_t i) { return uint8_t(255 - i / 256); });
    ASSERT_EQ(SetGammaCurve(4, 65536, 1, falling.data()), 1);
    EXPECT_EQ(Table(1)[0], 65535); // channel 4 shares channel 2's memory
    EXPECT_EQ(Register(0x08) & 0x40, 0x40);
    ASSERT_EQ(SetGammaCurve(3, 65536, 1, falling.data()), 1);
    EXPECT_EQ(Table(2)[255], 255);
}

TEST_F(GammaDownloadTest, WrongArgumentsAndMixedCurvesWriteNothing) {
    auto identity = Curve([](int32_t i) { return uint8_t(i / 256); });
    auto peak = Curve([](int32_t i) { return uint8_t(i < 32768 ? i / 128 : (65535 - i) / 128); });
    // Each call spoils one argument: the length, the third argument, the pointer, the channel,
    // then the curve's shape.
    EXPECT_EQ(SetGammaCurve(1, 256, 1, identity.data()), 0);
    EXPECT_EQ(SetGammaCurve(1, 65536, 2, identity.data()), 0);
    EXPECT_EQ(SetGammaCurve(1, 65536, 1, nullptr), 0);
    EXPECT_EQ(SetGammaCurve(5, 65536, 1, identity.data()), 0);
    EXPECT_EQ(SetGammaCurve(2, 65536, 1, peak.data()), 0);
    EXPECT_TRUE(Trace().empty());

    // A chip that stays busy: the table is not written.
    fv::clock::UseSimulatedTime(0, 1'000'000);
    OnChip([](fv::emulator::Chip& c) { c.Motor().RunForever(); });
    EXPECT_EQ(SetGammaCurve(1, 65536, 1, identity.data()), 0);
    // Counts bulk transfers only, so other traffic during the wait doesn't fail the check.
    EXPECT_EQ(Count(Trace(), TraceEntry::Kind::BulkOut), 0u);
}
