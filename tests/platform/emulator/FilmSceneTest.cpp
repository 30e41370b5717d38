#include "emulator/FilmScene.h"
#include "emulator/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace fv::emulator;
namespace film = fv::emulator::film;
namespace chart = fv::emulator::chart;

namespace {

bool Inside(const chart::Rect& inner, const chart::Rect& outer) {
    return inner.x >= outer.x && inner.Right() <= outer.Right() && inner.y >= outer.y &&
           inner.Bottom() <= outer.Bottom();
}

// One sample of the scene at (x, y).
float At(const Scene& scene, int32_t x, int32_t y, int channel, Illumination light) {
    std::vector<float> out(1);
    scene.FillRow(y, channel, x, 1, out, light);
    return out[0];
}

float T(float density) {
    return float(std::pow(10.0, -double(density)));
}

} // namespace

// The holders' frames lie inside their strips or mounts, apart from each other and from the
// calibration window, on the glass; every dust speck and scratch lies on a strip frame.
TEST(EmulatorFilmScene, GeometryIsConsistent) {
    for (const film::Strip& s : film::kStrips) {
        EXPECT_TRUE(Inside(s.area, chart::kGlass));
        EXPECT_GE(s.area.y, film::kCalibrationWindow.Bottom());
        for (size_t i = 0; i < film::kFramesPerStrip; ++i) {
            const film::Frame& f = s.frames[i];
            EXPECT_TRUE(Inside(f.image, s.area)) << i;
            EXPECT_TRUE(Inside(f.subject, f.image)) << i;
            EXPECT_EQ(f.image.height, 3402); // 36 mm
            EXPECT_EQ(f.image.width, 2268);  // 24 mm
            if (i > 0) {
                EXPECT_EQ(f.image.y - s.frames[i - 1].image.Bottom(), film::kFrameGap);
            }
        }
    }
    for (const film::Slide& s : film::kSlides) {
        EXPECT_TRUE(Inside(s.mount, chart::kGlass));
        EXPECT_TRUE(Inside(s.picture.image, s.mount));
        EXPECT_TRUE(Inside(s.picture.subject, s.picture.image));
    }
    for (const film::Dust& d : film::kDust) {
        bool onFrame = false;
        for (const film::Strip& s : film::kStrips)
            for (const film::Frame& f : s.frames)
                onFrame |= Inside({d.x - d.radius, d.y - d.radius, 2 * d.radius + 1,
                                   2 * d.radius + 1}, f.image);
        EXPECT_TRUE(onFrame) << d.x << "," << d.y;
    }
    // The host's calibration position (origin top 1381 to 1385, plus 1050) with all three colour
    // rows (64 behind), over the shading strip and the whole warm-up line.
    EXPECT_TRUE(Inside({5350, 1381 + 1050 - 64, 16050 - 5350, 64 + 5}, film::kCalibrationWindow));
}

// Under the transparency lamp: the calibration window is clear, home and the holder are dark,
// a negative shows its orange base between frames, a positive black; frames show their
// background and subject densities.
TEST(EmulatorFilmScene, TransmittedLightThroughTheStripHolder) {
    const Scene scene;
    const film::Strip& neg = film::kStrips[0];
    const film::Strip& pos = film::kStrips[1];
    const film::Frame& f = neg.frames[1];
    const int32_t inFrame = f.image.y + 10;
    const int32_t gap = f.image.y - film::kFrameGap / 2;
    const struct {
        int32_t x, y;
        int channel;
        float expected;
    } cases[] = {
        {film::kCalibrationWindow.x + 5, 2400, 1, 1.0f},
        {film::kCalibrationWindow.x - 1, 2400, 1, 0.0f},
        {10000, 0, 1, 0.0f},                              // home: outside the adapter
        {neg.area.x - 1, inFrame, 0, 0.0f},               // the holder
        {neg.area.x + 5, inFrame, 2, T(0.85f)},           // film base beside the frame
        {f.image.x + 5, gap, 0, T(0.25f)},                // the gap between two negative frames
        {f.image.x + 5, inFrame, 0, T(f.background[0])},  // the frame
        {f.subject.x, f.subject.y, 2, T(f.subjectDensity[2])},
        {f.subject.x - 1, f.subject.y, 2, T(f.background[2])},
        {pos.frames[1].image.x + 5, gap, 1, T(3.0f)},     // a positive is black between frames
        {pos.frames[1].image.x + 5, inFrame, 1, T(pos.frames[1].background[1])},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(At(scene, c.x, c.y, c.channel, Illumination::Transmitted), c.expected, 1e-6)
            << c.x << "," << c.y;
    // The reflected scene is untouched by the adapter.
    EXPECT_EQ(At(scene, 10000, 0, 1, Illumination::Reflected), chart::kStripReflectance);
}

// In the infrared the dyes are clear: every frame passes the film's infrared, the holder stays
// dark, dust and scratches are opaque; in visible light the dust does not show unless asked.
TEST(EmulatorFilmScene, DustShowsOnlyInTheInfrared) {
    const Scene scene;
    SceneOptions dusty;
    dusty.dustInVisible = true;
    const Scene dustyScene(dusty);
    for (const film::Dust& d : film::kDust) {
        const film::Frame* frame = nullptr;
        for (const film::Strip& s : film::kStrips)
            for (const film::Frame& f : s.frames)
                if (f.image.Contains(d.x, d.y))
                    frame = &f;
        ASSERT_NE(frame, nullptr);
        // On the disc's rim and just outside it.
        EXPECT_EQ(At(scene, d.x + d.radius, d.y, 0, Illumination::Infrared), 0.0f);
        EXPECT_EQ(At(scene, d.x, d.y - d.radius, 2, Illumination::Infrared), 0.0f);
        EXPECT_EQ(At(scene, d.x + d.radius + 1, d.y, 0, Illumination::Infrared),
                  film::kFilmInfrared);
        EXPECT_GT(At(scene, d.x, d.y, 1, Illumination::Transmitted), 0.0f);
        EXPECT_EQ(At(dustyScene, d.x, d.y, 1, Illumination::Transmitted), 0.0f);
        EXPECT_TRUE(film::DustAt(d.x, d.y));
    }
    const chart::Rect& scratch = film::kScratches[0];
    EXPECT_EQ(At(scene, scratch.x, scratch.y + 100, 1, Illumination::Infrared), 0.0f);
    EXPECT_EQ(At(scene, scratch.x - 1, scratch.y + 100, 1, Illumination::Infrared),
              film::kFilmInfrared);
    const film::Frame& f = film::kStrips[1].frames[2];
    EXPECT_EQ(At(scene, f.subject.x, f.subject.y, 0, Illumination::Infrared), film::kFilmInfrared);
    EXPECT_EQ(At(scene, film::kStrips[0].area.x - 1, f.subject.y, 0, Illumination::Infrared), 0.0f);
    EXPECT_EQ(At(scene, 10000, 2400, 0, Illumination::Infrared), 1.0f); // calibration window
}

// The slide holder: mounts are opaque around their openings, which show the slides' pictures.
TEST(EmulatorFilmScene, SlideHolderShowsMountedSlides) {
    SceneOptions options;
    options.holder = FilmHolder::Slides;
    const Scene scene(options);
    for (const film::Slide& s : film::kSlides) {
        const film::Frame& p = s.picture;
        const int32_t y = p.image.y + p.image.height / 2;
        EXPECT_EQ(At(scene, p.image.x - 1, y, 1, Illumination::Transmitted), 0.0f);
        EXPECT_NEAR(At(scene, p.image.x, y, 1, Illumination::Transmitted), T(p.background[1]),
                    1e-6);
        EXPECT_NEAR(At(scene, p.subject.x, p.subject.y, 0, Illumination::Transmitted),
                    T(p.subjectDensity[0]), 1e-6);
        EXPECT_EQ(At(scene, p.image.x, y, 1, Illumination::Infrared), film::kFilmInfrared);
    }
    EXPECT_EQ(film::kSlides[1].picture.image.height, 3402); // portrait
    EXPECT_EQ(film::kSlides[0].picture.image.width, 3402);  // landscape
}
