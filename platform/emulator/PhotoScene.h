// The second document the glass can carry: three photographic prints lying tilted and apart on
// the glass, for the search of several pictures on one preview and the scan of each picture
// straightened. Everything is data in physical units (1/2400 inch, as the test chart), so that
// a test can say where each print's corners must appear in a scan at any resolution.
#pragma once

#include "emulator/TestChart.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace fv::emulator::photos {

// One print: its centre, its size along its own edges, how far it is turned clockwise on the
// glass (degrees, as it shows in a scan whose y runs down), and the tint of its picture.
struct Print {
    double cx = 0;
    double cy = 0;
    double width = 0;
    double height = 0;
    double degrees = 0;
    chart::Srgb tint;
};

constexpr int32_t kInch = chart::kUnitsPerInch;

// Three prints of unequal sizes and tilts, a quarter inch or more apart and from the glass's edges.
constexpr std::array<Print, 3> kPrints{{
    {chart::kGlass.x + 2.3 * kInch, chart::kGlass.y + 2.2 * kInch, 3.5 * kInch, 2.5 * kInch, 5.0,
     {170, 60, 50}},
    {chart::kGlass.x + 6.5 * kInch, chart::kGlass.y + 3.0 * kInch, 3.0 * kInch, 4.0 * kInch,
     -7.0, {50, 120, 70}},
    {chart::kGlass.x + 3.6 * kInch, chart::kGlass.y + 7.6 * kInch, 5.0 * kInch, 3.5 * kInch, 3.0,
     {60, 80, 170}},
}};

// A print lying alone, upright, `gap` units from the glass's top and left edges, where the
// dark frame around the glass lies close to it.
constexpr Print CornerPrint(double gap) {
    return {chart::kGlass.x + gap + 1.5 * kInch,
            chart::kGlass.y + gap + 1.0 * kInch,
            3.0 * kInch,
            2.0 * kInch,
            0.0,
            {170, 60, 50}};
}

struct Point {
    double x = 0;
    double y = 0;
};

// The print's corners: top-left, top-right, bottom-right, bottom-left of the picture itself.
std::array<Point, 4> Corners(const Print& print);
// The print's axis-aligned bounds on the glass (whole units, rounded outwards).
chart::Rect Bounds(const Print& print);
// Where (x, y) falls on the print, in units from the print's own top-left corner along its
// edges; false when the point lies off the print.
bool OnPrint(const Print& print, double x, double y, double& u, double& v);
// The sRGB colour of the print at (u, v) on it: the tint, brightening towards the bottom and
// crossed by a darker upright band, so that the picture has content and its orientation shows.
chart::Srgb PictureColour(const Print& print, double u, double v);

} // namespace fv::emulator::photos
