// Synthetic glass previews for the region tests: photographs of given sizes and tilts on a
// noisy white glass with a dark scanner margin, and helpers to load the model's multi-crop
// settings.
#pragma once

#include "imaging/regions/MCParam.h"
#include "imaging/regions/MCTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fv::test {

struct SPlacedPhoto {
    double cx, cy;  // centre, pixels
    double w, h;    // size, pixels
    double degrees; // clockwise tilt on the image
};

struct SCorner {
    double x, y;
};

// Corners of a placed photo, clockwise from its top-left.
std::vector<SCorner> PhotoCorners(const SPlacedPhoto& photo);

// The colour of a photograph at a position in its own upright frame (u, v from its top-left),
// smooth and never close to the glass's white.
void PhotoColour(double u, double v, uint8_t rgb[3]);

struct SGlass {
    int32_t width = 0;
    int32_t height = 0;
    int32_t resolution = 150;
    std::vector<uint8_t> rgb; // rows of width x 3 bytes

    MC_IMAGE_INFO Info() const;
};

// Renders the photographs (2 x 2 samples a pixel) on a white glass with noise of +-`noise`
// levels and a dark margin of `margin` pixels along the left and top edges.
SGlass RenderGlass(int32_t width, int32_t height, int32_t resolution,
                   const std::vector<SPlacedPhoto>& photos, int noise, int margin, uint32_t seed);

// The shipped settings file's path in the source tree.
std::string MultiCropSettingsPath();
// Loads a settings file from a path into the library's record; the MC_Initialize result.
int LoadMultiCropSettings(const std::string& path);

} // namespace fv::test
