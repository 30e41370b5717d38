// The film engine's calibration against the emulated scanner with a real sensor's faults
// (per-pixel response, dark signal and noise, falloff, lamp drift) and the film adapter
// attached: the front end's searches land on the film targets in the adapter's calibration
// window, the shading makes the adapter's open light come back flat across the strip the film
// lies on, both film files are written whole, and a later session scans with them without
// calibrating; the infrared calibration reaches its own targets under the infrared lamp. The
// calibration files go to a temporary configuration folder.
#include "AsicTestSupport.h"

#include "driver/asic/GL841Operations.h"
#include "driver/engine/CFAUScan.h"
#include "driver/engine/CIRScan.h"
#include "driver/engine/CalibrationFile.h"
#include "emulator/FilmScene.h"
#include "toolbox/Timer.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace film = fv::emulator::film;
using namespace fv::driver;

namespace {

constexpr int kMostFilmWarmUpCalls = 100;
// Where the emulated scanner's calibration mark puts the scan area's origin.
constexpr int kFilmOriginLeft = 666;
constexpr int kFilmOriginTop = 1381;
// The strip of the sensor the film calibration measures (1/2400 inch from the sensor's left
// end), less a margin at each side.
constexpr int kStripLeft = 9200 + 100;
constexpr int kStripRight = 12400 - 100;
// Rows of the adapter's calibration window, clear of its edges: open light, no film.
constexpr int kOpenTop = film::kCalibrationWindow.y + 100;
constexpr int kOpenHeight = 240;

class FilmCalibrationTest : public fv::test::AsicTest {
protected:
    void SetUp() override {
        AsicTest::SetUp();
        ResetGlobals();
        CBookScan::m_ViewLeft = kFilmOriginLeft;
        CBookScan::m_ViewTop = kFilmOriginTop;
        CBookScan::b_IsFindScanner = 0;
    }
    void TearDown() override {
        engine.reset();
        ResetGlobals();
        AsicTest::TearDown();
    }
    static void ResetGlobals() {
        Uapi_Ret = 0;
        Be_Init = 0;
        gMotorPosition = 0;
    }

    // A new scanner with the sensor of `seed` and the film adapter on the glass.
    void NewScanner(uint64_t seed, bool keepFiles = false) {
        if (!keepFiles) {
            for (char letter : kCalibrationLetters)
                RemoveCalibrationFile(letter);
        }
        engine.reset();
        ResetGlobals();
        scanner = fv::emulator::EmulatorBus::Instance().Plug();
        scanner->SetAnalogModel(fv::emulator::AnalogModelOptions::Realistic(seed));
        fv::emulator::SceneOptions scene;
        scene.chart = false;
        scene.holder = fv::emulator::FilmHolder::Slides;
        scanner->SetScene(scene);
        scanner->SetFilmAdapterAttached(true);
    }

    // A new film (or infrared) engine on the scanner, brought up and with its lamp ready.
    void Open(bool infrared = false) {
        engine = infrared ? std::make_unique<CIRScan>() : std::make_unique<CFAUScan>();
        ASSERT_TRUE(engine->FindScannerEx(transport.c_str()));
        ASSERT_TRUE(engine->InitializeScanner());
        tagTPUParameter mode;
        WriteTPUParameter(TPUParameterFields{0, 1, uint8_t(infrared ? 1 : 0), 0}, mode);
        uint32_t ready = 0;
        for (int i = 0; i < kMostFilmWarmUpCalls && !(ready = engine->SetTPUMode(&mode)); ++i) {
            ASSERT_TRUE(engine->m_Status == 164 || engine->m_Status == 150)
                << int(engine->m_Status);
            Delay(30, nullptr);
        }
        ASSERT_EQ(ready, 1u);
    }

    // A film scan of the open light over the strip, at `res`.
    void RequestOpenLight(uint16_t res) {
        ScanParameterFields f;
        f.xResolution = f.yResolution = res;
        f.left = uint16_t(kStripLeft - kFilmOriginLeft);
        f.top = uint16_t(kOpenTop - kFilmOriginTop);
        f.width = uint16_t(kStripRight - kStripLeft);
        f.height = kOpenHeight;
        f.colorMode = 4;
        f.bitsPerPixel = 24;
        f.source = 2;
        f.filmFlag = 1;
        SCANPARAMETER p;
        WriteScanParameter(f, p);
        ASSERT_TRUE(engine->SetScanParameter(&p));
    }

    // A colour scan of the current request: 8-bit R, G, B samples, line after line.
    std::vector<uint8_t> Scan() {
        const sUniScanParam& p = engine->m_ScanParam;
        std::vector<uint8_t> image(size_t(p.wPixels) * 3 * p.wLines);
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

    // What the front end gives now at the film calibration position with the engine's codes:
    // the average over the adapter's dark left end (where the offset search looks) and over
    // the open window (where the gain search looks), per channel.
    void FrontEndLevels(int resolution, int dark[3], int white[3]) {
        engine->GoTOCalPos();
        engine->m_pChip->SetAspOffset(engine->m_AfeOffset);
        engine->m_pChip->SetAspGainCode(engine->m_AfeGain);
        std::vector<uint8_t> line(size_t(resolution / 6) * 3);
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
        engine->WaitGoHome();
        engine->m_AtCalPosition = 0;
    }

    std::string FileOf(char letter) const {
        return config / (std::string(kCalibrationFolderName) + "/" + CalibrationFileName(letter));
    }

    std::unique_ptr<CFAUScan> engine;
};

} // namespace

TEST_F(FilmCalibrationTest, ConvergesOnTheFilmTargetsAndFlattensTheOpenLight) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        NewScanner(seed);
        Open();
        RequestOpenLight(600);
        const double uncalibrated = ColumnSpread(Scan(), engine->m_ScanParam.wPixels);
        EXPECT_GT(uncalibrated, 5.0);

        // Any mode and resolution run the whole film calibration.
        ASSERT_TRUE(engine->DoCalibration(0, 0, 300));
        int dark[3], white[3];
        FrontEndLevels(600, dark, white);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(dark[c], 8, 2) << c;
            EXPECT_NEAR(white[c], 210, 5) << c;
        }
        EXPECT_EQ(engine->m_LampNumber, 1);
        // The 600 class and below scan with the N file, 1200 and 2400 dpi with the M file (at
        // 1200 its odd pixels).
        for (uint16_t res : {600, 300, 1200, 2400}) {
            RequestOpenLight(res);
            EXPECT_LT(ColumnSpread(Scan(), engine->m_ScanParam.wPixels), 1.0) << res << " dpi";
        }
    }
}

TEST_F(FilmCalibrationTest, WritesBothFilmFilesAndALaterSessionScansWithoutCalibrating) {
    NewScanner(4);
    Open();
    RequestOpenLight(600);
    uint8_t state = 0xEE;
    ASSERT_TRUE(engine->GetCalibrationStatus(&state));
    EXPECT_EQ(state, 2);
    uint64_t before = scanner->ScansStarted();
    ASSERT_TRUE(engine->DoCalibration(0, 2, 600));
    // Two classes, each: three searches of eight lines, the dark and the white scan.
    EXPECT_EQ(scanner->ScansStarted() - before, 52u);
    for (char letter : kCalibrationLetters) {
        SCOPED_TRACE(letter);
        const bool film = letter == 'M' || letter == 'N';
        ASSERT_EQ(std::filesystem::exists(FileOf(letter)), film);
        if (film) {
            EXPECT_EQ(std::filesystem::file_size(FileOf(letter)), 258057u);
        }
    }
    ASSERT_TRUE(engine->GetCalibrationStatus(&state));
    EXPECT_EQ(state, 0);

    // The same scanner in a new session: the files are there, so the data source does not
    // calibrate; the scan reaches the scanner with only its offset search (eight lines) and its
    // dark measurement before it, and comes back flat with the stored calibration.
    NewScanner(4, true);
    Open();
    RequestOpenLight(600);
    ASSERT_TRUE(engine->GetCalibrationStatus(&state));
    EXPECT_EQ(state, 0);
    before = scanner->ScansStarted();
    const std::vector<uint8_t> image = Scan();
    EXPECT_EQ(scanner->ScansStarted() - before, 10u);
    EXPECT_LT(ColumnSpread(image, engine->m_ScanParam.wPixels), 1.0);
    EXPECT_EQ(engine->m_WhiteShading.m_Count, 5376);

    // A damaged file reads as none: the data source calibrates again, which replaces it whole.
    std::filesystem::resize_file(FileOf('M'), 1000);
    ASSERT_TRUE(engine->GetCalibrationStatus(&state));
    EXPECT_EQ(state, 2);
    ASSERT_TRUE(engine->DoCalibration(0, 2, 600));
    EXPECT_EQ(std::filesystem::file_size(FileOf('M')), 258057u);
}

TEST_F(FilmCalibrationTest, TheInfraredCalibrationReachesItsOwnTargetsAndFiles) {
    NewScanner(6);
    Open(true);
    ASSERT_TRUE(engine->DoCalibration(0, 2, 0));
    int dark[3], white[3];
    FrontEndLevels(600, dark, white);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(dark[c], 8, 2) << c;
        EXPECT_NEAR(white[c], 120, 5) << c;
    }
    for (char letter : kCalibrationLetters)
        EXPECT_EQ(std::filesystem::exists(FileOf(letter)), letter == 'D' || letter == 'E')
            << letter;
}
