#include "DeviceTestSupport.h"

#include "platform/toolbox/UiTestSupport.h"
#include "toolbox/Timer.h"

using namespace fv::test;

namespace {

using CFV101Test = DeviceTest;

// Opens the device and takes a request of 40 x 10 pixels at 300 dpi.
void Prepare(TestDevice& d, std::vector<short>& steps, uint8_t scanClass = 1, uint8_t bits = 8,
             uint8_t film = 0, uint32_t filmType = 0) {
    ASSERT_EQ(d.Initialize(), 0);
    SScanParam r = Request(300, 40, 10, scanClass, bits);
    r.film = film;
    r.filmType = filmType;
    d.SetScanParam(&r, false, 300, 300);
    Fake().bytesPerLine = 40 * bits / 8;
    Fake().lines = 10;
    d.SetScanCallbackProc(DeviceTest::Record, &steps);
}

TEST_F(CFV101Test, StepsOfEachKindOfScan) {
    struct Case {
        const char* name;
        bool preview;
        uint8_t film;
        uint8_t infrared;
        uint8_t calibrationNeeded;
        std::vector<short> steps;
        size_t agSent;
        size_t calibrations;
        // The calibration's target (0 flatbed, 1 film, 2 infrared) and kind (3: the scan's
        // resolution class), and the scan's x resolution.
        std::vector<uint16_t> calibration;
    };
    const Case cases[] = {
        {"preview", true, 0, 0, 0, {0, 1, 5, 6, 7, 9, 10}, 0, 0, {}},
        {"preview needing calibration", true, 0, 0, 1, {0, 1, 5, 6, 7, 8, 9, 10}, 0, 1,
         {0, 3, 300}},
        {"film preview needing calibration", true, 1, 0, 1, {0, 1, 5, 6, 7, 8, 9, 10}, 0, 1,
         {1, 3, 300}},
        {"film final scan", false, 1, 0, 1, {0, 1, 2, 5, 6, 9, 10}, 1, 0, {}},
        {"infrared pass", false, 1, 1, 1, {0, 1, 5, 6, 7, 8, 9, 10}, 0, 1, {2, 3, 300}},
    };
    for (const Case& c : cases) {
        Fake().Reset();
        Fake().adapterConnected = 1;
        Fake().calibrationNeeded = c.calibrationNeeded;
        TestDevice d;
        std::vector<short> steps;
        Prepare(d, steps, 1, 8, c.film);
        d.Info().infraredPass = c.infrared;
        EXPECT_EQ(d.PrepareScan(c.preview), 0) << c.name;
        EXPECT_EQ(steps, c.steps) << c.name;
        EXPECT_EQ(Fake().Count("SetAGData"), c.agSent) << c.name;
        EXPECT_EQ(Fake().Count("DoCalibration"), c.calibrations) << c.name;
        EXPECT_EQ(Fake().lastCalibration, c.calibration) << c.name;
        // The calibration runs on a thread of its own, the calling thread serving events
        // meanwhile (a cancel from the scan dialog reaches the driver during it).
        if (c.calibrations) {
            EXPECT_NE(Fake().calibrationThread, std::this_thread::get_id()) << c.name;
        }
        EXPECT_EQ(Fake().Count("SetSecondGamma"), 3u);
        EXPECT_EQ(Fake().lastScanParameter[33], 0);
        d.FinishScan();
    }
}

TEST_F(CFV101Test, TheWarmUpDialogCancelsOnAKey) {
    TestDevice d;
    std::vector<short> steps;
    Prepare(d, steps);
    Fake().script["SetTPUMode"] = std::deque<int>(100, 164);
    // The user presses Escape while the lamp warms up, after a few polls.
    Fake().onCall = [](const std::string& name) {
        if (name == "SetTPUMode" && Fake().Count("SetTPUMode") == 3)
            PostKeyDown(27);
    };
    EXPECT_EQ(d.PrepareScan(true), -128);
    EXPECT_EQ(d.GetScanError(), -128);
    EXPECT_LT(Fake().Count("SetTPUMode"), 6u);
    EXPECT_EQ(Fake().Count("StopScan"), 1u);
    EXPECT_EQ(fv::messages::LastShownCode(), 0); // a cancel is never shown
    EXPECT_EQ(GetWindowList(), nullptr);         // the dialog is closed
}

TEST_F(CFV101Test, ALampThatStaysColdIsShownAfterTenMinutes) {
    TestDevice d;
    std::vector<short> steps;
    Prepare(d, steps);
    Fake().script["SetTPUMode"] = std::deque<int>(2000, 164);
    const UInt32 start = TickCount();
    EXPECT_EQ(d.PrepareScan(true), 164);
    EXPECT_GE(TickCount() - start, 36000u);
    EXPECT_LT(TickCount() - start, 36100u);
    EXPECT_EQ(fv::messages::LastShownCode(), 164);
    EXPECT_EQ(steps, std::vector<short>{0});
}

TEST_F(CFV101Test, ADataSizeNoScanOfTheGlassCanHaveIsADeviceFault) {
    struct Case {
        uint32_t bytesPerLine, lines;
        short expected;
    };
    const Case cases[] = {{40, 10, 0}, {0, 10, 155}, {20416 * 6 + 1, 10, 155}, {40, 56129, 155}};
    for (const Case& c : cases) {
        Fake().Reset();
        TestDevice d;
        std::vector<short> steps;
        Prepare(d, steps);
        Fake().bytesPerLine = c.bytesPerLine;
        Fake().lines = c.lines;
        EXPECT_EQ(d.PrepareScan(true), c.expected) << c.bytesPerLine << " x " << c.lines;
        EXPECT_EQ(Fake().Count("StopScan"), c.expected ? 1u : 0u);
        d.FinishScan();
    }
}

TEST_F(CFV101Test, FilmWithoutTheAdapterIsRefused) {
    TestDevice d;
    std::vector<short> steps;
    Prepare(d, steps, 2, 24, 1);
    EXPECT_EQ(d.PrepareScan(false), -20024);
    EXPECT_EQ(Fake().Count("SetTPUMode"), 0u);
}

TEST_F(CFV101Test, InfraredPassSendsLinearGammasAndKeepsTheStartTicks) {
    Fake().adapterConnected = 1;
    TestDevice d;
    std::vector<short> steps;
    Prepare(d, steps, 2, 24, 1);
    std::vector<uint16_t> curve(65536, 7);
    d.SetDownload2ndGamma(curve.data(), curve.data(), curve.data());
    // A visible final scan records when its first line came.
    ASSERT_EQ(d.StartScan(), 0);
    EXPECT_EQ(d.GetStartTrest(), 0u);
    EXPECT_EQ(Fake().lastGammaEntry1, 7); // the scan's own curve
    std::vector<unsigned char> row(120);
    Delay(5, nullptr);
    const UInt32 firstRead = TickCount();
    ASSERT_EQ(d.ContinueScan(1, row.data()), 0);
    EXPECT_EQ(d.GetStartTrest(), firstRead);
    d.FinishScan();
    // The infrared pass shows no dialog even while the lamp warms up, and keeps them.
    d.Info().infraredPass = 1;
    Fake().script["SetTPUMode"] = {164, 0};
    Fake().onCall = [](const std::string& name) {
        if (name == "SetTPUMode") {
            EXPECT_EQ(GetWindowList(), nullptr);
        }
    };
    ASSERT_EQ(d.StartScan(), 0);
    EXPECT_EQ(d.GetStartTrest(), firstRead);
    EXPECT_EQ(Fake().lastGammaEntry1, 1); // linear
    EXPECT_EQ(Fake().lastTPUMode[5], 1);
    EXPECT_EQ(d.ExamineFilmRotate(nullptr), 3);
}

} // namespace
