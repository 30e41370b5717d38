#include "emulator/FilmScene.h"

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

// A mount at (x, y) whose opening is 36 x 24 mm, landscape or portrait, centred.
constexpr Slide MakeSlide(int32_t x, int32_t y, bool portrait, Density background, Density subject) {
    const int32_t w = portrait ? kFrameWidth : kFrameLength;
    const int32_t h = portrait ? kFrameLength : kFrameWidth;
    const Rect opening{x + (kMountSize - w) / 2, y + (kMountSize - h) / 2, w, h};
    return {Rect{x, y, kMountSize, kMountSize},
            Frame{opening, background, Rect{opening.x + 600, opening.y + 500, 900, 800}, subject}};
}

} // namespace

// A negative's film base carries the orange mask (densest in blue); its frames are denser where
// the scene was brighter. A positive is nearly clear where bright and black where unexposed.
const std::array<Strip, kStripCount> kStrips{
    MakeStrip(FilmKind::Negative, kStripLeft, {0.25f, 0.55f, 0.85f},
              {{{0.95f, 1.25f, 1.55f}, {1.30f, 1.40f, 1.60f}, {0.70f, 1.10f, 1.45f},
                {1.10f, 1.60f, 1.90f}}},
              {{{0.45f, 0.90f, 1.70f}, {1.80f, 1.50f, 1.20f}, {1.20f, 1.70f, 1.00f},
                {0.50f, 0.80f, 1.10f}}}),
    MakeStrip(FilmKind::Positive, kStripLeft, {3.0f, 3.0f, 3.0f},
              {{{0.30f, 0.50f, 0.90f}, {0.60f, 0.40f, 0.35f}, {0.20f, 0.25f, 0.30f},
                {0.90f, 0.70f, 0.50f}}},
              {{{1.20f, 0.60f, 1.40f}, {0.15f, 0.90f, 1.00f}, {2.00f, 2.10f, 2.20f},
                {0.40f, 1.30f, 0.60f}}}),
};

const std::array<Slide, kSlideCount> kSlides{
    MakeSlide(5000, 3400, false, {0.35f, 0.45f, 0.80f}, {1.30f, 0.70f, 1.50f}),
    MakeSlide(11800, 3400, true, {0.55f, 0.35f, 0.30f}, {0.20f, 1.00f, 1.10f}),
    MakeSlide(5000, 8800, false, {0.80f, 0.60f, 0.45f}, {2.20f, 2.20f, 2.30f}),
    MakeSlide(11800, 8800, true, {0.25f, 0.30f, 0.40f}, {0.90f, 0.40f, 0.70f}),
};

// The first six lie on the slides, the others on the strips' frames (the strips' frames lie
// between the slides' columns).
const std::array<Dust, kDustCount> kDust{{
    {6200, 5000, 20},
    {7100, 5600, 35},
    {13500, 7000, 25},
    {7000, 5200, 30},
    {14000, 6000, 15},
    {6500, 12000, 40},
    {10300, 5600, 30},
    {11300, 7400, 15},
    {11000, 9400, 20},
    {10500, 13000, 40},
    {9900, 17000, 25},
    {11500, 18200, 35},
}};

const std::array<Rect, kScratchCount> kScratches{{
    {6800, 10900, 4, 2600},
    {13200, 4500, 1500, 3},
    {10900, 12300, 4, 2200},
    {10000, 16200, 1200, 3},
}};

bool DustAt(int32_t x, int32_t y) {
    for (const Dust& d : kDust) {
        const int64_t dx = x - d.x;
        const int64_t dy = y - d.y;
        if (dx * dx + dy * dy <= int64_t(d.radius) * d.radius)
            return true;
    }
    for (const Rect& s : kScratches) {
        if (s.Contains(x, y))
            return true;
    }
    return false;
}

float UnexposedDensity(const Strip& strip, int channel, int32_t y) {
    constexpr double kWaver = 0.004;  // density
    constexpr double kPeriod = 977.0; // units along the strip
    constexpr double kTwoPi = 6.283185307179586;
    return float(double(strip.unexposed[size_t(channel)]) +
                 kWaver * std::sin(kTwoPi * double(y - strip.area.y) / kPeriod));
}

float Transmittance(float density) {
    return std::pow(10.0f, -density);
}

} // namespace fv::emulator::film
