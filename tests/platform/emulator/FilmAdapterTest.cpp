#include "emulator/Chip.h"

#include "ChipWrites.h"
#include "emulator/FilmScene.h"
#include "emulator/ScanEngine.h"
#include "emulator/ScannerModel.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace fv::emulator;
namespace film = fv::emulator::film;
namespace simclock = fv::clock;

namespace {

using fv::test::WritePair;
using fv::test::WriteTable;
using fv::test::WriteTriple;

constexpr uint8_t kLampOn = kLampPower;
constexpr uint8_t kTransparency = kLampTransparency;
constexpr uint8_t kGpioData = kRegGpioData;
constexpr uint8_t kGpioDirection = kRegGpioDirection;

// A chip with instant lamps, optical 2400, a fast table {1000, 800, 600, 400} and a scan table
// {2000, 1000}, front-end codes 0.
struct Rig {
    Chip chip;
    ScannerModel model{chip};

    Rig() {
        model.FlatbedLamp().SetOptions({LampFault::None, 0.6f, 0});
        model.TransparencyLamp().SetOptions({LampFault::None, 0.6f, 0});
        chip.WriteUsbRegister(0x10, 0x50);
        chip.WriteRegister(0x05, 0x80);
        chip.WriteRegister(0x67, 0x00);
        chip.WriteRegister(0x68, 0x00);
        chip.WriteRegister(0x21, 1);
        chip.WriteRegister(0x5F, 2);
        WriteTable(chip, 0x2000, {2000, 1000});
        WriteTable(chip, 0x2080, {1000, 800, 600, 400});
    }

    // Forward by feed + 8 units; the clock runs until the carriage stands.
    void MoveTo(uint32_t feed) {
        chip.WriteRegister(0x01, 0x00);
        WriteTriple(chip, 0x3D, feed);
        chip.WriteRegister(0x02, 0x18);
        chip.WriteRegister(kRegGo, 0xFF);
        simclock::Advance(10'000'000);
    }

    // A stationary scan of one line of `pixels` 8-bit colour pixels at 2400 dpi from x; the
    // green sample of its first pixel.
    uint8_t GreenAt(int32_t x, uint8_t lampRegister) {
        const uint32_t pixels = 4;
        chip.WriteRegister(0x03, lampRegister);
        chip.WriteRegister(0x04, 0x00);
        chip.WriteRegister(0x18, 0x00);
        chip.WriteRegister(0x34, 10);
        WritePair(chip, 0x2C, 2400);
        WritePair(chip, 0x30, uint32_t(x + 10));
        WritePair(chip, 0x32, uint32_t(x + 10) + pixels);
        WritePair(chip, 0x38, 1000);
        WriteTriple(chip, 0x25, 1);
        WriteTriple(chip, 0x3D, 1);
        chip.WriteRegister(0x02, 0x00);
        chip.WriteRegister(0x01, 0x01);
        chip.WriteRegister(kRegGo, 0xFF);
        std::vector<uint8_t> line(pixels * 3);
        auto port = chip.Port(kRegDataReadPort);
        port->Announce(BulkDirection::ToHost, uint32_t(line.size()));
        EXPECT_TRUE(port->Read(line));
        return line[1];
    }
};

} // namespace

// The lamp output drives the flatbed lamp, or the transparency lamp while reg 0x03 bit 5 selects
// it, and the lit bit follows either; the infrared lamp is lit by GPIO lines 7 and 4 driven high,
// and reads back on line 4.
TEST(EmulatorFilmAdapter, LampsFollowTheirRegistersAndPins) {
    simclock::ScopedSimulatedTime time(0);
    Rig rig;
    rig.model.SetFilmAdapterAttached(true);
    const struct {
        uint8_t lamp;
        bool flatbed, transparency;
    } lampCases[] = {{kLampOn, true, false},
                     {kLampOn | kTransparency, false, true},
                     {kTransparency, false, false},
                     {0, false, false}};
    for (const auto& c : lampCases) {
        rig.chip.WriteRegister(kRegLamp, c.lamp);
        EXPECT_EQ(rig.model.FlatbedLamp().Lit(0), c.flatbed) << int(c.lamp);
        EXPECT_EQ(rig.model.TransparencyLamp().Lit(0), c.transparency) << int(c.lamp);
        EXPECT_EQ(bool(rig.chip.ReadRegister(kRegStatus) & kStatusLampLit),
                  c.flatbed || c.transparency);
    }
    const struct {
        uint8_t data, direction;
        bool lit;
    } pinCases[] = {{0x90, 0x90, true}, {0xD0, 0xDF, true}, {0x80, 0x90, false},
                    {0x10, 0x90, false}, {0x90, 0x80, false}, {0x00, 0x90, false}};
    for (const auto& c : pinCases) {
        rig.chip.WriteRegister(kGpioDirection, c.direction);
        rig.chip.WriteRegister(kGpioData, c.data);
        EXPECT_EQ(rig.model.InfraredLampDriven(), c.lit) << int(c.data) << " " << int(c.direction);
    }
    rig.chip.WriteRegister(kGpioDirection, 0x90); // line 5 an input: the adapter's
    rig.chip.WriteRegister(kGpioData, 0x90);
    EXPECT_EQ(rig.chip.ReadRegister(kGpioData), 0x90);
    rig.model.SetFilmAdapterAttached(false);
    EXPECT_EQ(rig.chip.ReadRegister(kGpioData), 0x90 | kGpioNoAdapter);
}

// With the front end at codes 0 an 8-bit sample is 0.735 x (36000 x light x transmittance +
// 2500) / 256: the calibration window gives 89 in the transparency lamp (light 0.8) and 53 in the
// infrared (0.45); home, the holder and an absent adapter give the dark level, 7.
TEST(EmulatorFilmAdapter, ScansSeeTheAdapterInItsLamps) {
    simclock::ScopedSimulatedTime time(0);
    Rig rig;
    rig.model.SetFilmAdapterAttached(true);
    EXPECT_EQ(rig.GreenAt(10000, kLampOn | kTransparency), 7); // home: outside the adapter
    rig.MoveTo(2392);                                          // the calibration position
    ASSERT_NEAR(rig.model.CarriageUnit().Position(), 2400.0, 0.5);
    EXPECT_EQ(rig.GreenAt(10000, kLampOn | kTransparency), 89);
    EXPECT_EQ(rig.GreenAt(film::kCalibrationWindow.x - 10, kLampOn | kTransparency), 7);
    rig.chip.WriteRegister(kGpioDirection, 0x90);
    rig.chip.WriteRegister(kGpioData, 0x90);
    EXPECT_EQ(rig.GreenAt(10000, 0), 53);
    rig.chip.WriteRegister(kGpioData, 0x00);
    EXPECT_EQ(rig.GreenAt(10000, 0), 7);
    rig.model.SetFilmAdapterAttached(false);
    EXPECT_EQ(rig.GreenAt(10000, kLampOn | kTransparency), 7);
    rig.chip.WriteRegister(kGpioData, 0x90);
    EXPECT_EQ(rig.GreenAt(10000, 0), 7);
}

namespace {

// The transmittance the film data give at (x, y), read independently of the scene's drawing.
float Expected(int32_t x, int32_t y, int channel, bool infrared) {
    for (const film::Strip& s : film::kStrips) {
        if (!s.area.Contains(x, y))
            continue;
        if (infrared)
            return film::DustAt(x, y) ? 0.0f : film::kFilmInfrared;
        float density = film::UnexposedDensity(s, channel, y);
        for (const film::Frame& f : s.frames) {
            if (f.image.Contains(x, y))
                density = f.subject.Contains(x, y) ? f.subjectDensity[size_t(channel)]
                                                   : f.background[size_t(channel)];
        }
        return float(std::pow(10.0, -double(density)));
    }
    return 0.0f;
}

} // namespace

// A film scan and an infrared scan of the same frame at 600 dpi come back registered: pixel
// (k, j) of both shows the same place (the film its line passes over, at the pixel's middle
// across, as the chip's averaging is off), the film's colours in the one, only the dust and the
// scratch in the other.
TEST(EmulatorFilmAdapter, FilmAndInfraredImagesAreRegistered) {
    const Scene scene;
    const film::Frame& frame = film::kStrips[0].frames[2]; // holds a scratch and a speck
    const int32_t pitch = 4;
    ImageSettings image;
    image.firstX = frame.image.x - 40;
    image.pitchX = pitch;
    image.pixels = uint32_t((frame.image.width + 80) / pitch);
    image.channels = 1;
    image.channel = 1;
    image.sampleBytes = 2;
    const int32_t top = frame.image.y - 40;
    const uint32_t lines = uint32_t((frame.image.height + 80) / pitch);
    size_t dust = 0;
    for (Illumination light : {Illumination::Transmitted, Illumination::Infrared}) {
        ScanSetup setup;
        setup.firstRow = top + 32; // green trails red by 32
        setup.pitch = pitch;
        setup.illumination = light;
        for (auto& r : setup.response)
            r = ChannelResponse{65535.0f, 0.0f};
        ScanEngine engine(scene, image, setup);
        std::vector<uint8_t> line(engine.BytesPerLine());
        size_t wrong = 0;
        for (uint32_t j = 0; j < lines; ++j) {
            engine.ProduceLine(j, line);
            const int32_t y = top + int32_t(j) * pitch + pitch / 2;
            for (size_t k = 0; k < image.pixels; ++k) {
                const int32_t x = image.firstX + int32_t(k) * pitch + pitch / 2;
                const bool infrared = light == Illumination::Infrared;
                // The rows the line's exposure passes over, at the pixel's middle across.
                float sum = 0.0f;
                for (int32_t row = y - pitch / 2; row < y + pitch / 2; ++row)
                    sum += Expected(x, row, 1, infrared);
                const float expected = 65535.0f * sum / float(pitch);
                const uint16_t got = uint16_t(line[2 * k] | line[2 * k + 1] << 8);
                wrong += std::abs(float(got) - expected) > 1.0f;
                if (infrared && got == 0 && frame.image.Contains(x, y))
                    ++dust;
            }
        }
        EXPECT_EQ(wrong, 0u) << int(light);
    }
    // The scratch (4 units wide, one column at this pitch) and the 40-unit speck.
    EXPECT_GE(dust, size_t(film::kScratches[2].height / pitch));
    EXPECT_LT(dust, size_t(film::kScratches[2].height / pitch + 400));
}

// Film is seen by area: with the chip's averaging on, each pixel of a 300 dpi scan (8 units
// a side) is the mean of the film over its whole square, in visible light and in the infrared,
// so that a speck or an edge shows in proportion to what it covers (the mean of the 64 points
// of the film data under it, read here independently of the scene's drawing). A pixel that
// showed its middle alone, or a line that took one row of its travel, misses the specks' rims
// and the frame's edges that do not lie on the pixel grid.
TEST(EmulatorFilmAdapter, ACoarseFilmScanAveragesEachPixelsArea) {
    const Scene scene;
    const film::Frame& frame = film::kStrips[0].frames[2]; // holds a scratch and a speck
    constexpr int32_t kPitch = 8;
    ImageSettings image;
    image.firstX = frame.image.x - 43; // the frame's edges off the pixel grid
    image.pitchX = kPitch;
    image.average = true;
    image.pixels = uint32_t((frame.image.width + 80) / kPitch);
    image.channels = 1;
    image.channel = 1;
    image.sampleBytes = 2;
    const int32_t top = frame.image.y - 45;
    const uint32_t lines = uint32_t((frame.image.height + 90) / kPitch);
    for (Illumination light : {Illumination::Transmitted, Illumination::Infrared}) {
        SCOPED_TRACE(light == Illumination::Infrared ? "infrared" : "visible");
        ScanSetup setup;
        setup.firstRow = top + 32; // green trails red by 32
        setup.pitch = kPitch;
        setup.illumination = light;
        for (auto& r : setup.response)
            r = ChannelResponse{65535.0f, 0.0f};
        ScanEngine engine(scene, image, setup);
        std::vector<uint8_t> line(engine.BytesPerLine());
        size_t wrong = 0, partial = 0;
        for (uint32_t j = 0; j < lines; ++j) {
            engine.ProduceLine(j, line);
            for (size_t k = 0; k < image.pixels; ++k) {
                const int32_t x0 = image.firstX + int32_t(k) * kPitch;
                const int32_t y0 = top + int32_t(j) * kPitch;
                double sum = 0.0;
                float lo = 1.0f, hi = 0.0f;
                for (int32_t y = y0; y < y0 + kPitch; ++y)
                    for (int32_t x = x0; x < x0 + kPitch; ++x) {
                        const float v = Expected(x, y, 1, light == Illumination::Infrared);
                        sum += v;
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                const double expected = 65535.0 * sum / (kPitch * kPitch);
                const uint16_t got = uint16_t(line[2 * k] | line[2 * k + 1] << 8);
                wrong += std::abs(double(got) - expected) > 2.0;
                partial += lo < hi;
            }
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_GT(partial, 100u); // edges and dust rims straddle pixels
    }
}

// The analog model switched on through the scanner: the same seed gives the same samples in
// two scanners, the white strip is darker at the sensor's end than in its middle, and the ideal
// options give back the ideal sensor.
TEST(EmulatorFilmAdapter, AnalogModelActsOnTheScannersScans) {
    simclock::ScopedSimulatedTime time(0);
    auto greens = [](const AnalogModelOptions& options) {
        Rig rig;
        rig.model.SetAnalogModel(options);
        std::vector<uint8_t> g;
        for (int32_t x : {700, 10000, 10004, 21000})
            g.push_back(rig.GreenAt(x, kLampOn));
        return g;
    };
    const std::vector<uint8_t> ideal = greens({});
    // 0.735 x (36000 + 2500) / 256 on the white strip.
    EXPECT_EQ(ideal, (std::vector<uint8_t>{110, 110, 110, 110}));
    AnalogModelOptions falloff;
    falloff.falloffPercent = 15.0f;
    const std::vector<uint8_t> dimmed = greens(falloff);
    EXPECT_EQ(dimmed[1], 110);          // the middle: 0.9999
    EXPECT_LE(dimmed[0], 110 * 0.9);    // x 700: 1 - 0.15 x 0.878 = 0.868 of the light
    EXPECT_LE(dimmed[3], 110 * 0.9);
    const auto realistic = AnalogModelOptions::Realistic(9);
    EXPECT_EQ(greens(realistic), greens(realistic));
}
