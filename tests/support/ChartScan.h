// One scan of the emulated scanner's chart through fvscan's own code and the data source from
// the build tree's TWAIN folder, checked with the chart checker. The caller provides the
// surroundings (the environment naming the TWAIN folder, the emulator as the backend, and
// simulated time when it wants the scan fast).
#pragma once

#include "support/ChartCheck.h"

#include <cstdint>
#include <string>

namespace fv::test::chartscan {

enum class Mode { kColor, kGray, kLineart };

struct Case {
    uint32_t resolution = 300;
    Mode mode = Mode::kColor;
    uint16_t depth = 8; // 1 for line art
    uint16_t rotation = 0;
    bool wholeGlass = false;
    uint32_t yResolution = 0; // along the glass, given apart (--y-resolution); 0: `resolution`
};

// The window every windowed case scans, in steps of 1/25 inch (96 chart units, 1.016 mm: a whole
// pixel at every resolution the scanner offers): from just inside the black patch past the
// gray ramp's dark end, 0.6 inch square. It holds four edges: the black patch's right and lower
// edges, the ramp's dark end and its upper edge.
constexpr uint32_t kWindowLeft = 103;
constexpr uint32_t kWindowTop = 65;
constexpr uint32_t kWindowSize = 15;
constexpr size_t kWindowEdges = 4;
// The whole glass shows every edge of the dark patches (13, of which line art keeps the
// 3 darkest) and the ramp's three.
constexpr size_t kWholeGlassEdges = 13 * 4 + 3;
constexpr size_t kWholeGlassLineArtEdges = 3 * 4 + 3;

struct Result {
    int exitCode = -1;
    std::string messages; // what fvscan said
    chartcheck::ScanCheck check;
    double seconds = 0; // wall time of the scan
};

std::string Describe(const Case& c);

// Scans the case into `output` (removed afterwards) and checks the file.
Result ScanAndCheck(const Case& c, const std::string& output);

} // namespace fv::test::chartscan
