// The source's colour settings, as a host without the window meets them: the chart's neutral
// patches scanned through fvscan and the installed data source, each against the level the
// chart's own reflectance must give. Without colour matching (the scanner's own colours, and
// the recommended settings a gray scan takes) a scan is the sensor's linear response under the
// tone settings' gamma, 1.8 by default: level = 255 x reflectance^(1 / 1.8). The recommended
// settings once applied that gamma twice (the driver data's base curve and the tone curve) and
// the black patch (sRGB 52, reflectance 0.034, level 39) came out near 95.
#include "FvscanOnEmulator.h"
#include "Scan.h"

#include "emulator/TestChart.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace chart = fv::emulator::chart;
using fv::scan::ExitCode;

constexpr double kToneGamma = 1.8;
constexpr uint32_t kDpi = 75;
constexpr double kUnitsPerPixel = double(chart::kUnitsPerInch) / kDpi;
constexpr size_t kNeutralRow = 3; // white, neutral 8, 6.5, 5, 3.5, black

// The scan area: the neutral row of patches, from the first one's top-left corner, in
// millimetres from the glass's corner, and that corner in chart units.
struct Area {
    int32_t left, top, width, height; // chart units
    // fvscan takes millimetres to three decimals.
    static std::string Mm(int32_t units) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", units * 25.4 / chart::kUnitsPerInch);
        return text;
    }
};
Area NeutralRow() {
    const chart::Rect first = chart::PatchRect(kNeutralRow * chart::kPatchColumns);
    const chart::Rect last =
        chart::PatchRect(kNeutralRow * chart::kPatchColumns + chart::kPatchColumns - 1);
    return {first.x - chart::kGlass.x, first.y - chart::kGlass.y, last.Right() - first.x,
            first.height};
}

struct Image {
    uint32_t width = 0, length = 0;
    uint16_t samples = 0;
    std::vector<uint8_t> pixels;
    // The mean of every sample over a square of `half` pixels each side of (x, y).
    double Mean(double x, double y, int half) const {
        double sum = 0;
        int n = 0;
        for (int dy = -half; dy <= half; ++dy)
            for (int dx = -half; dx <= half; ++dx)
                for (uint16_t c = 0; c < samples; ++c, ++n)
                    sum +=
                        pixels[(size_t(int(y) + dy) * width + size_t(int(x) + dx)) * samples + c];
        return sum / n;
    }
};

Image ReadTiff(const std::string& path) {
    Image image;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) {
        ADD_FAILURE() << "libtiff cannot open " << path;
        return image;
    }
    uint16_t bits = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &image.length);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &image.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    EXPECT_EQ(bits, 8);
    image.pixels.resize(size_t(image.width) * image.length * image.samples);
    for (uint32_t y = 0; y < image.length; ++y)
        EXPECT_EQ(
            TIFFReadScanline(tiff, &image.pixels[size_t(y) * image.width * image.samples], y, 0),
            1);
    TIFFClose(tiff);
    return image;
}

class FvscanColourSettingOnEmulator : public fv::test::FvscanOnEmulator {
protected:
    FvscanColourSettingOnEmulator() : FvscanOnEmulator("FV_EMULATOR_SCENE", "chart") {}

    // Scans the neutral row with the options given and checks each patch, well inside its
    // edges, against 255 x reflectance^(1 / 1.8), within `tolerance` levels (all the samples of
    // a colour scan together: the scanner's own colours keep the cast its profile describes).
    void ExpectToneGamma(std::vector<std::string> options, const std::string& name,
                         double tolerance) {
        const Area area = NeutralRow();
        const std::string file = out / name;
        for (const std::string& a :
             {std::string("--resolution"), std::to_string(kDpi), std::string("-l"),
              area.Mm(area.left), std::string("-t"), area.Mm(area.top), std::string("-x"),
              area.Mm(area.width), std::string("-y"), area.Mm(area.height), std::string("-o"),
              file})
            options.push_back(a);
        ASSERT_EQ(Run(options), ExitCode::kSuccess) << messages;
        const Image image = ReadTiff(file);
        ASSERT_NEAR(image.width, area.width / kUnitsPerPixel, 2);
        ASSERT_NEAR(image.length, area.height / kUnitsPerPixel, 2);
        for (size_t k = 0; k < chart::kPatchColumns; ++k) {
            const size_t index = kNeutralRow * chart::kPatchColumns + k;
            const chart::Rect patch = chart::PatchRect(index);
            const double x =
                (patch.x + patch.width / 2.0 - chart::kGlass.x - area.left) / kUnitsPerPixel;
            const double y =
                (patch.y + patch.height / 2.0 - chart::kGlass.y - area.top) / kUnitsPerPixel;
            const chart::Srgb srgb = chart::kPatches[index].srgb;
            const double reflectance = chart::SrgbToLinear(srgb.g);
            const double expected = 255 * std::pow(reflectance, 1 / kToneGamma);
            EXPECT_NEAR(image.Mean(x, y, 12), expected, tolerance)
                << chart::kPatches[index].name << " (sRGB " << int(srgb.g) << ")";
        }
    }
};

} // namespace

// A gray scan takes the recommended settings (the colour setting kept for gray).
TEST_F(FvscanColourSettingOnEmulator, TheRecommendedSettingsGiveTheToneGammaOnce) {
    const fv::clock::ScopedSimulatedTime time;
    fv::emulator::EmulatorBus::Instance().Plug();
    ExpectToneGamma({"--mode", "Gray"}, "gray.tiff", 6);
}

// Without colour matching (colour setting 2, no adjustment) the scanner's own colours come, at
// the same tone gamma.
TEST_F(FvscanColourSettingOnEmulator, WithoutMatchingTheScannersOwnColoursComeAtTheToneGamma) {
    const fv::clock::ScopedSimulatedTime time;
    fv::emulator::EmulatorBus::Instance().Plug();
    ExpectToneGamma({"--no-color-matching"}, "own.tiff", 6);
}
