// The frame search's installed settings against the emulated film adapter: the film preview of
// the adapter's area (300 dpi, as the film controller scans it) drawn from the emulator's scene,
// searched with the settings file the driver installs. Every frame of the strip in the holder
// must come back where the scene puts it, with its film type. This holds the settings file and
// the emulated holder to each other.
#include "FilmPreview.h"

#include "emulator/FilmScene.h"
#include "emulator/Scene.h"
#include "imaging/regions/film/CapsParameter.h"
#include "imaging/regions/film/CapsSearch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace emu = fv::emulator;
namespace film = fv::emulator::film;

constexpr int32_t kPitch = 8;          // 2400 dpi units per preview pixel at 300 dpi
constexpr float kLight = 0.884f;       // the calibrated film white's share of full scale
constexpr int kEdgeTolerance = 3;      // preview pixels

std::string ShippedSettings() {
    const char* source = std::getenv("FV_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/tools/mkparams/frame-search.txt");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The film preview of the adapter's area, each pixel the scene at its centre.
fv::test::SFilmPreview EmulatedPreview(size_t strip) {
    const int32_t width = film::kFilmArea.width / kPitch;
    const int32_t height = film::kFilmArea.height / kPitch;
    emu::SceneOptions options;
    options.chart = false;
    options.strip = strip;
    const emu::Scene scene(options);
    fv::test::SFilmPreview p;
    p.info.width = uint16_t(width);
    p.info.height = uint16_t(height);
    p.info.xResolution = p.info.yResolution = 300;
    p.info.bytesPerLine = uint16_t(width * 6);
    p.pixels.assign(size_t(width) * size_t(height) * 6, 0);
    std::vector<float> row(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        for (int c = 0; c < 3; ++c) {
            scene.FillRow(film::kFilmArea.y + y * kPitch + kPitch / 2, c,
                          film::kFilmArea.x + kPitch / 2, kPitch, row,
                          emu::Illumination::Transmitted);
            for (int32_t x = 0; x < width; ++x) {
                const auto v = uint16_t(row[size_t(x)] * kLight * 65535.0f + 0.5f);
                std::memcpy(&p.pixels[(size_t(y) * size_t(width) + size_t(x)) * 6 + size_t(c) * 2],
                            &v, 2);
            }
        }
    }
    return p;
}

class EmulatedHolderSearch : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        CAPS2_GetParam() = CapsParameter{};
        const std::string settings = ShippedSettings();
        ASSERT_FALSE(settings.empty()) << "the installed frame search settings are missing";
        ASSERT_EQ(fv::test::LoadFilmSettings(settings), 0);
    }
    void TearDown() override { CAPS2_GetParam() = CapsParameter{}; }
};

TEST_P(EmulatedHolderSearch, FindsEveryFrameOfTheStripWhereTheSceneHasIt) {
    const film::Strip& strip = film::kStrips[GetParam()];
    fv::test::SFilmPreview p = EmulatedPreview(GetParam());
    auto result = std::make_unique<CAPS2_SEARCH_RESULT>();
    ASSERT_EQ(CAPS2_SearchOnPreview(&p.info, p.pixels.data(), result.get(), 3), 0);
    ASSERT_EQ(result->count, film::kFramesPerStrip);
    const uint16_t type = strip.kind == film::FilmKind::Negative ? 256 : 0;
    for (size_t i = 0; i < film::kFramesPerStrip; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const film::Rect& image = strip.frames[i].image;
        const CAPS2_FRAME_INFO& got = result->frame[i];
        EXPECT_EQ(got.filmType, type);
        EXPECT_EQ(got.filmFormat, 0); // 35 mm full frame
        EXPECT_NEAR(got.frameLeft, (image.x - film::kFilmArea.x) / double(kPitch), kEdgeTolerance);
        EXPECT_NEAR(got.frameTop, (image.y - film::kFilmArea.y) / double(kPitch), kEdgeTolerance);
        EXPECT_NEAR(got.frameWidth, image.width / double(kPitch), 2 * kEdgeTolerance);
        EXPECT_NEAR(got.frameHeight, image.height / double(kPitch), 2 * kEdgeTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(NegativeAndPositive, EmulatedHolderSearch, ::testing::Values(0, 1));

} // namespace
