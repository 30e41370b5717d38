#include "emulator/FilmScene.h"

#include <algorithm>
#include <cmath>

namespace fv::emulator::film {
namespace {

constexpr int32_t kStripTop = kStripOpening.y + 400;
constexpr int32_t kStripLeft = kFilmArea.x + kFilmArea.width / 2 - kStripWidth / 2;
constexpr int32_t kLeader = 400; // film before the first frame and after the last
constexpr int32_t kStripLength = 2 * kLeader + int32_t(kFramesPerStrip) * kFramePitch - kFrameGap;
constexpr int32_t kFrameInset = (kStripWidth - kFrameWidth) / 2;

// Frame i of the strip whose left edge is x: its image area, and a subject inside it placed at
// (dx, dy) from the image's corner.
constexpr Frame StripFrame(int32_t x, size_t i, Density background, int32_t dx, int32_t dy,
                           Density subject) {
    const Rect image{x + kFrameInset, kStripTop + kLeader + int32_t(i) * kFramePitch, kFrameWidth,
                     kFrameLength};
    return {image, background, Rect{image.x + dx, image.y + dy, 700, 1200}, subject};
}

constexpr Strip MakeStrip(FilmKind kind, int32_t x, Density unexposed,
                          std::array<Density, kFramesPerStrip> backgrounds,
                          std::array<Density, kFramesPerStrip> subjects) {
    Strip s{kind, Rect{x, kStripTop, kStripWidth, kStripLength}, unexposed, {}};
    for (size_t i = 0; i < kFramesPerStrip; ++i)
        s.frames[i] = StripFrame(x, i, backgrounds[i], 400 + 300 * int32_t(i), 900, subjects[i]);
    return s;
}

// The origin the calibration mark gives the scan area, in which the data source's film
// rectangles are laid out.
constexpr int32_t kOriginX = 666;
constexpr int32_t kOriginY = 1381;
constexpr int32_t kFirstOpeningLeft = kOriginX + 9028;
constexpr int32_t kFirstOpeningTop = kOriginY + 4866;

// The mounts' left edge: about centred on the openings (1313.5 units beside them), on a whole
// pixel at 300 and 600 dpi from the scan origin (7712 units), so that a scan of a mount sees its
// opening's edges where the geometry puts them.
constexpr int32_t kMountLeft = kOriginX + 7712;

// Mount i of the holder: its opening in place, the mount around it.
constexpr Slide MakeSlide(size_t i, Density background, Density subject) {
    const Rect opening{kFirstOpeningLeft, kFirstOpeningTop + int32_t(i) * kMountPitch,
                       kMountOpeningWidth, kMountOpeningHeight};
    return {Rect{kMountLeft, opening.y - (kMountSize - opening.height) / 2, kMountSize,
                 kMountSize},
            Frame{opening, background, Rect{opening.x + 600, opening.y + 500, 900, 800}, subject}};
}

} // namespace

// A negative's film base carries the orange mask (densest in blue); its frames are denser where
// the scene was brighter. A positive is nearly clear where bright and black where unexposed.
// Each film has grey to tell true colours by: on the negative, frame 1's background and frame
// 4's subject lie the same density above the unexposed film in all three colours; on the
// positive, frame 3's subject, and slide 3's subject, have one density in all three.
const std::array<Strip, kStripCount> kStrips{
    MakeStrip(FilmKind::Negative, kStripLeft, {0.25f, 0.55f, 0.85f},
              {{{0.95f, 1.25f, 1.55f}, {1.30f, 1.40f, 1.60f}, {0.70f, 1.10f, 1.45f},
                {1.10f, 1.60f, 1.90f}}},
              {{{0.45f, 0.90f, 1.70f}, {1.80f, 1.50f, 1.20f}, {1.20f, 1.70f, 1.00f},
                {0.50f, 0.80f, 1.10f}}}),
    MakeStrip(FilmKind::Positive, kStripLeft, {3.0f, 3.0f, 3.0f},
              {{{0.30f, 0.50f, 0.90f}, {0.60f, 0.40f, 0.35f}, {0.20f, 0.25f, 0.30f},
                {0.90f, 0.70f, 0.50f}}},
              {{{1.20f, 0.60f, 1.40f}, {0.15f, 0.90f, 1.00f}, {0.80f, 0.80f, 0.80f},
                {0.40f, 1.30f, 0.60f}}}),
};

const std::array<Slide, kSlideCount> kSlides{
    MakeSlide(0, {0.35f, 0.45f, 0.80f}, {1.30f, 0.70f, 1.50f}),
    MakeSlide(1, {0.55f, 0.35f, 0.30f}, {0.20f, 1.00f, 1.10f}),
    MakeSlide(2, {0.80f, 0.60f, 0.45f}, {0.60f, 0.60f, 0.60f}),
    MakeSlide(3, {0.25f, 0.30f, 0.40f}, {0.90f, 0.40f, 0.70f}),
};

// The first six lie on the strips' frames, the others on the last two slides, below the
// strips' end (y 19325).
constexpr FilmHolder kOnSlides = FilmHolder::Slides;
const std::array<Dust, kDustCount> kDust{{
    {10300, 5600, 30},
    {11300, 7400, 15},
    {11000, 9400, 20},
    {10500, 13000, 40},
    {9900, 17000, 25},
    {11500, 18200, 35},
    {10200, 19650, 30, kOnSlides},
    {11300, 19950, 20, kOnSlides},
    {10700, 20100, 25, kOnSlides},
    {10300, 23200, 25, kOnSlides},
    {11400, 24400, 15, kOnSlides},
    {10700, 24900, 20, kOnSlides},
}};

// Two on the last slide, two on the strips' frames.
const std::array<Rect, kScratchCount> kScratches{{
    {9900, 22700, 4, 2600},
    {10400, 25400, 1300, 3},
    {10900, 12300, 4, 2200},
    {10000, 16200, 1200, 3},
}};
const std::array<FilmHolder, kScratchCount> kScratchHolders{kOnSlides, kOnSlides,
                                                           FilmHolder::Strips, FilmHolder::Strips};

bool DustAt(int32_t x, int32_t y, FilmHolder holder) {
    for (const Dust& d : kDust) {
        const int64_t dx = x - d.x;
        const int64_t dy = y - d.y;
        if (d.holder == holder && dx * dx + dy * dy <= int64_t(d.radius) * d.radius)
            return true;
    }
    for (size_t i = 0; i < kScratchCount; ++i) {
        if (kScratchHolders[i] == holder && kScratches[i].Contains(x, y))
            return true;
    }
    return false;
}

float UnexposedDensity(const Strip& strip, int channel, int32_t y) {
    constexpr double kRise = 0.03; // density, from the strip's top to its end
    const double along = std::clamp(double(y - strip.area.y) / double(strip.area.height), 0.0, 1.0);
    return float(double(strip.unexposed[size_t(channel)]) + kRise * along);
}

float Transmittance(float density) {
    return std::pow(10.0f, -density);
}

} // namespace fv::emulator::film
