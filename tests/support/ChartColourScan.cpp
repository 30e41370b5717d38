/*
 * Runs a scan of the test chart against the emulated scanner and turns the resulting TIFF into one
 * colour difference per patch. The window around the patches is worked out once in chart units and
 * used twice: in millimetres to ask for the scan, and as the origin from which patch positions
 * become pixels. Errors travel as strings, where an empty one means success, and the first one
 * ends the run with its text in the result. The table is formatted separately from that result, so
 * it needs no scanner or file.
 */
#include "ChartColourScan.h"

#include "Options.h"
#include "Scan.h"
#include "TestEnvironment.h"
#include "emulator/EmulatedScanner.h"
#include "emulator/EmulatorBus.h"
#include "emulator/TestChart.h"
#include "toolbox/Clock.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace fv::test {
namespace {

namespace chart = fv::emulator::chart;

constexpr double kMillimetresAnInch = 25.4;
// The scan's border around the patches, and the seed of the realistic sensor.
constexpr int32_t kBorder = 240;
constexpr uint64_t kSensorSeed = 19;

// The scan as the file holds it, every sample scaled to 0..1.
struct Image {
    // Stays 0 if the tag is missing, since TIFFGetField then leaves the variable alone; the same
    // holds for the length.
    uint32_t width = 0;
    uint32_t length = 0;
    std::vector<double> samples; // RGB, row by row
};

// Returns an empty string on success. After the file opens, every path reaches the one TIFFClose,
// so errors are stored and not returned at once.
std::string ReadTiff(const std::string& path, Image& image) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return "libtiff cannot open the scan";
    uint16_t samplesPerPixel = 0;
    uint16_t bits = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &image.length);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    std::string error;
    if (samplesPerPixel != 3 || (bits != 8 && bits != 16)) {
        error = "the scan is not RGB of 8 or 16 bits a sample";
    } else {
        // Dividing by the depth's full scale makes both depths comparable: 51 in 8 bits and 13107
        // in 16 bits both become 0.2.
        const double full = bits == 8 ? 255.0 : 65535.0;
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
        image.samples.reserve(size_t(image.width) * image.length * 3);
        // Rows are read in order from the top, as libtiff needs for compressed data that has no
        // random access within a strip.
        for (uint32_t y = 0; y < image.length && error.empty(); ++y) {
            if (TIFFReadScanline(tiff, row.data(), y, 0) != 1) {
                error = "libtiff cannot read row " + std::to_string(y);
                break;
            }
            for (uint32_t i = 0; i < image.width * 3; ++i) {
                uint16_t v = row[i];
                // The row buffer holds bytes, so a 16-bit sample starts at twice its index; memcpy
                // avoids an unaligned or aliased read. libtiff has already put the samples in the
                // machine's byte order.
                if (bits == 16)
                    std::memcpy(&v, &row[size_t(i) * 2], sizeof v);
                image.samples.push_back(v / full);
            }
        }
    }
    TIFFClose(tiff);
    return error;
}

// The rectangle the scan covers, in the chart's units: the patches and a border.
chart::Rect ScanWindow() {
    const chart::Rect first = chart::PatchRect(0);
    const chart::Rect last = chart::PatchRect(chart::kPatchCount - 1);
    // The size takes two borders because the origin has moved back by one. With patches from 1000
    // to 5000, the window starts at 760 and is 4000 + 480 = 4480 wide, ending at 5240, one border
    // past the last patch.
    return {first.x - kBorder, first.y - kBorder, last.Right() - first.x + 2 * kBorder,
            last.Bottom() - first.y + 2 * kBorder};
}

double ToMillimetres(int32_t units) {
    // The product with a double comes first, so no fraction is lost to integer division: half of
    // kUnitsPerInch gives 12.7 mm.
    return units * kMillimetresAnInch / chart::kUnitsPerInch;
}

// Averages the middle of each patch: the patch less a margin on every side, so that a pixel
// of misplacement or a soft edge stays outside.
std::string MeasurePatches(const Image& image, uint32_t resolution, ChartColourResult& result) {
    const chart::Rect window = ScanWindow();
    // Rounds down to a whole pixel, so a position can be off by less than one pixel, which the
    // margin of at least four absorbs. Half an inch at 150 dots per inch is pixel 75.
    const auto toPixel = [resolution](int32_t units) {
        return int64_t(std::floor(double(units) * resolution / chart::kUnitsPerInch));
    };
    const int64_t patchPixels = toPixel(chart::kPatchSize);
    // A sixth of the patch on each side, but at least 4 pixels: a 60-pixel patch loses 10 and
    // keeps about 40, while an 18-pixel one loses 4, not 3, and keeps about 10.
    const int64_t margin = std::max<int64_t>(4, patchPixels / 6);
    for (size_t i = 0; i < chart::kPatchCount; ++i) {
        const chart::Rect r = chart::PatchRect(i);
        const int64_t x0 = toPixel(r.x - window.x) + margin;
        const int64_t y0 = toPixel(r.y - window.y) + margin;
        const int64_t x1 = toPixel(r.Right() - window.x) - margin;
        const int64_t y1 = toPixel(r.Bottom() - window.y) - margin;
        // Refuses a patch with no middle left at a low resolution, as well as one that runs past
        // the image. This also keeps the pixel count below above zero and the sample index in
        // range. Patches measured before the failing one stay in the result, but the mean and
        // maximum are not filled in.
        if (x1 <= x0 || y1 <= y0 || x1 > int64_t(image.width) || y1 > int64_t(image.length))
            return "the scan (" + std::to_string(image.width) + " x " +
                   std::to_string(image.length) + ") does not hold patch " + std::to_string(i);
        PatchColour patch;
        patch.name = chart::kPatches[i].name;
        double sum[3] = {};
        for (int64_t y = y0; y < y1; ++y)
            for (int64_t x = x0; x < x1; ++x)
                for (size_t c = 0; c < 3; ++c)
                    sum[c] += image.samples[(size_t(y) * image.width + size_t(x)) * 3 + c];
        // The ends are exclusive, so x from 10 to 50 and y from 10 to 50 give 40 x 40 = 1600
        // pixels.
        const double count = double((x1 - x0) * (y1 - y0));
        for (size_t c = 0; c < 3; ++c)
            patch.rgb[c] = sum[c] / count;
        const chart::Srgb& srgb = chart::kPatches[i].srgb;
        patch.reference = SrgbToLab(srgb.r / 255.0, srgb.g / 255.0, srgb.b / 255.0);
        // The mean is taken over encoded samples and read as sRGB whether or not colour matching
        // was on, so without matching the difference includes the scanner's own colour rendering.
        patch.scanned = SrgbToLab(patch.rgb[0], patch.rgb[1], patch.rgb[2]);
        patch.deltaE = DeltaE2000(patch.reference, patch.scanned);
        result.patches.push_back(patch);
    }
    double total = 0.0;
    for (const PatchColour& patch : result.patches) {
        total += patch.deltaE;
        result.maxDeltaE = std::max(result.maxDeltaE, patch.deltaE);
    }
    result.meanDeltaE = total / double(result.patches.size());
    return "";
}

} // namespace

ChartColourResult ScanChartColours(const ChartScanSettings& settings) {
    ChartColourResult result;
    // A user of its own: no calibration, settings or scanner profile kept from an earlier run.
    TempDir home;
    // These overrides must be in place before the scanner is plugged in and the scan runs. Locals
    // are destroyed in reverse order, so the folder, declared first, outlives the variables that
    // point into it.
    const ScopedEnv homeEnv("HOME", home.path());
    const ScopedEnv configEnv("XDG_CONFIG_HOME", home / "config");
    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", home.path());
    const ScopedEnv twainEnv("FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR);
    const ScopedEnv managerEnv("FV_TWAIN_DSM", FV_DSM_LIBRARY);
    const ScopedEnv dataEnv("FV_LOCAL_PREFERENCES_DIR", FV_DRIVER_DATA_DIR);
    const ScopedEnv profilesEnv("FV_LOCAL_PROFILES_DIR", FV_PROFILES_BUILD_DIR);
    const ScopedEnv backendEnv("FV_USB_BACKEND", "emulator");
    const clock::ScopedSimulatedTime time;

    auto& bus = fv::emulator::EmulatorBus::Instance();
    const std::shared_ptr<fv::emulator::EmulatedScanner> scanner = bus.Plug();
    if (settings.realisticSensor)
        scanner->SetAnalogModel(fv::emulator::AnalogModelOptions::Realistic(kSensorSeed));

    const chart::Rect window = ScanWindow();
    fv::scan::ScanOptions options;
    options.resolution = settings.resolution;
    options.mode = fv::scan::ColorMode::kColor;
    options.depth = settings.depth;
    // Scan positions are given from the glass's corner, while the window is in the chart's
    // coordinates, so the glass's own origin is taken off first.
    options.left = ToMillimetres(window.x - chart::kGlass.x);
    options.top = ToMillimetres(window.y - chart::kGlass.y);
    options.width = ToMillimetres(window.width);
    options.height = ToMillimetres(window.height);
    options.format = fv::scan::FileFormat::kTiff;
    options.output = home / "chart.tiff";
    options.device = fv::scan::Device::kEmulator;
    options.colorMatching = settings.colorMatching;

    TempDir messagesDir;
    const std::string messagesPath = messagesDir / "messages";
    std::FILE* messages = std::fopen(messagesPath.c_str(), "w+");
    if (!messages) {
        result.error = "cannot make the messages file";
        return result;
    }
    fv::scan::ScanEnvironment environment;
    environment.messages = messages;
    const fv::scan::ExitCode code = fv::scan::RunScan(options, environment);
    // Closing flushes what the scan wrote, so that the failure branch can read the whole text back
    // by path.
    std::fclose(messages);
    // A fresh scanner for whoever comes next, with the ideal sensor.
    bus.Plug();
    if (code != fv::scan::ExitCode::kSuccess) {
        result.error = "the scan failed: " + ReadFile(messagesPath);
        return result;
    }
    Image image;
    result.error = ReadTiff(options.output, image);
    // The resolution asked for is also the one used to find the patches; the file's own resolution
    // tags are not consulted.
    if (result.error.empty())
        result.error = MeasurePatches(image, settings.resolution, result);
    return result;
}

std::string FormatChartColours(const ChartColourResult& result) {
    if (!result.error.empty())
        return result.error + "\n";
    std::string text = "patch            scanned sRGB      chart sRGB     dE2000\n";
    char line[160];
    for (size_t i = 0; i < result.patches.size(); ++i) {
        const PatchColour& p = result.patches[i];
        // Results pair with the chart by index, which holds because the patches are appended in
        // chart order.
        const chart::Srgb& want = chart::kPatches[i].srgb;
        // A string_view need not end in a null, so its length is passed as the precision; shorter
        // names are padded to 15 columns. The scan's values are scaled to 0..255 to sit beside the
        // chart's, with 0.5 shown as 127.5.
        std::snprintf(line, sizeof line, "%-15.*s %5.1f %5.1f %5.1f   %3d %3d %3d   %6.2f\n",
                      int(p.name.size()), p.name.data(), p.rgb[0] * 255.0, p.rgb[1] * 255.0,
                      p.rgb[2] * 255.0, want.r, want.g, want.b, p.deltaE);
        text += line;
    }
    std::snprintf(line, sizeof line, "mean dE2000 %.2f, maximum %.2f\n", result.meanDeltaE,
                  result.maxDeltaE);
    return text + line;
}

} // namespace fv::test
