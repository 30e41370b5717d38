/*
 * Places tilted prints on the glass and colours them. Corners turns a print's own coordinates into
 * glass coordinates and Bounds encloses the result; OnPrint goes the other way, and the u and v it
 * yields are what PictureColour takes.
 */
#include "emulator/PhotoScene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fv::emulator::photos {
namespace {

double Radians(const Print& p) {
    return p.degrees * std::numbers::pi / 180.0;
}

uint8_t Scaled(uint8_t value, double factor) {
    return uint8_t(std::clamp(std::lround(value * factor), 0L, 255L));
}

} // namespace

std::array<Point, 4> Corners(const Print& p) {
    const double t = Radians(p), c = std::cos(t), s = std::sin(t);
    const double us[4] = {-p.width / 2, p.width / 2, p.width / 2, -p.width / 2};
    const double vs[4] = {-p.height / 2, -p.height / 2, p.height / 2, p.height / 2};
    std::array<Point, 4> out{};
    // With y running down, this rotation turns clockwise for positive degrees.
    for (size_t i = 0; i < 4; ++i)
        out[i] = {p.cx + us[i] * c - vs[i] * s, p.cy + us[i] * s + vs[i] * c};
    return out;
}

chart::Rect Bounds(const Print& p) {
    double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
    for (const Point& c : Corners(p)) {
        left = std::min(left, c.x);
        right = std::max(right, c.x);
        top = std::min(top, c.y);
        bottom = std::max(bottom, c.y);
    }
    const auto x = int32_t(std::floor(left)), y = int32_t(std::floor(top));
    // The size comes from the rounded edges: 10.4 to 20.2 gives x 10 and width 21 - 10 = 11.
    return {x, y, int32_t(std::ceil(right)) - x, int32_t(std::ceil(bottom)) - y};
}

bool OnPrint(const Print& p, double x, double y, double& u, double& v) {
    const double t = Radians(p), c = std::cos(t), s = std::sin(t);
    const double dx = x - p.cx, dy = y - p.cy;
    // The inverse rotation about the centre, then a shift to the top-left corner; u and v are set
    // even when the point is off the print.
    u = dx * c + dy * s + p.width / 2;
    v = -dx * s + dy * c + p.height / 2;
    return u >= 0 && u < p.width && v >= 0 && v < p.height;
}

chart::Srgb PictureColour(const Print& p, double u, double v) {
    const double depth = v / p.height; // 0 at the top, 1 at the bottom
    // Runs from 0.7 to 1.2, so a tint of 170 goes from 119 at the top towards 204.
    double factor = 0.7 + 0.5 * depth;
    const double band = u / p.width;
    if (band > 0.3 && band < 0.45)
        factor *= 0.5;
    return {Scaled(p.tint.r, factor), Scaled(p.tint.g, factor), Scaled(p.tint.b, factor)};
}

} // namespace fv::emulator::photos
