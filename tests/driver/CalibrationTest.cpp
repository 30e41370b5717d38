// The flatbed engine's calibration against the emulated scanner with a real sensor's faults
// (per-pixel response, dark signal and noise, falloff toward both ends, lamp drift): the front
// end's searches must land on their targets, and the shading must make a uniform target come
// back flat and the chart's gray ramp in order. The calibration files go to a temporary
// configuration folder.
#include "AsicTestSupport.h"

#include "driver/asic/GL841Operations.h"
#include "driver/engine/CBookScan.h"
#include "driver/engine/CalibrationFile.h"
#include "emulator/TestChart.h"
#include "toolbox/Timer.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace chart = fv::emulator::chart;
using namespace fv::driver;

namespace {

constexpr int kMostWarmUpCalls = 100;

class CalibrationTest : public fv::test::AsicTest {
protected:
    void SetUp() override {
        AsicTest::SetUp();
        ResetGlobals();
        CBookScan::m_ViewLeft = 666;
        CBookScan::m_ViewTop = 1383;
        CBookScan::b_IsFindScanner = 0;
    }
    void TearDown() override {
        ResetGlobals();
        AsicTest::TearDown();
    }
    static void ResetGlobals() {
        Uapi_Ret = 0;
        Be_Init = 0;
        gMotorPosition = 0;
    }

    // A new scanner with the sensor of `seed`, the chart on the glass or only the lid.
    void NewScanner(uint64_t seed, bool chartOnGlass) {
        engine.reset();
        ResetGlobals();
        scanner = fv::emulator::EmulatorBus::Instance().Plug();
        scanner->SetAnalogModel(fv::emulator::AnalogModelOptions::Realistic(seed));
        fv::emulator::SceneOptions scene;
        scene.chart = chartOnGlass;
        scanner->SetScene(scene);
    }

    // A new engine on the scanner, brought up and with its lamp warm.
    void Open() {
        engine = std::make_unique<CBookScan>();
        ASSERT_TRUE(engine->FindScannerEx(transport.c_str()));
        ASSERT_TRUE(engine->InitializeScanner());
        tagTPUParameter mode{};
        for (int i = 0; i < kMostWarmUpCalls && !engine->SetTPUMode(&mode); ++i) {
            ASSERT_TRUE(engine->m_Status == 164 || engine->m_Status == 150)
                << int(engine->m_Status);
            Delay(30, nullptr);
        }
        ASSERT_EQ(engine->m_Status, 0);
    }

    void SetRequest(uint16_t res, uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                    bool reload = false) {
        ScanParameterFields f;
        f.xResolution = f.yResolution = res;
        f.left = left;
        f.top = top;
        f.width = width;
        f.height = height;
        f.colorMode = 4;
        f.bitsPerPixel = 24;
        f.reloadShading = reload ? 1 : 0;
        SCANPARAMETER p;
        WriteScanParameter(f, p);
        ASSERT_TRUE(engine->SetScanParameter(&p));
    }

    // A colour scan of the current request: 8-bit R, G, B samples, line after line.
    std::vector<uint8_t> Scan() {
        const sUniScanParam& p = engine->m_ScanParam;
        const size_t lineBytes = size_t(p.wPixels) * 3;
        std::vector<uint8_t> image(lineBytes * p.wLines);
        EXPECT_TRUE(engine->StartScan());
        uint8_t done = 0;
        EXPECT_TRUE(engine->ReadScan(&done, image.data(), uint32_t(image.size())));
        EXPECT_TRUE(engine->StopScan());
        return image;
    }

    // Per channel, the largest difference between column means over their mean, in per cent.
    static double ColumnSpread(const std::vector<uint8_t>& image, size_t pixels) {
        const size_t lines = image.size() / (pixels * 3);
        double worst = 0;
        for (int c = 0; c < 3; ++c) {
            std::vector<double> means(pixels);
            for (size_t x = 0; x < pixels; ++x) {
                double sum = 0;
                for (size_t y = 0; y < lines; ++y)
                    sum += image[(y * pixels + x) * 3 + size_t(c)];
                means[x] = sum / double(lines);
            }
            const auto [lo, hi] = std::minmax_element(means.begin(), means.end());
            double mean = 0;
            for (double m : means)
                mean += m / double(pixels);
            worst = std::max(worst, 100.0 * (*hi - *lo) / mean);
        }
        return worst;
    }

    // The averages the front end gives now on the lines its searches measure: the dark mark
    // (with the final offsets) and the white strip (with the final gains).
    void FrontEndLevels(int resolution, int dark[3], int white[3]) {
        std::vector<uint8_t> line(size_t(resolution / 6) * 3);
        engine->m_pChip->SetAspOffset(engine->m_AfeOffset);
        engine->m_pChip->SetAspGainCode(engine->m_AfeGain);
        engine->SimpleScan(line.data(), 0, 36, uint16_t(resolution / 6), 1, uint16_t(resolution),
                           600, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0);
        const int from = resolution / 120, to = resolution / 40;
        for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int p = from; p < to; ++p)
                sum += line[size_t(p) * 3 + size_t(c)];
            dark[c] = sum / (to - from);
        }
        const int pixels = resolution / 8;
        engine->SimpleScan(line.data(), 10100, 36, uint16_t(pixels), 1, uint16_t(resolution), 600,
                           8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0);
        for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int p = 0; p < pixels; ++p)
                sum += line[size_t(p) * 3 + size_t(c)];
            white[c] = sum / pixels;
        }
    }

    fv::test::TempDir config;
    fv::test::ScopedEnv configEnv{"XDG_CONFIG_HOME", config.path()};
    std::unique_ptr<CBookScan> engine;
};

// The glass across its whole width, 0.1 inch high, an inch below the origin (the lid).
constexpr uint16_t kFullWidth = 20416;
constexpr uint16_t kStripeTop = 2400;
constexpr uint16_t kStripeHeight = 240;

} // namespace

TEST_F(CalibrationTest, ConvergesOnItsTargetsAndFlattensTheLid) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        NewScanner(seed, false);
        Open();
        SetRequest(600, 0, kStripeTop, kFullWidth, kStripeHeight);
        const double uncalibrated = ColumnSpread(Scan(), engine->m_ScanParam.wPixels);
        EXPECT_GT(uncalibrated, 10.0);

        ASSERT_TRUE(engine->DoCalibration(0, 3, 0));
        int dark[3], white[3];
        FrontEndLevels(600, dark, white);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(dark[c], 8, 2) << c;
            EXPECT_NEAR(white[c], 220, 3) << c;
        }
        EXPECT_LT(ColumnSpread(Scan(), engine->m_ScanParam.wPixels), 1.0);
        // Scans below the class resolution take the class's shading too.
        SetRequest(300, 0, kStripeTop, kFullWidth, kStripeHeight);
        EXPECT_LT(ColumnSpread(Scan(), engine->m_ScanParam.wPixels), 1.0);
    }
}

TEST_F(CalibrationTest, TheGrayRampComesBackInOrder) {
    NewScanner(5, true);
    Open();
    constexpr uint16_t kRes = 150;
    constexpr int kStepPixels = chart::kGrayStepWidth * kRes / 2400;
    const chart::Rect ramp = chart::kGrayRamp;
    SetRequest(kRes, uint16_t(ramp.x - CBookScan::m_ViewLeft),
               uint16_t(ramp.y - CBookScan::m_ViewTop + ramp.height / 4), uint16_t(ramp.width),
               uint16_t(ramp.height / 2));
    ASSERT_TRUE(engine->DoCalibration(0, 3, 0));
    const std::vector<uint8_t> image = Scan();
    const size_t pixels = engine->m_ScanParam.wPixels;
    const size_t lines = image.size() / (pixels * 3);
    std::vector<double> steps;
    for (size_t s = 0; s < chart::kGrayStepCount; ++s) {
        // The middle of each step, away from its edges.
        double sum = 0;
        int n = 0;
        for (size_t y = 0; y < lines; ++y) {
            for (int x = kStepPixels / 4; x < kStepPixels * 3 / 4; ++x, ++n)
                sum += image[(y * pixels + s * kStepPixels + size_t(x)) * 3 + 1];
        }
        steps.push_back(sum / n);
    }
    // From the paper-white step to black, each step darker than the one before.
    EXPECT_GT(steps.front(), 200);
    for (size_t s = 1; s < steps.size(); ++s)
        EXPECT_LT(steps[s], steps[s - 1]) << "step " << s;
}

TEST_F(CalibrationTest, ASecondSessionReusesTheFileAndSkipsTheCalibrationScans) {
    NewScanner(4, false);
    Open();
    SetRequest(600, 0, kStripeTop, kFullWidth, kStripeHeight, true);
    uint8_t state = 0xEE;
    ASSERT_TRUE(engine->GetCalibrationStatus(&state));
    EXPECT_EQ(state, 2);
    uint64_t before = scanner->ScansStarted();
    ASSERT_TRUE(engine->DoCalibration(0, 3, 0));
    // Three searches of eight lines, the dark and the white scan.
    EXPECT_EQ(scanner->ScansStarted() - before, 26u);
    ASSERT_TRUE(engine->GetCalibrationStatus(&state));
    EXPECT_EQ(state, 0);
    const std::string file = config / "Quelmora 7100K/QVR7731A.shd";
    EXPECT_EQ(std::filesystem::file_size(file), 258057u);
    const std::vector<uint8_t> gains(engine->m_AfeGain, engine->m_AfeGain + 3);

    // The same scanner in a new session: the file is there, so no calibration runs; the scan
    // alone reaches the scanner and comes back flat with the stored calibration.
    NewScanner(4, false);
    Open();
    SetRequest(600, 0, kStripeTop, kFullWidth, kStripeHeight, true);
    ASSERT_TRUE(engine->GetCalibrationStatus(&state));
    EXPECT_EQ(state, 0);
    before = scanner->ScansStarted();
    const std::vector<uint8_t> image = Scan();
    EXPECT_EQ(scanner->ScansStarted() - before, 1u);
    EXPECT_LT(ColumnSpread(image, engine->m_ScanParam.wPixels), 1.0);
    EXPECT_EQ(std::vector<uint8_t>(engine->m_AfeGain, engine->m_AfeGain + 3), gains);

    // A damaged file reads as none: the data source calibrates again, which replaces it.
    std::filesystem::resize_file(file, 1000);
    ASSERT_TRUE(engine->GetCalibrationStatus(&state));
    EXPECT_EQ(state, 2);
    ASSERT_TRUE(engine->DoCalibration(0, 3, 0));
    EXPECT_EQ(std::filesystem::file_size(file), 258057u);
}
