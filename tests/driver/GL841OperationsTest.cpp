// The GL841 chip operations against the emulated scanner, each with its failure path: a lost
// scanner clears the success flag, and waits end on the simulated clock.
#include "AsicTestSupport.h"

#include "driver/asic/FastMoveTables.h"
#include "driver/asic/GL841Operations.h"
#include "driver/asic/ScanSetup.h"
#include "driver/asic/SettingParsers.h"

#include <cstring>
#include <functional>

using fv::emulator::Chip;
using fv::emulator::MotorTable;
using fv::emulator::TraceEntry;
using namespace fv::driver;

namespace {

class GL841OperationsTest : public fv::test::AsicTest {
protected:
    void SetUp() override {
        AsicTest::SetUp();
        ResetChipLayer();
        Uapi_Ret = 1;
    }
    void TearDown() override {
        ResetChipLayer();
        ScanObj.m_ScanMode = 0;
        AsicTest::TearDown();
    }
    static void ResetChipLayer() {
        Uapi_Ret = 0;
        Be_Init = 0;
        inscan = 0;
        gMotorPosition = 0;
        BackHome = 0;
        ReadEX = 0;
        DoCT = 0;
        gRestScanLines = 0;
        scan_forward_steps = 0;
    }

    // Initialises the driver as the bring-up does and leaves the trace empty.
    void BringUp() {
        GL_InitiateAsic();
        ASSERT_EQ(Uapi_Ret, 1);
        // The chip reports image data available at once.
        OnChip([](Chip& c) { c.WriteRegister(0x44, 1); });
        Trace();
    }

    void Queue(const std::vector<uint8_t>& data) {
        OnChip([&](Chip& c) { c.QueueImageData(data); });
    }
    size_t Pending() {
        return OnChip([](Chip& c) { return c.PendingImageBytes(); });
    }
    uint16_t Afe(uint8_t reg) {
        return OnChip([&](Chip& c) { return c.AfeRegister(reg); });
    }
    uint32_t Triple(uint8_t reg) {
        return uint32_t(Register(reg)) << 16 | uint32_t(Register(uint8_t(reg + 1))) << 8 |
               Register(uint8_t(reg + 2));
    }
    void SetChip(uint8_t reg, uint8_t value) {
        OnChip([&](Chip& c) { c.WriteRegister(reg, value); });
    }

    // A moving 8-bit colour scan at 300 dpi from one inch in, one inch down.
    static sUniScanParam ColourScan(uint16_t pixels, uint16_t lines) {
        sUniScanParam p;
        p.wXStart = 2400;
        p.wPixels = pixels;
        p.wYStart = 4800;
        p.wLines = lines;
        p.wXRes = 300;
        p.wYRes = 300;
        p.bBitsPerSample = 8;
        p.dLineTime = 3.563;
        for (double& t : p.dChannelTime)
            t = 3.563;
        p.fLineCorrection = 1;
        return p;
    }
};

} // namespace

TEST_F(GL841OperationsTest, WithoutTheSuccessFlagNothingReachesTheChip) {
    Uapi_Ret = 0;
    struct Case {
        const char* name;
        std::function<int()> call;
        int expected;
    };
    const int16_t offsets[3] = {1, 2, 3};
    const uint8_t codes[3] = {1, 2, 3};
    const Case cases[] = {
        {"device", [] { return int(GL_GetDeviceStatus(1)); }, 0},
        {"buttons", [] { return int(GL_GetButtonStatus()); }, 0},
        {"motor", [] { return int(GL_GetMotorStatus()); }, 0},
        {"home", [] { return int(GL_GetHomeSensorStatus()); }, 1},
        {"lamp", [] { return int(GL_GetLampStatus(0)); }, 0},
        {"watchdog", [] { return int(GL_GetWatchDogStatus()); }, 0},
        {"return", [] { return int(GL_GetReturnStatus()); }, 0},
        {"lamp power", [] { return GL_SwitchLampPower(0, 1), 0; }, 0},
        {"timeout", [] { return GL_SetLampTimeout(10), 0; }, 0},
        {"offset", [&] { return GL_SetAspOffset(offsets), 0; }, 0},
        {"gain", [&] { return GL_SetAspGainCode(codes), 0; }, 0},
        {"move", [] { return GL_AutoRunMotor(10.0, 100), 0; }, 0},
        {"home move", [] { return GL_StartAutoGoHome(10.0), 0; }, 0},
        {"read", [] {
             uint8_t line[16];
             return int(GL_ReadScanData_Orn(1, line, 0));
         }, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.name;
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(gMotorPosition, 0);
}

TEST_F(GL841OperationsTest, LinkAndBringUp) {
    Uapi_Ret = 0;
    EXPECT_EQ(GL_CheckScannerLinked("/nonexistent/transport"), 0);
    EXPECT_EQ(Uapi_Ret, 0);
    EXPECT_EQ(GL_CheckScannerLinked(transport.c_str()), 1);
    EXPECT_EQ(Uapi_Ret, 1);

    GL_InitiateAsic();
    EXPECT_EQ(Uapi_Ret, 1);
    EXPECT_EQ(Be_Init, 1);
    EXPECT_EQ(ScanObj.m_ConnectionType, 2);
    EXPECT_EQ(api_wDrvStatus & kDriverInitialised, kDriverInitialised);
    // A second bring-up does nothing.
    Trace();
    GL_InitiateAsic();
    EXPECT_TRUE(Trace().empty());

    uint8_t length = 0;
    uint8_t record[28];
    std::memset(record, 0xEE, sizeof record);
    GL_GetAsicProperty(&length, record);
    EXPECT_EQ(length, 28);
    EXPECT_EQ(std::memcmp(record, "UniAsic\0\0\0", 10), 0);
    EXPECT_EQ(record[14], 2);
    EXPECT_EQ(record[15], 0x89);
    const uint8_t tail[12] = {0x24, 0x49, 0x02, 0, 0x24, 0x49, 0x02, 0, 0xFF, 0x07, 0, 0};
    EXPECT_EQ(std::memcmp(record + 16, tail, sizeof tail), 0);

    EXPECT_EQ(GL_ClearOffAsic(), 1);
    EXPECT_EQ(Be_Init, 0);
    EXPECT_EQ(api_wDrvStatus & kDriverInitialised, 0);
    EXPECT_EQ(GL_ClearOffAsic(), 0);
}

TEST_F(GL841OperationsTest, BringUpOfALostScannerClearsTheFlag) {
    scanner->SetPlugged(false);
    GL_InitiateAsic();
    EXPECT_EQ(Uapi_Ret, 0);
    EXPECT_EQ(Be_Init, 1);
}

TEST_F(GL841OperationsTest, DevicePropertyBindsTheDevice) {
    Uapi_Ret = 0;
    uint8_t record[40] = {0x78, 0x56, 0x34, 0x12};
    record[39] = 0x99;
    uint8_t length = 0;
    GL_LogDeviceProperty(&length, record);
    EXPECT_EQ(length, 40);
    EXPECT_EQ(Uapi_Ret, 1);
    EXPECT_EQ(std::memcmp(gDeviceProperty, record, 40), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ScanObj.m_Device), 0x12345678u);
    EXPECT_STREQ(ScanObj.m_KeyPath, "Software\\Tavrelo\\ScanDriver\\");
    EXPECT_EQ(std::strlen(ScanObj.m_KeyPath), 28u);
}

TEST_F(GL841OperationsTest, StatusReads) {
    BringUp();
    scanner->PressButtons(0x05);
    EXPECT_EQ(GL_GetButtonStatus(), 0x05);
    // The film adapter's line reads high while no adapter is attached.
    scanner->SetFilmAdapterAttached(false);
    ScanObj.WriteRegister(0x6E, 0xFF, 1);
    EXPECT_EQ(GL_GetDeviceStatus(1), 1);
    EXPECT_EQ(Register(0x6E), 0xDF);
    EXPECT_EQ(GL_GetDeviceStatus(0), 0);
    scanner->SetFilmAdapterAttached(true);
    EXPECT_EQ(GL_GetDeviceStatus(1), 0);
    // Lamps: the flatbed lamp lit through reg 0x03, the infrared lamp through the GPIO.
    GL_SwitchLampPower(0, 1);
    EXPECT_EQ(GL_GetLampStatus(0), 1);
    EXPECT_EQ(GL_GetLampStatus(1), 0);
    GL_SwitchLampPower(2, 1);
    EXPECT_EQ(GL_GetLampStatus(2), 1);
    EXPECT_EQ(gLampStatus, 1);
    EXPECT_EQ(GL_GetLampStatus(7), 0);
    EXPECT_EQ(GL_GetCoverStatus(), 0);

    OnChip([](Chip& c) { c.Motor().RunFor(1'000'000'000); });
    EXPECT_EQ(GL_GetMotorStatus(), 1);
    OnChip([](Chip& c) { c.Motor().Stop(); });
    // The carriage stands at home: the recorded position returns to 0.
    gMotorPosition = 300;
    EXPECT_EQ(GL_GetMotorStatus(), 0);
    EXPECT_EQ(gMotorPosition, 0);
    gMotorPosition = 300;
    ReadEX = 1;
    EXPECT_EQ(GL_GetHomeSensorStatus(), 1);
    EXPECT_EQ(gMotorPosition, 0);
    EXPECT_EQ(ReadEX, 0);
    EXPECT_EQ(Uapi_Ret, 1);

    // A chip that lost its registers is restored, and says so once.
    scanner->InjectPowerLoss();
    EXPECT_EQ(GL_GetWatchDogStatus(), 1);
    EXPECT_EQ(GL_GetWatchDogStatus(), 0);
    EXPECT_EQ(Register(0x6E), 0xDF);

    // Failing reads: the buttons read all pressed and keep the flag; others clear it.
    scanner->SetPlugged(false);
    EXPECT_EQ(GL_GetButtonStatus(), 0xFFFF);
    EXPECT_EQ(Uapi_Ret, 1);
    EXPECT_EQ(GL_GetHomeSensorStatus(), 1);
    EXPECT_EQ(Uapi_Ret, 0);
}

TEST_F(GL841OperationsTest, LampTimeout) {
    struct Case {
        uint16_t minutes;
        uint8_t count;
        uint8_t range;
    };
    const Case cases[] = {{5, 5, 0}, {20, 10, 1}, {40, 10, 2}, {60, 15, 2}, {200, 15, 2}};
    for (const Case& c : cases) {
        ScanObj.WriteRegister(0x03, 0x00, 1);
        ScanObj.WriteRegister(0x05, 0xFF, 1);
        GL_SetLampTimeout(c.minutes);
        EXPECT_EQ(Register(0x03), 0x90 | c.count) << c.minutes;
        EXPECT_EQ(Register(0x05), 0xCF | (c.range << 4)) << c.minutes;
    }
    // Timer off; the lamp bit follows the lamp as the chip reports it.
    ScanObj.WriteRegister(0x03, 0x9F, 1);
    GL_SetLampTimeout(0);
    EXPECT_EQ(Register(0x03), 0x1F);
    ScanObj.WriteRegister(0x03, 0x8F, 1);
    GL_SetLampTimeout(0);
    EXPECT_EQ(Register(0x03), 0x0F);
    EXPECT_EQ(Uapi_Ret, 1);
}

TEST_F(GL841OperationsTest, LampsFrontEndAndPower) {
    scanner->SetFilmAdapterAttached(true); // its line, an input here, reads low
    ScanObj.WriteRegister(0x6C, 0x00, 1);
    ScanObj.WriteRegister(0x6E, 0x00, 1);
    GL_SwitchLampPower(2, 1);
    EXPECT_EQ(Register(0x6C), 0x90);
    EXPECT_EQ(Register(0x6E), 0x90);
    EXPECT_EQ(Register(0x03) & 0x10, 0);
    GL_SwitchLampPower(1, 1);
    EXPECT_EQ(Register(0x03) & 0x30, 0x30);
    EXPECT_EQ(Register(0x6C), 0x00);
    GL_SwitchLampPower(0, 1);
    EXPECT_EQ(Register(0x03) & 0x30, 0x10);
    EXPECT_EQ(gLampStatus, 1);
    GL_SwitchLampPower(0, 0);
    EXPECT_EQ(Register(0x03) & 0x10, 0);

    GL_SwitchCCDPower(1);
    EXPECT_EQ(Register(0x6C) & 0x40, 0x40);
    GL_SwitchCCDPower(0);
    EXPECT_EQ(Register(0x6C) & 0x40, 0);
    GL_SwitchMotorPhase(1);
    EXPECT_EQ(Register(0x6B) & 0x80, 0x80);
    GL_SetLampLuminance(200);
    EXPECT_EQ(Register(0x29), 200);
    EXPECT_EQ(ScanObj.m_LampPWM, 200);

    const int16_t offsets[3] = {-5, 10, 300};
    GL_SetAspOffset(offsets);
    EXPECT_EQ(Afe(0x20), 5);
    EXPECT_EQ(Afe(0x21), 10);
    EXPECT_EQ(Afe(0x22), 300 & 0xFF);
    EXPECT_EQ(ScanObj.m_AFEOffset[0], 5);
    const uint8_t codes[3] = {100, 110, 120};
    GL_SetAspGainCode(codes);
    EXPECT_EQ(Afe(0x28), 100);
    EXPECT_EQ(Afe(0x2A), 120);
    EXPECT_EQ(ScanObj.m_AFEGain[1], 110);

    // A write that the chip never confirms loses the scanner.
    scanner->FailWriteConfirmations(fv::emulator::EmulatedScanner::kAlways);
    GL_SwitchLampPower(0, 1);
    EXPECT_EQ(Uapi_Ret, 0);
    scanner->FailWriteConfirmations(0);
}

TEST_F(GL841OperationsTest, ShadingDownload) {
    BringUp();
    // 200 pixels of three planes; targets 100, 100 and 200.
    std::vector<uint16_t> planes(3 * kShadingPlaneEntries, 0);
    for (int c = 0; c < 3; ++c) {
        uint16_t* plane = planes.data() + c * kShadingPlaneEntries;
        for (int i = 0; i < 200; ++i)
            plane[i] = uint16_t(1000 + 10 * i + c);
        plane[kShadingPlaneEntries - 1] = c == 2 ? 200 : 100;
    }
    GL_DownLoadShadingData(0, 200, planes.data());
    EXPECT_EQ(ScanObj.m_Dark[1][5], 1051);
    EXPECT_TRUE(Trace().empty()); // dark levels are only kept

    // White: 0 is unity; dark + T x 256 is unity; white below dark is 0; white equal to dark
    // takes the largest gain.
    uint16_t* white0 = planes.data();
    white0[0] = 0;
    white0[1] = uint16_t(ScanObj.m_Dark[0][1] + 100 * 256);
    white0[2] = uint16_t(ScanObj.m_Dark[0][2] - 1);
    white0[3] = ScanObj.m_Dark[0][3];
    white0[4] = uint16_t(ScanObj.m_Dark[0][4] + 50 * 256);
    ScanObj.WriteRegister(0x01, 0x22, 1);
    GL_DownLoadShadingData(1, 200, planes.data());
    ASSERT_EQ(Uapi_Ret, 1);
    EXPECT_EQ(ScanObj.m_Gain[0][0], 8192);
    EXPECT_EQ(ScanObj.m_Gain[0][1], 8192);
    EXPECT_EQ(ScanObj.m_Gain[0][2], 0);
    EXPECT_EQ(ScanObj.m_Gain[0][3], 0xFFFF);
    EXPECT_EQ(ScanObj.m_Gain[0][4], 16384);
    EXPECT_EQ(Register(0x01), 0x20);

    // The chip's memory: 12 zero words, 83 pixels, two spare words; then 85 pixels per block.
    const auto memory = OnChip([](Chip& c) {
        auto m = c.BufferMemory();
        return std::vector<uint8_t>(m.begin(), m.begin() + 4096);
    });
    auto word = [&](size_t w) { return uint16_t(memory[2 * w] | memory[2 * w + 1] << 8); };
    for (size_t w = 0; w < 12; ++w)
        EXPECT_EQ(word(w), 0) << w;
    EXPECT_EQ(word(12), ScanObj.m_Dark[0][0]);
    EXPECT_EQ(word(13), 8192);
    EXPECT_EQ(word(12 + 6 * 82 + 4), ScanObj.m_Dark[2][82]);
    EXPECT_EQ(word(512), ScanObj.m_Dark[0][83]);
    EXPECT_EQ(word(1024), ScanObj.m_Dark[0][83 + 85]);
    EXPECT_EQ(word(1024 + 1), ScanObj.m_Gain[0][83 + 85]);

    // A motor that never stops: the download gives up on the simulated clock.
    fv::clock::UseSimulatedTime(0, 1'000'000);
    OnChip([](Chip& c) { c.Motor().RunForever(); });
    GL_DownLoadShadingData(1, 200, planes.data());
    EXPECT_EQ(Uapi_Ret, 0);
}

TEST_F(GL841OperationsTest, GammaDownloadLoadsThreeChannels) {
    BringUp();
    std::vector<uint8_t> tables(3 * 65536);
    for (size_t c = 0; c < 3; ++c)
        for (size_t i = 0; i < 65536; ++i)
            tables[c * 65536 + i] = uint8_t(i >> 8);
    GL_DownLoadGammaTable(tables.data());
    EXPECT_EQ(Uapi_Ret, 1);
    for (int t = 0; t < 3; ++t) {
        const auto table = OnChip([&](Chip& c) { return fv::emulator::ReadGammaTable(c, t); });
        EXPECT_EQ(table[1], 256) << t;
        EXPECT_EQ(table[255], 255 * 256) << t;
    }
    scanner->SetPlugged(false);
    GL_DownLoadGammaTable(tables.data());
    EXPECT_EQ(Uapi_Ret, 0);
}

TEST_F(GL841OperationsTest, CarriageMoves) {
    BringUp();
    // A short forward move of 100 steps: feed = steps x table-2 steps - 2 x acceleration.
    GL_AutoRunMotor(10.0, 100);
    ASSERT_EQ(Uapi_Ret, 1);
    EXPECT_EQ(gMotorPosition, 100);
    EXPECT_EQ(Register(0x02) & 0x04, 0); // forward
    const int32_t a = int32_t(TableOf(MotorTable::Fast1).size());
    ASSERT_GT(a, 0);
    const int64_t expected = std::max<int64_t>(100 * ScanObj.m_Table2Steps - 2 * a, 0);
    EXPECT_EQ(Triple(0x3D), uint32_t(expected));

    // A long move forward along the whole fast ramp, then back.
    GL_AutoRunMotor(0.01, 6000);
    EXPECT_EQ(gMotorPosition, 6100);
    const uint32_t longA = uint32_t(TableOf(MotorTable::Fast1).size());
    EXPECT_EQ(Triple(0x3D), 6000u * uint32_t(ScanObj.m_Table2Steps) - 2 * longA);
    GL_AutoRunMotor(-0.01, 6000);
    EXPECT_EQ(gMotorPosition, 100);
    EXPECT_EQ(Register(0x02) & 0x04, 0x04); // backward

    // Go home from 5000 steps: a backward move with the extra back-home feed.
    gMotorPosition = 5000;
    GL_StartAutoGoHome(0.01);
    EXPECT_EQ(gMotorPosition, 0);
    EXPECT_EQ(BackHome, 0);
    EXPECT_EQ(Register(0x02) & 0x04, 0x04);
    const uint32_t homeA = (uint32_t(TableOf(MotorTable::Fast1).size()) + 510) / 2;
    EXPECT_EQ(Triple(0x3D), (5000u * uint32_t(ScanObj.m_Table2Steps) - 2 * homeA +
                             uint32_t(ScanObj.m_BackHomeOffset)) & 0xFFFFF);
    EXPECT_EQ(Register(0x02) & 0x01, 0x01); // the long curve of the return
    gMotorPosition = 77;
    GL_StartAutoGoHome(0.0);
    EXPECT_EQ(gMotorPosition, 0);

    // A motor that never stops: the next move gives up on the simulated clock.
    fv::clock::UseSimulatedTime(0, 1'000'000);
    OnChip([](Chip& c) { c.Motor().RunForever(); });
    GL_AutoRunMotor(10.0, 100);
    EXPECT_EQ(Uapi_Ret, 0);
    EXPECT_EQ(gMotorPosition, 0);
}

TEST_F(GL841OperationsTest, ScanReadsRealignedLinesAndMixesGray) {
    BringUp();
    // Gray mixed from three channels, an odd width of 101 pixels: raw lines of 102 pixels. The
    // queued data stand in for the sensor's.
    sUniScanParam p = ColourScan(101, 5);
    p.bOneChannel = 1;
    p.bChannel = 3;
    const uint32_t raw = 102 * 3;
    std::vector<uint8_t> data;
    for (uint32_t line = 0; line < 5 + 9; ++line)
        for (uint32_t px = 0; px < 102; ++px)
            data.insert(data.end(), {30, 60, 90});
    Queue(data);
    uint8_t length = 0;
    GL_SetScanParameter(&length, &p);
    ASSERT_EQ(Uapi_Ret, 1);
    EXPECT_EQ(length, 80);
    EXPECT_EQ(inscan, 1);
    EXPECT_EQ(g_TrueGray, 1);
    EXPECT_EQ(g_LinePixel, 1);
    EXPECT_EQ(ScanObj.m_KeepMotor, 1);
    EXPECT_EQ(Pending(), 5u * raw);

    std::vector<uint8_t> image(5 * 101 + 1, 0xEE);
    ASSERT_EQ(GL_ReadScanData(5, image.data(), 0), 1);
    EXPECT_EQ(image[0], 54); // (3 x 30 + 6 x 60 + 90) / 10
    EXPECT_EQ(image[5 * 101 - 1], 54);
    EXPECT_EQ(image[5 * 101], 0xEE);
    EXPECT_EQ(gRestScanLines, 0);
    EXPECT_EQ(Pending(), 0u);

    // The scan ends: the carriage has moved by its feed and the lines the chip counted.
    OnChip([](Chip& c) {
        c.WriteRegister(0x4B, 0);
        c.WriteRegister(0x4C, 0);
        c.WriteRegister(0x4D, 14);
    });
    const int32_t feed = scan_forward_steps;
    GL_CancelScan();
    EXPECT_EQ(inscan, 0);
    EXPECT_EQ(Uapi_Ret, 1);
    EXPECT_EQ(gMotorPosition, feed + 14 * 8);
    EXPECT_EQ(feed, 4800 + 50);
}

TEST_F(GL841OperationsTest, CancelMidScanFlushesAndCountsLines) {
    BringUp();
    for (bool stationary : {false, true}) {
        gMotorPosition = 0;
        sUniScanParam p = ColourScan(100, 200);
        p.fStationary = stationary;
        uint8_t length = 0;
        GL_SetScanParameter(&length, &p);
        ASSERT_EQ(Uapi_Ret, 1);
        std::vector<uint8_t> lines(2 * 300);
        ASSERT_EQ(GL_ReadScanData(2, lines.data(), 0), 1);
        const int32_t feed = scan_forward_steps;
        Trace();
        GL_CancelScan();
        EXPECT_EQ(Uapi_Ret, 1);
        EXPECT_EQ(Count(Trace(), TraceEntry::Kind::ControlOut, 0x8D), 1u);
        EXPECT_EQ(gRestScanLines, 0);
        // The carriage moved by the feed and the lines the chip counted, 8 steps each.
        const uint32_t counted = Triple(0x4B);
        EXPECT_GE(counted, 2u + 9u);
        EXPECT_EQ(gMotorPosition, stationary ? 0 : int16_t(feed + int32_t(counted) * 8))
            << stationary;
        // A second cancel does nothing.
        Trace();
        GL_CancelScan();
        EXPECT_TRUE(Trace().empty());
        bestop = 0;
    }
    // The next scan reads its own lines only.
    sUniScanParam p = ColourScan(100, 3);
    uint8_t length = 0;
    GL_SetScanParameter(&length, &p);
    ASSERT_EQ(Uapi_Ret, 1);
    std::vector<uint8_t> lines(3 * 300);
    EXPECT_EQ(GL_ReadScanData(3, lines.data(), 0), 1);
    GL_CancelScan();
    EXPECT_EQ(Uapi_Ret, 1);
}

TEST_F(GL841OperationsTest, SeventyFiveDpiReadsInChunks) {
    BringUp();
    // 700 pixels of 8-bit colour: raw lines of 2100 bytes, 30 lines per chunk of 64512 bytes.
    sUniScanParam p = ColourScan(700, 100);
    p.wXRes = p.wYRes = 75;
    const uint32_t raw = 2100;
    // Line difference 32 / 32 = 1: a ring of 3 lines.
    Queue(std::vector<uint8_t>((100 + 3) * raw, 1));
    uint8_t length = 0;
    GL_SetScanParameter(&length, &p);
    ASSERT_EQ(Uapi_Ret, 1);
    EXPECT_EQ(CtCnt, 30);
    EXPECT_EQ(LastCtLine, 90);
    EXPECT_EQ(DoCT, 1);
    Trace();
    std::vector<uint8_t> image(100 * raw);
    ASSERT_EQ(GL_ReadScanData(100, image.data(), 0), 1);
    // Announced reads: three chunks of 30 lines, then ten single lines.
    std::vector<uint32_t> reads;
    for (const TraceEntry& e : Trace()) {
        if (e.kind == TraceEntry::Kind::ControlOut && e.value == 0x82 && e.data.size() >= 8)
            reads.push_back(uint32_t(e.data[4]) | uint32_t(e.data[5]) << 8 |
                            uint32_t(e.data[6]) << 16 | uint32_t(e.data[7]) << 24);
    }
    std::vector<uint32_t> expected(3, 30 * raw);
    expected.insert(expected.end(), 10, raw);
    EXPECT_EQ(reads, expected);
    EXPECT_EQ(Pending(), 0u);
}

TEST_F(GL841OperationsTest, ScanSetUpFailureFreesTheRing) {
    BringUp();
    fv::clock::UseSimulatedTime(0, 1'000'000);
    scanner->SetDataNeverComes(true);
    sUniScanParam p = ColourScan(100, 20);
    uint8_t length = 0;
    GL_SetScanParameter(&length, &p);
    EXPECT_EQ(Uapi_Ret, 0);
    EXPECT_TRUE(ScanObj.CurrentRing().lines.empty());
    uint8_t line[300];
    EXPECT_EQ(GL_ReadScanData(1, line, 0), 0);
}

TEST_F(GL841OperationsTest, ScansReadExactlyTheirLinesAndBytes) {
    BringUp();
    const uint16_t resolutions[] = {150, 300, 600, 1200, 2400};
    for (uint16_t res : resolutions) {
        for (uint8_t bits : {8, 16}) {
            for (bool gray : {false, true}) {
                for (bool window : {false, true}) {
                    const uint16_t lines = 3;
                    const uint16_t pixels = window ? 301 : uint16_t(20416 * res / 2400);
                    sUniScanParam p = ColourScan(pixels, lines);
                    p.wXStart = window ? 3000 : 0;
                    p.wXRes = p.wYRes = res;
                    p.bBitsPerSample = bits;
                    p.bOneChannel = gray ? 1 : 0;
                    p.bChannel = gray ? 3 : 0;
                    // The colour rows lie 32 lines apart at 2400 dpi, the staggered pixel rows
                    // 4 lines apart, seen only at the sensor's own resolution.
                    const uint32_t difference = 32 * res / 2400;
                    const uint32_t ring = 2 * difference + 1 + (res == 2400 ? 4 : 0);
                    const uint32_t raw = (pixels + (pixels & 1)) * (bits / 8u) * 3;
                    const uint32_t out = pixels * (bits / 8u) * (gray ? 1 : 3);
                    
                    uint8_t length = 0;
                    GL_SetScanParameter(&length, &p);
                    const std::string what = std::to_string(res) + " dpi " +
                                             std::to_string(bits) + (gray ? " gray" : " colour") +
                                             (window ? " window" : " full");
                    ASSERT_EQ(Uapi_Ret, 1) << what;
                    EXPECT_EQ(ScanObj.m_RingSize, ring) << what;
                    EXPECT_EQ(Triple(0x25), lines + ring) << what;
                    // The chip scans the ring's lines first: they were read ahead.
                    EXPECT_EQ(ScanObj.m_BytesRemaining, uint32_t(lines) * raw) << what;
                    std::vector<uint8_t> image(size_t(lines) * out + 1, 0xEE);
                    ASSERT_EQ(GL_ReadScanData(lines, image.data(), 0), 1) << what;
                    EXPECT_EQ(ScanObj.m_BytesRemaining, 0u) << what;
                    EXPECT_EQ(image[size_t(lines) * out], 0xEE) << what;
                    // Every byte the chip produced for the scan was read: nothing is waiting.
                    EXPECT_EQ(Register(0x43) << 8 | Register(0x44), 0) << what;
                    GL_CancelScan();
                    ASSERT_EQ(Uapi_Ret, 1) << what;
                    bestop = 0;
                }
            }
        }
    }
}
