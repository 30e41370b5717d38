/*
 * Drives the global entry points, from driver initialisation through scanner bring-up to reading
 * and stopping, against an emulated scanner. The entry points work on shared globals such as
 * ScanObj, the api_ tables and the initialised flag in api_wDrvStatus, so the driver has to be
 * initialised before the other entry points under test are called. Results are checked from both
 * sides: the globals the driver filled, and the chip's registers and memory read through OnChip.
 * Trace() hands over the recorded USB traffic and starts afresh, which is why it is also called
 * just to discard earlier traffic.
 */
#include "AsicTestSupport.h"

#include "driver/asic/GL841Operations.h"
#include "driver/asic/SettingParsers.h"
#include "driver/asic/SettingTables.h"

#include <cstring>

using fv::emulator::Chip;
using fv::emulator::EmulatedScanner;
using fv::emulator::TraceEntry;

namespace {

class GenericDriverTest : public fv::test::AsicTest {
protected:
    // Both globals outlive the fixture. They are cleared here so that one test's bring-up result
    // cannot be taken for the next one's.
    void TearDown() override {
        Uapi_Ret = 0;
        Be_Init = 0;
        fv::test::AsicTest::TearDown();
    }

    // The chip layer's bring-up of a found scanner.
    bool BringUp() {
        // Uapi_Ret starts at its success value and Be_Init at its failure value, so a true result
        // needs the call to set Be_Init to 1 and to leave Uapi_Ret at 1.
        Uapi_Ret = 1;
        Be_Init = 0;
        GL_InitiateAsic();
        return Uapi_Ret == 1 && Be_Init == 1;
    }

    static uint8_t BaseValue(uint8_t reg) {
        for (size_t i = 0; i < fv::driver::kNormalRegisterTriples; ++i) {
            if (Rg_Normal_Register_Setting[3 * i] == reg)
                return Rg_Normal_Register_Setting[3 * i + 1];
        }
        return 0;
    }
};

} // namespace

TEST_F(GenericDriverTest, InitialisationAppliesTheSettingTables) {
    ASSERT_EQ(GInitializeDriver(), 1);
    EXPECT_EQ(api_wDrvStatus & kDriverInitialised, kDriverInitialised);
    EXPECT_EQ(OnChip([](Chip& c) { return c.UsbRegister(0x10); }), 0xD4);
    EXPECT_EQ(OnChip([](Chip& c) { return c.UsbRegister(0x0F); }), 1);
    EXPECT_EQ(clkusb, 0x11E);
    EXPECT_EQ(clkasic, 40);

    EXPECT_DOUBLE_EQ(ScanObj.m_StepFactor, 0.375);
    EXPECT_EQ(ScanObj.m_OpticalResolution, 2400u);
    EXPECT_EQ(ScanObj.m_XBaseResolution, 2400);
    EXPECT_EQ(ScanObj.m_TableAddress[IMotor::kScanTable1], 0x2000);
    EXPECT_EQ(ScanObj.m_LineBufferSize, 63240u);
    // 6291456 bytes are six times the threshold of 1048576 checked below.
    EXPECT_EQ(ScanObj.m_RawBufferSize, 6291456u);
    EXPECT_EQ(ScanObj.m_ScanBufferThreshold, 1048576u);
    EXPECT_EQ(ScanObj.m_MaxResolution, 2400);
    EXPECT_EQ(ScanObj.m_LampPWM, 254);
    EXPECT_EQ(ScanObj.m_StopFlag, 0);
    EXPECT_EQ(ScanObj.m_BulkSelector, 0x82);
    EXPECT_EQ(ScanObj.m_Acceleration, 1);
    EXPECT_EQ(ScanObj.m_StaggerOrder, 1);
    EXPECT_EQ(ScanObj.m_LineDifference, 32);
    EXPECT_EQ(ScanObj.m_StaggerFlag, 1);
    EXPECT_EQ(ScanObj.m_StgDistance, 4u);
    EXPECT_EQ(ScanObj.m_BGRLineSequence, 0);
    EXPECT_EQ(ScanObj.m_ShadingEnable, 1);
    EXPECT_EQ(ScanObj.m_ThreadPriority, -1);
    EXPECT_EQ(ScanObj.m_Shadow[0x05].value, 0x80);
    EXPECT_EQ(ScanObj.m_Shadow[0x3C].flags, 0);
    EXPECT_EQ(api_RegTable[0x03].value, 0x9D);
    EXPECT_EQ(api_RegTable[0x28].flag, 0);
    EXPECT_EQ(ScanObj.m_AFETables, api_AFEConfig[0]);
    EXPECT_EQ(ScanObj.m_ConfigTables, api_CCDConfig[0]);
    EXPECT_EQ(api_iResolutionCnt, 8);
    // The closing 0 counts as one of the eight entries: 75 sits at index 6 and 0 at index 7, the
    // same ids GetResID returns for them.
    EXPECT_EQ(api_iResolutions[6], 75);
    EXPECT_EQ(api_iResolutions[7], 0);
    EXPECT_EQ(be_multi_FLE, 1);
    EXPECT_EQ(api_FLE[1].timing[0][2].Tp, 2);

    // A second call finds the driver initialised and sends nothing.
    Trace();
    EXPECT_EQ(GInitializeDriver(), 1);
    EXPECT_TRUE(Trace().empty());

    // Terminating must null the curve and table pointers as well as clear the flag; the second
    // call below then finds the driver already shut down and still returns 1.
    ASSERT_EQ(GTerminateDriver(), 1);
    EXPECT_EQ(api_wDrvStatus & kDriverInitialised, 0);
    EXPECT_EQ(api_SlopeCurve[0].curve, nullptr);
    EXPECT_EQ(api_CCDConfig[0][0].pairs, nullptr);
    EXPECT_EQ(ScanObj.m_FastCurve, nullptr);
    EXPECT_EQ(GTerminateDriver(), 1);
}

TEST_F(GenericDriverTest, AFailedInitialisationCanBeRepeated) {
    // The flag has to stay clear after the failure. With it set, the repeated call would take the
    // early way out for an initialised driver and send nothing.
    scanner->FailWriteConfirmations(EmulatedScanner::kAlways);
    EXPECT_EQ(GInitializeDriver(), 0);
    EXPECT_EQ(api_wDrvStatus & kDriverInitialised, 0);
    scanner->FailWriteConfirmations(0);
    ASSERT_EQ(GInitializeDriver(), 1);
    EXPECT_EQ(api_iScanAcceleration[3], 4);
}

TEST_F(GenericDriverTest, ResolutionLookups) {
    ASSERT_EQ(GInitializeDriver(), 1);
    struct Case {
        int resolution;
        unsigned id;
        int unit;
    };
    // The id is the position in the resolution list. A resolution that is not listed, such as
    // 1234, gives id 16 and unit 0, whereas 0 is a listed entry with id 7 and unit 2.
    const Case cases[] = {{4800, 0, 4}, {2400, 1, 4}, {600, 3, 4},  {300, 4, 2},
                          {75, 6, 2},   {0, 7, 2},    {1234, 16, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetResID(c.resolution), c.id) << c.resolution;
        EXPECT_EQ(GetRes_Unit(c.resolution), c.unit) << c.resolution;
    }
}

TEST_F(GenericDriverTest, BringUpLeavesTheScannerInItsStartState) {
    ASSERT_TRUE(BringUp());
    EXPECT_EQ(ScanObj.m_ConnectionType, 2);

    // The base image, then the bring-up's own changes.
    std::vector<uint8_t> expected(0xA0, 0);
    // A triple is register, value and flag. Only triples with a non-zero flag count here; the
    // other registers are expected to hold 0 unless the bring-up changes them below.
    for (size_t i = 0; i < fv::driver::kNormalRegisterTriples; ++i) {
        const uint8_t* t = &Rg_Normal_Register_Setting[3 * i];
        if (t[2])
            expected[t[0]] = t[1];
    }
    expected[0x02] = 0x28; // motor off
    expected[0x1E] = 0xA0; // watchdog time 300 s
    expected[0x68] = 0x7F; // fast tables of 2 steps
    expected[0x2A] = 0x00; // buffer and gamma addresses of the downloads
    expected[0x2B] = 0x00;
    expected[0x5B] = 0x02;
    expected[0x5C] = 0x00;
    for (int reg = 0; reg < 0xA0; ++reg) {
        if (reg == 0x41 || reg == 0x40)
            continue;
        // The values written (input lines read what lies on them).
        EXPECT_EQ(OnChip([&](Chip& c) { return c.StoredRegister(uint8_t(reg)); }),
                  expected[size_t(reg)])
            << std::hex << reg;
    }

    // Unity shading for 21600 pixels, identity tone tables.
    OnChip([](Chip& c) {
        auto memory = c.BufferMemory();
        // 21600 pixels x 3 colours x 2 words make 129600 words. Even words are the dark values, 0,
        // and odd words the gains, where 8192 stands for 1.0.
        for (size_t word = 0; word < 129600; ++word) {
            const uint16_t value = uint16_t(memory[2 * word] | (memory[2 * word + 1] << 8));
            ASSERT_EQ(value, word % 2 ? 8192 : 0) << word;
        }
        // 129600 words fill bytes 0 to 259199, so this is the first byte after the shading data
        // and shows that the download did not run over.
        EXPECT_EQ(memory[259200], 0);
        for (int table = 0; table < 3; ++table) {
            auto gamma = fv::emulator::ReadGammaTable(c, table);
            // The tables map 8-bit input to 16-bit output, so entry 255 is 65280 and not 65535.
            for (int v = 0; v < 256; ++v)
                ASSERT_EQ(gamma[size_t(v)], v * 256);
        }
    });
}

TEST_F(GenericDriverTest, TheBaseImageGoesOutInOneMultiRegisterWrite) {
    ASSERT_EQ(GInitializeDriver(), 1);
    // Discards the traffic of the driver initialisation, so that only the writes of
    // GInitializeScanner are counted.
    Trace();
    ASSERT_EQ(GInitializeScanner(), 1);
    std::vector<size_t> sizes;
    for (const auto& w : PairWrites(Trace()))
        sizes.push_back(w.size());
    // A pair is a register byte and a value byte: 64 + 64 + 60 = 188 bytes carry 94 registers.
    EXPECT_EQ(sizes, (std::vector<size_t>{64, 64, 60}));
    EXPECT_NE(ScanObj.m_RawBuffer.get(), nullptr);
    EXPECT_EQ(ScanObj.m_RawBuffer.size(), 6291456u);
}

TEST_F(GenericDriverTest, ReadingFollowsTheStaggerPathOnlyAtTheOpticalResolution) {
    ASSERT_EQ(GInitializeDriver(), 1);
    // A one-channel scan with stagger distance 1: ring lines 0 and 1, and a raw line.
    ScanObj.m_16Bit = 0;
    ScanObj.m_BitsPerPixel = 8;
    ScanObj.m_RawBufferSize = 64;
    ASSERT_TRUE(ScanObj.AllocateRawBuffer());
    ScanObj.StartRawData();
    std::memset(ScanObj.m_RawBuffer.get(), 0xAA, 64);
    // The whole raw buffer counts as already received, so neither read below has to wait for the
    // scanner.
    ScanObj.m_BytesFetched = 64;
    ScanObj.m_BytesRemaining = 64;
    ScanObj.m_LineDiff = 0;
    ScanObj.m_StgDistance = 1;
    ScanObj.m_StaggerOrder = 0;
    ScanObj.m_RingSize = 2;
    ScanObj.m_RingIndex = 0;
    ASSERT_TRUE(ScanObj.AllocDiffBuf(2, 4));
    std::memset(ScanObj.CurrentRing().lines[0], 0x10, 4);
    std::memset(ScanObj.CurrentRing().lines[1], 0x11, 4);

    unsigned char line[4] = {};
    api_ScanParameter_XRes = 2400;
    ASSERT_EQ(GReadScan(nullptr, line, 4), 1);
    EXPECT_EQ(std::vector<uint8_t>(line, line + 4), (std::vector<uint8_t>{0x10, 0x11, 0x10, 0x11}));
    api_ScanParameter_XRes = 600;
    ASSERT_EQ(GReadScan(nullptr, line, 4), 1);
    EXPECT_EQ(std::vector<uint8_t>(line, line + 4), (std::vector<uint8_t>(4, 0xAA)));

    // After a stop request nothing more is delivered.
    ASSERT_EQ(GStopScan(), 1);
    EXPECT_EQ(bestop, 1);
    EXPECT_EQ(GReadScan(nullptr, line, 4), 0);
    EXPECT_EQ(Count(Trace(), TraceEntry::Kind::ControlOut, kUsbCmdCancelRead), 1u);
    // ScanObj lives on after this test, so it is left with no active scan and nothing to fetch.
    ScanObj.m_ScanActive = 0;
    ScanObj.m_BytesRemaining = 0;
}
