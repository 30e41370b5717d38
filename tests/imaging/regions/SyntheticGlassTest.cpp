// Whole-search tests on synthetic glass previews: every photograph is found with its corners
// and tilt, and straightening plus trimming gives it back upright without background.
#include "RegionTestSupport.h"

#include "core/support/CCommonRoutine.h"
#include "imaging/regions/MCAdjustImage.h"
#include "imaging/regions/MCSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

using fv::test::SPlacedPhoto;

struct SScene {
    const char* name;
    std::vector<SPlacedPhoto> photos; // at 150 dpi
};

// A full glass (8.5 x 11.7 inches) at 150 dpi; photographs of 2.5 x 3 to 4 x 6 inches, tilted
// by up to 22 degrees (the fit handles tilts below 22.5).
const std::vector<SScene> kScenes = {
    {"two upright and tilted", {{330, 420, 600, 450, 0.0}, {900, 1200, 450, 600, -12.0}}},
    {"three, one touching the top edge",
     {{330, 225, 600, 450, 0.0}, {950, 500, 450, 525, 7.5}, {560, 1300, 900, 600, -3.0}}},
    {"four with steep tilts",
     {{320, 380, 375, 450, 22.0},
      {950, 380, 375, 450, -22.0},
      {330, 1280, 480, 600, 11.0},
      {950, 1300, 450, 525, -6.5}}},
    {"six small ones, two touching the right edge",
     {{300, 300, 450, 480, 2.0},
      {1050, 300, 450, 540, 0.0},
      {300, 880, 450, 525, -4.0},
      {1050, 900, 450, 525, 0.0},
      {300, 1460, 450, 480, 8.0},
      {990, 1470, 490, 450, -9.0}}},
};

// Angle of the edge from corner 0 to corner 1. As y points down, a clockwise tilt comes out
// positive, the same sign as SPlacedPhoto::degrees; an edge running 100 across and 10 down gives
// about 5.7.
double TopEdgeDegrees(const MC_POINT* c) {
    return std::atan2(double(c[1].y - c[0].y), double(c[1].x - c[0].x)) * 180.0 / std::numbers::pi;
}

class SyntheticGlass : public ::testing::TestWithParam<SScene> {
protected:
    // Runs before each scene. A fatal failure here keeps the test body from running, so no search
    // is tried without loaded settings.
    void SetUp() override {
        ASSERT_EQ(fv::test::LoadMultiCropSettings(fv::test::MultiCropSettingsPath()), 0);
    }
};

TEST_P(SyntheticGlass, FindsEveryPhotographAndStraightensIt) {
    const SScene& scene = GetParam();
    // 8.5 x 11.7 inches at 150 dpi is 1275 x 1755 pixels. The fixed seed repeats the same noise of
    // up to 4 levels on each run, and the dark margin is 5 pixels wide.
    fv::test::SGlass glass = fv::test::RenderGlass(1275, 1755, 150, scene.photos, 4, 5, 1234);
    MC_IMAGE_INFO info = glass.Info();
    MC_SEARCH_RESULT result{};
    ASSERT_EQ(MC_SearchOnImage(&info, glass.rgb.data(), &result), 0);
    // Entry 0 of the result is not matched to a photograph, hence the extra one: two photographs
    // must give a count of 3, and the search for a match below starts at index 1.
    ASSERT_EQ(result.count, scene.photos.size() + 1) << scene.name;

    for (const SPlacedPhoto& photo : scene.photos) {
        const auto corners = fv::test::PhotoCorners(photo);
        // The matching picture is the one whose first corner is nearest the placed top-left.
        int match = -1;
        double nearest = 1e9;
        for (int i = 1; i < result.count; ++i) {
            // Found corners are in units of two preview pixels, so the placed ones are halved
            // before comparing. The tolerance of 5 below therefore stands for 10 pixels of the
            // preview.
            const double d = std::hypot(result.picture[i].corner[0].x - corners[0].x / 2,
                                        result.picture[i].corner[0].y - corners[0].y / 2);
            if (d < nearest) {
                nearest = d;
                match = i;
            }
        }
        ASSERT_GE(match, 1);
        const MC_PICTURE_INFO& found = result.picture[match];
        // Corners are compared index by index, so the order counts too: top-left first, then
        // clockwise. A right outline that starts at another corner fails.
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(found.corner[k].x, corners[k].x / 2, 5.0) << scene.name << " corner " << k;
            EXPECT_NEAR(found.corner[k].y, corners[k].y / 2, 5.0) << scene.name << " corner " << k;
        }
        EXPECT_NEAR(TopEdgeDegrees(found.corner), photo.degrees, 0.5) << scene.name;

        MC_IMAGE_INFO straight{};
        void* pixels = nullptr;
        // Takes the picture as found, but the full-size preview as its source: the result is
        // measured against the photograph's unhalved size. The pixel buffer it hands back is
        // released at the end of the loop.
        ASSERT_EQ(MC_AdjustImage(&info, glass.rgb.data(), &found, &straight, &pixels, 1), 0);
        // Upright: the picture matches the photograph's own colours from its top-left, and its
        // outermost rows and columns hold no glass.
        EXPECT_NEAR(straight.width, photo.w, 10) << scene.name;
        EXPECT_NEAR(straight.height, photo.h, 10) << scene.name;
        const auto* rgb = static_cast<const uint8_t*>(pixels);
        // Assumes trimming took equally from both sides. If 594 columns remain of 600, the inset
        // is 3 and column 0 is compared with the photograph's colour at u = 3.
        const double inset = (photo.w - straight.width) / 2;
        double error = 0;
        int samples = 0, bright = 0, border = 0;
        for (int y = 0; y < straight.height; ++y) {
            for (int x = 0; x < straight.width; ++x) {
                const uint8_t* p = rgb + y * straight.rowBytes + x * 3;
                const bool edge =
                    x == 0 || y == 0 || x == straight.width - 1 || y == straight.height - 1;
                if (edge) {
                    ++border;
                    // Glass is at least 230 in each channel even with the noise, and a photograph
                    // at most about 164, so 200 in all three separates them.
                    bright += (p[0] > 200 && p[1] > 200 && p[2] > 200) ? 1 : 0;
                }
                // Checks only the points where both x and y are multiples of 7; a 600 x 450 result
                // gives 86 x 65 of them. The border count above has to come before this skip to
                // see each edge pixel.
                if (x % 7 || y % 7)
                    continue;
                uint8_t expect[3];
                fv::test::PhotoColour(x + inset, y + (photo.h - straight.height) / 2, expect);
                // Only green and blue enter the error, which is why each point counts as two
                // samples.
                error += std::abs(p[1] - expect[1]) + std::abs(p[2] - expect[2]);
                samples += 2;
            }
        }
        EXPECT_LT(error / samples, 8.0) << scene.name;
        // Integer division: a 600 x 450 result has 2096 border pixels, so 2096 / 50 = 41 and at
        // most 40 may be bright.
        EXPECT_LT(bright, border / 50) << scene.name;
        // The checks since the buffer was received are all EXPECT, which carry on after a failure,
        // so this release is reached. An ASSERT among them would return early and leak the buffer.
        kDisposePtr(static_cast<char*>(pixels));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SyntheticGlass, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<SScene>& info) {
                             // Named by photograph count because the scene names hold spaces and
                             // commas, which test names may not. Each scene therefore needs a
                             // different count; a second one with four photographs would clash.
                             return "Photos" + std::to_string(info.param.photos.size());
                         });

} // namespace
