// The film and infrared engines' own rules against a chip object that answers what each test
// sets: exposure and idle lines by resolution, the exposure record of film scans, a multi-frame
// run that keeps the carriage and the set-up, the infrared lamp at the start and end of a scan,
// the measuring scans' exposure, the local parameter check and the adapter check.
#include "driver/engine/CFAUScan.h"
#include "driver/engine/CIRScan.h"
#include "driver/engine/CalibrationFile.h"

#include "FakeChip.h"
#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using fv::test::FakeChip;
using namespace fv::driver;

namespace {

// Shared fixture for both engines. Each test gets a fresh engine with a fake chip inside it and
// works from outside: it sets fields on the fake, calls the engine, then reads back the engine's
// own fields and the fake's log of calls, moves and requests.
template <class Engine>
class FilmEngineTest : public ::testing::Test {
protected:
    // The engine takes ownership of the fake, so the raw pointer is fetched before the move and
    // stays valid while the engine keeps that chip. The view origin is static and outlives a test,
    // so it is set again here; the expected carriage moves are worked out from 1381.
    void SetUp() override {
        auto fake = std::make_unique<FakeChip>();
        chip = fake.get();
        chip->noAdapter = 0;
        engine.m_pChip = std::move(fake);
        CBookScan::m_ViewLeft = 666;
        CBookScan::m_ViewTop = 1381;
    }

    // Stores a film scan request as the data source sends it.
    void Request(uint16_t res, uint8_t filmFlag = 1, uint8_t keepCarriage = 0) {
        ScanParameterFields f;
        f.xResolution = f.yResolution = res;
        f.width = f.height = 2400;
        f.colorMode = 4;
        f.bitsPerPixel = 24;
        f.source = 2;
        f.filmFlag = filmFlag;
        f.keepCarriage = keepCarriage;
        SCANPARAMETER p;
        WriteScanParameter(f, p);
        ASSERT_EQ(engine.SetScanParameter(&p), 1u);
    }

    // Starts from the default record and overwrites the listed entries by index, so an entry a
    // test doesn't name keeps its start value. The result goes through SetAGData, the same way a
    // caller would hand it over.
    void ExposureRecord(std::initializer_list<std::pair<size_t, uint16_t>> entries) {
        AgValues values = StartAgValues();
        for (const auto& [entry, value] : entries)
            values[entry] = value;
        tagsAgParameter record;
        WriteAgParameter(values, record);
        ASSERT_EQ(engine.SetAGData(&record), 1u);
    }

    // Compares the whole logged text, arguments included: "SwitchLampPower 2 1" is not found by
    // asking for "SwitchLampPower 2 0". The answer covers everything since the log was last
    // cleared.
    bool Called(const std::string& call) const {
        return std::find(chip->calls.begin(), chip->calls.end(), call) != chip->calls.end();
    }

    // Declaration order matters from here to the engine: simulated time, folder and environment
    // variable exist before the engine is built and, since members are destroyed in reverse, are
    // still there while it is torn down.
    fv::clock::ScopedSimulatedTime time;
    // The engines read and write their calibration files here.
    fv::test::TempDir config;
    fv::test::ScopedEnv configEnv{"XDG_CONFIG_HOME", config.path()};
    Engine engine;
    FakeChip* chip = nullptr;
};

using FilmTest = FilmEngineTest<CFAUScan>;
using InfraredTest = FilmEngineTest<CIRScan>;

} // namespace

TEST_F(FilmTest, ExposureIdleLinesAndShadingClassByResolution) {
    // The time is expected for the line and for the channels alike; the adjustment is what
    // AdjustTG then adds to the line time. Adjustment times speed is 8.4 in each row: 4 x 2.1, 2 x
    // 4.2, 1 x 8.4.
    struct Case {
        uint16_t res;
        double time;
        uint8_t speed;
        double adjustment;
        int idleUsb11, idleUsb20;
        int cls;
    };
    // The row for 800 shows that exposure and shading class follow different steps: it takes the
    // time, speed and idle lines of 2400 but the shading class of 1200.
    const Case cases[] = {
        {75, 4.125, 4, 2.1, 0, 0, 600},   {150, 4.125, 4, 2.1, 0, 0, 600},
        {300, 4.125, 4, 2.1, 1, 1, 600},  {600, 4.125, 4, 2.1, 0, 0, 600},
        {1200, 8.25, 2, 4.2, 0, 0, 1200}, {2400, 8.25, 1, 8.4, 1, 0, 2400},
        {800, 8.25, 1, 8.4, 1, 0, 1200},
    };
    CIRScan infrared;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.res);
        // The default exposure has to be set before AdjustTG, which adds to the line time already
        // there: at 1200 dpi 8.25 + 4.2 = 12.45. Because p refers to the engine's own parameters,
        // the checks see what the engine stored.
        ASSERT_EQ(engine.SetDefaultExpoTime(c.res), 1u);
        sUniScanParam& p = engine.m_ScanParam;
        EXPECT_EQ(p.dLineTime, c.time);
        EXPECT_EQ(p.dChannelTime[0], c.time);
        EXPECT_EQ(p.dChannelTime[2], c.time);
        EXPECT_EQ(p.bSpeed, c.speed);
        ASSERT_EQ(engine.AdjustTG(c.res, p), 1u);
        EXPECT_DOUBLE_EQ(p.dLineTime, c.time + c.adjustment);
        p.wXRes = c.res;
        engine.m_UsbType = 1;
        EXPECT_EQ(engine.CalculateDummyLine(p, 1), c.idleUsb11);
        engine.m_UsbType = 2;
        EXPECT_EQ(engine.CalculateDummyLine(p, 1), c.idleUsb20);
        EXPECT_EQ(infrared.CalculateDummyLine(p, 1), 0);
        EXPECT_EQ(CFAUScan::ResolutionClass(c.res), c.cls);
    }
    // Together with the rows for 600 and 1200 this fixes the class limits as inclusive: 600 still
    // belongs to 600, 601 goes up to 1200, and 1201 goes up to 2400.
    EXPECT_EQ(CFAUScan::ResolutionClass(601), 1200);
    EXPECT_EQ(CFAUScan::ResolutionClass(1201), 2400);
    // The measuring scans keep the flatbed rule: the link's need for idle lines.
    CBookScan flatbed;
    flatbed.m_UsbType = engine.m_UsbType;
    // 10000 pixels of 16 bits in a line time of 1.0 are enough data to need idle lines. Without
    // the later check for more than 0, the comparison with the flatbed would also pass if both
    // engines answered 0.
    sUniScanParam wide;
    wide.wPixels = 10000;
    wide.bBitsPerSample = 16;
    wide.dLineTime = 1.0;
    wide.wXRes = 2400;
    // Each engine gets its own block, so nothing the flatbed call might write to its argument can
    // reach the film engine's call.
    sUniScanParam copy = wide;
    EXPECT_EQ(engine.CalculateDummyLine(wide, 0), flatbed.CalculateDummyLine(copy, 0));
    EXPECT_GT(engine.CalculateDummyLine(wide, 0), 0);
}

TEST_F(FilmTest, FilmScansTakeTheirExposureFromTheRecord) {
    // Film flag set: per-channel exposure factors and gains of the record.
    struct Case {
        uint8_t kind;
        uint16_t factor[3];
        double times[3];
        double line;
        uint8_t gains[3];
    };
    // A factor of 4096 means 1.0, so 6144 gives 4.125 x 1.5 = 6.1875 and 8192 gives 8.25. With
    // unequal factors the line is the longest channel plus the 300-dpi adjustment, 8.25 + 2.1 =
    // 10.35. Gain g becomes code 283 - 208 / g: 1.0 gives 75 and 2.0 gives 179, while 0.5 would
    // give -133 and is expected as 5.
    const Case cases[] = {
        // Unequal factors lengthen the line by the adjustment; kinds 0 and 4 take the gains.
        {0, {4096, 6144, 8192}, {4.125, 6.1875, 8.25}, 10.35, {75, 179, 5}},
        {4, {4096, 4096, 4096}, {4.125, 4.125, 4.125}, 4.125, {75, 179, 5}},
        {1, {8192, 8192, 8192}, {8.25, 8.25, 8.25}, 8.25, {78, 78, 78}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // Put back for each case, since a scan with kind 0 or 4 takes its gains from the record.
        // Kind 1 must leave 78 in place, which would prove nothing with the codes of the case
        // before.
        engine.m_AfeGain[0] = engine.m_AfeGain[1] = engine.m_AfeGain[2] = 78;
        engine.m_TPUParam.bytes[8] = c.kind;
        Request(300);
        ExposureRecord({{18, c.factor[0]},
                        {19, c.factor[1]},
                        {20, c.factor[2]},
                        {8, 4096},
                        {9, 8192},
                        {10, 2048}});
        ASSERT_EQ(engine.StartScan(), 1u);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_DOUBLE_EQ(engine.m_ScanParam.dChannelTime[ch], c.times[ch]);
            EXPECT_EQ(chip->gains[ch], c.gains[ch]);
        }
        EXPECT_DOUBLE_EQ(engine.m_ScanParam.dLineTime, c.line);
        EXPECT_EQ(engine.m_ScanParam.bDummyLines, 1);
    }

    // Film flag clear: the record reports the gain in use, 208 / (283 - 78) = 1.0146 for every
    // channel, and unit exposure.
    engine.m_TPUParam.bytes[8] = 0;
    Request(300, 0);
    // The values 1, 2 and 3 are absurd on purpose: if the scan took them, exposure and gain would
    // be far off. StartScan must replace them in the stored record. The gain codes are still 78
    // from the last case, and 4096 x 208 / 205 = 4155.9 is cut to 4155.
    ExposureRecord({{2, 1}, {18, 2}, {8, 3}});
    ASSERT_EQ(engine.StartScan(), 1u);
    tagsAgParameter record;
    ASSERT_EQ(engine.GetAGData(&record), 1u);
    const AgValues used = ReadAgParameter(record);
    EXPECT_EQ(used[2], 4096);
    EXPECT_EQ(used[8], 4155);
    EXPECT_EQ(used[10], 4155);
    EXPECT_EQ(used[18], 4096);
    EXPECT_EQ(used[20], 4096);
    EXPECT_EQ(engine.m_ScanParam.dLineTime, 4.125);
}

TEST_F(FilmTest, AMultiFrameRunKeepsTheCarriageAndTheSetUp) {
    // Marks the shading as ready to load, so the first frame has a download to show; the second
    // frame's missing download then means it was skipped, not that there was nothing to send.
    engine.m_WhiteShading.m_Calibrated = 1;
    engine.m_ModeJustSet = 1; // as after the mode switch
    Request(300, 1, 1);
    ASSERT_EQ(engine.StartScan(), 1u);
    EXPECT_EQ(engine.m_HoldCarriage, 1);
    EXPECT_GE(chip->goHomes, 1);
    EXPECT_GE(chip->offsetSends, 1);
    EXPECT_TRUE(Called("DownLoadShadingData 1"));
    ASSERT_EQ(engine.StopScan(), 1u);
    EXPECT_EQ(engine.m_ModeJustSet, 0);

    // The next frame: no homing, no offsets, no shading, and calibration does nothing.
    chip->goHomes = chip->offsetSends = 0;
    chip->calls.clear();
    chip->moves.clear();
    chip->requests.clear();
    // Started without a new request: the stored one still asks to keep the carriage. The gamma
    // table is sent again for this frame, unlike offsets and shading.
    ASSERT_EQ(engine.StartScan(), 1u);
    EXPECT_EQ(chip->goHomes, 0);
    EXPECT_EQ(chip->offsetSends, 0);
    EXPECT_FALSE(Called("DownLoadShadingData 0"));
    EXPECT_FALSE(Called("DownLoadShadingData 1"));
    EXPECT_TRUE(Called("DownLoadGammaTable"));
    // Calibration reports success although it does nothing, so a caller that calibrates between
    // frames carries on while the carriage stays where the run needs it.
    EXPECT_EQ(engine.DoCalibration(0, 0, 300), 1u);
    EXPECT_TRUE(chip->moves.empty());
    EXPECT_TRUE(chip->requests.empty());
    ASSERT_EQ(engine.StopScan(), 1u);
    EXPECT_EQ(chip->goHomes, 0);

    // The run ends with a request that lets the carriage go.
    Request(300, 1, 0);
    // No scan is started in between: the new request together with StopScan is enough to end the
    // hold and send the carriage home, exactly once.
    ASSERT_EQ(engine.StopScan(), 1u);
    EXPECT_EQ(engine.m_HoldCarriage, 0);
    EXPECT_EQ(chip->goHomes, 1);
}

TEST_F(FilmTest, TheCalibrationsDarkLevelIsTakenOutOfTheWhitePlanesOnce) {
    // A calibration left white planes that still hold its dark level (1000 over a dark of 40).
    engine.m_WhiteShading.m_Calibrated = 1;
    engine.m_WhiteHoldsDark = 1;
    std::fill_n(engine.m_WhiteShading.Plane(1), 100, uint16_t(1000));
    std::fill_n(engine.m_DarkShading.Plane(1), 100, uint16_t(40));
    engine.m_DarkShading.m_DownloadCount = 5350;
    Request(300);
    ASSERT_EQ(engine.StartScan(), 1u);
    EXPECT_EQ(engine.m_WhiteShading.Plane(1)[5], 960);
    EXPECT_TRUE(Called("DownLoadShadingData 0"));
    EXPECT_TRUE(Called("DownLoadShadingData 1"));
    // A further scan with no calibration to load keeps the planes as they are.
    ASSERT_EQ(engine.StartScan(), 1u);
    // The flag is what prevents a second subtraction. The first scan made 1000 - 40 = 960 and
    // cleared it; with the flag still set, this scan would leave 920.
    EXPECT_EQ(engine.m_WhiteShading.Plane(1)[5], 960);
    EXPECT_EQ(engine.m_WhiteHoldsDark, 0);
}

TEST_F(FilmTest, TheFilmCalibrationPositionLiesBeyondTheAreaTop) {
    chip->position = 300;
    ASSERT_EQ(engine.GoTOCalPos(), 1u);
    ASSERT_EQ(chip->moves.size(), 1u);
    // The move is relative to where the carriage stands: from 300 it takes 2131 steps to reach
    // 2431, which is 1050 beyond the area top at 1381.
    EXPECT_EQ(chip->moves[0], (FakeChip::Move{0.01, 1381 - 300 + 1050}));
    EXPECT_EQ(engine.m_AtCalPosition, 1);
    // No move forward before it, and none back home with a separate table.
    EXPECT_EQ(engine.GoFrontPos(200), 1u);
    EXPECT_EQ(engine.SetShadingCalGoHomeMotorTable(), 1u);
    EXPECT_EQ(chip->moves.size(), 1u);
}

TEST(FilmEngines, FilmCalibrationIgnoresItsModeAndResolution) {
    fv::clock::ScopedSimulatedTime time;
    fv::test::TempDir config;
    fv::test::ScopedEnv configEnv{"XDG_CONFIG_HOME", config.path()};
    CBookScan::m_ViewTop = 1381;
    struct Run {
        std::vector<FakeChip::Move> moves;
        std::vector<uint16_t> scans; // resolution of each measuring scan
        int goHomes;
        int32_t atCalPosition;
    };
    // Each run builds its own engine and chip with the carriage at 200, so mode and resolution are
    // the arguments that differ. Moves and scan resolutions are copied into the result because the
    // chip is destroyed with the engine on return.
    auto calibrate = [](uint8_t mode, uint16_t resolution) {
        CFAUScan engine;
        auto fake = std::make_unique<FakeChip>();
        FakeChip* chip = fake.get();
        chip->position = 200;
        engine.m_pChip = std::move(fake);
        engine.m_ModeJustSet = 1;
        engine.DoCalibration(0, mode, resolution);
        Run run{chip->moves, {}, chip->goHomes, engine.m_AtCalPosition};
        for (const sUniScanParam& p : chip->requests)
            run.scans.push_back(p.wXRes);
        return run;
    };
    const Run full = calibrate(2, 0);
    // It starts at the film calibration position and ends at home.
    ASSERT_FALSE(full.moves.empty());
    EXPECT_EQ(full.moves[0], (FakeChip::Move{0.01, 1381 - 200 + 1050}));
    EXPECT_GE(full.goHomes, 1);
    EXPECT_EQ(full.atCalPosition, 0);
    for (const auto& [mode, resolution] : {std::pair{0, 75}, {1, 1200}, {3, 2400}}) {
        const Run other = calibrate(uint8_t(mode), uint16_t(resolution));
        EXPECT_EQ(other.moves, full.moves) << mode;
        EXPECT_EQ(other.scans, full.scans) << mode;
    }
}

TEST(FilmEngines, CalibrationFilesByEngineModeAndRequest) {
    fv::clock::ScopedSimulatedTime time;
    struct Case {
        bool infrared;
        uint8_t mode;
        uint16_t resolution; // DoCalibration's argument
        uint16_t request;    // the current request's resolution
        const char* letters; // the files written
        int32_t loadedCount; // both stores' counts after loading for the request
    };
    // The loaded count grows with the shading class of the request: 5376 up to 600 dpi, twice that
    // (10752) at 1200 and four times (21504) at 2400. In the infrared rows the call's own
    // resolution differs from the request's, to show which of the two picks the letter.
    const Case cases[] = {
        // Film: both files whatever the call says; a 300-dpi request loads N.
        {false, 1, 1200, 300, "MN", 5376},
        // Infrared: mode 2 both classes; otherwise the letter follows the request.
        {true, 2, 0, 600, "DE", 5376},
        {true, 3, 0, 300, "D", 5376},
        {true, 3, 0, 75, "H", 5376},
        {true, 1, 2400, 1200, "E", 10752},
        {true, 0, 300, 2400, "F", 21504},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.infrared << " mode " << int(c.mode) << " "
                                        << c.resolution << " request " << c.request);
        fv::test::TempDir config;
        // A new folder for each case, so that a file left by an earlier one can neither pass the
        // check for existence nor be loaded.
        fv::test::ScopedEnv configEnv{"XDG_CONFIG_HOME", config.path()};
        std::unique_ptr<CFAUScan> engine =
            c.infrared ? std::make_unique<CIRScan>() : std::make_unique<CFAUScan>();
        engine->m_pChip = std::make_unique<FakeChip>();
        engine->m_ModeJustSet = 1;
        ScanParameterFields f;
        f.xResolution = f.yResolution = c.request;
        f.width = f.height = 2400;
        f.colorMode = 4;
        f.bitsPerPixel = 24;
        f.filmFlag = 1;
        SCANPARAMETER p;
        WriteScanParameter(f, p);
        ASSERT_EQ(engine->SetScanParameter(&p), 1u);
        ASSERT_EQ(engine->DoCalibration(0, c.mode, c.resolution), 1u);
        // Goes through all known letters, not just the expected ones, so a file written by mistake
        // fails the test too. The size is the same for each letter, whatever count is loaded from
        // it.
        for (char letter : kCalibrationLetters) {
            const std::string file =
                config / (std::string(kCalibrationFolderName) + "/" + CalibrationFileName(letter));
            const bool expected = std::strchr(c.letters, letter) != nullptr;
            ASSERT_EQ(std::filesystem::exists(file), expected) << letter;
            if (expected) {
                EXPECT_EQ(std::filesystem::file_size(file), 258057u) << letter;
            }
        }
        // Calibration may have left counts behind. Zeroing both makes sure the values checked
        // below come from loading the files.
        engine->m_WhiteShading.m_Count = engine->m_DarkShading.m_DownloadCount = 0;
        ASSERT_EQ(engine->LoadCalibrationData(), 1u);
        EXPECT_EQ(engine->m_WhiteShading.m_Count, c.loadedCount);
        EXPECT_EQ(engine->m_DarkShading.m_DownloadCount, c.loadedCount);
    }
}

TEST(FilmEngines, ACalibrationThatLosesTheScannerWritesNoFile) {
    fv::clock::ScopedSimulatedTime time;
    for (bool infrared : {false, true}) {
        SCOPED_TRACE(infrared);
        fv::test::TempDir config;
        fv::test::ScopedEnv configEnv{"XDG_CONFIG_HOME", config.path()};
        std::unique_ptr<CFAUScan> engine =
            infrared ? std::make_unique<CIRScan>() : std::make_unique<CFAUScan>();
        auto fake = std::make_unique<FakeChip>();
        fake->connected = 0;
        engine->m_pChip = std::move(fake);
        engine->m_ModeJustSet = 1;
        EXPECT_EQ(engine->DoCalibration(0, 2, 600), 0u);
        EXPECT_EQ(engine->m_Status, kDriverStatusDeviceLost);
        // The folder itself may exist as long as it is empty. Existence is tested first because
        // is_empty throws on a path that doesn't exist.
        EXPECT_FALSE(std::filesystem::exists(config / kCalibrationFolderName) &&
                     !std::filesystem::is_empty(config / kCalibrationFolderName));
    }
}

TEST_F(FilmTest, TheModeSwitchNeedsTheAdapter) {
    tagTPUParameter mode{};
    chip->noAdapter = 1;
    EXPECT_EQ(engine.SetTPUMode(&mode), 0u);
    EXPECT_EQ(engine.m_Status, kDriverStatusNoFilmAdapter);
    EXPECT_EQ(chip->lampSwitches, 0);
    EXPECT_TRUE(chip->moves.empty());
    // A lost scanner also reads as no adapter: it is reported as lost.
    chip->connected = 0;
    EXPECT_EQ(engine.SetTPUMode(&mode), 0u);
    EXPECT_EQ(engine.m_Status, kDriverStatusDeviceLost);
    // The chip is still disconnected here, so this also fixes the order of the checks: a null mode
    // is reported as a bad parameter before the link is looked at.
    EXPECT_EQ(engine.SetTPUMode(nullptr), 0u);
    EXPECT_EQ(engine.m_Status, kDriverStatusBadParameter);
}

TEST_F(InfraredTest, TheModeSwitchWaitsForTheCarriageThenLightsTheLamp) {
    tagTPUParameter mode{};
    mode.bytes[3] = mode.bytes[5] = 1;
    chip->lampLit = 0;
    chip->motorRunning = true;
    EXPECT_EQ(engine.SetTPUMode(&mode), 0u);
    EXPECT_EQ(engine.m_Status, kDriverStatusBusy);
    chip->motorRunning = false;
    // The first call that finds the carriage still answers "warming up" and leaves the lamp alone;
    // a later call lights it. The refusal for a missing adapter in between doesn't restart this
    // wait, as the next call with the adapter back succeeds at once.
    EXPECT_EQ(engine.SetTPUMode(&mode), 0u);
    EXPECT_EQ(engine.m_Status, kDriverStatusWarmingUp);
    EXPECT_EQ(chip->lampSwitches, 0);
    // Without the adapter, once the carriage is still: refused, lamp untouched.
    chip->noAdapter = 1;
    EXPECT_EQ(engine.SetTPUMode(&mode), 0u);
    EXPECT_EQ(engine.m_Status, kDriverStatusNoFilmAdapter);
    EXPECT_EQ(chip->lampSwitches, 0);
    chip->noAdapter = 0;
    EXPECT_EQ(engine.SetTPUMode(&mode), 1u);
    EXPECT_EQ(chip->calls.back(), "SwitchLampPower 2 1");
    EXPECT_EQ(engine.m_TPUParam.bytes[0], 1);
    EXPECT_EQ(engine.m_ModeJustSet, 1);
    chip->connected = 0;
    EXPECT_EQ(engine.SetTPUMode(&mode), 0u);
    EXPECT_EQ(engine.m_Status, kDriverStatusDeviceLost);

    // A carriage that never stops: the switch goes on after its limit, never hangs.
    CIRScan stuck;
    auto fake = std::make_unique<FakeChip>();
    fake->noAdapter = 0;
    fake->motorRunning = true;
    stuck.m_pChip = std::move(fake);
    int calls = 0;
    // Simulated time moves on by 500,000 after each refused call, and the switch must give in
    // after 81 to 99 of them. The cap of 100 ends the loop if it never does, and the check below
    // then fails.
    while (stuck.SetTPUMode(&mode) == 0 && calls < 100) {
        ++calls;
        fv::clock::Advance(500'000);
    }
    EXPECT_GT(calls, 80);
    EXPECT_LT(calls, 100);
}

TEST_F(InfraredTest, ScansDoubleTheExposureAndEndWithTheTransparencyLamp) {
    engine.m_ModeJustSet = 1;
    engine.m_HoldCarriage = 1;
    chip->lampLit = 0;
    Request(600);
    ASSERT_EQ(engine.StartScan(), 1u);
    EXPECT_TRUE(Called("SwitchLampPower 2 1"));
    // At 600 dpi the film exposure of 4.125 is doubled to 8.25, and the record says the same as a
    // factor: 8192 / 4096 = 2. The factors are equal, so the line time gets no adjustment.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(engine.m_ScanParam.dChannelTime[c], 8.25);
        EXPECT_EQ(engine.m_AgData[18 + c], 8192);
    }
    EXPECT_EQ(engine.m_ScanParam.dLineTime, 8.25);
    EXPECT_EQ(engine.m_ScanParam.bDummyLines, 0);
    EXPECT_EQ(engine.m_HoldCarriage, 0);
    EXPECT_GE(chip->goHomes, 1);
    // The codes in use are sent once: no offset search.
    EXPECT_EQ(chip->offsetSends, 1);
    EXPECT_EQ(chip->offsets[0], engine.m_AfeOffset[0]);

    chip->calls.clear();
    ASSERT_EQ(engine.StopScan(), 1u);
    // Guards the index below, as size() - 2 would wrap around on a shorter log. The order is part
    // of the rule: the infrared lamp goes off before the transparency lamp comes on.
    ASSERT_GE(chip->calls.size(), 2u);
    EXPECT_EQ(chip->calls[chip->calls.size() - 2], "SwitchLampPower 2 0");
    EXPECT_EQ(chip->calls.back(), "SwitchLampPower 1 1");
    chip->connected = 0;
    EXPECT_EQ(engine.StopScan(), 0u);
    EXPECT_EQ(engine.m_Status, kDriverStatusDeviceLost);
}

TEST_F(InfraredTest, MeasuringScansTakeTheirOwnExposure) {
    struct Case {
        uint16_t current, res;
        double time;
        uint8_t speed;
    };
    // The film times are doubled here too, but the current request has a say. Under a 600-dpi
    // request a 2400-dpi measurement gets 8.25 x 2 = 16.5 at speed 1; under a 75-dpi request the
    // same measurement gets 4.125 x 2 = 8.25 at speed 4.
    const Case cases[] = {
        {600, 300, 8.25, 4},
        {600, 1200, 16.5, 2},
        {600, 2400, 16.5, 1},
        {75, 2400, 8.25, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " " << c.res);
        Request(c.current);
        const sUniScanParam before = engine.m_ScanParam;
        uint8_t line[3 * 16] = {};
        engine.SimpleScan(line, 0, 0, 16, 1, c.res, c.res, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0);
        ASSERT_FALSE(chip->requests.empty());
        const sUniScanParam& sent = chip->requests.back();
        EXPECT_EQ(sent.dLineTime, c.time);
        EXPECT_EQ(sent.dChannelTime[1], c.time);
        EXPECT_EQ(sent.bSpeed, c.speed);
        // A measuring scan may use its own exposure but must leave the request's values as they
        // were, or the image scan that follows would run with the measurement's timing.
        EXPECT_EQ(engine.m_ScanParam.dLineTime, before.dLineTime);
        EXPECT_EQ(engine.m_ScanParam.dChannelTime[1], before.dChannelTime[1]);
        EXPECT_EQ(engine.m_ScanParam.bSpeed, before.bSpeed);
    }
}

TEST(FilmEngines, LocalParameterChecks) {
    struct Case {
        bool infrared;
        uint8_t filmFlag, kind;
        uint16_t x, y;
        uint32_t result;
        int32_t blackOffset; // 7: left as it was
    };
    // With the film flag set, the film engine takes the black offset from the kind: -256 for 0 and
    // 4, 0 for 5, untouched for 2. The offset is set even when the resolution is refused, as at
    // 150 x 150. The axes have separate limits: 2400 x 4800 passes, 4800 x 2400 doesn't. The
    // infrared rows accept 600 or 1200 on both axes and refuse a mix.
    const Case cases[] = {
        {false, 1, 0, 300, 300, 1, -256}, {false, 1, 4, 2400, 4800, 1, -256},
        {false, 1, 5, 1200, 1200, 1, 0},  {false, 1, 2, 600, 600, 1, 7},
        {false, 1, 0, 150, 150, 0, -256}, {false, 1, 0, 4800, 2400, 0, -256},
        {false, 0, 0, 300, 1200, 1, 0},   {false, 0, 0, 600, 600, 0, 0},
        {false, 0, 0, 300, 0, 0, 0},      {true, 1, 0, 600, 600, 1, 0},
        {true, 0, 0, 1200, 1200, 1, 0},   {true, 1, 0, 300, 300, 0, 0},
        {true, 1, 0, 2400, 2400, 0, 0},   {true, 1, 0, 600, 1200, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.infrared << " " << int(c.filmFlag) << " "
                                        << int(c.kind) << " " << c.x << "x" << c.y);
        std::unique_ptr<CFAUScan> engine =
            c.infrared ? std::make_unique<CIRScan>() : std::make_unique<CFAUScan>();
        // A starting value that no row expects the engine to set, so finding 7 afterwards proves
        // the offset was left alone.
        engine->m_BlackOffset = 7;
        engine->m_TPUParam.bytes[8] = c.kind;
        ScanParameterFields f;
        f.xResolution = c.x;
        f.yResolution = c.y;
        f.filmFlag = c.filmFlag;
        SCANPARAMETER p;
        WriteScanParameter(f, p);
        EXPECT_EQ(engine->SetLocalParameter(&p), c.result);
        EXPECT_EQ(engine->m_BlackOffset, c.blackOffset);
        if (!c.result) {
            EXPECT_EQ(engine->m_Status, kDriverStatusBadParameter);
        }
    }
}
