// Three photographs lying slanted on the glass, for the multi-photo mode: each a dark blue print
// with a pale yellow band across its middle, parallel to its long edges, so that a test can
// tell from a scan where each photo lies, how far it is turned and whether the lid shows
// around it. Physical units, 1/2400 inch, on the sensor's axes as the test chart is.
#pragma once

#include "emulator/TestChart.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace fv::emulator::photos {

struct Photo {
    int32_t centerX;
    int32_t centerY;
    int32_t width;  // along the photo's own horizontal axis
    int32_t height;
    double degrees; // turned clockwise on the glass
};

// Turned by different angles both ways, apart by more than half an inch everywhere.
constexpr std::array<Photo, 3> kPhotos{{
    {chart::kGlass.x + 5400, chart::kGlass.y + 5000, 7200, 4800, 3.0},
    {chart::kGlass.x + 14000, chart::kGlass.y + 13000, 6000, 4800, -5.0},
    {chart::kGlass.x + 6500, chart::kGlass.y + 21000, 7200, 5400, 8.0},
}};

// The print and its band (sRGB); the band covers the middle fifth of the photo's height.
constexpr chart::Srgb kPrint{40, 60, 120};
constexpr chart::Srgb kBand{240, 220, 110};
constexpr double kBandTop = 0.4;
constexpr double kBandBottom = 0.6;

// Which photo covers (x, y), and the position there in the photo's own axes, from its top-left
// corner (0 to width, 0 to height); -1 when none.
int PhotoAt(double x, double y, double& u, double& v);

} // namespace fv::emulator::photos
