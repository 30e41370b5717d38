// What the emulated film adapter shows: its calibration window (the light path through the
// adapter with no film in it), a 35 mm strip holder with a negative or a positive strip, or a
// slide holder with mounted slides, and the dust and scratches on the film. Everything is data
// in physical units, 1/2400 inch, with x from the sensor's left end and y from home, as the test
// chart is, so that a test can say where each frame must appear in a scan and what it must hold.
//
// The adapter lights only its openings: the calibration window and the holder's windows; the
// holder, the mounts and everything outside the adapter (home included) stay dark. Film is
// described by optical density (transmittance 10^-density) per colour. In the infrared the dyes
// are clear: the whole film passes kFilmInfrared, while dust and scratches are opaque, so the
// infrared image shows only them.
#pragma once

#include "emulator/Scene.h"
#include "emulator/TestChart.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace fv::emulator::film {

using chart::Rect;
using Density = std::array<float, 3>; // red, green, blue

// The calibration window: open over the host's calibration position (the scan-area origin's top
// plus 1050, rows seen by all three colour rows there), across the shading strip x 9200 to
// 12400, the gain window and the whole warm-up line x 5350 to 16050.
constexpr Rect kCalibrationWindow{4800, 1900, 12000, 900};

// The infrared transmittance of film without dust (dyes clear, the base absorbs a little).
constexpr float kFilmInfrared = 0.92f;

enum class FilmKind : uint8_t { Negative, Positive };

// One frame's picture: a background and a subject rectangle inside it, densities per colour.
struct Frame {
    Rect image;
    Density background;
    Rect subject;
    Density subjectDensity;
};

// 35 mm film: 35 mm wide, frames 36 x 24 mm (3402 x 2268 units) along the strip, centred across
// it, with gaps of 192 units between them.
constexpr int32_t kStripWidth = 3307;
constexpr int32_t kFrameLength = 3402;
constexpr int32_t kFrameWidth = 2268;
constexpr int32_t kFrameGap = 192;
constexpr int32_t kFramePitch = kFrameLength + kFrameGap;
constexpr size_t kFramesPerStrip = 4;

struct Strip {
    FilmKind kind;
    Rect area;          // the strip in its holder window
    Density unexposed;  // the film between and around the frames
    std::array<Frame, kFramesPerStrip> frames;
};

// The area the driver scans for film: the data source's film frame (8536, 2160 to 11688, 24920
// from the scan origin) placed at the origin the calibration mark gives (666, 1381). It lies
// inside the shading strip that film calibration measures (x 9200 to 12400).
constexpr Rect kFilmArea{9202, 3541, 3152, 22760};

// The strip holder: one long opening down the middle of the film area, a little wider than
// 35 mm film, so that the area sees film from side to side (the film's edges with their
// perforations lie beside the area) and the holder only above and below the opening. The strip
// lies in it with light above and below it.
constexpr Rect kStripOpening{9000, kFilmArea.y + 400, 3560, kFilmArea.height - 800};

// The strips the holder can carry, one at a time (SceneOptions::strip), both in the same place:
// strip 0 a negative (orange mask: clear film between frames), strip 1 a positive (black
// between frames).
constexpr size_t kStripCount = 2;
extern const std::array<Strip, kStripCount> kStrips;

// The slide holder: four mounts of 2 inch one below the other down the film area, each an
// opaque frame around its opening, which the slide's picture fills. The openings (23 x 34 mm,
// 2173 x 3213 units, at a pitch of 5386) lie where the data source's default frames for mounted
// slides put them: left 9028 and tops 4866, 10252, 15638 and 21024 from the scan origin, so
// inside the film area and the shading strip that film calibration measures. The mounts are
// wider than the area: beside each opening the area sees the mount.
constexpr int32_t kMountSize = 4800;
constexpr int32_t kMountOpeningWidth = 2173;
constexpr int32_t kMountOpeningHeight = 3213;
constexpr int32_t kMountPitch = 5386;
constexpr size_t kSlideCount = 4;
struct Slide {
    Rect mount;
    Frame picture; // `image` is the mount's opening
};
extern const std::array<Slide, kSlideCount> kSlides;

// Dust (discs) and scratches (thin rectangles) on the film, opaque in the infrared. Each lies
// on the film of one holder and shows only while that holder is in the adapter.
struct Dust {
    int32_t x = 0; // centre
    int32_t y = 0;
    int32_t radius = 0;
    FilmHolder holder = FilmHolder::Strips;
};
constexpr size_t kDustCount = 12;
extern const std::array<Dust, kDustCount> kDust;
constexpr size_t kScratchCount = 4;
extern const std::array<Rect, kScratchCount> kScratches;
extern const std::array<FilmHolder, kScratchCount> kScratchHolders;

// The density of a strip's unexposed film in row y: its film base grows denser by a few
// hundredths from the strip's top to its end (as unevenly fogged film does), so that no two
// stretches of bare film are exactly alike and the thinnest lies at the strip's top.
float UnexposedDensity(const Strip& strip, int channel, int32_t y);

// Whether dust or a scratch on the film of `holder` covers (x, y).
bool DustAt(int32_t x, int32_t y, FilmHolder holder = FilmHolder::Strips);

// Transmittance of one density.
float Transmittance(float density);

} // namespace fv::emulator::film
