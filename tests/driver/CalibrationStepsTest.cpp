// The steps of the flatbed calibration against a chip object whose lines each test draws: the
// halving searches, the gain law, the trimmed means and where they land in the planes, the dark
// smoothing and its outlier rule, and which classes and files a calibration request makes.
#include "driver/engine/CBookScan.h"
#include "driver/engine/CalibrationFile.h"

#include "FakeChip.h"
#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using fv::test::FakeChip;
using namespace fv::driver;

namespace {

class CalibrationStepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeChip>();
        chip = fake.get();
        engine.m_pChip = std::move(fake);
        CBookScan::b_IsFindScanner = 1;
    }

    // Every 8-bit line: `inside` on pixels [from, to), `outside` elsewhere, all channels.
    void Lines8(int from, int to, uint8_t inside, uint8_t outside) {
        chip->image = [=](const sUniScanParam& p, uint16_t lines, uint8_t* buffer) {
            for (uint32_t l = 0; l < lines; ++l) {
                for (int k = 0; k < p.wPixels; ++k) {
                    const uint8_t v = k >= from && k < to ? inside : outside;
                    std::memset(buffer + (size_t(l) * p.wPixels + size_t(k)) * 3, v, 3);
                }
            }
        };
    }

    // 16-bit shading lines: sample(line, pixel, channel).
    void Lines16(std::function<uint16_t(int, int, int)> sample) {
        chip->image = [=](const sUniScanParam& p, uint16_t lines, uint8_t* buffer) {
            auto* out = reinterpret_cast<uint16_t*>(buffer);
            for (int l = 0; l < lines; ++l)
                for (int k = 0; k < p.wPixels; ++k)
                    for (int c = 0; c < 3; ++c)
                        out[(size_t(l) * p.wPixels + size_t(k)) * 3 + size_t(c)] = sample(l, k, c);
        };
    }

    fv::clock::ScopedSimulatedTime time;
    fv::test::TempDir config;
    fv::test::ScopedEnv configEnv{"XDG_CONFIG_HOME", config.path()};
    CBookScan engine;
    FakeChip* chip = nullptr;
};

} // namespace

TEST_F(CalibrationStepsTest, SearchesHalveTowardTheirTargets) {
    // At 600 dpi the offset search averages pixels 5 to 14 of its 100, the gain search all 75.
    struct Case {
        uint8_t level;
        int16_t offset;
        uint8_t gain;
    };
    const Case cases[] = {
        {255, 255, 0}, {0, 0, 255}, {9, 255, 255}, {8, 0, 255}, {221, 255, 0}, {220, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.level));
        chip->requests.clear();
        // The offset search must look only at its window: the rest of the line says otherwise.
        Lines8(5, 15, c.level, uint8_t(255 - c.level));
        int16_t offsets[3] = {};
        uint8_t gains[3] = {1, 2, 3};
        ASSERT_TRUE(engine.AFEOffsetCalibration(36, 600, offsets, gains));
        EXPECT_EQ(offsets[0], c.offset);
        EXPECT_EQ(offsets[2], c.offset);
        Lines8(0, 75, c.level, c.level);
        ASSERT_TRUE(engine.AFEGainCalibration(36, 600, offsets, gains));
        EXPECT_EQ(gains[1], c.gain);

        ASSERT_EQ(chip->requests.size(), 16u);
        const sUniScanParam& first = chip->requests[0];
        EXPECT_EQ(first.wXStart, 0);
        EXPECT_EQ(first.wPixels, 100);
        EXPECT_EQ(first.wLines, 1);
        EXPECT_EQ(first.wXRes, 600);
        EXPECT_EQ(first.fStationary, 1);
        EXPECT_EQ(first.fKeepSetup, 0);
        EXPECT_EQ(chip->requests[1].fKeepSetup, 1);
        EXPECT_EQ(chip->requests[8].wXStart, 10100);
        EXPECT_EQ(chip->requests[8].wPixels, 75);
        EXPECT_EQ(chip->requests[8].fKeepSetup, 0);
    }
}

TEST_F(CalibrationStepsTest, GainCodesAndLevelsFollowTheFrontEndsLaw) {
    double level = 0;
    engine.GetGainLevel(128, level);
    EXPECT_DOUBLE_EQ(level, 208.0 / 155.0);
    engine.GetGainLevel(300, level);
    EXPECT_DOUBLE_EQ(level, 208.0 / 28.0);
    engine.GetGainLevel(-4, level);
    EXPECT_DOUBLE_EQ(level, 208.0 / 283.0);
    const std::pair<double, int> codes[] = {{1.0, 75}, {10.0, 253}, {0.5, 5}, {7.1, 253}};
    for (auto [lvl, code] : codes) {
        uint8_t out = 0;
        engine.GetGainCode(lvl, out);
        EXPECT_EQ(out, code) << lvl;
    }

    // A bright strip drives every gain to 0: exposure data 4096 x 208 / 283.
    Lines8(0, 10000, 255, 255);
    ASSERT_TRUE(engine.ChannelCalibration(300));
    EXPECT_EQ(engine.m_AfeGain[0], 0);
    EXPECT_EQ(engine.m_AfeOffset[1], 255);
    EXPECT_EQ(engine.m_AgData[8], 3010);
    EXPECT_EQ(engine.m_AgData[10], 3010);
    // 24 single lines at the 600 class.
    ASSERT_EQ(chip->requests.size(), 24u);
    EXPECT_EQ(chip->requests.back().wXRes, 600);
}

TEST_F(CalibrationStepsTest, WhiteShadingKeepsTheMiddleTwentySamplesAtTheSensorsPixels) {
    // Five very bright and five black lines around twenty good ones; each pixel and channel
    // has its own level.
    Lines16([](int line, int k, int c) {
        if (line < 5)
            return uint16_t(60000);
        if (line >= 25)
            return uint16_t(0);
        return uint16_t(1000 + line + 100 * c + k % 7);
    });
    ASSERT_TRUE(engine.ShadingCalibration(300));
    const sUniScanParam& scan = chip->requests.back();
    EXPECT_EQ(scan.wXStart, 320);
    EXPECT_EQ(scan.wYStart, 135);
    EXPECT_EQ(scan.wPixels, 5254);
    EXPECT_EQ(scan.wLines, 30);
    EXPECT_EQ(scan.wXRes, 600);
    EXPECT_EQ(scan.bBitsPerSample, 16);
    EXPECT_EQ(scan.fStationary, 0);

    // Lines 5 to 24 give 1005 to 1024: a mean of 1014.5.
    for (int c = 0; c < 3; ++c) {
        const uint16_t* plane = engine.m_WhiteShading.Plane(c);
        EXPECT_EQ(plane[79], 0) << c;
        EXPECT_EQ(plane[80], 1014 + 100 * c) << c;
        EXPECT_EQ(plane[80 + 1000], 1014 + 100 * c + 1000 % 7) << c;
        EXPECT_EQ(plane[5333], 1014 + 100 * c + 5253 % 7) << c;
        EXPECT_EQ(plane[5334], 0) << c;
        EXPECT_EQ(plane[5349], 0) << c;
    }
    EXPECT_EQ(engine.m_WhiteShading.Plane(0)[21503], 264);
    EXPECT_EQ(engine.m_WhiteShading.Plane(1)[21503], 258);
    EXPECT_EQ(engine.m_WhiteShading.Plane(2)[21503], 250);
    EXPECT_EQ(engine.m_WhiteShading.m_Count, 5350);
    EXPECT_EQ(engine.m_WhiteShading.m_Resolution, 600);
    EXPECT_EQ(engine.m_WhiteShading.m_Calibrated, 1);
}

TEST_F(CalibrationStepsTest, DarkShadingSmoothsButKeepsOutliersAndAddsTheBlackOffset) {
    // 1200 class: pixels 160 to 10667 scanned, a window of 50; one pixel stands out.
    Lines16([](int, int k, int) { return uint16_t(k == 5000 - 160 ? 1100 : 1000); });
    ASSERT_TRUE(engine.DarkShadingCalibration(1200));
    const sUniScanParam& scan = chip->requests.back();
    EXPECT_EQ(scan.wXStart, 320);
    EXPECT_EQ(scan.wPixels, 10508);
    EXPECT_EQ(scan.fStationary, 1);
    EXPECT_EQ(chip->calls,
              (std::vector<std::string>{"SwitchLampPower 0 0", "SwitchLampPower 0 1"}));
    const uint16_t* dark = engine.m_DarkShading.Plane(1);
    EXPECT_EQ(dark[3000], 1000 - 256);
    EXPECT_EQ(dark[4990], 1002 - 256); // the outlier's share of the window
    EXPECT_EQ(dark[5000], 1100 - 256); // 98 from its smoothed value: kept raw
    EXPECT_EQ(dark[160], 1000 - 256);  // half its window unscanned: kept raw
    EXPECT_EQ(dark[10], 65536 - 256);  // no samples: 0, wrapped by the black offset
    EXPECT_EQ(engine.m_DarkShading.m_DownloadCount, 10700);
    EXPECT_EQ(engine.m_DarkShading.m_Count, 20400);

    // 2400 class: even and odd pixels are smoothed apart, so each keeps its own level.
    Lines16([](int, int k, int) { return uint16_t(k % 2 ? 1040 : 1000); });
    ASSERT_TRUE(engine.DarkShadingCalibration(2400));
    EXPECT_EQ(engine.m_DarkShading.Plane(0)[10000], 1000 - 256);
    EXPECT_EQ(engine.m_DarkShading.Plane(0)[10001], 1040 - 256);
    EXPECT_EQ(engine.m_DarkShading.m_DownloadCount, 21400);

    // Each class scans from its own line: the 600 class's dark scan starts above its white one.
    for (const auto& [resolution, line] : {std::pair<uint16_t, uint16_t>{300, 116}, {1200, 37},
                                           {2400, 22}}) {
        ASSERT_TRUE(engine.DarkShadingCalibration(resolution));
        EXPECT_EQ(chip->requests.back().wYStart, line) << resolution;
    }
}

// The scans of one calibration share their buffers: a scan whose lines never come reads as
// zeros, never as the samples an earlier scan of the calibration left there.
TEST_F(CalibrationStepsTest, AScanWithoutLinesLeavesNoEarlierSamplesBehind) {
    const StShadingWork keep(engine);
    Lines16([](int, int, int) { return uint16_t(1000); });
    ASSERT_TRUE(engine.DarkShadingCalibration(300));
    ASSERT_TRUE(engine.ShadingCalibration(300));
    EXPECT_EQ(engine.m_WhiteShading.Plane(1)[2000], 1000);

    chip->image = [](const sUniScanParam&, uint16_t, uint8_t*) {};
    ASSERT_TRUE(engine.ShadingCalibration(300));
    ASSERT_TRUE(engine.DarkShadingCalibration(300));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(engine.m_WhiteShading.Plane(c)[2000], 0) << c;
        // No samples: 0, wrapped by the black offset.
        EXPECT_EQ(engine.m_DarkShading.Plane(c)[2000], 65536 - 256) << c;
    }
}

TEST_F(CalibrationStepsTest, SmoothBlackKeepsRawValuesMoreThanTwentyAway) {
    struct Case {
        double value, raw;
        int32_t blackOffset;
        double result;
    };
    const Case cases[] = {
        {1000, 1021, -256, 765}, {1000, 1020, -256, 744}, {1000.9, 979.5, -256, 744},
        {100, 100, -256, 65380}, {100.7, 100, 0, 100},
    };
    for (const Case& c : cases) {
        engine.m_BlackOffset = c.blackOffset;
        double value = c.value;
        engine.SmoothBlack(&value, c.raw);
        EXPECT_EQ(value, c.result) << c.value << " " << c.raw;
    }
}

TEST_F(CalibrationStepsTest, RequestsPickTheClassAndTheFile) {
    const std::string folder = config / kCalibrationFolderName;
    struct Case {
        uint8_t mode;
        uint16_t resolution;
        uint16_t request;
        std::vector<uint16_t> classes; // of the white scans, in order
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {3, 0, 300, {600}, {"QVR7731A.shd"}},
        {0, 1201, 300, {2400}, {"QVR7731A.shd"}},
        {0, 75, 75, {600}, {"QVR7731G.shd"}},
        {2,
         0,
         300,
         {2400, 1200, 600, 600},
         {"QVR7731A.shd", "QVR7731B.shd", "QVR7731C.shd", "QVR7731G.shd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.resolution);
        std::filesystem::remove_all(folder);
        chip->requests.clear();
        engine.m_ScanParam.wXRes = c.request;
        ASSERT_TRUE(engine.DoCalibration(0, c.mode, c.resolution));
        std::vector<uint16_t> classes;
        for (const sUniScanParam& r : chip->requests) {
            if (r.wLines == 30 && r.fStationary == 0)
                classes.push_back(r.wXRes);
        }
        EXPECT_EQ(classes, c.classes);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files);
    }
}

TEST_F(CalibrationStepsTest, ALostScannerFailsTheCalibrationAndWritesNoFile) {
    engine.m_ScanParam.wXRes = 300;
    chip->connected = 0;
    EXPECT_FALSE(engine.DoCalibration(0, 2, 0));
    EXPECT_EQ(engine.m_Status, 155);
    EXPECT_FALSE(std::filesystem::exists(config / kCalibrationFolderName));
    EXPECT_FALSE(engine.DoCalibration(0, 3, 0));
    EXPECT_FALSE(std::filesystem::exists(config / kCalibrationFolderName));
}
