// The chart checker on images drawn here from the chart's geometry: it must find the edges
// where they are drawn, see a drawn shift as that shift, follow a turned image, and refuse
// what is not a scan.
#include "support/ChartCheck.h"

#include "emulator/TestChart.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <string>
#include <vector>

namespace cc = fv::test::chartcheck;
namespace chart = fv::emulator::chart;
using fv::test::TempDir;

namespace {

// The chart's gray level at a point: its patches and ramp steps as their mean sRGB code, the
// paper elsewhere.
uint8_t ChartLevel(double x, double y) {
    const auto px = int32_t(std::floor(x)), py = int32_t(std::floor(y));
    for (size_t i = 0; i < chart::kPatchCount; ++i) {
        if (chart::PatchRect(i).Contains(px, py)) {
            const chart::Srgb c = chart::kPatches[i].srgb;
            return uint8_t((c.r + c.g + c.b) / 3);
        }
    }
    for (size_t s = 0; s < chart::kGrayStepCount; ++s) {
        if (chart::GrayStepRect(s).Contains(px, py))
            return chart::GrayStepValue(s);
    }
    return 243;
}

// Draws `width` x `length` pixels (before turning) from the glass's corner plus (left, top) in
// chart units, shifted by (dx, dy) pixels, turned clockwise by `rotation`, into an 8-bit gray
// TIFF. Each pixel is the mean of four points across its middle row: a shift in quarters of a
// pixel shows in x, in whole pixels in y.
void Draw(const std::string& path, uint32_t dpi, double left, double top, uint32_t width,
          uint32_t length, uint16_t rotation, double dx = 0, double dy = 0) {
    const double unitsPerPixel = double(chart::kUnitsPerInch) / dpi;
    std::vector<uint8_t> frame(size_t(width) * length);
    for (uint32_t v = 0; v < length; ++v)
        for (uint32_t u = 0; u < width; ++u) {
            int sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += ChartLevel(chart::kGlass.x + left + (u + (k + 0.5) / 4 - dx) * unitsPerPixel,
                                  chart::kGlass.y + top + (v + 0.5 - dy) * unitsPerPixel);
            frame[size_t(v) * width + u] = uint8_t((sum + 2) / 4);
        }
    const bool quarter = rotation % 180 != 0;
    const uint32_t w = quarter ? length : width, l = quarter ? width : length;
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, l);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(dpi));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(dpi));
    std::vector<uint8_t> row(w);
    for (uint32_t y = 0; y < l; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // The pixel of the unturned frame that lands at (x, y).
            uint32_t u = x, v = y;
            if (rotation == 90) {
                u = y;
                v = length - 1 - x;
            } else if (rotation == 180) {
                u = width - 1 - x;
                v = length - 1 - y;
            } else if (rotation == 270) {
                u = width - 1 - y;
                v = x;
            }
            row[x] = frame[size_t(v) * width + u];
        }
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    }
    TIFFClose(tiff);
}

TEST(ChartCheck, FindsTheEdgesWhereTheyAreDrawnAndSeesAShift) {
    TempDir dir;
    const std::string path = dir / "chart.tiff";
    // The whole paper at 150 dpi, every pixel on the chart's grid of 16 units.
    const cc::Placement whole{150, 0, 0, 0};
    Draw(path, 150, 0, 0, 800, 900, 0);
    cc::ScannedImage image;
    std::string error;
    ASSERT_TRUE(cc::ReadTiff(path, image, error)) << error;
    cc::EdgeReport report = cc::CheckChartEdges(image, whole);
    EXPECT_EQ(report.measured, 13u * 4 + 3); // every dark patch, the ramp's end and sides
    EXPECT_TRUE(report.missing.empty());
    EXPECT_LE(report.maxError, 0.01);

    // Drawn 1.25 pixels right and 2 up: the checker says so, edge by edge.
    Draw(path, 150, 0, 0, 800, 900, 0, 1.25, -2);
    ASSERT_TRUE(cc::ReadTiff(path, image, error)) << error;
    report = cc::CheckChartEdges(image, whole);
    EXPECT_NEAR(report.meanErrorX, 1.25, 0.01);
    EXPECT_NEAR(report.meanErrorY, -2, 0.01);
    EXPECT_NEAR(report.maxError, 2, 0.01);

    // Told a corner two pixels off, the same image is off by more than 3 pixels (an error that
    // large is measured short: the levels of the two sides are then taken too near the edge).
    report = cc::CheckChartEdges(image, {150, 32, 0, 0});
    EXPECT_GT(report.meanErrorX, 3.0);
}

TEST(ChartCheck, FollowsEveryQuarterTurn) {
    TempDir dir;
    const std::string path = dir / "turned.tiff";
    // A window over the black patch's corner and the ramp's end at 300 dpi, 4 edges.
    for (uint16_t rotation : {0, 90, 180, 270}) {
        Draw(path, 300, 9888, 6240, 180, 180, rotation);
        cc::ScanExpectation e;
        e.placement = {300, 9888, 6240, rotation};
        e.width = 180;
        e.length = 180;
        e.samplesPerPixel = 1;
        e.bitsPerSample = 8;
        e.leastEdges = 4;
        const cc::ScanCheck check = cc::CheckScanFile(path, e);
        EXPECT_TRUE(check.faults.empty()) << rotation << ": " << check.faults.front();
        EXPECT_EQ(check.edges.measured, 4u) << rotation;
        // Read as turned the other way, the chart is not where the checker looks.
        e.placement.rotation = uint16_t((rotation + 90) % 360);
        EXPECT_FALSE(cc::CheckScanFile(path, e).faults.empty()) << rotation;
    }
}

TEST(ChartCheck, RefusesWhatIsNotAScanAndReportsWrongTags) {
    TempDir dir;
    const std::string path = dir / "bad.tiff";
    fv::test::WriteFile(path, std::string("II*\0not a tiff at all", 22));
    cc::ScannedImage image;
    std::string error;
    EXPECT_FALSE(cc::ReadTiff(path, image, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(cc::ReadTiff(dir / "missing.tiff", image, error));

    Draw(path, 75, 0, 0, 40, 30, 0);
    cc::ScanExpectation e;
    e.placement = {150, 0, 0, 0};
    e.width = 40;
    e.length = 31;
    e.samplesPerPixel = 3;
    e.bitsPerSample = 16;
    e.leastEdges = 0;
    const cc::ScanCheck check = cc::CheckScanFile(path, e);
    // The length, the samples, the bits and both resolutions.
    EXPECT_EQ(check.faults.size(), 5u);
}

} // namespace
