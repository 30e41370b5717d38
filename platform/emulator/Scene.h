// What lies under the emulated scanner's sensor: the calibration area at home and the glass with
// its lid and, unless switched off, the test chart (TestChart.h). The scene answers rows of linear
// reflectance, colour by colour, sampled at evenly spaced points, filling runs of constant
// reflectance at once so that producing a full-width line stays cheap.
#pragma once

#include <cstdint>
#include <span>

namespace fv::emulator {

struct SceneOptions {
    bool chart = true;    // the test chart lies on the glass
    bool darkMark = true; // the calibration mark is printed on the white strip
};

class Scene {
public:
    explicit Scene(SceneOptions options = {}) : options_(options) {}

    const SceneOptions& Options() const { return options_; }

    // Fills out[k] with the reflectance of colour `channel` (0 red, 1 green, 2 blue) at
    // (x0 + k * pitch, y), in 1/2400 inch; each sample takes the value at its point.
    void FillRow(int32_t y, int channel, int32_t x0, int32_t pitch, std::span<float> out) const;

private:
    SceneOptions options_;
};

} // namespace fv::emulator
