// What lies under the emulated scanner's sensor: the calibration area at home and the glass with
// its lid and, unless switched off, the test chart (TestChart.h) or three prints (PhotoScene.h);
// and, in the light of the film
// adapter's lamps, the adapter's openings with their film (FilmScene.h). The scene answers rows
// of linear reflectance or transmittance, colour by colour, sampled at evenly spaced points,
// filling runs of constant value at once so that producing a full-width line stays cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fv::emulator {

// Which holder the film adapter carries.
enum class FilmHolder : uint8_t { Strips, Slides };

// What lights the scene: the flatbed lamp (light reflected by the strip and the document), the
// transparency lamp or the infrared lamp (light through the film adapter's openings).
enum class Illumination : uint8_t { Reflected, Transmitted, Infrared };

struct SceneOptions {
    bool chart = true;    // the test chart lies on the glass
    bool darkMark = true; // the calibration mark is printed on the white strip
    FilmHolder holder = FilmHolder::Strips;
    size_t strip = 0; // which of film::kStrips the strip holder carries
    // Dust and scratches also block visible light, as real dust does; off, they show only in
    // the infrared, so that the infrared image alone tells where they are.
    bool dustInVisible = false;
    // The film is clean: no dust or scratch in any light (the twin of the dusty film, for
    // telling what a cleaning changed).
    bool dustFree = false;
    // Three tilted photographic prints lie on the glass in the chart's place (PhotoScene.h).
    bool photographs = false;
    // With photographs: one print alone this many units from the glass's top-left edges
    // (photos::CornerPrint) in the three prints' place; negative, the three prints.
    int32_t cornerGap = -1;
    // With photographs and no corner print: the first of the three prints alone, in its place.
    bool onePrint = false;
};

// The scene named in FV_EMULATOR_SCENE for a scanner made in another process (fvscan,
// tools/scan): "photographs" puts the three prints on the glass, "photo-in-corner-5" and
// "photo-in-corner-10" one print 5 or 10 pixels at 150 dpi from its top-left edges, "one-photo"
// the first of the three prints alone, "empty" leaves only the lid over it; anything else, or
// nothing, keeps the test chart.
SceneOptions SceneFromEnvironment();

class Scene {
public:
    explicit Scene(SceneOptions options = {}) : options_(options) {}

    const SceneOptions& Options() const { return options_; }

    // Fills out[k] with the reflectance of colour `channel` (0 red, 1 green, 2 blue) at
    // (x0 + k * pitch, y), in 1/2400 inch; each sample takes the value at its point.
    // Under the film adapter's lamps: transmittance of the adapter and its film (the infrared
    // is the same for every colour).
    void FillRow(int32_t y, int channel, int32_t x0, int32_t pitch, std::span<float> out,
                 Illumination light = Illumination::Reflected) const;

private:
    SceneOptions options_;
};

} // namespace fv::emulator
