// Whole flatbed sessions as the data source and the button monitor drive the driver: the
// plug-in loaded through the plug-in service from the build tree, its interface's functions
// only, the emulated scanner behind the transport bundle, all on simulated time. Scans of the
// test chart must put the chart where it lies, measured from the origin the calibration mark
// gave; faults end in the driver's statuses, never in a hang.
#include "DriverTestSupport.h"
#include "PlugInSupport.h"

#include "emulator/EmulatorBus.h"
#include "emulator/TestChart.h"
#include "toolbox/Timer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace fv::test;
namespace chart = fv::emulator::chart;
namespace emu = fv::emulator;

namespace {

// Where the calibration mark of the emulated scanner puts the origin: its right edge ends at
// x = 480 (last dark 600-dpi pixel 119: 4 x 119 + 190 = 666) and its lower edge at y = 340,
// which the mark scan starting 37 units from home sees between its lines 75 and 76
// (4 x 75 + 1081 = 1381).
constexpr uint16_t kMarkOriginLeft = 666;
constexpr uint16_t kMarkOriginTop = 1381;
// The engine's own start values, kept when no mark is found.
constexpr uint16_t kStartLeft = 666;
constexpr uint16_t kStartTop = 1383;

// More calls than any warm-up needs: a lamp that is not ready by then hangs the session.
constexpr int kMostLampCalls = 100;
constexpr UInt32 kBusyRetryTicks = 30;

// A colour request of 24-bit pixels over an area from the origin (1/2400 inch).
SCANPARAMETER ColourRequest(uint16_t res, uint16_t width, uint16_t height) {
    ScanParameterFields f;
    f.xResolution = f.yResolution = res;
    f.width = width;
    f.height = height;
    f.colorMode = 4;
    f.bitsPerPixel = 24;
    SCANPARAMETER p;
    WriteScanParameter(f, p);
    return p;
}

class FlatbedSession : public EmulatedScannerTest {
protected:
    void SetUp() override {
        EmulatedScannerTest::SetUp();
        scanner->SetTracing(false);
        ASSERT_NE(PlugIn(), nullptr);
        driver = DriverInterface();
        ASSERT_NE(driver, nullptr);
        api = *driver;
        viewLeft = ExportedData<uint16_t>("_ZN9CBookScan10m_ViewLeftE");
        viewTop = ExportedData<uint16_t>("_ZN9CBookScan9m_ViewTopE");
        found = ExportedData<int32_t>("_ZN9CBookScan15b_IsFindScannerE");
        ASSERT_TRUE(viewLeft && viewTop && found);
        // A process that never saw the mark.
        *viewLeft = kStartLeft;
        *viewTop = kStartTop;
        *found = 0;
    }
    void TearDown() override {
        api->TerminateDriver();
        api->Release(&driver);
        EmulatedScannerTest::TearDown();
    }

    uint8_t Status() {
        uint8_t status = 0xEE;
        EXPECT_TRUE(api->GetScannerStatus(&status));
        return status;
    }

    void Open() {
        ASSERT_TRUE(api->FindScannerEx(transport.c_str()));
        ASSERT_TRUE(api->InitializeDriver());
        ASSERT_TRUE(api->InitializeScanner());
    }

    // SetTPUMode until it answers anything but "warming up" or "busy", calling again half a
    // second later as the data source does; the statuses seen.
    std::vector<uint8_t> WarmUp(uint32_t* result) {
        std::vector<uint8_t> statuses;
        tagTPUParameter mode{};
        *result = 0;
        for (int i = 0; i < kMostLampCalls; ++i) {
            *result = api->SetTPUMode(&mode);
            statuses.push_back(Status());
            if (*result || (statuses.back() != 164 && statuses.back() != 150))
                break;
            Delay(kBusyRetryTicks, nullptr);
        }
        return statuses;
    }

    struct Image {
        uint32_t bytesPerLine = 0;
        uint32_t lines = 0;
        std::vector<uint8_t> data;
    };

    // One scan of the area (1/2400 inch from the origin), read a few lines at a time.
    Image ScanArea(uint16_t res, uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                   uint8_t colorMode, uint8_t bits) {
        ScanParameterFields f;
        f.xResolution = f.yResolution = res;
        f.left = left;
        f.top = top;
        f.width = width;
        f.height = height;
        f.colorMode = colorMode;
        f.bitsPerPixel = bits;
        SCANPARAMETER p;
        WriteScanParameter(f, p);
        Image image;
        EXPECT_TRUE(api->SetScanParameter(&p));
        tagDataStatus data;
        EXPECT_TRUE(api->GetDataStatus(&data));
        image.bytesPerLine = ReadDataStatus(data).bytesPerLine;
        image.lines = ReadDataStatus(data).lines;
        image.data.assign(size_t(image.bytesPerLine) * image.lines, 0);
        EXPECT_TRUE(api->StartScan());
        uint32_t read = 0;
        while (read < image.lines) {
            const uint32_t chunk = std::min<uint32_t>(7, image.lines - read);
            uint8_t done = 0;
            if (!api->ReadScan(&done, image.data.data() + size_t(read) * image.bytesPerLine,
                               chunk * image.bytesPerLine) ||
                !done) {
                ADD_FAILURE() << "read stopped at line " << read << ", status " << int(Status());
                break;
            }
            read += chunk;
        }
        EXPECT_TRUE(api->StopScan());
        return image;
    }

    PlugInHeaderInterface* driver = nullptr;
    PlugInInterfaceTable* api = nullptr;
    uint16_t* viewLeft = nullptr;
    uint16_t* viewTop = nullptr;
    int32_t* found = nullptr;
};

// The first position along a row or column where the samples fall below the middle between the
// first sample (paper) and the last (the patch); -1 when they never do.
template <class At>
int FirstDarkPixel(int count, At at) {
    const double mid = (double(at(0)) + double(at(count - 1))) / 2.0;
    if (!(double(at(count - 1)) < mid))
        return -1;
    for (int i = 0; i < count; ++i) {
        if (at(i) < mid)
            return i;
    }
    return -1;
}

} // namespace

TEST_F(FlatbedSession, ChartScansLandWhereTheMarkPutTheOrigin) {
    Open();
    EXPECT_EQ(*viewLeft, kMarkOriginLeft);
    EXPECT_EQ(*viewTop, kMarkOriginTop);
    EXPECT_EQ(*found, 1);
    SCANNERABILITYEX ability;
    ASSERT_TRUE(api->GetScannerAbilityEx(&ability));
    EXPECT_EQ(ReadScannerAbility(ability).connection, "USB2.0");

    // The lamp rises over seconds: warming up, then steady. It starts dark (all lamps off by
    // a service test), so that no warm-up of an earlier session counts.
    ASSERT_TRUE(api->TestScanner(1, 0, 0, 0));
    uint32_t ready = 0;
    std::vector<uint8_t> statuses = WarmUp(&ready);
    ASSERT_EQ(ready, 1u) << "status " << int(statuses.back());
    EXPECT_GE(statuses.size(), 4u);
    EXPECT_EQ(statuses.back(), 0);
    // Busy while the carriage returns from the mark, then warming up.
    EXPECT_TRUE(std::all_of(statuses.begin(), statuses.end() - 1,
                            [](uint8_t s) { return s == 164 || s == 150; }));
    EXPECT_GE(std::count(statuses.begin(), statuses.end(), 164), 3);

    // A window of 0.3 inch around the top-left corner of the black patch.
    const chart::Rect patch = chart::PatchRect(23);
    const uint16_t span = 720;
    const uint16_t left = uint16_t(patch.x - kMarkOriginLeft - span / 2);
    const uint16_t top = uint16_t(patch.y - kMarkOriginTop - span / 2);
    struct Case {
        uint16_t res;
        uint8_t colorMode, bits;
        uint32_t samples, bytesPerSample;
    };
    const Case cases[] = {
        {150, 4, 24, 3, 1},
        {300, 2, 8, 1, 1},
        {300, 4, 48, 3, 2},
        {600, 4, 24, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.res << " dpi, " << int(c.bits) << " bits");
        // The first scan after a warm-up needs no new one; after a scan the carriage returns
        // and the next call waits for it, with the lamp kept.
        const std::vector<uint8_t> warm = WarmUp(&ready);
        ASSERT_EQ(ready, 1u);
        ASSERT_EQ(warm.back(), Status());
        const Image image = ScanArea(c.res, left, top, span, span, c.colorMode, c.bits);
        const uint32_t pixels = span * c.res / 2400u;
        ASSERT_EQ(image.bytesPerLine, pixels * c.samples * c.bytesPerSample);
        ASSERT_EQ(image.lines, pixels);
        auto sample = [&](uint32_t line, uint32_t pixel) -> uint32_t {
            // Green (or gray), high byte for 16-bit samples in host order.
            const size_t at =
                size_t(line) * image.bytesPerLine +
                (size_t(pixel) * c.samples + (c.samples == 3 ? 1 : 0)) * c.bytesPerSample;
            return c.bytesPerSample == 2 ? image.data[at + 1] : image.data[at];
        };
        // The patch starts in the middle of the window, across and down.
        const int middle = int(pixels / 2);
        const int across =
            FirstDarkPixel(int(pixels), [&](int x) { return sample(pixels - 1, x); });
        const int down = FirstDarkPixel(int(pixels), [&](int y) { return sample(y, pixels - 1); });
        EXPECT_NEAR(across, middle, 1);
        EXPECT_NEAR(down, middle, 1);
    }

    // The service test that sets the lamp's switch-off time, and the end.
    EXPECT_TRUE(api->TestScanner(32, 0, 1, 30));
    EXPECT_TRUE(api->TerminateDriver());
}

TEST_F(FlatbedSession, ButtonsAreReportedOncePerPress) {
    Open();
    BUTTONINFO info;
    ASSERT_TRUE(api->InitialButton(&info));
    struct Step {
        uint8_t press; // 0: released
        uint32_t result;
        uint8_t byte0, byte1;
    };
    const Step steps[] = {
        {0, 1, 0, 0}, {2, 1, 0x80, 2}, {2, 1, 0, 0}, {2, 1, 0, 0},    {3, 0, 0, 0},
        {0, 1, 0, 0}, {2, 1, 0x80, 2}, {0, 1, 0, 0}, {8, 1, 0x80, 8},
    };
    int i = 0;
    for (const Step& s : steps) {
        scanner->ReleaseButtons();
        if (s.press)
            scanner->PressButtons(s.press);
        READBUTTONINDEX index;
        std::memset(index.bytes, 0x55, sizeof index.bytes);
        EXPECT_EQ(api->ReadPushButton(&index), s.result) << i;
        EXPECT_EQ(index.bytes[0], s.byte0) << i;
        EXPECT_EQ(index.bytes[1], s.byte1) << i;
        ++i;
    }
    fv::emulator::EmulatorBus::Instance().Unplug();
    READBUTTONINDEX index;
    EXPECT_FALSE(api->ReadPushButton(&index));
    EXPECT_EQ(Status(), 155);
}

TEST_F(FlatbedSession, PowerLossDuringWarmUpStartsItAgain) {
    Open();
    ASSERT_TRUE(api->TestScanner(1, 0, 0, 0)); // a dark lamp to warm up
    tagTPUParameter mode{};
    // Past the carriage's return from the mark, into the warm-up.
    for (int i = 0; i < kMostLampCalls && Status() != 164; ++i) {
        EXPECT_FALSE(api->SetTPUMode(&mode));
        Delay(kBusyRetryTicks, nullptr);
    }
    ASSERT_EQ(Status(), 164);
    scanner->InjectPowerLoss();
    EXPECT_EQ(scanner->LampLight(), 0.0f);
    EXPECT_FALSE(api->SetTPUMode(&mode));
    EXPECT_EQ(Status(), 164);
    EXPECT_GT(scanner->LampLight(), 0.0f); // switched on again
    // The warm-up starts over and completes.
    uint32_t ready = 0;
    const std::vector<uint8_t> statuses = WarmUp(&ready);
    EXPECT_EQ(ready, 1u);
    EXPECT_GE(statuses.size(), 4u);
    EXPECT_EQ(Status(), 0);
}

TEST_F(FlatbedSession, LampFaultsEndTheWarmUp) {
    struct Case {
        emu::LampFault fault;
        uint32_t ready;
        uint8_t status;
        long warming; // calls answered "warming up" before the end
    };
    const Case cases[] = {
        // Lamp on, calibration position, then twelve dark checks.
        {emu::LampFault::NeverLights, 0, 178, 13},
        // Every check differs by a fifth: taken as it is after 31 checks. The failure before
        // left the warm-up idle, so it starts over with the lamp and the carriage.
        {emu::LampFault::Flickers, 1, 0, 32},
    };
    Open();
    for (const Case& c : cases) {
        emu::LampOptions lamp;
        lamp.fault = c.fault;
        lamp.warmUpMicros = 0;
        scanner->SetLamp(lamp);
        // All lamps off (a service test): the warm-up finds the lamp dark and lights it.
        ASSERT_TRUE(api->TestScanner(1, 0, 0, 0));
        uint32_t ready = 0;
        const std::vector<uint8_t> statuses = WarmUp(&ready);
        EXPECT_EQ(ready, c.ready) << int(c.fault);
        EXPECT_EQ(statuses.back(), c.status) << int(c.fault);
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 164), c.warming) << int(c.fault);
        EXPECT_EQ(std::lround(scanner->CarriagePosition()), 0) << int(c.fault);
    }
}

TEST_F(FlatbedSession, LockedCarriageIsReportedAndTheMarkNotSearched) {
    scanner->SetCarriageLocked(true);
    ASSERT_TRUE(api->FindScannerEx(transport.c_str()));
    ASSERT_TRUE(api->InitializeDriver());
    EXPECT_FALSE(api->InitializeScanner());
    EXPECT_EQ(Status(), 179);
    EXPECT_EQ(*found, 0);
    EXPECT_EQ(*viewTop, kStartTop);
    // Unlocked, the next initialisation finds the mark.
    scanner->SetCarriageLocked(false);
    EXPECT_TRUE(api->InitializeScanner());
    EXPECT_EQ(*found, 1);
    EXPECT_EQ(*viewTop, kMarkOriginTop);
}

TEST_F(FlatbedSession, UnplugMidScanLosesTheLinkAndAReplugWorksAgain) {
    Open();
    uint32_t ready = 0;
    WarmUp(&ready);
    ASSERT_EQ(ready, 1u);
    SCANPARAMETER p = ColourRequest(300, 2400, 2400);
    ASSERT_TRUE(api->SetScanParameter(&p));
    ASSERT_TRUE(api->StartScan());
    std::vector<uint8_t> buffer(900 * 10);
    uint8_t done = 0;
    ASSERT_TRUE(api->ReadScan(&done, buffer.data(), uint32_t(buffer.size())));
    fv::emulator::EmulatorBus::Instance().Unplug();
    EXPECT_FALSE(api->ReadScan(&done, buffer.data(), uint32_t(buffer.size())));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Status(), 155);
    // Every further call fails cleanly.
    EXPECT_FALSE(api->StopScan());
    EXPECT_EQ(Status(), 155);
    tagTPUParameter mode{};
    EXPECT_FALSE(api->SetTPUMode(&mode));
    EXPECT_EQ(Status(), 155);
    EXPECT_FALSE(api->FindScannerEx(transport.c_str()));
    EXPECT_EQ(Status(), 1);

    // Plugged back in: found again, and a scan runs to its end.
    scanner = fv::emulator::EmulatorBus::Instance().Plug(scanner);
    Open();
    WarmUp(&ready);
    ASSERT_EQ(ready, 1u);
    const Image image = ScanArea(150, 0, 0, 480, 480, 4, 24);
    EXPECT_EQ(image.lines, 30u);
}

TEST_F(FlatbedSession, CalibrationThroughTheInterface) {
    TempDir config;
    ScopedEnv configEnv("XDG_CONFIG_HOME", config.path());
    Open();
    uint32_t ready = 0;
    WarmUp(&ready);
    ASSERT_EQ(ready, 1u);
    SCANPARAMETER p = ColourRequest(300, 2400, 2400);
    ASSERT_TRUE(api->SetScanParameter(&p));

    uint8_t state = 0xEE;
    ASSERT_TRUE(api->GetCalibrationStatus(&state));
    EXPECT_EQ(state, 2);
    ASSERT_TRUE(api->DoCalibration(0, 3, 0));
    ASSERT_TRUE(api->GetCalibrationStatus(&state));
    EXPECT_EQ(state, 0);
    const std::string file = config / "Quelmora 7100K/QVR7731A.shd";
    const std::string stored = ReadFile(file);
    EXPECT_EQ(stored.size(), 258057u);
    EXPECT_FALSE(api->GetCalibrationStatus(nullptr));
    EXPECT_EQ(Status(), 161);

    // A scanner lost during a calibration: the call fails, and the file of the request's
    // resolution keeps the last good calibration.
    fv::emulator::EmulatorBus::Instance().Unplug();
    EXPECT_FALSE(api->DoCalibration(0, 0, 1200));
    EXPECT_EQ(Status(), 155);
    EXPECT_EQ(ReadFile(file), stored);
}

// The warm lamp survives the end of a session with the same scanner, but not a scanner that
// was replaced in between: its lamp is cold and must warm up before the driver calls it ready.
TEST_F(FlatbedSession, ALampIsReadyAgainOnlyOnTheScannerThatWarmedIt) {
    Open();
    uint32_t ready = 0;
    WarmUp(&ready);
    ASSERT_EQ(ready, 1u);

    ASSERT_TRUE(api->TerminateDriver());
    Open();
    std::vector<uint8_t> statuses = WarmUp(&ready);
    EXPECT_EQ(ready, 1u);
    EXPECT_EQ(statuses.size(), 1u) << "the same warm scanner needs no second warm-up";

    ASSERT_TRUE(api->TerminateDriver());
    scanner = fv::emulator::EmulatorBus::Instance().Plug();
    scanner->SetTracing(false);
    Open();
    statuses = WarmUp(&ready);
    ASSERT_EQ(ready, 1u);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), 164), statuses.end())
        << "a replaced scanner's lamp was reported ready without warming up";
    EXPECT_GT(scanner->LampLight(), 0.9f);
}

// Calls out of order or with buffers that do not fit: each is refused with its status, and no
// copy reaches past the caller's buffer (every buffer below is exactly the size given, so the
// address sanitizer sees any byte beyond it).
TEST_F(FlatbedSession, CallsOutOfOrderAreRefusedAndCopiesStayInTheBuffer) {
    Open();
    uint32_t ready = 0;
    WarmUp(&ready);
    ASSERT_EQ(ready, 1u);
    // 150 dpi over 2 inches across and 0.1 inch down: 300 pixels of 3 bytes, 15 lines.
    SCANPARAMETER wide = ColourRequest(150, 4800, 240);
    const uint32_t lineBytes = 300 * 3;
    ASSERT_TRUE(api->SetScanParameter(&wide));
    ASSERT_TRUE(api->StartScan());
    uint8_t done = 0;
    std::vector<uint8_t> lines4(4 * lineBytes);
    ASSERT_TRUE(api->ReadScan(&done, lines4.data(), uint32_t(lines4.size())));
    EXPECT_EQ(done, 1);

    // A set-up or a calibration while the scan runs: busy, and the scan reads on as it was. A
    // buffer sized for the refused set-up's narrower lines holds none of the scan's.
    SCANPARAMETER small = ColourRequest(150, 960, 240);
    EXPECT_FALSE(api->SetScanParameter(&small));
    EXPECT_EQ(Status(), 150);
    std::vector<uint8_t> narrow(4 * 60 * 3);
    EXPECT_FALSE(api->ReadScan(&done, narrow.data(), uint32_t(narrow.size())));
    EXPECT_EQ(Status(), 161);
    EXPECT_FALSE(api->DoCalibration(0, 3, 0));
    EXPECT_EQ(Status(), 150);
    tagDataStatus data;
    ASSERT_TRUE(api->GetDataStatus(&data));
    EXPECT_EQ(ReadDataStatus(data).bytesPerLine, lineBytes);
    ASSERT_TRUE(api->ReadScan(&done, lines4.data(), uint32_t(lines4.size())));
    ASSERT_TRUE(api->ReadScan(&done, lines4.data(), uint32_t(lines4.size())));

    // Three lines are left for a buffer of four: delivered, and told as short.
    done = 0;
    EXPECT_FALSE(api->ReadScan(&done, lines4.data(), uint32_t(lines4.size())));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Status(), 161);
    // Past the end: nothing, with the status set anew (151 from a backward stop before).
    tagDirectionControl backward{};
    backward.bytes[0] = 1;
    EXPECT_FALSE(api->StopScanEx(&backward));
    ASSERT_EQ(Status(), 151);
    std::vector<uint8_t> one(lineBytes);
    EXPECT_FALSE(api->ReadScan(&done, one.data(), uint32_t(one.size())));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Status(), 161);
    ASSERT_TRUE(api->StopScan());

    // The scan is over: a new set-up is taken; one refused leaves nothing to start or read.
    ASSERT_TRUE(api->SetScanParameter(&small));
    SCANPARAMETER refused = ColourRequest(4800, 960, 240);
    EXPECT_FALSE(api->SetScanParameter(&refused));
    EXPECT_EQ(Status(), 161);
    EXPECT_FALSE(api->StartScan());
    EXPECT_EQ(Status(), 161);
    EXPECT_FALSE(api->ReadScan(&done, one.data(), uint32_t(one.size())));
    EXPECT_EQ(done, 0);

    // A tone table shorter than 65536 entries is refused, not read past its end.
    std::vector<uint16_t> table(256);
    for (uint8_t channel = 1; channel <= 3; ++channel) {
        EXPECT_FALSE(api->SetSecondGamma(table.data(), channel, uint32_t(table.size() * 2)));
        EXPECT_EQ(Status(), 161);
    }
    table.assign(65536, 0);
    EXPECT_TRUE(api->SetSecondGamma(table.data(), 2, uint32_t(table.size() * 2)));
}

// A scan left running across the end of a session: the new session's bring-up and mark search
// program the chip for their own lines, so the old scan's buffer gets nothing.
TEST_F(FlatbedSession, AScanLeftRunningAcrossSessionsReadsNothing) {
    Open();
    uint32_t ready = 0;
    WarmUp(&ready);
    ASSERT_EQ(ready, 1u);
    SCANPARAMETER p = ColourRequest(75, 960, 960); // 30 pixels of 3 bytes
    ASSERT_TRUE(api->SetScanParameter(&p));
    ASSERT_TRUE(api->StartScan());
    std::vector<uint8_t> buffer(3 * 90);
    uint8_t done = 0;
    ASSERT_TRUE(api->ReadScan(&done, buffer.data(), uint32_t(buffer.size())));

    ASSERT_TRUE(api->TerminateDriver());
    *found = 0; // the mark is searched again
    Open();
    done = 1;
    EXPECT_FALSE(api->ReadScan(&done, buffer.data(), uint32_t(buffer.size())));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Status(), 161);
}
