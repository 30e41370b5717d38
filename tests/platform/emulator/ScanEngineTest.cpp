#include "emulator/ScanEngine.h"
#include "emulator/Analog.h"
#include "emulator/TestChart.h"

#include <gtest/gtest.h>

#include <vector>

using namespace fv::emulator;
namespace chart = fv::emulator::chart;

namespace {

ImageSettings Image(uint32_t pixels, int32_t firstX, int32_t pitchX) {
    ImageSettings image;
    image.pixels = pixels;
    image.firstX = firstX;
    image.pitchX = pitchX;
    image.staggered = pitchX == 1;
    return image;
}

// A front end that passes reflectance through as 16-bit samples (1.0 gives 65535).
ScanSetup Plain(double firstRow, double pitch) {
    ScanSetup setup;
    setup.firstRow = firstRow;
    setup.pitch = pitch;
    for (auto& r : setup.response)
        r = ChannelResponse{65535.0f, 0.0f};
    return setup;
}

uint16_t Sample16(const std::vector<uint8_t>& line, size_t pixel, size_t c, size_t channels) {
    const size_t i = (pixel * channels + c) * 2;
    return uint16_t(line[i] | (line[i + 1] << 8));
}

} // namespace

TEST(EmulatorAnalog, FrontEndLaw) {
    EXPECT_NEAR(analog::GainLevel(0), 0.735, 0.001);
    EXPECT_NEAR(analog::GainLevel(78), 1.015, 0.001);
    EXPECT_NEAR(analog::GainLevel(255), 7.43, 0.01);
    // The strip at offset 128, gain 78: 1.0146 x (36000 + 500 + 2000 - 16 x 128) = 36984.
    EXPECT_NEAR(MakeResponse(1.0f, 78, 128).Sample(1.0f), 36984, 1);
    // A higher offset code lowers the output; the lamp off leaves dark current and pedestal.
    EXPECT_LT(MakeResponse(1.0f, 78, 129).Sample(0.5f), MakeResponse(1.0f, 78, 128).Sample(0.5f));
    EXPECT_NEAR(MakeResponse(0.0f, 78, 100).Sample(1.0f), 1.0146 * (2500 - 1600), 1);
    EXPECT_EQ(MakeResponse(1.0f, 255, 0).Sample(1.0f), 65535);
    EXPECT_EQ(MakeResponse(0.0f, 0, 255).Sample(0.0f), 0);
}

// A moving scan at 2400 dpi crosses the top edge of the red patch. Raw line k shows colour c
// on row k - 32c and its even pixels 4 rows further back; realigned as the host does (colour c
// from line j + 32c, even pixels 4 lines later still) every colour and both pixel halves of
// output line j show row j.
TEST(EmulatorScanEngine, ColourRowsAndStaggerLineUpAfterRealignment) {
    Scene scene;
    const chart::Rect patch = chart::PatchRect(14); // red: sRGB (175, 54, 60)
    const int32_t y0 = patch.y - 10;
    ImageSettings image = Image(8, patch.x + 100, 1);
    image.sampleBytes = 2;
    ScanEngine engine(scene, image, Plain(y0, 1.0));
    const uint32_t lines = 120;
    std::vector<std::vector<uint8_t>> raw(lines, std::vector<uint8_t>(engine.BytesPerLine()));
    for (uint32_t k = 0; k < lines; ++k)
        engine.ProduceLine(k, raw[k]);

    const uint16_t paper = uint16_t(65535.0f * chart::kPaperReflectance);
    auto onPatch = [&](uint16_t v) { return v != paper; };
    for (size_t c = 0; c < 3; ++c) {
        for (size_t pixel : {size_t(0), size_t(1)}) {
            const uint32_t expected = 10 + 32 * uint32_t(c) + (pixel % 2 == 0 ? 4 : 0);
            uint32_t first = 0;
            while (first < lines && !onPatch(Sample16(raw[first], pixel, c, 3)))
                ++first;
            EXPECT_EQ(first, expected) << "colour " << c << " pixel " << pixel;
        }
    }
    for (uint32_t j = 0; j < 40; ++j) {
        for (size_t pixel = 0; pixel < 8; ++pixel) {
            for (size_t c = 0; c < 3; ++c) {
                const uint32_t k = j + 32 * uint32_t(c) + (pixel % 2 == 0 ? 4 : 0);
                EXPECT_EQ(onPatch(Sample16(raw[k], pixel, c, 3)), j >= 10)
                    << j << " " << pixel << " " << c;
            }
        }
    }
}

TEST(EmulatorScanEngine, ShadingRule) {
    struct Case {
        uint16_t dark;
        uint16_t gain;
        uint16_t expected; // for a raw sample of 30000
    };
    const Case cases[] = {{0, 8192, 30000},    {1000, 8192, 29000}, {1000, 16384, 58000},
                          {1000, 4096, 14500}, {31000, 8192, 0},    {0, 65535, 65535}};
    Scene scene;
    for (const Case& c : cases) {
        ImageSettings image = Image(2, 0, 1);
        image.staggered = false;
        image.sampleBytes = 2;
        image.shading = true;
        ScanSetup setup = Plain(0, 0);
        for (auto& r : setup.response)
            r = ChannelResponse{0.0f, 30000.0f};
        for (size_t ch = 0; ch < 3; ++ch) {
            setup.dark[ch].assign(2, c.dark);
            setup.gain[ch].assign(2, c.gain);
        }
        ScanEngine engine(scene, image, setup);
        std::vector<uint8_t> line(engine.BytesPerLine());
        engine.ProduceLine(0, line);
        EXPECT_EQ(Sample16(line, 1, 2, 3), c.expected) << c.dark << " " << c.gain;
    }
}

TEST(EmulatorScanEngine, GammaTablesGiveTheLastCodeTheyReach) {
    std::vector<uint16_t> identity(256);
    for (size_t v = 0; v < 256; ++v)
        identity[v] = uint16_t(v * 256);
    const std::vector<uint8_t> rising = GammaLookup(identity, false);
    EXPECT_EQ(rising[0], 0);
    EXPECT_EQ(rising[255], 0);
    EXPECT_EQ(rising[256], 1);
    EXPECT_EQ(rising[0x8000], 0x80);
    EXPECT_EQ(rising[65535], 255);

    // A brightening curve: code v starts at input 128 v.
    std::vector<uint16_t> bright(256);
    for (size_t v = 0; v < 256; ++v)
        bright[v] = uint16_t(v * 128);
    const std::vector<uint8_t> b = GammaLookup(bright, false);
    EXPECT_EQ(b[127], 0);
    EXPECT_EQ(b[128], 1);
    EXPECT_EQ(b[0x4000], 128);
    EXPECT_EQ(b[0x8000], 255);

    // A falling curve: code v starts at input 256 (255 - v).
    std::vector<uint16_t> falling(256);
    for (size_t v = 0; v < 256; ++v)
        falling[v] = uint16_t((255 - v) * 256);
    const std::vector<uint8_t> f = GammaLookup(falling, true);
    EXPECT_EQ(f[0], 255);
    EXPECT_EQ(f[256], 254);
    EXPECT_EQ(f[65535], 0);
}

TEST(EmulatorScanEngine, SampleFormats) {
    Scene scene;
    const chart::Rect patch = chart::PatchRect(14);
    struct Case {
        uint32_t channels;
        int channel;
        uint32_t sampleBytes;
        bool gamma;
        bool lineArt;
        std::vector<uint8_t> expected; // the first two pixels
    };
    // Plain response: red 175 -> linear 0.42869 -> 28094 (0x6DBE); green 54 -> 0.036889 -> 2417
    // (0x0971); blue 60 -> 0.045186 -> 2961 (0x0B91).
    const Case cases[] = {
        {3, 1, 1, false, false, {0x6D, 0x09, 0x0B, 0x6D, 0x09, 0x0B}},
        {3, 1, 2, false, false, {0xBE, 0x6D, 0x71, 0x09, 0x91, 0x0B}},
        {1, 0, 1, false, false, {0x6D, 0x6D}},
        {1, 2, 2, false, false, {0x91, 0x0B, 0x91, 0x0B}},
        {1, 0, 1, true, false, {0xDB, 0xDB}}, // a doubling gamma table
        {1, 1, 1, false, true, {0xC0}},       // dark green: both pixels black
    };
    for (const Case& c : cases) {
        ImageSettings image = Image(2, patch.x + 100, 4);
        image.channels = c.channels;
        image.channel = c.channel;
        image.sampleBytes = c.sampleBytes;
        image.gamma = c.gamma;
        image.lineArt = c.lineArt;
        ScanSetup setup = Plain(patch.y + 100, 0);
        if (c.gamma) {
            std::vector<uint16_t> doubling(256);
            for (size_t v = 0; v < 256; ++v)
                doubling[v] = uint16_t(v * 128);
            setup.gamma[0] = GammaLookup(doubling, false);
        }
        ScanEngine engine(scene, image, setup);
        std::vector<uint8_t> line(engine.BytesPerLine());
        engine.ProduceLine(0, line);
        ASSERT_GE(line.size(), c.expected.size());
        EXPECT_EQ(std::vector<uint8_t>(line.begin(), line.begin() + c.expected.size()), c.expected)
            << c.channels << " " << c.sampleBytes;
    }
}

namespace {

struct MarkOrigin {
    bool found = false;
    int left = 0;
    int top = 0;
};

// The host's search for the calibration mark in the green samples of 375 rows of 250 pixels at
// 600 dpi: the largest rise along rows 0 to 3 gives x, the largest rise down four columns just
// left of 5/6 x gives y; the scan area's origin is then (4x + 190, 4y + 1081).
MarkOrigin SearchMark(const std::vector<std::vector<uint8_t>>& green) {
    auto largestRise = [](auto sample, int count) {
        int best = 0;
        int at = 0;
        for (int i = 0; i < count; ++i) {
            const int rise = int(sample(i + 1)) - int(sample(i));
            if (rise > best) {
                best = rise;
                at = i;
            }
        }
        return at;
    };
    int sum = 0;
    for (size_t r = 0; r < 4; ++r)
        sum += largestRise([&](int p) { return green[r][size_t(p)]; }, 249);
    const int x = sum / 4;
    if (x < 2)
        return {};
    sum = 0;
    for (int k = 0; k < 4; ++k) {
        const auto column = size_t(x * 5 / 6 - k);
        sum += largestRise([&](int r) { return green[size_t(r)][column]; }, 374);
    }
    const int y = sum / 4;
    if (y < 2)
        return {};
    return {true, 4 * x + 190, 4 * y + 1081};
}

} // namespace

// The mark scan as the host makes it: 250 x 375 pixels at 600 dpi from the sensor's left end, its
// first line 36 or 37 units from home (the start raised to the speed band's shortest), gains 214,
// offsets 128, realigned with 8 lines between colours. The mark's right edge at 480 makes pixel
// 119 the last dark one (x = 119, left 666, the start value); its lower edge at 340 makes row 75
// the last dark one (4 x 75 + 37 = 337 < 340 <= 341), so the top comes out as 1381, where the
// glass starts. A cold lamp finds the same edges; no mark, no origin.
TEST(EmulatorCalibrationMark, HostsSearchFindsTheOriginItExpects) {
    const struct {
        bool mark;
        double firstRow;
        float light;
        MarkOrigin origin;
    } cases[] = {
        {true, 37, 1.0f, {true, 666, 1381}},
        {true, 36, 1.0f, {true, 666, 1381}},
        {true, 37, 0.6f, {true, 666, 1381}},
        {true, 37, 0.3f, {true, 666, 1381}},
        {false, 37, 1.0f, {}},
    };
    static_assert(chart::kDarkMark.Right() == 480 && chart::kDarkMark.Bottom() == 340);
    static_assert(chart::kGlass.x == 666 && chart::kGlass.y == 1381);
    constexpr uint32_t kPixels = 250;
    constexpr uint32_t kRows = 375;
    constexpr uint32_t kColourLines = 8; // 32 / (2400 / 600)
    for (const auto& c : cases) {
        SceneOptions options;
        options.darkMark = c.mark;
        const Scene scene(options);
        ScanSetup setup;
        setup.firstRow = c.firstRow;
        setup.pitch = 4.0;
        for (auto& r : setup.response)
            r = MakeResponse(c.light, 214, 128);
        ImageSettings image = Image(kPixels, 0, 4);
        ScanEngine engine(scene, image, setup);
        std::vector<uint8_t> raw(engine.BytesPerLine());
        std::vector<std::vector<uint8_t>> green(kRows, std::vector<uint8_t>(kPixels));
        for (uint32_t j = 0; j < kRows; ++j) {
            engine.ProduceLine(j + kColourLines, raw);
            for (uint32_t p = 0; p < kPixels; ++p)
                green[j][p] = raw[p * 3 + 1];
        }
        const MarkOrigin found = SearchMark(green);
        EXPECT_EQ(found.found, c.origin.found) << c.firstRow << " " << c.light;
        EXPECT_EQ(found.left, c.origin.left) << c.firstRow << " " << c.light;
        EXPECT_EQ(found.top, c.origin.top) << c.firstRow << " " << c.light;
    }
}
