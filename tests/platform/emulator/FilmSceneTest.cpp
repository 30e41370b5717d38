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

// The film area is the data source's film frame (8536, 2160 to 11688, 24920) from the scan
// origin the calibration mark gives (666, 1381), inside the shading strip film calibration
// measures (x 9200 to 12400). The strip holder's opening spans the area's width and leaves the
// holder above and below it; the strips lie in the opening with the film's edges beside the area
// and their frames whole inside it. Every dust speck lies on its holder's film: a strip's frame
// or a slide.
TEST(EmulatorFilmScene, GeometryIsConsistent) {
    const chart::Rect area{8536 + 666, 2160 + 1381, 11688 - 8536, 24920 - 2160};
    EXPECT_EQ(film::kFilmArea.x, area.x);
    EXPECT_EQ(film::kFilmArea.y, area.y);
    EXPECT_EQ(film::kFilmArea.width, area.width);
    EXPECT_EQ(film::kFilmArea.height, area.height);
    EXPECT_GE(area.x, 9200);
    EXPECT_LE(area.Right(), 12400);
    EXPECT_TRUE(Inside(area, chart::kGlass));
    EXPECT_LT(film::kStripOpening.x, area.x);
    EXPECT_GT(film::kStripOpening.Right(), area.Right());
    EXPECT_GT(film::kStripOpening.y, area.y);
    EXPECT_LT(film::kStripOpening.Bottom(), area.Bottom());
    for (const film::Strip& s : film::kStrips) {
        EXPECT_TRUE(Inside(s.area, film::kStripOpening));
        EXPECT_GT(s.area.y, film::kStripOpening.y); // light above the strip
        EXPECT_LT(s.area.x, area.x);
        EXPECT_GT(s.area.Right(), area.Right());
        EXPECT_GE(s.area.y, film::kCalibrationWindow.Bottom());
        for (size_t i = 0; i < film::kFramesPerStrip; ++i) {
            const film::Frame& f = s.frames[i];
            EXPECT_TRUE(Inside(f.image, s.area)) << i;
            EXPECT_TRUE(Inside(f.image, area)) << i;
            EXPECT_TRUE(Inside(f.subject, f.image)) << i;
            EXPECT_EQ(f.image.height, 3402); // 36 mm
            EXPECT_EQ(f.image.width, 2268);  // 24 mm
            if (i > 0) {
                EXPECT_EQ(f.image.y - s.frames[i - 1].image.Bottom(), film::kFrameGap);
            }
        }
    }
    // The slide openings are the data source's default frames for mounted slides (top, left,
    // bottom, right from the scan origin), inside the film area; the mounts are 2 inch square
    // around them and do not overlap.
    const int32_t mountFrames[film::kSlideCount][4] = {{4866, 9028, 8079, 11201},
                                                       {10252, 9028, 13465, 11201},
                                                       {15638, 9028, 18851, 11201},
                                                       {21024, 9028, 24237, 11201}};
    for (size_t i = 0; i < film::kSlideCount; ++i) {
        const film::Slide& s = film::kSlides[i];
        const chart::Rect& o = s.picture.image;
        EXPECT_EQ(o.y, mountFrames[i][0] + 1381) << i;
        EXPECT_EQ(o.x, mountFrames[i][1] + 666) << i;
        EXPECT_EQ(o.Bottom(), mountFrames[i][2] + 1381) << i;
        EXPECT_EQ(o.Right(), mountFrames[i][3] + 666) << i;
        EXPECT_TRUE(Inside(o, area)) << i;
        EXPECT_EQ(s.mount.width, 4800);
        EXPECT_EQ(s.mount.height, 4800);
        EXPECT_TRUE(Inside(s.mount, chart::kGlass));
        EXPECT_TRUE(Inside(o, s.mount));
        EXPECT_TRUE(Inside(s.picture.subject, o));
        if (i > 0) {
            EXPECT_GT(s.mount.y, film::kSlides[i - 1].mount.Bottom()) << i;
        }
    }
    for (const film::Dust& d : film::kDust) {
        const chart::Rect box{d.x - d.radius, d.y - d.radius, 2 * d.radius + 1, 2 * d.radius + 1};
        bool onFilm = false;
        for (const film::Strip& s : film::kStrips)
            for (const film::Frame& f : s.frames)
                onFilm |= Inside(box, f.image);
        bool onSlide = false;
        for (const film::Slide& s : film::kSlides)
            onSlide |= Inside(box, s.picture.image);
        EXPECT_TRUE(d.holder == FilmHolder::Strips ? onFilm : onSlide) << d.x << "," << d.y;
    }
    // The host's calibration position (origin top 1381 to 1385, plus 1050) with all three colour
    // rows (64 behind), over the shading strip and the whole warm-up line.
    EXPECT_TRUE(Inside({5350, 1381 + 1050 - 64, 16050 - 5350, 64 + 5}, film::kCalibrationWindow));
}

// Under the transparency lamp: the calibration window is clear, home and the holder are dark,
// the opening is clear around the strip, a negative shows its orange base between frames, a
// positive black; frames show their background and subject densities. The film base grows
// denser by 0.03 along the strip (7 per cent of light at most).
TEST(EmulatorFilmScene, TransmittedLightThroughTheStripHolder) {
    SceneOptions positive;
    positive.strip = 1;
    const Scene negScene;
    const Scene posScene(positive);
    const film::Strip& neg = film::kStrips[0];
    const film::Strip& pos = film::kStrips[1];
    const film::Frame& f = neg.frames[1];
    const int32_t inFrame = f.image.y + 10;
    const int32_t gap = f.image.y - film::kFrameGap / 2;
    const int32_t middle = film::kFilmArea.x + film::kFilmArea.width / 2;
    const struct {
        const Scene& scene;
        int32_t x, y;
        int channel;
        float expected;
        float tolerance;
    } cases[] = {
        {negScene, film::kCalibrationWindow.x + 5, 2400, 1, 1.0f, 1e-6f},
        {negScene, film::kCalibrationWindow.x - 1, 2400, 1, 0.0f, 1e-6f},
        {negScene, 10000, 0, 1, 0.0f, 1e-6f},                       // home: outside the adapter
        {negScene, middle, film::kStripOpening.y - 1, 1, 0.0f, 1e-6f},   // the holder above
        {negScene, middle, film::kStripOpening.Bottom(), 1, 0.0f, 1e-6f}, // and below
        {negScene, film::kStripOpening.x - 1, inFrame, 1, 0.0f, 1e-6f},   // and beside
        {negScene, middle, film::kStripOpening.y, 1, 1.0f, 1e-6f},  // the opening above the film
        {negScene, middle, neg.area.Bottom(), 0, 1.0f, 1e-6f},      // and below it
        {negScene, neg.area.x - 1, inFrame, 2, 1.0f, 1e-6f},        // beside the film
        {negScene, neg.area.x + 5, inFrame, 2, T(0.85f), 0.07f * T(0.85f)}, // base beside a frame
        {negScene, f.image.x + 5, gap, 0, T(0.25f), 0.07f * T(0.25f)},     // a gap between frames
        {negScene, f.image.x + 5, inFrame, 0, T(f.background[0]), 1e-6f},  // the frame
        {negScene, f.subject.x, f.subject.y, 2, T(f.subjectDensity[2]), 1e-6f},
        {negScene, f.subject.x - 1, f.subject.y, 2, T(f.background[2]), 1e-6f},
        {posScene, pos.frames[1].image.x + 5, gap, 1, T(3.0f), 0.07f * T(3.0f)}, // black between
        {posScene, pos.frames[1].image.x + 5, inFrame, 1, T(pos.frames[1].background[1]), 1e-6f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(At(c.scene, c.x, c.y, c.channel, Illumination::Transmitted), c.expected,
                    c.tolerance)
            << c.x << "," << c.y;
    // Along the base the light falls from row to row, not only from stretch to stretch.
    EXPECT_GT(At(negScene, neg.area.x + 5, inFrame, 1, Illumination::Transmitted),
              At(negScene, neg.area.x + 5, inFrame + 100, 1, Illumination::Transmitted));
    // The reflected scene is untouched by the adapter.
    EXPECT_EQ(At(negScene, 10000, 0, 1, Illumination::Reflected), chart::kStripReflectance);
}

// In the infrared the dyes are clear: every frame passes the film's infrared, the holder stays
// dark, dust and scratches are opaque; in visible light the dust does not show unless asked.
// The dust-free twin shows none in any light, even when asked for dust in visible light.
TEST(EmulatorFilmScene, DustShowsOnlyInTheInfrared) {
    for (FilmHolder holder : {FilmHolder::Strips, FilmHolder::Slides}) {
        SceneOptions options;
        options.holder = holder;
        const Scene scene(options);
        options.dustInVisible = true;
        const Scene dustyScene(options);
        options.dustFree = true;
        const Scene cleanScene(options);
        size_t seen = 0;
        for (const film::Dust& d : film::kDust) {
            if (d.holder != holder) {
                // Another holder's film: the place looks as its surroundings do.
                EXPECT_EQ(At(scene, d.x, d.y, 0, Illumination::Infrared),
                          At(scene, d.x + d.radius + 1, d.y, 0, Illumination::Infrared));
                EXPECT_FALSE(film::DustAt(d.x, d.y, holder));
                continue;
            }
            bool onFilm = false;
            if (holder == FilmHolder::Strips) {
                for (const film::Frame& f : film::kStrips[0].frames)
                    onFilm |= f.image.Contains(d.x, d.y);
            } else {
                for (const film::Slide& s : film::kSlides)
                    onFilm |= s.picture.image.Contains(d.x, d.y);
            }
            if (!onFilm)
                continue;
            ++seen;
            // On the disc's rim and just outside it.
            EXPECT_EQ(At(scene, d.x + d.radius, d.y, 0, Illumination::Infrared), 0.0f);
            EXPECT_EQ(At(scene, d.x, d.y - d.radius, 2, Illumination::Infrared), 0.0f);
            EXPECT_EQ(At(scene, d.x + d.radius + 1, d.y, 0, Illumination::Infrared),
                      film::kFilmInfrared);
            EXPECT_GT(At(scene, d.x, d.y, 1, Illumination::Transmitted), 0.0f);
            EXPECT_EQ(At(dustyScene, d.x, d.y, 1, Illumination::Transmitted), 0.0f);
            EXPECT_EQ(At(cleanScene, d.x, d.y, 1, Illumination::Transmitted),
                      At(scene, d.x, d.y, 1, Illumination::Transmitted));
            EXPECT_EQ(At(cleanScene, d.x, d.y, 0, Illumination::Infrared), film::kFilmInfrared);
            EXPECT_TRUE(film::DustAt(d.x, d.y, holder));
        }
        EXPECT_GE(seen, 4u) << int(holder);
    }
    const Scene scene;
    const chart::Rect& scratch = film::kScratches[2]; // on the strips' third frame
    EXPECT_EQ(At(scene, scratch.x, scratch.y + 100, 1, Illumination::Infrared), 0.0f);
    EXPECT_EQ(At(scene, scratch.x - 1, scratch.y + 100, 1, Illumination::Infrared),
              film::kFilmInfrared);
    SceneOptions clean;
    clean.dustFree = true;
    EXPECT_EQ(At(Scene(clean), scratch.x, scratch.y + 100, 1, Illumination::Infrared),
              film::kFilmInfrared);
    const film::Frame& f = film::kStrips[0].frames[1];
    EXPECT_EQ(At(scene, f.subject.x, f.subject.y, 0, Illumination::Infrared), film::kFilmInfrared);
    EXPECT_EQ(At(scene, film::kStripOpening.x - 1, f.subject.y, 0, Illumination::Infrared), 0.0f);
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
    // Between the opening and the film area's edge the area sees the mount.
    const film::Frame& p = film::kSlides[2].picture;
    const int32_t y = p.image.y + 100;
    EXPECT_EQ(At(scene, film::kFilmArea.x + 1, y, 1, Illumination::Transmitted), 0.0f);
    EXPECT_EQ(At(scene, film::kFilmArea.Right() - 1, y, 1, Illumination::Transmitted), 0.0f);
    // Between two mounts the holder is dark too.
    EXPECT_EQ(At(scene, p.image.x + 100, film::kSlides[2].mount.y - 1, 1,
                 Illumination::Transmitted),
              0.0f);
}
