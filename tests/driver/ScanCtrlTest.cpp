/*
 * Drives a ScanCtrl against the emulated chip and checks both ends of each operation. Many tests
 * put a value straight into the controller's shadow registers, call one method, and compare the
 * register the chip ends up with or the recorded USB traffic. Reading the trace also empties it,
 * so a bare Trace() call discards earlier traffic and the next check covers just what follows.
 * Several checks therefore depend on the order of these reads. Refused calls are expected to
 * return false and, where the trace is checked, to send nothing.
 */
#include "AsicTestSupport.h"

#include "toolbox/Memory.h"
#include "toolbox/Timer.h"

#include <functional>

using fv::emulator::Chip;
using fv::emulator::TraceEntry;

namespace {

// Holds one controller per test. It is built with the fixture object, before SetUp runs, and is
// used only once the base SetUp has finished.
class ScanCtrlTest : public fv::test::AsicTest {
protected:
    void SetUp() override {
        AsicTest::SetUp();
        ctrl->GetDeviceFeatures();
        // Drops the traffic of the feature query, so that tests comparing whole traces start from
        // an empty one.
        Trace();
    }

    std::unique_ptr<ScanCtrl> ctrl = std::make_unique<ScanCtrl>();
};

} // namespace

// The cases share one controller and must stay in this order: the last one keeps the 0x2000 table
// address of the third and turns its line buffer of 63240 into 62992. In these cases the
// acceleration is the low two bits of register 0x18 plus one, so 0x13 gives 4.
TEST_F(ScanCtrlTest, ConfigurationChoosesTheSensorModeGeometry) {
    struct Case {
        uint8_t mode;
        uint8_t speed;
        uint32_t resolution;
        uint16_t firstTable;
        uint32_t lineBuffer;
        uint8_t acceleration;
    };
    // Mode 3 keeps the previous addresses and buffer, which it scales again.
    const Case cases[] = {
        {0x00, 0x10, 600, 0x0800, 112200, 1},
        {0x40, 0x11, 1200, 0x1000, 95880, 2},
        {0x80, 0x13, 2400, 0x2000, 63240, 4},
        {0xC0, 0x12, 600, 0x2000, 62992, 3},
    };
    for (const Case& c : cases) {
        std::vector<RegRec> table(0xA0, RegRec{0x11, 1});
        table[0x05] = {c.mode, 1};
        table[0x18] = {c.speed, 1};
        // A non-zero value just past the count of 0x9F, so that its clearing can be seen. The last
        // register taken from the table is 0x9E.
        ctrl->m_Shadow[0x9F] = {0x77, 1};
        ASSERT_TRUE(ctrl->SetConfig(table.data(), 0x9F));
        EXPECT_EQ(ctrl->m_OpticalResolution, c.resolution) << int(c.mode);
        EXPECT_EQ(ctrl->m_XBaseResolution, c.resolution);
        EXPECT_EQ(ctrl->m_TableAddress[IMotor::kScanTable1], c.firstTable);
        EXPECT_EQ(ctrl->m_TableAddress[IMotor::kFastTable2], c.firstTable + 0x80);
        EXPECT_EQ(ctrl->m_LineBufferSize, c.lineBuffer) << int(c.mode);
        EXPECT_EQ(ctrl->m_Acceleration, c.acceleration);
        // Registers beyond the count are cleared.
        EXPECT_EQ(ctrl->m_Shadow[0x9F].value, 0);
        EXPECT_EQ(ctrl->m_Shadow[0x9E].flags, 1);
    }
    // SetConfig fills in the controller's own state only; nothing goes to the chip.
    EXPECT_TRUE(Trace().empty());
}

// The clocks 12, 24, 30, 48, 60 and 40 are numbered 0 to 5. The first clock's number goes to bits
// 3:1, the second's to bits 6:4, and bit 8 of the first argument becomes bit 7. For 0x11E and 40
// that is 0x80 for the flag, 2 << 1 for 30 and 5 << 4 for 40, together 0xD4.
TEST_F(ScanCtrlTest, ClockCodesReachTheUsbInterfaceRegister) {
    struct Case {
        uint32_t first, second;
        uint8_t code;
    };
    const Case cases[] = {{48, 48, 0x36}, {0x0130, 48, 0xB6}, {30, 30, 0x24}, {0x11E, 40, 0xD4},
                          {12, 12, 0x00}, {60, 24, 0x18},     {24, 60, 0x42}};
    for (const Case& c : cases) {
        ASSERT_TRUE(ctrl->SetScannerClock(c.first, c.second));
        EXPECT_EQ(OnChip([](Chip& chip) { return chip.UsbRegister(0x10); }), c.code)
            << c.first << " " << c.second;
    }
}

TEST_F(ScanCtrlTest, InitiateSendsTheFlaggedRegistersInOrder) {
    // The flags are set out of order, yet the registers must go out by rising number in a single
    // write. Register 0x3C below has a value but no flag, so it must not appear.
    for (uint8_t reg : {0x9F, 0x01, 0x40, 0x05})
        ctrl->m_Shadow[reg] = {uint8_t(reg ^ 0x3C), UsbScan::kShadowRestore};
    ctrl->m_Shadow[0x3C] = {0x99, 0};
    ctrl->m_RawBufferSize = 4096;
    ctrl->m_RingIndex = 3;
    const RegTable tables[2] = {};
    ctrl->SetScanConfig(tables, 2);
    ASSERT_TRUE(ctrl->Initiate());
    EXPECT_EQ(PairWrites(Trace()), (std::vector<std::vector<uint8_t>>{
                                       {0x01, 0x3D, 0x05, 0x39, 0x40, 0x7C, 0x9F, 0xA3}}));
    EXPECT_NE(ctrl->m_RawBuffer.get(), nullptr);
    EXPECT_EQ(ctrl->m_RingIndex, 0u);
    EXPECT_EQ(ctrl->m_ConfigTables, nullptr);
    EXPECT_EQ(ctrl->m_ConfigTableCount, 0);

    // Without memory for the raw buffer nothing is sent.
    fv::memory::SetTempFreeMemForTesting(0);
    fv::memory::FailNextAllocationsForTesting(1);
    EXPECT_FALSE(ctrl->Initiate());
    fv::memory::SetTempFreeMemForTesting(-1);
    EXPECT_TRUE(Trace().empty());
    ctrl->Terminate();
    EXPECT_EQ(ctrl->m_RawBuffer.get(), nullptr);
}

TEST_F(ScanCtrlTest, PerModeRegisterSetsAreStoredAndSentWhole) {
    uint8_t colour[] = {0x16, 0x3B, 0x18, 0x11, 0x5A, 0x40};
    uint8_t lineArt[] = {0x52, 0x0F};
    // The count is in register and value pairs, so 3 covers the six bytes of colour.
    const RegTable tables[2] = {{3, colour}, {1, lineArt}};
    EXPECT_FALSE(ctrl->WriteConfigTable(0)); // no tables yet
    ctrl->SetScanConfig(tables, 2);
    EXPECT_FALSE(ctrl->WriteConfigTable(2));
    EXPECT_FALSE(ctrl->WriteConfigTable(-1));
    EXPECT_TRUE(Trace().empty());
    ASSERT_TRUE(ctrl->WriteConfigTable(0));
    EXPECT_EQ(PairWrites(Trace()),
              (std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(colour, colour + 6)}));
    // A sent set must also reach the shadow, because later single-bit changes start from there.
    EXPECT_EQ(ctrl->m_Shadow[0x18].value, 0x11);
    EXPECT_EQ(Register(0x5A), 0x40);
}

TEST_F(ScanCtrlTest, SingleBitOperationsKeepTheOtherBits) {
    ctrl->m_Shadow[0x1E].value = 0x13;
    // The time fills the upper four bits at 30 per unit: 300 gives 10, hence 0xA3 with the low 3
    // kept.
    ctrl->SetASICWatchTime(300);
    EXPECT_EQ(Register(0x1E), 0xA3);
    ctrl->SetASICWatchTime(900); // beyond 15 units
    EXPECT_EQ(Register(0x1E), 0xF3);

    struct Case {
        const char* name;
        std::function<bool(ScanCtrl&)> call;
        uint8_t reg, before, after;
    };
    const Case cases[] = {
        {"scan on", [](ScanCtrl& s) { return s.EnableScan(1); }, 0x01, 0x22, 0x23},
        {"watchdog on", [](ScanCtrl& s) { return s.EnableASICWatchDog(1); }, 0x01, 0x22, 0x62},
        {"backward", [](ScanCtrl& s) { return s.SetScanForward(0); }, 0x09, 0x20, 0x28},
        {"forward", [](ScanCtrl& s) { return s.SetScanForward(1); }, 0x09, 0x28, 0x20},
        {"lamp off", [](ScanCtrl& s) { return s.SetLampOnOff(0); }, 0x03, 0x9D, 0x8D},
        {"film lamp", [](ScanCtrl& s) { return s.SetXPLampOnOff(1); }, 0x03, 0x9D, 0xBD},
        {"period 8", [](ScanCtrl& s) { return s.SetPeriodTime(8); }, 0x1C, 0x60, 0x63},
        {"period 3", [](ScanCtrl& s) { return s.SetPeriodTime(3); }, 0x1C, 0x65, 0x60},
        {"gpio 3", [](ScanCtrl& s) { return s.GPIO_ASIC(3, 1); }, 0x6F, 0x80, 0x84},
        {"gpio 17", [](ScanCtrl& s) { return s.GPIO_ASIC(17, 1); }, 0x6B, 0x30, 0x31},
    };
    for (const Case& c : cases) {
        // Only the shadow gets the starting value, so the expected result shows that the method
        // builds its write from the shadow and not from the chip.
        ctrl->m_Shadow[c.reg].value = c.before;
        ASSERT_TRUE(c.call(*ctrl)) << c.name;
        EXPECT_EQ(Register(c.reg), c.after) << c.name;
    }
    // The last period set was 3, which has no code of its own: the register got code 0, but the
    // multiplier is still remembered as 3.
    EXPECT_EQ(ctrl->m_PeriodMultiplier, 3);
    // This output works the other way round: switching it on clears bit 1, so 0x0F becomes 0x0D.
    ctrl->m_Shadow[0x6D].value = 0x0F;
    ASSERT_TRUE(ctrl->GPIO_ASIC(2, 1));
    EXPECT_EQ(Register(0x6D), 0x0D);

    Trace();
    EXPECT_FALSE(ctrl->GPIO_ASIC(0, 1));
    EXPECT_FALSE(ctrl->GPIO_ASIC(19, 1));
    EXPECT_FALSE(ctrl->CancelScan());
    EXPECT_TRUE(Trace().empty());
}

// With bit 7 already set, the lamp goes on with that bit cleared first and set again by a second
// write, which restarts the timer. With bit 7 clear, one write is enough and the bit stays clear.
TEST_F(ScanCtrlTest, LampOnRestartsARunningLampTimer) {
    ctrl->m_Shadow[0x03].value = 0x8D;
    ASSERT_TRUE(ctrl->SetLampOnOff(1));
    EXPECT_EQ(PairWrites(Trace()), (std::vector<std::vector<uint8_t>>{{0x03, 0x1D}, {0x03, 0x9D}}));
    ctrl->m_Shadow[0x03].value = 0x0D;
    ASSERT_TRUE(ctrl->SetLampOnOff(1));
    EXPECT_EQ(PairWrites(Trace()), (std::vector<std::vector<uint8_t>>{{0x03, 0x1D}}));
}

TEST_F(ScanCtrlTest, SensorTimesAndGainLaw) {
    ASSERT_TRUE(ctrl->SetCISExposureTime(0x1234, 0x5678, 0x9ABC));
    for (auto [reg, value] : {std::pair{0x10, 0x12}, {0x11, 0x34}, {0x14, 0x9A}, {0x15, 0xBC}})
        EXPECT_EQ(Register(uint8_t(reg)), value);

    // The values fit level = 208 / (283 - code): code 78 gives 208 / 205, level 1 gives 75 and
    // level 2 gives 283 - 104 = 179. A level of 0 has no code and is refused.
    double level = 0;
    ASSERT_TRUE(ctrl->GetGainLevel(78, &level));
    EXPECT_NEAR(level, 208.0 / 205.0, 1e-12);
    int32_t code = 0;
    ASSERT_TRUE(ctrl->GetGainCode(1.0, &code));
    EXPECT_EQ(code, 75);
    ASSERT_TRUE(ctrl->GetGainCode(2.0, &code));
    EXPECT_EQ(code, 179);
    EXPECT_FALSE(ctrl->GetGainCode(0.0, &code));
}

TEST_F(ScanCtrlTest, WaitingForTheMotor) {
    OnChip([](Chip& c) { c.Motor().RunFor(200'000); });
    EXPECT_TRUE(ctrl->WaitMotorStop());

    // A motor that never stops: the wait ends after the longest motion (51 s), polling every
    // 20 milliseconds (about 2550 reads), and names the fault.
    fv::clock::UseSimulatedTime(0, 1);
    OnChip([](Chip& c) { c.Motor().RunForever(); });
    scanner->SetTracing(true);
    Trace();
    const uint64_t start = fv::clock::NowMicros();
    EXPECT_FALSE(ctrl->WaitMotorStop());
    const uint64_t elapsed = fv::clock::NowMicros() - start;
    EXPECT_GE(elapsed, 51'000'000u);
    EXPECT_LT(elapsed, 51'100'000u);
    EXPECT_EQ(ctrl->m_Fault, fv::driver::ScannerFault::MotorNeverStopped);
    const size_t reads = Count(Trace(), TraceEntry::Kind::ControlIn, 0x84);
    // The bounds allow an average polling interval between about 18 and 22 milliseconds.
    EXPECT_GT(reads, 51'000u / 22);
    EXPECT_LT(reads, 51'000u / 18);
}

TEST_F(ScanCtrlTest, StopScanCancelsClearsTheLineCountAndRestoresTheThreshold) {
    ctrl->m_Shadow[0x20].value = 0x10;
    ctrl->m_Shadow[0x01].value = 0x23;
    // Bytes still outstanding are what makes StopScan send the cancel request; the second call
    // below has none.
    ctrl->m_BytesRemaining = 100;
    ASSERT_TRUE(ctrl->AllocDiffBuf(3, 30));
    ASSERT_TRUE(ctrl->StopScan());
    auto trace = Trace();
    EXPECT_EQ(Count(trace, TraceEntry::Kind::ControlOut, kUsbCmdCancelRead), 1u);
    // The order matters here: the line count is zeroed, the threshold is raised to 0xFF and then
    // put back to 0x10, and only then is the scan bit cleared in register 0x01.
    EXPECT_EQ(
        PairWrites(trace),
        (std::vector<std::vector<uint8_t>>{
            {0x25, 0, 0x26, 0, 0x27, 0}, {0x20, 0xFF}, {0x20, 0x10}, {0x01, 0x22}, {0x01, 0x22}}));
    EXPECT_TRUE(ctrl->CurrentRing().lines.empty());

    // Nothing pending: no cancel request.
    ctrl->m_BytesRemaining = 0;
    ASSERT_TRUE(ctrl->StopScan());
    EXPECT_EQ(Count(Trace(), TraceEntry::Kind::ControlOut, kUsbCmdCancelRead), 0u);
}

TEST_F(ScanCtrlTest, RawDataIsFetchedIntoTheRawBufferOfTheSampleWidth) {
    std::vector<uint8_t> image(300);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7);
    OnChip([&](Chip& c) { c.QueueImageData(image); });
    // The size must be set before the allocation, and it is also the limit for a single fetch.
    ctrl->m_RawBufferSize = 256;
    ASSERT_TRUE(ctrl->AllocateRawBuffer());
    ctrl->StartRawData();
    ctrl->m_BytesRemaining = 1000;
    ASSERT_TRUE(ctrl->FetchRawImage(200));
    EXPECT_EQ(ctrl->m_BytesFetched, 200u);
    EXPECT_EQ(ctrl->m_BytesRemaining, 800u);
    std::vector<uint8_t> line(100);
    ASSERT_TRUE(ctrl->GetRawImageB(line.data(), 100));
    ASSERT_TRUE(ctrl->GetRawImageB(line.data(), 100));
    // The second read must continue at byte 100. The pattern differs at every position of the two
    // lines, so rereading the first hundred bytes would be noticed.
    EXPECT_EQ(line, std::vector<uint8_t>(image.begin() + 100, image.begin() + 200));
    // More than the raw buffer holds is refused.
    EXPECT_FALSE(ctrl->FetchRawImage(257));
    // Both line reads came out of the raw buffer and the refused fetch sent nothing, which leaves
    // the one transfer of 200 bytes.
    EXPECT_EQ(Count(Trace(), TraceEntry::Kind::BulkIn), 1u);
}
