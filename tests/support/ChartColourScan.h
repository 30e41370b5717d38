// The colour accuracy of the whole scan path: the emulated scanner's chart scanned as a host
// scans it (fvscan's TWAIN session through the source manager, the data source, the driver and
// the emulated scanner, calibrated afresh in a settings folder of its own), each of the 24
// patches averaged over its middle and compared with the chart's sRGB values by CIEDE2000.
#pragma once

#include "ColorDifference.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fv::test {

struct ChartScanSettings {
    bool colorMatching = true; // from the scanner's profile to sRGB
    uint16_t depth = 8;        // bits a sample: 8 or 16
    uint32_t resolution = 150; // dots per inch
    // A sensor as a real one (per-pixel response, dark signal, noise, falloff, lamp drift)
    // in place of the ideal one.
    bool realisticSensor = false;
};

struct PatchColour {
    std::string_view name;
    double rgb[3] = {}; // the scan's mean over the patch's middle, encoded, 0 to 1
    Lab scanned;
    Lab reference; // the chart's own sRGB value
    double deltaE = 0.0;
};

struct ChartColourResult {
    std::string error; // empty when the scan and the measurement succeeded
    std::vector<PatchColour> patches;
    double meanDeltaE = 0.0;
    double maxDeltaE = 0.0;
};

// Scans the chart's patches and measures them. Needs the build tree's TWAIN folder, driver data
// and scanner profiles (where the build put them) and changes the process's environment and
// clock only for its own duration.
ChartColourResult ScanChartColours(const ChartScanSettings& settings);

// The measurement as a table: one line a patch (name, the scan's sRGB, the chart's, dE2000),
// then the mean and the maximum.
std::string FormatChartColours(const ChartColourResult& result);

} // namespace fv::test
