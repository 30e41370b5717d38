// fvscan asking for film of the installed data source on the emulated scanner.
#include "CancelSignal.h"
#include "FvscanOnEmulator.h"
#include "Scan.h"

#include "emulator/EmulatorBus.h"
#include "emulator/FilmScene.h"
#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fv::scan::ExitCode;
using fv::scan::ScanEnvironment;
using fv::test::ScopedEnv;

// Where a rectangle of a frame (in the scene's units) lies in the picture delivered of it, in
// the same units from the picture's corner. The adapter holds 35 mm film standing (24 mm
// across, 36 mm along the strip), so each picture lies on its side in the holder: the search
// gives such frames the device's quarter turn, and the picture comes as the window's thumbnail
// shows it, the frame's top edge its left edge and the frame's right edge its top.
struct Placed {
    double left, top, right, bottom;
};
Placed InPicture(const fv::emulator::film::Rect& frame, const fv::emulator::film::Rect& r) {
    const double left = r.y - frame.y;
    const double top = (frame.x + frame.width) - (r.x + r.width);
    return {left, top, left + r.height, top + r.width};
}

// A scanner plugged in while the setting holds has its film adapter.
class FvscanFilmOnEmulator : public fv::test::FvscanOnEmulator {
protected:
    FvscanFilmOnEmulator() : FvscanOnEmulator("FV_EMULATOR_ADAPTER", "attached") {}
};

// The film in the emulated adapter while this lives: "slides" puts the slide holder in,
// "negative" or "positive" a strip of that film. Source() is the film as fvscan's --source
// names it (slides are positive film).
class LoadedFilm {
public:
    explicit LoadedFilm(const std::string& film)
        : source_(film == "negative" ? "negative" : "positive") {
        if (film == "slides")
            holder_.emplace("FV_EMULATOR_HOLDER", "slides");
        else
            strip_.emplace("FV_EMULATOR_STRIP", film);
    }
    const char* Source() const { return source_; }

private:
    const char* source_;
    std::optional<ScopedEnv> holder_, strip_;
};

TEST_F(FvscanFilmOnEmulator, WithoutTheAdapterFilmIsRefusedClearly) {
    carried.reset();
    fv::emulator::EmulatorBus::Instance().Plug();
    EXPECT_EQ(Run({"--source", "positive", "--resolution", "75", "-o", out / "f.tiff"}),
              ExitCode::kSettingRefused)
        << messages;
    EXPECT_NE(messages.find("film adapter"), std::string::npos) << messages;
    EXPECT_FALSE(fs::exists(out / "f.tiff"));
}

// The file of frame n of an output pattern with %d.
std::string FrameName(const std::string& pattern, uint32_t n) {
    std::string name = pattern;
    name.replace(name.find("%d"), 2, std::to_string(n));
    return name;
}

// An 8-bit RGB image read back with libtiff.
struct RgbImage {
    uint32_t width = 0, length = 0;
    std::vector<uint8_t> pixels; // width x length x 3
    std::array<double, 3> Mean(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        std::array<double, 3> sum{};
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                for (size_t c = 0; c < 3; ++c)
                    sum[c] += pixels[(size_t(y) * width + x) * 3 + c];
        for (double& v : sum)
            v /= double((x1 - x0) * (y1 - y0));
        return sum;
    }
};

RgbImage ReadRgb(const std::string& path) {
    RgbImage image;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) {
        ADD_FAILURE() << "libtiff cannot open " << path;
        return image;
    }
    uint16_t samples = 0, bits = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &image.length);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(bits, 8);
    image.pixels.resize(size_t(image.width) * image.length * 3);
    for (uint32_t y = 0; y < image.length; ++y)
        EXPECT_EQ(TIFFReadScanline(tiff, &image.pixels[size_t(y) * image.width * 3], y, 0), 1);
    TIFFClose(tiff);
    return image;
}

// The scene light each colour of a patch of the emulated film stands for, up to one scale for
// all three colours: a positive's transmittance; a negative's exposure, from the patch's density
// above the unexposed film with the negative's contrast 0.6, black at the base and white 1.4
// above it (what a photographer's print of the negative shows).
std::array<double, 3> SceneLight(const fv::emulator::film::Strip& strip,
                                 const fv::emulator::film::Density& density) {
    std::array<double, 3> light{};
    for (size_t c = 0; c < 3; ++c) {
        if (strip.kind == fv::emulator::film::FilmKind::Positive) {
            light[c] = std::pow(10.0, -density[c]);
        } else {
            const double above = density[c] - strip.unexposed[c];
            light[c] = (std::pow(10.0, above / 0.6) - 1) / (std::pow(10.0, 1.4 / 0.6) - 1);
        }
    }
    return light;
}

// The patches of one frame as the emulator made them, and their means in the frame's picture
// (the subject well inside its edges, the background between the subject and the picture's
// right edge).
struct Patch {
    std::array<double, 3> light; // the scene's, SceneLight
    std::array<double, 3> mean;  // in the picture
};
std::array<Patch, 2> FramePatches(const fv::emulator::film::Strip& strip, size_t i,
                                  const RgbImage& image, double unit) {
    const fv::emulator::film::Frame& frame = strip.frames[i];
    const Placed placed = InPicture(frame.image, frame.subject);
    const double left = placed.left / unit, top = placed.top / unit;
    const double right = placed.right / unit, bottom = placed.bottom / unit;
    const double margin = 96 / unit;
    return {Patch{SceneLight(strip, frame.subjectDensity),
                  image.Mean(uint32_t(left + margin), uint32_t(top + margin),
                             uint32_t(right - margin), uint32_t(bottom - margin))},
            Patch{SceneLight(strip, frame.background),
                  image.Mean(uint32_t(right + margin), uint32_t(top + margin),
                             image.width - uint32_t(margin), uint32_t(bottom - margin))}};
}

// The emulated strips through the data source without its window: every frame the search
// finds is one image of the frame's size, in the scene's true colours. The exposure takes its
// black and white from the film (a negative's unexposed base, a positive's clear film), never
// from the frame's content, so: a grey patch (equal light in the three colours, as the emulator
// made it) comes out grey, each colour within 3 levels; and in every patch, a colour with at
// least 1.5 times the light of another comes out the lighter by more than 5 levels (a stretch of
// each colour to the frame's own ends turned the negative's grey background yellow and the
// positive's orange background white). The scanner runs on simulated time.
TEST_F(FvscanFilmOnEmulator, EveryFrameOfAStripIsOneImageInTrueColours) {
    namespace film = fv::emulator::film;
    const fv::clock::ScopedSimulatedTime time;
    for (size_t s = 0; s < film::kStripCount; ++s) {
        const film::Strip& strip = film::kStrips[s];
        const bool negative = strip.kind == film::FilmKind::Negative;
        SCOPED_TRACE(negative ? "negative" : "positive");
        const ScopedEnv kind("FV_EMULATOR_STRIP", negative ? "negative" : "positive");
        fv::emulator::EmulatorBus::Instance().Plug();
        const std::string pattern = out / (std::to_string(s) + "-frame-%d.tiff");
        ASSERT_EQ(Run({"--source", negative ? "negative" : "positive", "--all-frames",
                       "--resolution", "75", "--no-color-matching", "-o", pattern}),
                  ExitCode::kSuccess)
            << messages;
        size_t greys = 0;
        for (size_t i = 0; i < film::kFramesPerStrip; ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << i + 1);
            const RgbImage image = ReadRgb(FrameName(pattern, uint32_t(i + 1)));
            const film::Frame& frame = strip.frames[i];
            // 36 x 24 mm at 75 dpi (the frame turned a quarter), less the search's margin of
            // a few preview pixels.
            EXPECT_NEAR(image.width, frame.image.height / 32.0, 3.0);
            EXPECT_NEAR(image.length, frame.image.width / 32.0, 3.0);
            if (image.width < 20 || image.length < 20)
                continue;
            for (const Patch& p : FramePatches(strip, i, image, 32.0)) {
                SCOPED_TRACE(testing::Message() << "patch " << p.mean[0] << " " << p.mean[1]
                                                << " " << p.mean[2]);
                const auto [lo, hi] = std::minmax_element(p.light.begin(), p.light.end());
                if (*hi - *lo < 1e-3 * *hi) {
                    ++greys;
                    const auto [darkest, lightest] = std::minmax_element(p.mean.begin(), p.mean.end());
                    EXPECT_LE(*lightest - *darkest, 3.0);
                    continue;
                }
                for (size_t c = 0; c < 3; ++c)
                    for (size_t k = 0; k < 3; ++k)
                        if (p.light[c] > 1.5 * p.light[k] && p.light[c] > 0.01) {
                            EXPECT_GT(p.mean[c], p.mean[k] + 5) << "colours " << c << " " << k;
                        }
            }
        }
        EXPECT_GE(greys, negative ? 2u : 1u);
        EXPECT_FALSE(fs::exists(FrameName(pattern, 5)));
    }
}

// The same film, settings and resolution give the same bytes every time, whatever the host's
// timing: a frame scanned on simulated time and again on the real clock (where the lamp's dark
// measurements take as long as the machine makes them) are the same file.
TEST_F(FvscanFilmOnEmulator, AFrameIsTheSameEveryRun) {
    std::vector<std::string> files;
    for (const bool simulated : {true, false}) {
        std::optional<fv::clock::ScopedSimulatedTime> time;
        if (simulated)
            time.emplace();
        fv::emulator::EmulatorBus::Instance().Plug();
        files.push_back(out / (simulated ? "simulated.tiff" : "real.tiff"));
        ASSERT_EQ(Run({"--source", "negative", "--frame", "1", "--resolution", "75", "-o",
                       files.back()}),
                  ExitCode::kSuccess)
            << messages;
    }
    const RgbImage first = ReadRgb(files[0]);
    const RgbImage second = ReadRgb(files[1]);
    ASSERT_EQ(first.width, second.width);
    ASSERT_EQ(first.length, second.length);
    size_t differing = 0;
    for (size_t k = 0; k < first.pixels.size(); ++k)
        differing += first.pixels[k] != second.pixels[k];
    EXPECT_EQ(differing, 0u);
}

// Two runs at 1200 dpi give the same bytes, the infrared cleaning included (its visible and
// infrared scans, the library and the chain after it): a dusty frame of each film, cleaned.
// Each film is a test of its own: each scans twice at 1200 dpi with the cleaning, and the
// three films in one test took more than half the sanitizer build's time-out on a loaded
// machine.
struct CleanedFrame {
    const char* film; // "negative", "positive" (the strips) or "slides"
    const char* frame;
};

void PrintTo(const CleanedFrame& c, std::ostream* os) {
    *os << c.film << " frame " << c.frame;
}

class FvscanCleanedFrame : public FvscanFilmOnEmulator,
                           public ::testing::WithParamInterface<CleanedFrame> {};

TEST_P(FvscanCleanedFrame, ACleanedFrameIsTheSameEveryRunAt1200Dpi) {
    const fv::clock::ScopedSimulatedTime time;
    const ScopedEnv dust("FV_EMULATOR_DUST", "visible");
    const CleanedFrame& c = GetParam();
    const LoadedFilm film(c.film);
    std::vector<RgbImage> runs;
    for (const char* name : {"first.tiff", "second.tiff"}) {
        fv::emulator::EmulatorBus::Instance().Plug();
        ASSERT_EQ(Run({"--ir-clean", "--source", film.Source(), "--frame", c.frame,
                       "--resolution", "1200", "-o", out / name}),
                  ExitCode::kSuccess)
            << messages;
        runs.push_back(ReadRgb(out / name));
    }
    ASSERT_GT(runs[0].width, 500u);
    ASSERT_EQ(runs[1].width, runs[0].width);
    ASSERT_EQ(runs[1].length, runs[0].length);
    size_t differing = 0;
    for (size_t k = 0; k < runs[0].pixels.size(); ++k)
        differing += runs[0].pixels[k] != runs[1].pixels[k];
    EXPECT_EQ(differing, 0u) << "of " << runs[0].pixels.size();
}

INSTANTIATE_TEST_SUITE_P(Films, FvscanCleanedFrame,
                         ::testing::Values(CleanedFrame{"negative", "3"},
                                           CleanedFrame{"positive", "2"},
                                           CleanedFrame{"slides", "4"}),
                         [](const ::testing::TestParamInfo<CleanedFrame>& info) {
                             return std::string(info.param.film);
                         });

// The slide holder: four mounted positive slides one below the other, inside the strip of the
// adapter that film calibration measures. Each slide comes back as a picture of its own, the
// size of the mount's opening; per colour, the slide's thinner part (background or subject) is
// the lighter, and no row or column of a picture is black (an unlit or uncalibrated place).
// Without colour matching a colour comes out at the tone gamma: the thinner parts, at most 0.8
// above the clear film, at least 255 x 10^(-0.8 / 1.8) = 92 by hand, less what the exposure
// keeps above the clear film's white: more than 75.
TEST_F(FvscanFilmOnEmulator, EveryMountedSlideIsAPictureOfItsOwn) {
    namespace film = fv::emulator::film;
    const fv::clock::ScopedSimulatedTime time;
    const ScopedEnv holder("FV_EMULATOR_HOLDER", "slides");
    // Every slide at 75 dpi, and the second alone at 300 dpi (another calibration).
    const struct {
        const char* frames;
        const char* frameNumber;
        int dpi;
        size_t first, last; // slides, 0-based
    } cases[] = {{"--all-frames", nullptr, 75, 0, film::kSlideCount - 1},
                 {"--frame", "2", 300, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi");
        fv::emulator::EmulatorBus::Instance().Plug();
        std::vector<std::string> args{"--source", "positive", c.frames};
        if (c.frameNumber)
            args.push_back(c.frameNumber);
        const std::string pattern = out / ("slide-" + std::to_string(c.dpi) + "-%d.tiff");
        for (const std::string& a : {std::string("--resolution"), std::to_string(c.dpi),
                                     std::string("--no-color-matching"), std::string("-o"),
                                     c.frameNumber ? out / "one-slide.tiff" : pattern})
            args.push_back(a);
        ASSERT_EQ(Run(args), ExitCode::kSuccess) << messages;
        const double unit = 2400.0 / c.dpi; // units a pixel
        for (size_t i = c.first; i <= c.last; ++i) {
            SCOPED_TRACE(testing::Message() << "slide " << i + 1);
            const RgbImage image =
                ReadRgb(c.frameNumber ? out / "one-slide.tiff"
                                      : FrameName(pattern, uint32_t(i + 1)));
            const film::Frame& slide = film::kSlides[i].picture;
            // 3213 x 2173 units (the opening turned a quarter), less the search's few preview
            // pixels (32 units each).
            EXPECT_NEAR(image.width, slide.image.height / unit, 4.0 * 32 / unit);
            EXPECT_NEAR(image.length, slide.image.width / unit, 4.0 * 32 / unit);
            if (image.width < 60 || image.length < 40)
                continue;
            const double margin = 3 * 32 / unit;
            const Placed placed = InPicture(slide.image, slide.subject);
            const double left = placed.left / unit, top = placed.top / unit;
            const double right = placed.right / unit, bottom = placed.bottom / unit;
            const auto subject =
                image.Mean(uint32_t(left + margin), uint32_t(top + margin),
                           uint32_t(right - margin), uint32_t(bottom - margin));
            // Beside the subject, towards the picture's right edge.
            const auto background =
                image.Mean(uint32_t(right + 2 * margin), uint32_t(top + margin),
                           image.width - uint32_t(margin), uint32_t(bottom - margin));
            for (size_t k = 0; k < 3; ++k) {
                const double dSubject = slide.subjectDensity[k], dBackground = slide.background[k];
                if (std::abs(dSubject - dBackground) < 0.3)
                    continue;
                const bool subjectThinner = dSubject < dBackground;
                const double thinner = subjectThinner ? subject[k] : background[k];
                const double denser = subjectThinner ? background[k] : subject[k];
                EXPECT_GT(thinner, 75) << "colour " << k;
                EXPECT_GT(thinner - denser, 40) << "colour " << k;
            }
            auto lineMean = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
                const auto m = image.Mean(x0, y0, x1, y1);
                return (m[0] + m[1] + m[2]) / 3;
            };
            const uint32_t edge = uint32_t(2 * 32 / unit);
            for (uint32_t y = edge; y + edge < image.length; ++y)
                ASSERT_GT(lineMean(edge, y, image.width - edge, y + 1), 25) << "row " << y;
            for (uint32_t x = edge; x + edge < image.width; ++x)
                ASSERT_GT(lineMean(x, edge, x + 1, image.length - edge), 25) << "column " << x;
        }
    }
    EXPECT_FALSE(fs::exists(FrameName(out / "slide-75-%d.tiff", 5)));
}

// The index sheet of the negative strip: one file, the sheet of 1590 x 1992 pixels at 200 dpi
// with the strip's four frames in the first row of a four-column grid. By hand: cells of 357
// pixels from x 81, boxes of 279 x 179 at 39 and 42 in each cell (y 108 to 287); the search
// turns the strip's frames (24 mm across, 36 mm along the strip) a quarter, so each fills the
// box's height and 179 x 36 / 24 = 268.5 of its width, centred (from 5.3 in the box); its
// number under it; the rest of the sheet white. What is drawn lies inside the picture's place,
// and every frame fills it: the exposure takes the film's own black and white, so no frame's
// edge comes out as white as the sheet (a stretch of each frame to its own ends once lost
// frame 4's edge on the sheet).
TEST_F(FvscanFilmOnEmulator, AnIndexSheetOfTheStripIsOneFile) {
    namespace film = fv::emulator::film;
    const fv::clock::ScopedSimulatedTime time;
    fv::emulator::EmulatorBus::Instance().Plug();
    ASSERT_EQ(Run({"--source", "negative", "--index-sheet", "--no-color-matching", "-o",
                   out / "sheet.tiff"}),
              ExitCode::kSuccess)
        << messages;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(out.path()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"sheet.tiff"});
    const RgbImage sheet = ReadRgb(out / "sheet.tiff");
    ASSERT_EQ(sheet.width, 1590u);
    ASSERT_EQ(sheet.length, 1992u);
    TIFF* tiff = TIFFOpen((out / "sheet.tiff").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    float resolution = 0;
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &resolution);
    TIFFClose(tiff);
    EXPECT_NEAR(resolution, 200.0, 0.01);

    auto white = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &sheet.pixels[(size_t(y) * sheet.width + x) * 3];
        return p[0] > 250 && p[1] > 250 && p[2] > 250;
    };
    const double pictureWidth = 179.0 * film::kFrameLength / film::kFrameWidth;
    size_t filled = 0;
    for (uint32_t i = 0; i < film::kFramesPerStrip; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        const uint32_t box = 81 + 357 * i + 39;
        const double left = box + (279 - pictureWidth) / 2, right = left + pictureWidth;
        // What is drawn in the box, and its extent; the search's margin of a few preview
        // pixels moves the picture's edges by a few sheet pixels.
        uint32_t x0 = 1590, x1 = 0, y0 = 1992, y1 = 0;
        size_t drawn = 0;
        for (uint32_t y = 66; y < 290; ++y)
            for (uint32_t x = box - 39; x < box - 39 + 357; ++x)
                if (!white(x, y)) {
                    ++drawn;
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        ASSERT_GT(drawn, 3000u); // at least the subject: some 95 x 55 pixels
        EXPECT_GE(x0 + 6, left);
        EXPECT_LE(x1, right + 6);
        EXPECT_GE(y0, 108u);
        EXPECT_LE(y1, 287u);
        if (std::abs(x0 - left) <= 6 && std::abs(x1 + 1 - right) <= 6 && y0 <= 110 && y1 >= 285)
            ++filled;
        size_t label = 0;
        for (uint32_t y = 290; y < 376; ++y)
            for (uint32_t x = box - 39; x < box - 39 + 357; ++x)
                label += !white(x, y);
        EXPECT_GT(label, 20u);
    }
    EXPECT_EQ(filled, 4u);
    size_t below = 0;
    for (uint32_t y = 380; y < 1992; ++y)
        for (uint32_t x = 0; x < 1590; ++x)
            below += !white(x, y);
    EXPECT_EQ(below, 0u);
    // Nothing of the sheet is left in the temporary folder.
    EXPECT_TRUE(fs::is_empty(tmp.path()) || !fs::exists(tmp.path())) << tmp.path();
}

// The picture of frame `i` (0-based, in the sheet's first row) cut from an index sheet: the
// frame turned a quarter fills its box's height (179 pixels) and is centred in its width. By
// hand: boxes of 279 x 179 at x 81 + 357 i + 39, y 108.
RgbImage SheetPicture(const RgbImage& sheet, const fv::emulator::film::Frame& frame, uint32_t i) {
    const double width = 179.0 * frame.image.height / frame.image.width;
    const double box = 81 + 357.0 * i + 39;
    const uint32_t x0 = uint32_t(std::lround(box + (279 - width) / 2));
    RgbImage picture;
    picture.width = uint32_t(std::lround(width));
    picture.length = 179;
    for (uint32_t y = 108; y < 108 + picture.length; ++y) {
        const auto row = sheet.pixels.begin() + ptrdiff_t((size_t(y) * sheet.width + x0) * 3);
        picture.pixels.insert(picture.pixels.end(), row, row + ptrdiff_t(picture.width) * 3);
    }
    return picture;
}

// Every frame of the index sheet has its own exposure and tone, as its own scan has them,
// whatever the frames before it: the four frames of the negative and of the positive strip and
// the four slides (the slides' pictures placed in a positive strip's frames, as the emulator
// made them). In each patch of a frame's cell (subject and background): a grey comes out grey,
// each colour within 4 levels; the colours keep the scene's proportions through the tone gamma
// 1.8, (v_c / v_k)^1.8 within 12 % of light_c / light_k wherever both lie between 30 and 250;
// each colour lies at the tone gamma's level 255 x light^(1 / 1.8) by hand (light at most 1),
// less at most 15 % (what the exposure keeps below the film's white) and 4 levels; and each
// colour is the frame's own scan's within 8 levels. Each picture's edge shows on the white
// sheet: its outer rows and columns are darker than the sheet. Slides 3 and 4 once came out
// black and the negative's frames far too dark: each frame's tone was stretched to its own
// ends, and a frame after one whose stretch failed read a tone curve of zeros.
TEST_F(FvscanFilmOnEmulator, EachFrameOfTheIndexSheetHasItsOwnExposure) {
    namespace film = fv::emulator::film;
    const fv::clock::ScopedSimulatedTime time;
    const ScopedEnv clean("FV_EMULATOR_DUST", "none");
    const struct {
        const char* name;
        const char* source;
        const char* strip; // FV_EMULATOR_STRIP, or null for the slide holder
    } cases[] = {{"negative", "negative", "negative"},
                 {"positive", "positive", "positive"},
                 {"slides", "positive", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedFilm film(c.name);
        const bool negative = std::string(c.source) == "negative";
        film::Strip made = film::kStrips[negative ? 0 : 1];
        if (!c.strip)
            for (size_t i = 0; i < film::kSlideCount; ++i)
                made.frames[i] = film::kSlides[i].picture;
        const std::string name = c.name;
        fv::emulator::EmulatorBus::Instance().Plug();
        ASSERT_EQ(Run({"--source", c.source, "--index-sheet", "--no-color-matching", "-o",
                       out / (name + "-sheet.tiff")}),
                  ExitCode::kSuccess)
            << messages;
        const RgbImage sheet = ReadRgb(out / (name + "-sheet.tiff"));
        ASSERT_EQ(sheet.width, 1590u);
        ASSERT_EQ(sheet.length, 1992u);
        fv::emulator::EmulatorBus::Instance().Plug();
        const std::string pattern = out / (name + "-%d.tiff");
        ASSERT_EQ(Run({"--source", c.source, "--all-frames", "--resolution", "75",
                       "--no-color-matching", "-o", pattern}),
                  ExitCode::kSuccess)
            << messages;
        for (uint32_t i = 0; i < film::kFramesPerStrip; ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << i + 1);
            const film::Frame& frame = made.frames[i];
            const RgbImage picture = SheetPicture(sheet, frame, i);
            // Two pixels in from each edge of the picture's place (the search's margin moves
            // the edges by a pixel or two).
            const uint32_t w = picture.width, h = picture.length;
            for (const auto& [x0, y0, x1, y1] : {std::array<uint32_t, 4>{2, 2, w - 2, 3},
                                                 {2, h - 3, w - 2, h - 2},
                                                 {2, 2, 3, h - 2},
                                                 {w - 3, 2, w - 2, h - 2}}) {
                const auto edge = picture.Mean(x0, y0, x1, y1);
                EXPECT_LT(std::min({edge[0], edge[1], edge[2]}), 240) << "edge " << x0 << "," << y0;
            }
            const auto inSheet = FramePatches(made, i, picture, frame.image.width / 179.0);
            const auto own = FramePatches(made, i, ReadRgb(FrameName(pattern, i + 1)), 32.0);
            for (size_t q = 0; q < 2; ++q) {
                const Patch& p = inSheet[q];
                SCOPED_TRACE(testing::Message()
                             << (q ? "background " : "subject ") << p.mean[0] << " " << p.mean[1]
                             << " " << p.mean[2] << ", own scan " << own[q].mean[0] << " "
                             << own[q].mean[1] << " " << own[q].mean[2]);
                const auto [lo, hi] = std::minmax_element(p.light.begin(), p.light.end());
                if (*hi - *lo < 1e-3 * *hi) {
                    const auto [darkest, lightest] =
                        std::minmax_element(p.mean.begin(), p.mean.end());
                    EXPECT_LE(*lightest - *darkest, 4.0);
                }
                for (size_t a = 0; a < 3; ++a) {
                    const double byHand = 255 * std::pow(std::clamp(p.light[a], 0.0, 1.0), 1 / 1.8);
                    EXPECT_LE(p.mean[a], byHand + 4) << "colour " << a;
                    EXPECT_GE(p.mean[a], 0.85 * byHand - 4) << "colour " << a;
                    EXPECT_NEAR(p.mean[a], own[q].mean[a], 8.0) << "colour " << a;
                    for (size_t b = 0; b < 3; ++b) {
                        if (a == b || p.mean[a] < 30 || p.mean[a] > 250 || p.mean[b] < 30 ||
                            p.mean[b] > 250)
                            continue;
                        const double seen = std::pow(p.mean[a] / p.mean[b], 1.8);
                        EXPECT_NEAR(seen / (p.light[a] / p.light[b]), 1.0, 0.12)
                            << "colours " << a << " and " << b;
                    }
                }
            }
        }
    }
}

// A cancel while the index sheet is being drawn: the film preview fills the progress to half
// way, the sheet's cells the rest, so the first figure above 50 % comes from the sheet. The
// command ends as cancelled, without a file and without the sheet's file.
TEST_F(FvscanFilmOnEmulator, ACancelDuringTheIndexSheetLeavesNoFile) {
    const fv::clock::ScopedSimulatedTime time;
    fv::emulator::EmulatorBus::Instance().Plug();
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    std::FILE* messages = fdopen(pipeEnds[1], "w");
    ASSERT_NE(messages, nullptr);
    std::string seen;
    bool raised = false;
    std::thread watcher([&] {
        char chunk[512];
        ssize_t n = 0;
        while ((n = read(pipeEnds[0], chunk, sizeof chunk)) > 0) {
            seen.append(chunk, size_t(n));
            for (size_t at = seen.find('%'); !raised && at != std::string::npos;
                 at = seen.find('%', at + 1)) {
                size_t first = at;
                while (first > 0 && std::isdigit(static_cast<unsigned char>(seen[first - 1])))
                    --first;
                if (first < at && std::stoi(seen.substr(first, at - first)) > 50) {
                    raised = true;
                    fv::scan::RequestCancel();
                }
            }
        }
    });
    const ExitCode code =
        RunCommand({"--source", "negative", "--index-sheet", "--progress", "-o",
                    out / "sheet.tiff"},
                   ScanEnvironment{messages, stdout});
    std::fclose(messages);
    watcher.join();
    close(pipeEnds[0]);
    ASSERT_TRUE(raised) << seen;
    EXPECT_EQ(code, ExitCode::kCancelled) << seen;
    EXPECT_FALSE(fs::exists(out / "sheet.tiff"));
    EXPECT_TRUE(fs::is_empty(tmp.path()) || !fs::exists(tmp.path())) << tmp.path();
}

// Infrared cleaning through fvscan: the visible and infrared scans of the frame reach the
// infrared library as it reads them (16 bits a colour sample, 8 an infrared one) and the
// cleaned frame comes back whole.
TEST_F(FvscanFilmOnEmulator, InfraredCleaningGivesTheWholeFrame) {
    namespace film = fv::emulator::film;
    const fv::clock::ScopedSimulatedTime time;
    const ScopedEnv dust("FV_EMULATOR_DUST", "visible");
    fv::emulator::EmulatorBus::Instance().Plug();
    ASSERT_EQ(Run({"--ir-clean", "--source", "negative", "--frame", "1", "--resolution", "300",
                   "--no-color-matching", "-o", out / "clean.tiff"}),
              ExitCode::kSuccess)
        << messages;
    const RgbImage image = ReadRgb(out / "clean.tiff");
    const film::Frame& frame = film::kStrips[0].frames[0];
    // The frame turned a quarter, as every strip frame is delivered.
    EXPECT_NEAR(image.width, frame.image.height / 8.0, 6.0);
    EXPECT_NEAR(image.length, frame.image.width / 8.0, 6.0);
    // Nothing of the step is left in the temporary folder.
    EXPECT_TRUE(fs::is_empty(tmp.path()) || !fs::exists(tmp.path())) << tmp.path();
}

} // namespace

namespace {

// Infrared cleaning removes the film's dust and nothing else: the same frame scanned from film
// without dust shows where the specks are and what lies under them; the scene's dust list says
// how much of the frame they cover.
// At 600 dpi both paths scan at the same resolution, so the levels far from the specks must
// agree exactly. On the negative the specks come at full scale (the visible scan is inverted):
// they must be covered inside too, not only along their rims.
TEST_F(FvscanFilmOnEmulator, InfraredCleaningRemovesTheDustAndKeepsTheRest) {
    namespace film = fv::emulator::film;
    const fv::clock::ScopedSimulatedTime time;
    constexpr int kDpi = 600;
    auto scan = [&](bool dust, bool clean, const std::string& name) {
        std::optional<ScopedEnv> visible;
        if (dust)
            visible.emplace("FV_EMULATOR_DUST", "visible");
        fv::emulator::EmulatorBus::Instance().Plug();
        std::vector<std::string> args{"--source", "negative", "--frame", "1", "--resolution",
                                      std::to_string(kDpi), "--no-color-matching", "-o",
                                      out / name};
        if (clean)
            args.insert(args.begin(), "--ir-clean");
        EXPECT_EQ(Run(args), ExitCode::kSuccess) << name << ": " << messages;
        return ReadRgb(out / name);
    };
    const RgbImage bare = scan(false, false, "bare.tiff");
    const RgbImage dusty = scan(true, false, "dusty.tiff");
    const RgbImage clean = scan(true, true, "clean.tiff");
    ASSERT_GT(bare.width, 50u);
    ASSERT_EQ(dusty.width, bare.width);
    ASSERT_EQ(dusty.length, bare.length);
    ASSERT_EQ(clean.width, bare.width);
    ASSERT_EQ(clean.length, bare.length);
    const uint32_t w = bare.width, h = bare.length;
    auto at = [&](const RgbImage& image, uint32_t x, uint32_t y, size_t c) {
        return int(image.pixels[(size_t(y) * w + x) * 3 + c]);
    };
    auto differs = [&](const RgbImage& a, const RgbImage& b, uint32_t x, uint32_t y, int by) {
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(at(a, x, y, c) - at(b, x, y, c)) > by)
                return true;
        return false;
    };

    // The specks: where the dusty film differs clearly from the clean one.
    std::vector<uint8_t> speck(size_t(w) * h, 0);
    size_t speckArea = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (differs(dusty, bare, x, y, 24)) {
                speck[size_t(y) * w + x] = 1;
                ++speckArea;
            }
    // The dust of the scene's list on frame 1, in pixels of the scan.
    const film::Frame& frame = film::kStrips[0].frames[0];
    double listed = 0;
    const double scale = kDpi / 2400.0;
    for (const film::Dust& d : film::kDust)
        if (frame.image.Contains(d.x, d.y))
            listed += 3.14159 * d.radius * scale * d.radius * scale;
    ASSERT_GT(listed, 20.0) << "frame 1 carries dust";
    EXPECT_GT(double(speckArea), 0.5 * listed);
    EXPECT_LT(double(speckArea), 3.0 * listed + 40);

    // At least 90 % of the specks' area comes back to the film under them.
    size_t removed = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (speck[size_t(y) * w + x] && !differs(clean, bare, x, y, 12))
                ++removed;
    EXPECT_GE(double(removed), 0.9 * double(speckArea)) << removed << " of " << speckArea;

    // Far from every speck the cleaned scan is the plain one, the flat colours included.
    constexpr int kFar = 8;
    size_t changed = 0, far = 0;
    std::array<double, 3> meanClean{}, meanDusty{};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            bool near = false;
            for (int dy = -kFar; dy <= kFar && !near; ++dy)
                for (int dx = -kFar; dx <= kFar && !near; ++dx) {
                    const int sx = int(x) + dx, sy = int(y) + dy;
                    near = sx >= 0 && sy >= 0 && sx < int(w) && sy < int(h) &&
                           speck[size_t(sy) * w + size_t(sx)];
                }
            if (near)
                continue;
            ++far;
            if (differs(clean, dusty, x, y, 2))
                ++changed;
            for (size_t c = 0; c < 3; ++c) {
                meanClean[c] += at(clean, x, y, c);
                meanDusty[c] += at(dusty, x, y, c);
            }
        }
    ASSERT_GT(far, size_t(w) * h / 2);
    EXPECT_EQ(changed, 0u) << "of " << far;
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(meanClean[c] / double(far), meanDusty[c] / double(far), 2.0) << "colour " << c;
}

// Dust does not move a frame's colours: slide 4, dusty in visible light and cleaned with the
// infrared, has the colours of its dust-free twin (FV_EMULATOR_DUST=none) in its subject and
// background, each colour within 3 levels (the exposure once took the dust for the slide's
// black and turned its near-black subject pale green).
TEST_F(FvscanFilmOnEmulator, DustDoesNotMoveAFramesColours) {
    namespace film = fv::emulator::film;
    const fv::clock::ScopedSimulatedTime time;
    const ScopedEnv holder("FV_EMULATOR_HOLDER", "slides");
    constexpr double kUnit = 8.0; // 300 dpi
    std::vector<std::array<double, 3>> means;
    for (const char* dust : {"none", "visible"}) {
        SCOPED_TRACE(dust);
        const ScopedEnv setting("FV_EMULATOR_DUST", dust);
        fv::emulator::EmulatorBus::Instance().Plug();
        const std::string name = out / (std::string(dust) + ".tiff");
        std::vector<std::string> args{"--source", "positive", "--frame", "4", "--resolution",
                                      "300", "--no-color-matching", "-o", name};
        if (std::string(dust) == "visible")
            args.insert(args.begin(), "--ir-clean");
        ASSERT_EQ(Run(args), ExitCode::kSuccess) << messages;
        const RgbImage image = ReadRgb(name);
        const film::Frame& slide = film::kSlides[3].picture;
        ASSERT_GT(image.width, 200u);
        const Placed placed = InPicture(slide.image, slide.subject);
        const double left = placed.left / kUnit, top = placed.top / kUnit;
        const double right = placed.right / kUnit, bottom = placed.bottom / kUnit;
        means.push_back(image.Mean(uint32_t(left + 12), uint32_t(top + 12), uint32_t(right - 12),
                                   uint32_t(bottom - 12)));
        // Beside the subject, towards the picture's right edge.
        means.push_back(image.Mean(uint32_t(right + 24), uint32_t(top + 12), image.width - 12,
                                   uint32_t(bottom - 12)));
    }
    for (size_t k = 0; k < 2; ++k)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(means[k + 2][c], means[k][c], 3.0) << (k ? "background" : "subject")
                                                           << " colour " << c;
}

} // namespace

namespace {

// Infrared cleaning leaves clean film alone: on the dust-free twin of the film (clean in the
// infrared too), every frame cleaned is the frame scanned plainly, each level within 2 at every
// pixel. At the resolutions the cleaning scans at: the negative's first frame and the last slide
// at 600 dpi, the negative's third frame at 1200 dpi. At 300 dpi the cleaning scans at 600 and
// reduces, while the plain scan's pixels each take the light of their whole area before the
// film's tone curve: pixels reduced after the curve (the mean of the curve's values is not the
// curve of the mean) leave the subjects' edges up to 13 levels off, and a cleaning scan a line or
// a pixel away from the plain one moves them: a frame of each film, each with subjects' edges
// across and along the strip. Each frame is a test of its own: several frames' scans in one test
// took two thirds of the sanitizer build's time-out on a loaded machine.
struct CleanFrame {
    const char* film; // "negative", "positive" (the strips) or "slides"
    const char* frame;
    const char* dpi;
};

void PrintTo(const CleanFrame& c, std::ostream* os) {
    *os << c.film << " frame " << c.frame << " at " << c.dpi << " dpi";
}

class FvscanCleanFilm : public FvscanFilmOnEmulator,
                        public ::testing::WithParamInterface<CleanFrame> {};

TEST_P(FvscanCleanFilm, InfraredCleaningLeavesACleanFrameAsThePlainScan) {
    const fv::clock::ScopedSimulatedTime time;
    const ScopedEnv clean("FV_EMULATOR_DUST", "none");
    const CleanFrame& c = GetParam();
    const LoadedFilm film(c.film);
    std::vector<RgbImage> images;
    for (const bool irClean : {false, true}) {
        fv::emulator::EmulatorBus::Instance().Plug();
        const std::string name = out / (irClean ? "cleaned.tiff" : "plain.tiff");
        std::vector<std::string> args{
            "--source",     film.Source(),
            "--frame",      c.frame,
            "--resolution", c.dpi,
            "--no-color-matching",
            "-o",           name};
        if (irClean)
            args.insert(args.begin(), "--ir-clean");
        ASSERT_EQ(Run(args), ExitCode::kSuccess) << messages;
        images.push_back(ReadRgb(name));
    }
    ASSERT_EQ(images[0].width, images[1].width);
    ASSERT_EQ(images[0].length, images[1].length);
    ASSERT_GT(images[0].width, 50u);
    size_t changed = 0;
    int worst = 0;
    for (size_t k = 0; k < images[0].pixels.size(); ++k) {
        const int off = std::abs(int(images[0].pixels[k]) - int(images[1].pixels[k]));
        changed += off > 2;
        worst = std::max(worst, off);
    }
    EXPECT_EQ(changed, 0u) << "of " << images[0].pixels.size() << ", worst by " << worst;
}

INSTANTIATE_TEST_SUITE_P(Films, FvscanCleanFilm,
                         ::testing::Values(CleanFrame{"negative", "1", "600"},
                                           CleanFrame{"slides", "4", "600"},
                                           CleanFrame{"negative", "3", "1200"},
                                           CleanFrame{"negative", "1", "300"},
                                           CleanFrame{"positive", "1", "300"},
                                           CleanFrame{"slides", "3", "300"}),
                         [](const ::testing::TestParamInfo<CleanFrame>& info) {
                             return std::string(info.param.film) + info.param.frame + "at" +
                                    info.param.dpi;
                         });

} // namespace

namespace {

// The pixels at most `reach` pixels across and down from a marked one of the `w` x `h` mask: the
// mask widened along the rows, then along the columns, each by a running count of the marks in
// the window (a 1200 dpi frame has two million pixels, too many to look around each one).
std::vector<uint8_t> WithinOf(const std::vector<uint8_t>& marked, uint32_t w, uint32_t h,
                              uint32_t reach) {
    auto widen = [reach](const std::vector<uint8_t>& in, size_t lines, size_t length,
                         size_t lineStep, size_t step) {
        std::vector<uint8_t> result(in.size(), 0);
        for (size_t line = 0; line < lines; ++line) {
            const auto at = [&](size_t i) { return line * lineStep + i * step; };
            size_t count = 0;
            for (size_t i = 0; i < std::min<size_t>(reach, length); ++i)
                count += in[at(i)];
            for (size_t i = 0; i < length; ++i) {
                if (i + reach < length)
                    count += in[at(i + reach)];
                if (i > reach)
                    count -= in[at(i - reach - 1)];
                result[at(i)] = count > 0;
            }
        }
        return result;
    };
    return widen(widen(marked, h, w, w, 1), w, h, 1, w);
}

// Infrared cleaning removes every speck and scratch of every frame, where the emulator put it
// in both the visible and the infrared scan, and changes nothing else: each frame of the dusty
// negative and positive strips and of the dusty slides, cleaned, against the same frame of the
// dust-free twin of the film (FV_EMULATOR_DUST=none) scanned plainly. The defects are where the
// dusty frame scanned plainly differs from the twin; at least 97 % of their pixels come back to
// the twin (each level within 12), and every pixel more than 8 pixels from a defect is the
// twin's, each level within 2. The infrared and visible scans of the emulated film are in
// register: a shift search that moved one against the other (frame 3 came out corrected 3
// pixels up and left of its dust, the scratch and half the large speck left) fails both. Every
// frame at 300 dpi (scanned at 600 for the cleaning and reduced); at 1200 dpi frame 3 of the
// negative (the large speck and a scratch), the last slide (two scratches) and each frame of the
// positive strip.
//
// Each film and resolution (at 1200 dpi each frame) is a test of its own: each scans its film
// three times, and all of them in one test ran past the test time-out on a loaded machine.
struct DefectCase {
    const char* film; // "negative", "positive" (the strips) or "slides"
    const char* dpi;
    uint32_t frame; // 0: every frame
};

void PrintTo(const DefectCase& c, std::ostream* os) {
    *os << c.film << " at " << c.dpi << " dpi";
    if (c.frame)
        *os << ", frame " << c.frame;
}

class FvscanFilmDefects : public FvscanFilmOnEmulator,
                          public ::testing::WithParamInterface<DefectCase> {};

TEST_P(FvscanFilmDefects, InfraredCleaningRemovesEveryDefectOfEveryFrame) {
    namespace film = fv::emulator::film;
    const fv::clock::ScopedSimulatedTime time;
    {
        const DefectCase& c = GetParam();
        SCOPED_TRACE(testing::Message() << c.film << " at " << c.dpi << " dpi");
        const LoadedFilm film(c.film);
        auto scan = [&](const char* dust, bool clean) {
            const ScopedEnv setting("FV_EMULATOR_DUST", dust);
            fv::emulator::EmulatorBus::Instance().Plug();
            const std::string pattern =
                out / (std::string(dust) + (clean ? "-clean" : "") + "-%d.tiff");
            std::vector<std::string> args{"--source",
                                          film.Source(),
                                          "--resolution",
                                          c.dpi,
                                          "--no-color-matching",
                                          "-o",
                                          c.frame ? FrameName(pattern, c.frame) : pattern};
            if (c.frame) {
                args.insert(args.begin(), {"--frame", std::to_string(c.frame)});
            } else {
                args.insert(args.begin(), "--all-frames");
            }
            if (clean)
                args.insert(args.begin(), "--ir-clean");
            EXPECT_EQ(Run(args), ExitCode::kSuccess) << messages;
            return pattern;
        };
        const std::string twins = scan("none", false);
        const std::string dusty = scan("visible", false);
        const std::string cleaned = scan("visible", true);
        size_t defectFrames = 0;
        const uint32_t firstFrame = c.frame ? c.frame : 1, lastFrame = c.frame ? c.frame : 4;
        for (uint32_t n = firstFrame; n <= lastFrame; ++n) {
            SCOPED_TRACE(testing::Message() << "frame " << n);
            const RgbImage twin = ReadRgb(FrameName(twins, n));
            const RgbImage dirt = ReadRgb(FrameName(dusty, n));
            const RgbImage clean = ReadRgb(FrameName(cleaned, n));
            ASSERT_GT(twin.width, 50u);
            ASSERT_EQ(dirt.width, twin.width);
            ASSERT_EQ(dirt.length, twin.length);
            ASSERT_EQ(clean.width, twin.width);
            ASSERT_EQ(clean.length, twin.length);
            const uint32_t w = twin.width, h = twin.length;
            auto differs = [&](const RgbImage& a, const RgbImage& b, size_t p, int by) {
                for (size_t k = 0; k < 3; ++k)
                    if (std::abs(int(a.pixels[p * 3 + k]) - int(b.pixels[p * 3 + k])) > by)
                        return true;
                return false;
            };
            std::vector<uint8_t> defect(size_t(w) * h, 0);
            size_t defects = 0, restored = 0;
            for (size_t p = 0; p < defect.size(); ++p)
                if (differs(dirt, twin, p, 24)) {
                    defect[p] = 1;
                    ++defects;
                    restored += !differs(clean, twin, p, 12);
                }
            defectFrames += defects > 0;
            EXPECT_GE(double(restored), 0.97 * double(defects))
                << restored << " of " << defects << " defect pixels restored";
            // Far from every defect: the twin's pixels.
            const std::vector<uint8_t> near = WithinOf(defect, w, h, 8);
            size_t far = 0, changed = 0;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    if (near[size_t(y) * w + x])
                        continue;
                    ++far;
                    changed += differs(clean, twin, size_t(y) * w + x, 2);
                }
            EXPECT_EQ(changed, 0u) << "of " << far << " pixels far from the defects";
        }
        // Every frame of the strip carries dust; two of the slides do.
        if (!c.frame)
            EXPECT_EQ(defectFrames, std::string(c.film) == "slides" ? 2u : 4u);
        else
            EXPECT_EQ(defectFrames, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Films, FvscanFilmDefects,
                         ::testing::Values(DefectCase{"negative", "300", 0},
                                           DefectCase{"positive", "300", 0},
                                           DefectCase{"slides", "300", 0},
                                           DefectCase{"negative", "1200", 3},
                                           DefectCase{"slides", "1200", 4},
                                           DefectCase{"positive", "1200", 1},
                                           DefectCase{"positive", "1200", 2},
                                           DefectCase{"positive", "1200", 3},
                                           DefectCase{"positive", "1200", 4}),
                         [](const ::testing::TestParamInfo<DefectCase>& info) {
                             std::string name = std::string(info.param.film) + info.param.dpi;
                             if (info.param.frame)
                                 name += "frame" + std::to_string(info.param.frame);
                             return name;
                         });

} // namespace

namespace {

// A frame has the same true colours at every resolution, and the same bytes every run: a frame
// holding a grey of each film (the negative's first frame, the positive's third, the third
// slide, all dust-free) scanned at 300 dpi twice and at 1200 dpi. In each patch (subject and
// background): a grey (equal light in the three colours) comes out grey, each colour within 3
// levels; the colours keep the scene's proportions through the tone gamma 1.8, (v_c / v_k)^1.8
// within 10 % of light_c / light_k wherever both lie between 30 and 250; and the patch's mean at
// 1200 dpi is its mean at 300 dpi, each colour within 1.5 levels (a 300 dpi scan averages the
// film's area as a 1200 dpi one sees it). The two 300 dpi runs are the same bytes. Each film is
// a test of its own: the three films' nine scans in one test took two thirds of the sanitizer
// build's time-out on a loaded machine.
struct GreyFrame {
    const char* name;
    uint32_t frame; // 1-based
};

void PrintTo(const GreyFrame& c, std::ostream* os) {
    *os << c.name << " frame " << c.frame;
}

class FvscanTrueColours : public FvscanFilmOnEmulator,
                          public ::testing::WithParamInterface<GreyFrame> {};

TEST_P(FvscanTrueColours, AFrameHasTheSameTrueColoursAtEveryResolutionAndRun) {
    namespace film = fv::emulator::film;
    const fv::clock::ScopedSimulatedTime time;
    const ScopedEnv clean("FV_EMULATOR_DUST", "none");
    {
        const GreyFrame& c = GetParam();
        const bool slides = std::string(c.name) == "slides";
        const bool negative = std::string(c.name) == "negative";
        const LoadedFilm film(c.name);
        // The film as the emulator made it, a slide's picture in a strip's frame place.
        film::Strip made = film::kStrips[negative ? 0 : 1];
        if (slides)
            made.frames[c.frame - 1] = film::kSlides[c.frame - 1].picture;
        auto scan = [&](const char* dpi, const std::string& name) {
            fv::emulator::EmulatorBus::Instance().Plug();
            EXPECT_EQ(Run({"--source", negative ? "negative" : "positive", "--frame",
                           std::to_string(c.frame), "--resolution", dpi, "--no-color-matching",
                           "-o", out / name}),
                      ExitCode::kSuccess)
                << messages;
            return ReadRgb(out / name);
        };
        const RgbImage coarse = scan("300", std::string(c.name) + "-300.tiff");
        const RgbImage again = scan("300", std::string(c.name) + "-300-again.tiff");
        const RgbImage fine = scan("1200", std::string(c.name) + "-1200.tiff");
        ASSERT_GT(coarse.width, 200u);
        ASSERT_EQ(again.width, coarse.width);
        ASSERT_EQ(again.length, coarse.length);
        EXPECT_TRUE(again.pixels == coarse.pixels) << "two runs differ";

        const auto atCoarse = FramePatches(made, c.frame - 1, coarse, 8.0);
        const auto atFine = FramePatches(made, c.frame - 1, fine, 2.0);
        size_t greys = 0;
        for (size_t q = 0; q < 2; ++q) {
            const Patch& p = atCoarse[q];
            SCOPED_TRACE(testing::Message() << (q ? "background " : "subject ") << p.mean[0]
                                            << " " << p.mean[1] << " " << p.mean[2]);
            for (size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(atFine[q].mean[k], p.mean[k], 1.5) << "colour " << k << " at 1200 dpi";
            const auto [lo, hi] = std::minmax_element(p.light.begin(), p.light.end());
            if (*hi - *lo < 1e-3 * *hi) {
                ++greys;
                const auto [darkest, lightest] = std::minmax_element(p.mean.begin(), p.mean.end());
                EXPECT_LE(*lightest - *darkest, 3.0);
            }
            for (size_t a = 0; a < 3; ++a)
                for (size_t b = 0; b < 3; ++b) {
                    if (a == b || p.mean[a] < 30 || p.mean[a] > 250 || p.mean[b] < 30 ||
                        p.mean[b] > 250)
                        continue;
                    const double seen = std::pow(p.mean[a] / p.mean[b], 1.8);
                    EXPECT_NEAR(seen / (p.light[a] / p.light[b]), 1.0, 0.1)
                        << "colours " << a << " and " << b;
                }
        }
        EXPECT_EQ(greys, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Films, FvscanTrueColours,
                         ::testing::Values(GreyFrame{"negative", 1}, GreyFrame{"positive", 3},
                                           GreyFrame{"slides", 3}),
                         [](const ::testing::TestParamInfo<GreyFrame>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
