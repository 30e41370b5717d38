/*
 * Calls the driver's exported functions as a host would, with an emulated scanner on an emulated
 * bus behind them, and checks what they return and leave behind. Records built by the small
 * helpers go through the global controller gAPI, which holds the current engine and the few values
 * that survive an engine swap. The tests then read the engine's fields, the driver's global
 * counters and handles, or the trace of bus traffic. As this state is global and partly static,
 * the fixture resets it before and after a test. Bring-up follows one order: find, initialise the
 * driver, initialise the scanner, terminate.
 */
#include "driver/plugin/CAPIController.h"
#include "driver/asic/GL841Operations.h"
#include "driver/asic/GenericDriver.h"
#include "driver/asic/ScanCtrl.h"
#include "driver/engine/CFAUScan.h"
#include "driver/engine/CIRScan.h"
#include "driver/plugin/DriverAPI.h"
#include "driver/plugin/DriverPlugIn.h"
#include "driver/usb/USBIF.h"

#include "DriverTestSupport.h"
#include "toolbox/Timer.h"

#include <cstring>

using namespace fv::driver;

namespace {

// Starts from 0xEE so that a call that returned success without writing the byte would show up.
// Reading does not clear the status: a failure can still be read after a later successful call.
uint8_t Status() {
    uint8_t status = 0xEE;
    EXPECT_TRUE(GetScannerStatus(&status));
    return status;
}

// Width and height are in units of 1/2400 inch, whatever the resolution: 2400 units at 300 dpi
// become 300 pixels. The fields not set here keep the defaults of ScanParameterFields.
SCANPARAMETER Request(uint16_t xres, uint16_t yres, uint16_t width, uint16_t height,
                      uint8_t colorMode = 4, uint8_t bits = 24) {
    ScanParameterFields f;
    f.xResolution = xres;
    f.yResolution = yres;
    f.width = width;
    f.height = height;
    f.colorMode = colorMode;
    f.bitsPerPixel = bits;
    SCANPARAMETER record;
    WriteScanParameter(f, record);
    return record;
}

tagTPUParameter Mode(uint8_t throughAdapter, uint8_t infrared) {
    tagTPUParameter mode;
    WriteTPUParameter(TPUParameterFields{0, throughAdapter, infrared, 0}, mode);
    return mode;
}

// Puts the controller back to a fresh flatbed engine with its start values.
class ControllerTest : public fv::test::EmulatedScannerTest {
protected:
    // The view origin and the found flag are static members, so a new engine does not reset them
    // and they are set by hand. The controller's saved origin (681, 1447) differs on purpose from
    // the engine's (666, 1383), so a test can tell which of the two was used.
    void SetUp() override {
        EmulatedScannerTest::SetUp();
        gAPI.m_pEngine = std::make_unique<CBookScan>();
        gAPI.m_Kind = CAPIController::kFlatbed;
        gAPI.m_SavedLeft = 681;
        gAPI.m_SavedTop = 1447;
        gAPI.m_SavedConnection = 1;
        gAPI.m_SavedFound = 0;
        CBookScan::m_ViewLeft = 666;
        CBookScan::m_ViewTop = 1383;
        CBookScan::b_IsFindScanner = 0;
        Uapi_Ret = 0;
    }
    // The driver is terminated before the base class tears down its part, so the link is closed
    // while the emulated scanner still exists. The globals are cleared afterwards for the next
    // test.
    void TearDown() override {
        TerminateDriver();
        Uapi_Ret = 0;
        USB_Version = 0;
        EmulatedScannerTest::TearDown();
    }
};

} // namespace

TEST_F(ControllerTest, TheFilmAdapterModeSelectsTheEngine) {
    struct Case {
        uint8_t throughAdapter, infrared;
        CAPIController::Kind kind;
        uint8_t lamp;
    };
    // Both bytes must be exactly 1 to count. An adapter value of 2 gives the flatbed even with
    // infrared set, and an infrared value of 2 gives plain film.
    const Case cases[] = {
        {1, 0, CAPIController::kFilm, 1},    {1, 1, CAPIController::kInfrared, 2},
        {0, 1, CAPIController::kFlatbed, 0}, {2, 1, CAPIController::kFlatbed, 0},
        {1, 2, CAPIController::kFilm, 1},
    };
    for (const Case& c : cases) {
        tagTPUParameter mode = Mode(c.throughAdapter, c.infrared);
        SetTPUMode(&mode);
        EXPECT_EQ(gAPI.m_Kind, c.kind) << int(c.throughAdapter) << "," << int(c.infrared);
        EXPECT_EQ(gAPI.Engine().m_LampNumber, c.lamp);
    }
    // m_Kind is only a label, so the casts check the type of the object itself. Going from
    // infrared to film must replace the engine although both use the film adapter.
    tagTPUParameter mode = Mode(1, 1);
    SetTPUMode(&mode);
    EXPECT_NE(dynamic_cast<CIRScan*>(&gAPI.Engine()), nullptr);
    mode = Mode(1, 0);
    SetTPUMode(&mode);
    EXPECT_EQ(dynamic_cast<CIRScan*>(&gAPI.Engine()), nullptr);
    EXPECT_NE(dynamic_cast<CFAUScan*>(&gAPI.Engine()), nullptr);
}

TEST_F(ControllerTest, SwapsCarryTheOriginFoundFlagAndLinkTypeButNothingElse) {
    // What InitializeScanner captured from a found calibration mark and a USB 2.0 link.
    gAPI.m_SavedLeft = 670;
    gAPI.m_SavedTop = 1381;
    gAPI.m_SavedFound = 1;
    gAPI.m_SavedConnection = 2;
    tagTPUParameter film = Mode(1, 0);
    tagTPUParameter flatbed = Mode(0, 0);
    tagsAgParameter ag;
    // One value that differs from the start values marks this engine: it survives as long as the
    // engine does and is gone after a swap.
    AgValues values = StartAgValues();
    values[0] = 1;
    WriteAgParameter(values, ag);
    ASSERT_TRUE(SetAGData(&ag));

    SetTPUMode(&flatbed); // the same path: no swap
    EXPECT_EQ(gAPI.Engine().m_AgData, values);

    // Two swaps, out and back. The flatbed engine at the end is a new object, so its origin, found
    // flag and link type can only have come from the controller's saved values.
    SetTPUMode(&film);
    SetTPUMode(&flatbed);
    EXPECT_EQ(CBookScan::m_ViewLeft, 670);
    EXPECT_EQ(CBookScan::m_ViewTop, 1381);
    EXPECT_EQ(CBookScan::b_IsFindScanner, 1);
    EXPECT_EQ(gAPI.Engine().m_UsbType, 2);
    EXPECT_EQ(gAPI.Engine().m_AgData, StartAgValues()); // a new engine starts afresh

    // Before any InitializeScanner the controller's own start values reach the engine.
    SetUp();
    // SetUp has put 666 and 1383 into the static origin again, so reading 681 and 1447 afterwards
    // shows that the swap itself writes the saved values there.
    SetTPUMode(&film);
    EXPECT_EQ(CBookScan::m_ViewLeft, 681);
    EXPECT_EQ(CBookScan::m_ViewTop, 1447);
}

// A refused request still replaces the stored one. A caller that ignores the failure therefore
// gets a data status that describes the refused scan.
TEST_F(ControllerTest, ScanParametersAreCheckedAfterTheyAreStored) {
    SCANPARAMETER rejected = Request(300, 600, 2400, 2400);
    EXPECT_FALSE(SetScanParameter(&rejected));
    EXPECT_EQ(Status(), kDriverStatusBadParameter);
    CBookScan& engine = gAPI.Engine();
    EXPECT_EQ(std::memcmp(&engine.m_ScanParameter, &rejected, sizeof rejected), 0);
    EXPECT_EQ(engine.m_ScanParam.wXRes, 300);
    EXPECT_EQ(engine.m_ScanParam.wYRes, 600);
    tagDataStatus data;
    ASSERT_TRUE(GetDataStatus(&data));
    // 2400 units at 300 dpi are 300 pixels of 3 bytes, so 900 bytes; 2400 units at 600 dpi are 600
    // lines.
    EXPECT_EQ(ReadDataStatus(data).bytesPerLine, 900u);
    EXPECT_EQ(ReadDataStatus(data).lines, 600u);

    // A later success leaves the status of the last failure.
    SCANPARAMETER accepted = Request(2400, 4800, 2400, 2400);
    EXPECT_TRUE(SetScanParameter(&accepted));
    EXPECT_EQ(Status(), kDriverStatusBadParameter);
}

TEST_F(ControllerTest, ScanRequestFollowsTheParameters) {
    struct Case {
        const char* what;
        uint16_t xres, yres, width, height;
        uint8_t colorMode, bits;
        uint16_t pixels, lines;
        uint8_t oneChannel, bitsPerSample, gamma, speed;
        double time;
    };
    // Sizes are units times dpi divided by 2400, rounded down: 240 units at 300 dpi give 30 lines,
    // and one unit at 75 dpi gives 0 pixels, which is still accepted. Times such as 3.563f are
    // widened from float because the double 3.563 is a slightly different number; 7.125 and 8.25
    // are exact in both types.
    const Case cases[] = {
        {"gray 8-bit", 300, 300, 2400, 240, 2, 8, 300, 30, 1, 8, 1, 4, double(3.563f)},
        {"colour 48-bit", 1200, 1200, 2400, 240, 4, 48, 1200, 120, 0, 16, 0, 2, 7.125},
        {"whole width", 2400, 2400, 20416, 1, 4, 24, 20416, 1, 0, 8, 1, 1, 8.25},
        {"one unit at 75 dpi", 75, 75, 1, 1, 4, 24, 0, 0, 0, 8, 1, 4, double(4.6f)},
    };
    for (const Case& c : cases) {
        SCANPARAMETER p = Request(c.xres, c.yres, c.width, c.height, c.colorMode, c.bits);
        ASSERT_TRUE(SetScanParameter(&p)) << c.what;
        const sUniScanParam& r = gAPI.Engine().m_ScanParam;
        EXPECT_EQ(r.wPixels, c.pixels) << c.what;
        EXPECT_EQ(r.wLines, c.lines) << c.what;
        EXPECT_EQ(r.wXStart, 666) << c.what;
        EXPECT_EQ(r.wYStart, 1383) << c.what;
        EXPECT_EQ(r.bOneChannel, c.oneChannel) << c.what;
        EXPECT_EQ(r.bBitsPerSample, c.bitsPerSample) << c.what;
        EXPECT_EQ(r.fGamma, c.gamma) << c.what;
        EXPECT_EQ(r.fLineCorrection, 1) << c.what;
        EXPECT_EQ(r.fShading, 1) << c.what;
        EXPECT_EQ(r.bSpeed, c.speed) << c.what;
        EXPECT_EQ(r.dLineTime, c.time) << c.what;
        EXPECT_EQ(r.dChannelTime[2], c.time) << c.what;
        // The channel number is checked for gray requests only; the colour cases make no demand on
        // it.
        if (c.oneChannel) {
            EXPECT_EQ(r.bChannel, 3) << c.what;
        }
    }
}

TEST_F(ControllerTest, BlackOffsetFollowsTheLampAndFilm) {
    struct Case {
        uint8_t throughAdapter, infrared, filmKind, filmFlag;
        int32_t offset;
    };
    // The flatbed gets -256 and infrared gets 0, even with the film flag set. In the film cases
    // only kind 4 with the flag set gives -256; kinds 1 and 5 with the same flag give 0.
    const Case cases[] = {
        {0, 0, 0, 0, -256}, {1, 1, 0, 1, 0}, {1, 0, 0, 0, 0},
        {1, 0, 4, 1, -256}, {1, 0, 5, 1, 0}, {1, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        tagTPUParameter mode = Mode(c.throughAdapter, c.infrared);
        SetTPUMode(&mode);
        // The film kind is written straight into the engine's stored record. This has to come
        // after SetTPUMode, which may put a new engine in place, and before SetScanParameter,
        // after which the offset is read.
        gAPI.Engine().m_TPUParam.bytes[8] = c.filmKind;
        ScanParameterFields f;
        f.xResolution = f.yResolution = 300;
        f.width = f.height = 100;
        f.filmFlag = c.filmFlag;
        SCANPARAMETER p;
        WriteScanParameter(f, p);
        ASSERT_TRUE(SetScanParameter(&p));
        EXPECT_EQ(gAPI.Engine().m_BlackOffset, c.offset)
            << int(c.throughAdapter) << int(c.infrared) << " kind " << int(c.filmKind);
    }
}

TEST_F(ControllerTest, DirectionsOtherThanForwardAreRefused) {
    tagDirectionControl backward = {{1, 0, 0}};
    EXPECT_FALSE(StartScanEx(&backward));
    EXPECT_EQ(Status(), kDriverStatusBadDirection);
    EXPECT_FALSE(StopScanEx(&backward));
    EXPECT_EQ(Status(), kDriverStatusBadDirection);
    // An empty trace shows that the direction was refused before anything was sent over the bus.
    EXPECT_TRUE(Trace().empty()); // the scanner stayed idle

    // The bytes start at 7, so zeros prove that the call wrote them. The OR is zero only if all
    // three are.
    tagDirectionControl position = {{7, 7, 7}};
    ASSERT_TRUE(GetCarriagePosition(&position));
    EXPECT_EQ(position.bytes[0] | position.bytes[1] | position.bytes[2], 0);
}

TEST_F(ControllerTest, FailedFindsCountAsErrorsAndNothingElse) {
    gErrorCode = 0;
    int32_t opened = gOpenDriverCount;
    // The transport path stays valid; only the device is gone. The failure therefore comes from
    // the search for the scanner and not from loading the bundle.
    fv::emulator::EmulatorBus::Instance().Unplug();
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(FindScannerEx(transport.c_str()));
        EXPECT_EQ(Status(), kDriverStatusNotFound);
    }
    // Two failed finds leave the code at 1, not 2, and the count of opened drivers does not move.
    EXPECT_EQ(gErrorCode, 1);
    EXPECT_EQ(gOpenDriverCount, opened);
    EXPECT_FALSE(FindScannerEx(nullptr));
    EXPECT_FALSE(FindScannerEx("relative/QVLR7731_Driver.bundle"));
    EXPECT_EQ(gBundleRef, nullptr);

    fv::emulator::EmulatorBus::Instance().Plug();
    ASSERT_TRUE(FindScannerEx(transport.c_str()));
    EXPECT_EQ(gOpenDriverCount, opened + 1);
    EXPECT_EQ(USB_Version, 2);
}

TEST_F(ControllerTest, AbilityNeedsTheScannerToAnswer) {
    SCANNERABILITYEX ability;
    // The call fails but still fills in the record, so a caller must look at the result and not at
    // the contents to know whether a scanner answered.
    EXPECT_FALSE(GetScannerAbilityEx(&ability)); // no link yet
    EXPECT_EQ(Status(), kDriverStatusDeviceLost);
    EXPECT_EQ(ReadScannerAbility(ability).model, "QX-88015K"); // written anyway

    ASSERT_TRUE(FindScannerEx(transport.c_str()));
    EXPECT_TRUE(GetScannerAbilityEx(&ability));
    EXPECT_EQ(ReadScannerAbility(ability).connection, "USB1.1"); // until InitializeScanner
    // The link opened by the find is still held here, so the call has to notice the loss by asking
    // the device.
    fv::emulator::EmulatorBus::Instance().Unplug();
    EXPECT_FALSE(GetScannerAbilityEx(&ability));
    EXPECT_EQ(Status(), kDriverStatusDeviceLost);
}

// Setting and getting do not make a round trip: the values set land in m_AgData, while GetAGData
// still returns the start values.
TEST_F(ControllerTest, ExposureRecordsGoInOneBlockAndComeOutOfTheOther) {
    tagsAgParameter in;
    AgValues values{};
    values[8] = 5000;
    WriteAgParameter(values, in);
    ASSERT_TRUE(SetAGData(&in));
    EXPECT_EQ(gAPI.Engine().m_AgData, values);
    tagsAgParameter out;
    ASSERT_TRUE(GetAGData(&out));
    EXPECT_EQ(ReadAgParameter(out), StartAgValues());

    BUTTONINFO info;
    ASSERT_TRUE(InitialButton(&info));
    tagADFParameter adf = {{9}};
    ASSERT_TRUE(GetADFMode(&adf));
    EXPECT_EQ(adf.bytes[0], 0);
}

TEST_F(ControllerTest, NullRecordsAreRefused) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one fixes
        // the remaining arguments, so calls with different signatures fit in one table.
        uint32_t (*call)();
    };
    const Case cases[] = {
        {"GetADFMode", [] { return GetADFMode(nullptr); }},
        {"GetScannerAbilityEx", [] { return GetScannerAbilityEx(nullptr); }},
        {"GetTPUMode", [] { return GetTPUMode(nullptr); }},
        {"SetTPUMode", [] { return SetTPUMode(nullptr); }},
        {"SetScanParameter", [] { return SetScanParameter(nullptr); }},
        {"GetScanParameter", [] { return GetScanParameter(nullptr); }},
        {"ReadScan", [] { return ReadScan(nullptr, nullptr, 10); }},
        {"GetDataStatus", [] { return GetDataStatus(nullptr); }},
        {"GetScannerStatus", [] { return GetScannerStatus(nullptr); }},
        {"GetCalibrationStatus", [] { return GetCalibrationStatus(nullptr); }},
        {"GetShadingData", [] { return GetShadingData(nullptr, 0, 0, 0, 0, 0); }},
        {"SetShadingData", [] { return SetShadingData(nullptr, 0, 0, 0, 0, 0); }},
        {"SetAGData", [] { return SetAGData(nullptr); }},
        {"GetAGData", [] { return GetAGData(nullptr); }},
        {"InitialButton", [] { return InitialButton(nullptr); }},
        {"ReadPushButton", [] { return ReadPushButton(nullptr); }},
        {"SetFirstGamma", [] { return SetFirstGamma(nullptr, 1, 0); }},
        {"SetSecondGamma", [] { return SetSecondGamma(nullptr, 1, 0); }},
        {"SetMaskingTable", [] { return SetMaskingTable(nullptr); }},
        {"SetGammaTable", [] { return SetGammaTable(nullptr, 1, 0); }},
        {"GetCarriagePosition", [] { return GetCarriagePosition(nullptr); }},
        {"StartScanEx", [] { return StartScanEx(nullptr); }},
        {"StopScanEx", [] { return StopScanEx(nullptr); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 0u) << c.name;
        EXPECT_EQ(Status(), kDriverStatusBadParameter) << c.name;
    }
}

TEST_F(ControllerTest, FindingAndBringUpRunThroughTheChipLayer) {
    struct Case {
        fv::emulator::LinkSpeed speed;
        uint32_t packet;
        const char* connection;
        uint32_t rawRead; // bytes asked of the transport for a 100-byte image read
    };
    // Reads are rounded up to whole packets: 100 bytes need two packets of 64, so 128, but a
    // single packet of 512.
    const Case cases[] = {
        {fv::emulator::LinkSpeed::Usb11, 64, "USB1.1", 128},
        {fv::emulator::LinkSpeed::Usb20, 512, "USB2.0", 512},
    };
    for (const Case& c : cases) {
        // The speed must be set before the find, because the packet size is taken over when the
        // link is opened.
        scanner->SetLinkSpeed(c.speed);
        ASSERT_TRUE(FindScannerEx(transport.c_str()));
        // The register model learned the link when it opened it.
        EXPECT_EQ(ScanObj.m_PacketSize, c.packet);
        ASSERT_TRUE(InitializeDriver());
        ASSERT_TRUE(InitializeScanner());
        EXPECT_EQ(Be_Init, 1);
        EXPECT_EQ(api_wDrvStatus & kDriverInitialised, kDriverInitialised);
        // Character 3 of the connection text is the major version: '2' in "USB2.0", '1' in
        // "USB1.1".
        EXPECT_EQ(gAPI.m_SavedConnection, c.connection[3] == '2' ? 2 : 1);
        SCANNERABILITYEX ability;
        ASSERT_TRUE(GetScannerAbilityEx(&ability));
        EXPECT_EQ(ReadScannerAbility(ability).connection, c.connection);

        // Image data are read in whole packets of the link.
        scanner->WithChip([](fv::emulator::Chip& chip) {
            // 512 bytes are enough for the rounded read at either speed, although the caller asks
            // for only 100.
            chip.QueueImageData(std::vector<uint8_t>(512, 3));
        });
        // Drops the traffic recorded during bring-up, so that the next call of Trace returns only
        // what the read below causes.
        Trace();
        uint8_t line[100];
        ASSERT_TRUE(ScanObj.ReadRawData(line, sizeof line));
        std::vector<uint32_t> reads;
        for (const auto& e : Trace())
            if (e.kind == fv::emulator::TraceEntry::Kind::BulkIn)
                reads.push_back(e.length);
        EXPECT_EQ(reads, std::vector<uint32_t>{c.rawRead});
        // At 64-byte packets, 384 of the 512 queued bytes are still unread; they are thrown away
        // so that they cannot turn up in a later read.
        scanner->WithChip([](fv::emulator::Chip& chip) { chip.DiscardImageData(); });

        // The film adapter's line: byte 0 says whether the adapter is connected.
        for (bool attached : {false, true}) {
            scanner->SetFilmAdapterAttached(attached);
            tagTPUParameter mode = Mode(0, 0);
            // Byte 0 starts at 9, a value that stands for neither answer, so a call that leaves it
            // alone would fail the check.
            mode.bytes[0] = 9;
            ASSERT_TRUE(GetTPUMode(&mode));
            EXPECT_EQ(mode.bytes[0], attached ? 1 : 0);
        }
        // Closing the link in each round makes the next find open it afresh and learn the other
        // speed.
        ASSERT_TRUE(TerminateDriver());
        EXPECT_EQ(Be_Init, 0);
    }
    // A lost scanner: the bring-up reports the lost link.
    ASSERT_TRUE(FindScannerEx(transport.c_str()));
    // Unplugged between find and bring-up, so the driver holds a link that looks open but no
    // longer answers.
    fv::emulator::EmulatorBus::Instance().Unplug();
    EXPECT_FALSE(InitializeScanner());
    EXPECT_EQ(Status(), kDriverStatusDeviceLost);
}

TEST_F(ControllerTest, TerminateWaitsASecondAndClosesTheLink) {
    ASSERT_TRUE(FindScannerEx(transport.c_str()));
    UInt32 start = TickCount();
    EXPECT_TRUE(TerminateDriver());
    // TickCount runs at 60 ticks a second, so 60 ticks are the one-second wait.
    EXPECT_GE(TickCount() - start, 60u);
    EXPECT_EQ(gScannerHandle, nullptr);
    EXPECT_EQ(gBundleRef, nullptr);
    EXPECT_FALSE(fv::emulator::EmulatorBus::Instance().IsClaimed());
    // The transport is loaded again by the next find.
    EXPECT_TRUE(FindScannerEx(transport.c_str()));
    EXPECT_NE(gBundleRef, nullptr);
}

TEST_F(ControllerTest, ResetAndLocalParametersOfTheEngine) {
    CBookScan& engine = gAPI.Engine();
    // Zero is not the flatbed's offset, so finding -256 after the refused call shows that the
    // offset is worked out even when the resolutions are rejected. Of the two unequal pairs, 4800
    // x 2400 is refused and 2400 x 4800 accepted.
    engine.m_BlackOffset = 0;
    SCANPARAMETER odd = Request(4800, 2400, 10, 10);
    EXPECT_FALSE(engine.SetLocalParameter(&odd));
    EXPECT_EQ(Status(), kDriverStatusBadParameter);
    EXPECT_EQ(engine.m_BlackOffset, -256);
    SCANPARAMETER fine = Request(2400, 4800, 10, 10);
    EXPECT_TRUE(engine.SetLocalParameter(&fine));

    EXPECT_TRUE(ResetScannerParameter(nullptr)); // the record is not read
    const sUniScanParam& r = engine.m_ScanParam;
    EXPECT_EQ(r.wXStart, 0);
    // The reset request covers the whole bed at 2400 dpi: 20416 pixels are about 8.5 inches and
    // 28064 lines about 11.7.
    EXPECT_EQ(r.wPixels, 20416);
    EXPECT_EQ(r.wLines, 28064);
    EXPECT_EQ(r.wXRes, 2400);
    EXPECT_EQ(r.fAutoGoHome, 1);
    EXPECT_EQ(r.fStationary, 0);
    EXPECT_EQ(engine.m_AfeOffset[2], 128);
    EXPECT_EQ(engine.m_AfeGain[0], 128);
}

TEST(DriverLegacyEntries, LoadCountsAndCounters) {
    // Simulated time makes the stamp predictable: ten seconds at 60 ticks a second give the 600
    // expected in gEnterTime.
    fv::clock::ScopedSimulatedTime time(0);
    fv::clock::Advance(10'000'000);
    gRefCount = 0;
    gOpenDriverCount = 5;
    EXPECT_EQ(CFM_Initialization(), 0);
    EXPECT_EQ(gRefCount, 1);
    EXPECT_EQ(gOpenDriverCount, 0);
    EXPECT_EQ(gEnterTime, 600u);
    gOpenDriverCount = 5;
    // The second load raises the count to 2, which is why two terminations are needed to bring it
    // back to 0.
    CFM_Initialization(); // not the first load: nothing reset
    EXPECT_EQ(gOpenDriverCount, 5);
    CFM_Termination();
    CFM_Termination();
    EXPECT_EQ(gRefCount, 0);

    gMacCount = 0;
    incmac();
    decmac();
    // One decrement more than there were increments: the counter stops at 0 and does not go to -1.
    decmac();
    EXPECT_EQ(gMacCount, 0);
}

TEST_F(ControllerTest, ScannerHandleBindsTheDeviceAndBringsTheChipUp) {
    ASSERT_TRUE(FindScannerEx(transport.c_str()));
    // This call does the bring-up by itself; neither InitializeDriver nor InitializeScanner is
    // called here. The number is kept as the device pointer and also copied into the first four
    // bytes of gDeviceProperty.
    EXPECT_EQ(SetScannerHandle(0x00C0FFEE), 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ScanObj.m_Device), 0x00C0FFEEu);
    uint32_t recorded = 0;
    std::memcpy(&recorded, gDeviceProperty, sizeof recorded);
    EXPECT_EQ(recorded, 0x00C0FFEEu);
    EXPECT_EQ(Be_Init, 1);
    EXPECT_EQ(Uapi_Ret, 1);
    EXPECT_EQ(api_wDrvStatus & kDriverInitialised, kDriverInitialised);
}

TEST(BlockZero, ClearsOnlyAPositiveCount) {
    struct Case {
        int32_t count;
        int cleared;
    };
    for (const Case& c : {Case{4, 4}, Case{0, 0}, Case{-3, 0}, Case{8, 8}}) {
        // The buffer is longer than the largest count, so with a count of 8 the last two bytes
        // must still hold 0xAB; a write past the end of the range would show there.
        uint8_t bytes[10];
        std::memset(bytes, 0xAB, sizeof bytes);
        BlockZero(bytes, c.count);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(bytes[i], i < c.cleared ? 0 : 0xAB) << c.count << " " << i;
    }
    // A null pointer with a positive count must simply return. There is nothing to compare: the
    // test passes if the call does not crash.
    BlockZero(nullptr, 5);
}
