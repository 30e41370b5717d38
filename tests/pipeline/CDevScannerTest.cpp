/*
 * Drives a scanner device object against a simulated driver and checks both the results and the
 * driver calls behind them. A case sets the fake's connected adapter, data size or scripted
 * answers, then opens the device, hands it a scan request and runs a scan or a query. Afterwards
 * it compares return codes, reported steps, raw parameter bytes and call counts. The fake, the
 * last shown message and the tick clock are state outside the device object, so loops that reuse
 * the fake reset it before they script the next case. Scripting has to come after such a reset and
 * before the call that consumes the answer.
 */
#include "DeviceTestSupport.h"

#include "pipeline/threads/CScanThread.h"
#include "platform/toolbox/UiTestSupport.h"
#include "toolbox/EventLoopTimers.h"
#include "toolbox/Timer.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "classlib/LString.h"

using namespace fv::test;

namespace {

// Joins two bytes with the low one first, so 0x60, 0x09 gives 0x0960 = 2400. There is no bounds
// check: offset + 1 must lie inside the vector.
uint16_t Word(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

// Linux lists one directory per live thread of the process under this path, so comparing two
// counts shows whether a thread was left behind.
size_t ProcessThreads() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

using CDevScannerTest = DeviceTest;

TEST_F(CDevScannerTest, OpeningReadsTheAbilityRecordAndTakes162AsSuccess) {
    Fake().adapterConnected = 1;
    Fake().script["InitializeScanner"] = {162};
    TestDevice d;
    ASSERT_EQ(d.Initialize(), 0);
    short x = 0, y = 0;
    d.GetBasicResolution(x, y);
    EXPECT_EQ(x, 2400);
    EXPECT_EQ(y, 2400);
    unsigned long resolution = 0;
    TRect<uint32_t> area;
    d.GetBookScanArea(&resolution, &area);
    EXPECT_EQ(resolution, 2400u);
    EXPECT_EQ(area.right, 20416u);
    EXPECT_EQ(area.bottom, 28064u);
    unsigned char version[256], connection[256];
    d.GetDriverInfo(version, connection);
    EXPECT_STREQ(reinterpret_cast<char*>(version), "1.05");
    EXPECT_STREQ(reinterpret_cast<char*>(connection), "USB2.0");
    EXPECT_TRUE(d.IsEnableFAU());
    unsigned char name[300];
    d.GetDeviceName(name);
    // The padding blanks belong to the expected name; the device hands it out untrimmed.
    EXPECT_STREQ(reinterpret_cast<char*>(name), "QX-88015K       ");
    EXPECT_EQ(fv::messages::LastShownCode(), 0);
    // The scan thread carries the dust-removal step.
    EXPECT_EQ(d.GetScanThread()->GetAttachments().GetCount(), 1u);
}

// Each case makes another driver call fail. Initialize must return the code and show it, and
// CloseDriver must still unload the library after an opening that never completed.
TEST_F(CDevScannerTest, AFailedOpeningIsShownAndTheDeviceStaysClosable) {
    struct Case {
        const char* operation;
        int answer;
    };
    const Case cases[] = {{"FindScannerEx", 1},
                          {"InitializeScanner", 155},
                          {"GetScannerAbilityEx", kFalseWithoutReason}};
    for (const Case& c : cases) {
        Fake().Reset();
        // Two cases in a row expect 155, so without this reset the message of the earlier one
        // could satisfy the check of the later one.
        fv::messages::ResetLastShownCode();
        Fake().script[c.operation] = {c.answer};
        // A driver that reports failure but gives no reason is expected to surface as 155; a real
        // code passes through unchanged.
        const short expected = c.answer == kFalseWithoutReason ? 155 : short(c.answer);
        TestDevice d;
        EXPECT_EQ(d.Initialize(), expected) << c.operation;
        EXPECT_EQ(fv::messages::LastShownCode(), expected);
        d.CloseDriver();
        EXPECT_FALSE(gLibraryLoaded);
    }
}

TEST_F(CDevScannerTest, FindingOpensAndClosesTheDriver) {
    TestDevice d;
    EXPECT_TRUE(d.Find(false));
    EXPECT_FALSE(gLibraryLoaded);
    EXPECT_EQ(Fake().Count("TerminateDriver"), 1u);
    Fake().script["FindScannerEx"] = {1};
    EXPECT_FALSE(d.Find(false));
    Fake().script["FindScannerEx"] = {162}; // only 0 counts as found
    EXPECT_FALSE(d.Find(false));
}

// MakeScanParam converts the requested pixels to 2400 dpi units and cuts the size at the glass or
// film edge, leaving the origin alone.
TEST_F(CDevScannerTest, ScanParametersAreClippedToTheGlass) {
    TestDevice d;
    ASSERT_EQ(d.Initialize(), 0);
    // The glass is 20416 x 28064 at 2400 dpi; the film area below 2000 x 3000 from (1000, 4000).
    TRect<uint32_t> film(1000, 4000, 3000, 7000);
    d.SetFilmScanArea(film);
    struct Case {
        uint32_t xres, yres;
        uint8_t film;
        double left, top, width, height;
        uint16_t xOut, yOut, leftOut, topOut, widthOut, heightOut;
    };
    // In the 1200 x 300 case, left 10000 * 2 = 20000 and top 3500 * 8 = 28000. The width of 300 *
    // 2 = 600 is cut to 20416 - 20000 = 416, and the height of 100 * 8 = 800 to 28064 - 28000 =
    // 64. In the film case, left is 1000 + 400 * 4 = 2600, and the width of 800 is cut at the
    // film's right edge: 3000 - 2600 = 400.
    const Case cases[] = {
        {2400, 2400, 0, 20000, 27000, 1000, 2000, 2400, 2400, 20000, 27000, 416, 1064},
        // Each axis at its own resolution.
        {1200, 600, 0, 100, 100, 50, 50, 1200, 600, 200, 400, 100, 200},
        {1200, 300, 0, 10000, 3500, 300, 100, 1200, 300, 20000, 28000, 416, 64},
        // On film the area counts from the film area's corner and ends at its edges.
        {600, 300, 1, 400, 250, 200, 200, 600, 300, 2600, 6000, 400, 1000},
        {0, 0, 0, 0, 0, 0, 0, 67, 67, 0, 0, 0, 0}, // no resolution: 67
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xres << " x " << c.yres << " film " << int(c.film));
        SScanParam r = Request(c.xres, c.width, c.height, 2, 24);
        // Request takes a single resolution, so the vertical one is set separately, as is the area
        // with its own origin.
        r.yResolution = float(c.yres);
        r.area = TRect<double>(c.left, c.top, c.left + c.width, c.top + c.height);
        d.SetScanParam(&r, false, c.xres, c.yres);
        // Written after SetScanParam so that MakeScanParam works from exactly the case's values,
        // zero resolution included.
        d.Info().xResolution = c.xres;
        d.Info().yResolution = c.yres;
        d.Info().film = c.film;
        SCANPARAMETER p{};
        d.MakeScanParam(p);
        std::vector<uint8_t> bytes(p.bytes, p.bytes + 36);
        EXPECT_EQ(Word(bytes, 0), c.xOut);
        EXPECT_EQ(Word(bytes, 2), c.yOut);
        EXPECT_EQ(Word(bytes, 4), c.leftOut);
        EXPECT_EQ(Word(bytes, 6), c.topOut);
        EXPECT_EQ(Word(bytes, 8), c.widthOut);
        EXPECT_EQ(Word(bytes, 10), c.heightOut);
        EXPECT_EQ(bytes[16], 4);
        EXPECT_EQ(bytes[17], c.film ? 2 : 0);
        EXPECT_EQ(bytes[18], 24);
        if (!c.film) {
            EXPECT_EQ(bytes[31], 1); // calibrate-every-scan off: the driver reloads its shading
        }
        EXPECT_EQ(bytes[33], 0);
    }
}

// Without the cap a preview resolution goes up to the next of 75, 150, 300 and 600. With the cap
// it takes the step below that one: 200 would go up to 300 and becomes 150, and an exact 300 also
// drops to 150. The film case goes from 100 to 300 where the flatbed would use 150.
TEST_F(CDevScannerTest, PreviewResolutions) {
    TestDevice d;
    struct Case {
        unsigned long in;
        unsigned char capped;
        uint8_t film;
        unsigned long out;
    };
    const Case cases[] = {{75, 0, 0, 75},   {76, 0, 0, 150},  {151, 0, 0, 300}, {301, 0, 0, 600},
                          {200, 1, 0, 150}, {400, 1, 0, 300}, {300, 1, 0, 150},
                          {150, 1, 0, 75},  {301, 1, 0, 300}, {151, 1, 0, 150},
                          {100, 0, 1, 300}};
    for (const Case& c : cases) {
        d.Info().film = c.film;
        unsigned long r = c.in;
        d.GetPreScanDPI(r, 0, c.capped);
        EXPECT_EQ(r, c.out) << c.in << " capped " << int(c.capped);
    }
}

// Byte 8 depends on both film type and preview flag: type 2 gives 5 for a final scan but 1 for a
// preview.
TEST_F(CDevScannerTest, FilmAdapterModeRecord) {
    TestDevice d;
    struct Case {
        bool preview;
        uint32_t filmType;
        uint8_t infrared;
        uint8_t code, irByte;
    };
    const Case cases[] = {{false, 2, 0, 5, 0}, {true, 2, 0, 1, 0}, {false, 0, 0, 1, 0},
                          {false, 3, 1, 4, 1}, {true, 5, 0, 0, 0}};
    for (const Case& c : cases) {
        d.Info().film = 1;
        d.Info().filmType = c.filmType;
        d.Info().infraredPass = c.infrared;
        d.SetPreviewFlag(c.preview);
        tagTPUParameter mode{};
        // Bytes 0 and 9 are filled beforehand to show that MakeTPUParam keeps the first and clears
        // the second.
        mode.bytes[0] = 1;
        mode.bytes[9] = 0x55;
        d.MakeTPUParam(mode);
        EXPECT_EQ(mode.bytes[0], 1);
        EXPECT_EQ(mode.bytes[3], 1);
        EXPECT_EQ(mode.bytes[5], c.irByte);
        EXPECT_EQ(mode.bytes[8], c.code) << c.filmType << (c.preview ? " preview" : " final");
        EXPECT_EQ(mode.bytes[9], 0);
    }
}

TEST_F(CDevScannerTest, InterfaceModeOpensTheDriverOnlyForItsQuery) {
    for (auto [text, mode] : {std::pair{"USB1.1", kInterfaceUSB11}, {"USB2.0", kInterfaceUSB20}}) {
        Fake().Reset(text);
        TestDevice d;
        // Starts from an arbitrary value so that a query which leaves its output unwritten is
        // noticed.
        EInterfaceMode answer = EInterfaceMode(7);
        EXPECT_EQ(d.GetInterfaceMode(answer), 0);
        EXPECT_EQ(answer, mode);
        EXPECT_FALSE(gLibraryLoaded);
    }
}

// Prepares a flatbed basic scan of 20 lines of 30 gray pixels at 300 dpi.
void PrepareBasic(TestDevice& d, std::vector<short>& steps) {
    // A failed ASSERT leaves only this helper, not the test that called it, which would then go on
    // with an unopened device.
    ASSERT_EQ(d.Initialize(), 0);
    SScanParam r = Request(300, 30, 20, 1, 8);
    d.SetScanParam(&r, true, 300, 300);
    Fake().bytesPerLine = 30;
    Fake().lines = 20;
    // The device gets the address of the vector, so the vector must exist for as long as scans
    // report steps.
    d.SetScanCallbackProc(CDevScannerTest::Record, &steps);
}

TEST_F(CDevScannerTest, BasicScanWaitsForTheLampAndReportsEachStep) {
    TestDevice d;
    std::vector<short> steps;
    PrepareBasic(d, steps);
    Fake().script["SetTPUMode"] = {164, 164, 164, 0};
    const UInt32 start = TickCount();
    ASSERT_EQ(d.BasicScan(0), 0);
    // Three 164 answers cost three waits of 30 ticks, half a second each at 60 ticks a second.
    EXPECT_EQ(TickCount() - start, 90u);
    // Step 8 is missing because no calibration was needed; the calibration test below sees it
    // between 7 and 9.
    EXPECT_EQ(steps, (std::vector<short>{0, 1, 1, 1, 5, 6, 7, 9, 10}));
    EXPECT_EQ(Fake().Count("SetSecondGamma"), 3u);
    EXPECT_EQ(Fake().Count("DoCalibration"), 0u);
    EXPECT_EQ(Fake().Count("StartScan"), 1u);
}

TEST_F(CDevScannerTest, BasicScanStopsWhereTheCallbackCancels) {
    TestDevice d;
    std::vector<short> steps;
    PrepareBasic(d, steps);
    // Replaces the recording callback. The flag is written at each step and becomes true only at
    // step 6, so the scan must end before it asks for the calibration status.
    d.SetScanCallbackProc(
        [](short step, void*, unsigned char* cancel) { *cancel = step == 6; }, nullptr);
    EXPECT_EQ(d.BasicScan(0), -128);
    EXPECT_EQ(Fake().Count("StopScan"), 1u);
    EXPECT_EQ(Fake().Count("GetCalibrationStatus"), 0u);
    EXPECT_FALSE(d.IsScanMode());
}

TEST_F(CDevScannerTest, ALampThatNeverLightsEndsTheBasicScanAfterTenMinutes) {
    TestDevice d;
    std::vector<short> steps;
    PrepareBasic(d, steps);
    // Must outlast the time limit: at 30 ticks a poll, ten minutes (36000 ticks) use about 1200
    // answers, so 2000 do not run out.
    Fake().script["SetTPUMode"] = std::deque<int>(2000, 164);
    const UInt32 start = TickCount();
    EXPECT_EQ(d.BasicScan(0), 164);
    EXPECT_EQ(TickCount() - start, 36000u);
    EXPECT_EQ(d.GetScanError(), 164);
}

// An event-loop timer counts the turns the user interface gets.
struct UiTurns {
    UiTurns() {
        // Fires at once and then each millisecond, but only while the main event loop is being
        // served. A caller that blocked during calibration would leave the count at 0.
        InstallEventLoopTimer(GetMainEventLoop(), 0, kEventDurationMillisecond,
                              [](EventLoopTimerRef, void* count) {
                                  ++*static_cast<std::atomic<int>*>(count);
                              },
                              &count, &timer);
    }
    // The timer holds a pointer to count, so it has to be removed before the object goes away.
    ~UiTurns() { RemoveEventLoopTimer(timer); }
    // Atomic because the event loop raises it while the calibration thread reads it.
    std::atomic<int> count{0};
    EventLoopTimerRef timer = nullptr;
};

TEST_F(CDevScannerTest, CalibrationRunsOnItsOwnThreadWhileTheUserInterfaceKeepsGoing) {
    TestDevice d;
    std::vector<short> steps;
    PrepareBasic(d, steps);
    Fake().calibrationNeeded = 1;
    UiTurns ui;
    // Taken after the device is open, so threads that already exist by then are in both counts and
    // only one left by the calibration would show.
    const size_t threads = ProcessThreads();
    // The calibration lasts until the user interface has had a few turns, waiting on the
    // clock as the driver does (its waits keep the simulated time that the turns follow).
    Fake().duringCalibration = [&] {
        // The bound of 100000 waits of 1 ms ends the loop even if the user interface gets no turn;
        // the count check below then fails instead of the test hanging.
        for (long wait = 0; ui.count < 3 && wait < 100000; ++wait)
            fv::clock::WaitMicros(1000);
    };
    ASSERT_EQ(d.BasicScan(0), 0);
    EXPECT_NE(Fake().calibrationThread, std::this_thread::get_id());
    EXPECT_GE(ui.count, 3);
    EXPECT_EQ(Fake().Count("DoCalibration"), 1u);
    // The flatbed, the scan's resolution class and its x resolution.
    EXPECT_EQ(Fake().lastCalibration, (std::vector<uint16_t>{0, 3, 300}));
    EXPECT_EQ(steps, (std::vector<short>{0, 1, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(ProcessThreads(), threads); // joined
}

// Called directly rather than through a scan, DoCalibration sends kind 2 and resolution 0, where a
// scan sends kind 3 and its own x resolution. The first value follows the light path: 0 for
// flatbed, 1 for film.
TEST_F(CDevScannerTest, AForcedCalibrationCoversEveryClassOfTheLightPath) {
    for (const uint8_t film : {0, 1}) {
        Fake().Reset();
        Fake().adapterConnected = 1;
        TestDevice d;
        ASSERT_EQ(d.Initialize(), 0);
        d.Info().film = film;
        ASSERT_EQ(d.DoCalibration(), 0) << int(film);
        EXPECT_EQ(Fake().lastCalibration, (std::vector<uint16_t>{film, 2, 0})) << int(film);
        d.CloseDriver();
    }
}

TEST_F(CDevScannerTest, ACalibrationFailureOrCancelEndsTheBasicScan) {
    struct Case {
        int answer;
        bool cancel;
        short expected;
    };
    // In the last case the driver itself answers 0, so -128 can only come from the scan error set
    // during the calibration.
    const Case cases[] = {{152, false, 152}, {155, false, 155}, {0, true, -128}};
    for (const Case& c : cases) {
        Fake().Reset();
        TestDevice d;
        std::vector<short> steps;
        PrepareBasic(d, steps);
        Fake().calibrationNeeded = 1;
        Fake().script["DoCalibration"] = {c.answer};
        // The user cancels while the driver calibrates.
        if (c.cancel)
            Fake().duringCalibration = [&] { d.SetScanError(-128); };
        EXPECT_EQ(d.BasicScan(0), c.expected);
        EXPECT_EQ(Fake().Count("StartScan"), 0u);
        EXPECT_EQ(Fake().Count("StopScan"), 1u);
        d.CloseDriver();
    }
}

// The buffer has room for 100 lines of 30 bytes but the scan has 30, so the bytes from 900 on must
// keep their 0xEE fill. Once the height is reached, a further ContinueScan returns 0 without
// calling the driver.
TEST_F(CDevScannerTest, ReadingStopsAtTheScanHeight) {
    TestDevice d;
    std::vector<short> steps;
    PrepareBasic(d, steps);
    Fake().lines = 30;
    SScanParam r = Request(300, 30, 30, 1, 8);
    d.SetScanParam(&r, true, 300, 300);
    ASSERT_EQ(d.BasicScan(0), 0);
    std::vector<unsigned char> rows(100 * 30, 0xEE);
    EXPECT_EQ(d.ContinueScan(100, rows.data()), 0);
    EXPECT_EQ(d.GetLinesRead(), 30u);
    EXPECT_EQ(rows[29 * 30 + 1], 30);         // line 29, byte 1
    EXPECT_EQ(rows[30 * 30], 0xEE);           // untouched
    EXPECT_EQ(d.ContinueScan(1, rows.data()), 0); // nothing more to read
    EXPECT_EQ(Fake().Count("ReadScan"), 1u);
}

TEST_F(CDevScannerTest, ReadAnswersWarmingUpAsSuccessAndOtherFailuresAreShown) {
    TestDevice d;
    std::vector<short> steps;
    PrepareBasic(d, steps);
    ASSERT_EQ(d.BasicScan(0), 0);
    std::vector<unsigned char> rows(2 * 30);
    Fake().script["ReadScan"] = {164, 155};
    EXPECT_EQ(d.ReadScan(2, rows.data()), 0);
    EXPECT_EQ(d.GetLinesRead(), 2u);
    EXPECT_EQ(d.ReadScan(2, rows.data()), 155);
    // The line count advances by the lines asked for even when the read fails, here from 2 to 4.
    EXPECT_EQ(d.GetLinesRead(), 4u);
    EXPECT_EQ(fv::messages::LastShownCode(), 155);
}

TEST_F(CDevScannerTest, FilmIsRefusedWithoutTheAdapter) {
    TestDevice d;
    ASSERT_EQ(d.Initialize(), 0);
    // The refusal comes before any driver call and leaves the light path on flatbed, as the two
    // checks below show.
    EXPECT_EQ(d.ChangeTheLamp(true, 0, 0), -20024);
    EXPECT_EQ(Fake().Count("SetTPUMode"), 0u);
    EXPECT_EQ(d.Info().film, 0);
    Fake().adapterConnected = 1;
    Fake().script["SetTPUMode"] = {150}; // busy: asked once, not examined
    EXPECT_EQ(d.ChangeTheLamp(true, 2, 0), 0);
    EXPECT_EQ(Fake().Count("SetTPUMode"), 1u);
    EXPECT_EQ(Fake().lastTPUMode[3], 1);
    EXPECT_EQ(d.Info().filmType, 2u);
}

TEST_F(CDevScannerTest, AFinalScanAt2400IsSmoothedThroughTheBandFilter) {
    TestDevice d;
    ASSERT_EQ(d.Initialize(), 0);
    Fake().bytesPerLine = 6;
    Fake().lines = 6;
    // A single bright sample makes each output value show one filter weight directly.
    Fake().pattern = [](uint32_t line, uint32_t byte) -> uint8_t {
        return line == 2 && byte == 2 ? 140 : 0;
    };
    struct Case {
        uint32_t resolution;
        bool smoothed;
    };
    for (const Case& c : {Case{2400, true}, Case{1200, false}}) {
        SScanParam r = Request(c.resolution, 6, 6, 1, 8);
        d.SetScanParam(&r, false, c.resolution, c.resolution);
        ASSERT_EQ(d.StartScan(), 0);
        // Room for what is asked, though fewer lines remain.
        std::vector<unsigned char> rows(8 * 6, 0xEE);
        // Bands of four and two lines: the filter hands out each row once its neighbours came.
        ASSERT_EQ(d.ContinueScan(4, rows.data()), 0);
        ASSERT_EQ(d.ContinueScan(4, rows.data() + 4 * 6), 0);
        for (uint32_t y = 0; y < 6; ++y) {
            for (uint32_t x = 0; x < 6; ++x) {
                // Weights 1 around a centre of 6, over 14: 140 gives 60 and 10 around it.
                const bool near = x >= 1 && x <= 3 && y >= 1 && y <= 3;
                const int expected = !c.smoothed ? (x == 2 && y == 2 ? 140 : 0)
                                     : x == 2 && y == 2 ? 60
                                     : near             ? 10
                                                        : 0;
                EXPECT_EQ(rows[y * 6 + x], expected) << c.resolution << " at " << x << "," << y;
            }
        }
        // The same device is used for the next resolution, so the scan is ended before StartScan
        // is called again.
        d.FinishScan();
    }
}

} // namespace

namespace {

// The left edge at 21000 lies past the glass edge at 20416. A plain unsigned subtraction would
// wrap and leave 64952 in this 16-bit field, so the width has to stop at 0.
TEST_F(CDevScannerTest, AnAreaStartingBeyondTheGlassKeepsNothing) {
    TestDevice d;
    ASSERT_EQ(d.Initialize(), 0);
    SScanParam r = Request(2400, 100, 10, 2, 24);
    r.area = TRect<double>(21000, 0, 21100, 10);
    d.SetScanParam(&r, false, 2400, 2400);
    SCANPARAMETER p{};
    d.MakeScanParam(p);
    EXPECT_EQ(Word(std::vector<uint8_t>(p.bytes, p.bytes + 36), 8), 0);
}

TEST_F(CDevScannerTest, ShortQueriesOpenTheDriverForTheirOwnLength) {
    struct Case {
        const char* version;
        uint8_t adapter;
        const char* shown;
    };
    const Case cases[] = {{"1.05", 1, "1.05"}, {"2.5", 0, "2.50"}};
    for (const Case& c : cases) {
        Fake().Reset();
        // Overwrites the version text in the ability record, so it must follow Reset. The second
        // case shows that "2.5" is padded to two decimals.
        std::strcpy(reinterpret_cast<char*>(Fake().ability.bytes + 32), c.version);
        Fake().adapterConnected = c.adapter;
        LStr255 name;
        EXPECT_EQ(CDevScanner::GetLLDVerName(&name), 0);
        // The string carries its length separately, so the comparison text is built from pointer
        // and length instead of relying on a terminator.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.ConstTextPtr()), name.Length()),
                  c.shown);
        EXPECT_EQ(CDevScanner::FAUConnectedMode(), c.adapter == 1);
        EXPECT_FALSE(gLibraryLoaded);
        // One termination for each of the two queries: neither leaves the driver open for the
        // other.
        EXPECT_EQ(Fake().Count("TerminateDriver"), 2u);
    }
    Fake().script["GetTPUMode"] = {155};
    EXPECT_FALSE(CDevScanner::FAUConnectedMode());
    Fake().script["FindScannerEx"] = {1};
    LStr255 name;
    EXPECT_EQ(CDevScanner::GetLLDVerName(&name), 1);
    EXPECT_EQ(fv::messages::LastShownCode(), 0); // nothing is shown
}

TEST_F(CDevScannerTest, TheFlatbedCheckScansAStripAndAnswersNotFoundOnARamp) {
    TestDevice d;
    ASSERT_EQ(d.Initialize(), 0);
    // Whatever the strip's size, the driver delivers it.
    Fake().onCall = [](const std::string& name) {
        if (name == "SetScanParameter") {
            const auto& p = Fake().lastScanParameter;
            // Converts the record's 2400 dpi units back to pixels: a width of 2400 at 300 dpi
            // gives 2400 * 300 / 2400 = 300. The casts to 32 bits matter, since such products far
            // exceed 16 bits.
            const uint32_t pixels = uint32_t(p[8] | p[9] << 8) * uint32_t(p[0] | p[1] << 8) / 2400;
            const uint32_t lines = uint32_t(p[10] | p[11] << 8) * uint32_t(p[2] | p[3] << 8) / 2400;
            // Mode byte 4 stands for colour, three bytes a pixel at 8 bits a channel; other modes
            // are taken as one byte.
            Fake().bytesPerLine = pixels * (p[16] == 4 ? 3 : 1);
            Fake().lines = lines;
        }
    };
    // On the fake's ramp the check answers 1 without showing a message, whereas a driver failure
    // gives 0 and does show one.
    EXPECT_EQ(d.AutoDetectImage(), 1);
    EXPECT_EQ(Fake().Count("StopScan"), 1u);
    EXPECT_EQ(fv::messages::LastShownCode(), 0);
    // A driver that fails ends the check with its message and 0.
    Fake().script["SetScanParameter"] = {161};
    EXPECT_EQ(d.AutoDetectImage(), 0);
    EXPECT_EQ(fv::messages::LastShownCode(), 161);
}

} // namespace
