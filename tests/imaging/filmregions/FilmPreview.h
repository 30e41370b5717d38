// Synthetic previews of the film adapter's holders for the film frame search tests: a 35 mm
// strip holder with two strips, or a slide holder with eight mount slots, drawn with 16-bit
// colours and seeded noise, together with the settings text that fits their geometry and
// the frames a search should find.
#pragma once

#include "imaging/regions/film/CapsTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fv::test {

enum class EHolder { Sleeve35, Mount, None };

// How one frame of a strip is drawn.
enum class EFrame {
    Normal,
    Blank,    // unexposed: film base only
    Panorama, // film base bands at both sides of a narrower image
};

struct SStripLayout {
    std::vector<EFrame> frames;      // down the strip
    std::vector<bool> faintGapBelow; // per frame: the gap below it barely differs from the image
};

struct SMountSlot {
    bool occupied = true;
    bool portrait = false;
};

struct SPreviewCase {
    EHolder holder = EHolder::Sleeve35;
    bool negative = true;
    std::vector<SStripLayout> strips; // up to two; fewer leave areas empty
    std::vector<SMountSlot> slots;    // up to eight
    int noise = 200;
    uint32_t seed = 1;
};

// A frame the search should report: inclusive image rectangle.
struct SExpectedFrame {
    int32_t left, top, right, bottom;
    int32_t filmType;
    int32_t filmFormat;
};

struct SFilmPreview {
    CAPS2_IMAGE_INFO info{};
    std::vector<uint8_t> pixels;
    std::vector<SExpectedFrame> frames;
};

// Geometry shared by the previews and their settings.
constexpr int32_t kPreviewWidth = 512;
constexpr int32_t kPreviewHeight = 1300;
constexpr int32_t kFrameLength = 170; // rows of a 35 mm frame along the strip
constexpr int32_t kFrameGap = 20;
constexpr int32_t kImageWidth = 120;  // across the strip
constexpr int32_t kPanoramaBand = 25; // base band at each side of a panorama image

SFilmPreview MakeFilmPreview(const SPreviewCase& c);

// The settings text for these previews: holder templates built from the empty holders, the
// strip areas, mount slots and thresholds.
std::string FilmSearchSettings();

// Loads settings text into the library's record (through a file, as the caller does); the
// CAPS2_Initialize result.
int LoadFilmSettings(const std::string& text);

// Run-length bytes of a 0/255 mask, first run 0; empty when a run is longer than 255 cells or
// the mask starts with 255.
std::vector<uint8_t> EncodeGuideMask(const std::vector<uint8_t>& mask);

} // namespace fv::test
