// A preview of the emulated scanner's test chart, read by the preview thread into the preview
// image and rendered into its offscreen as the main window shows it, compared patch by patch
// with what the chart's own sRGB values become through the preview's tone steps.
#include "ChartPreviewFixture.h"

#include "classlib/LGWorld.h"
#include "emulator/TestChart.h"
#include "toolbox/QuickDrawGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace chart = fv::emulator::chart;
using fv::test::PreviewRows;

// A preview from the document origin over the patches and the gray ramp, 4.6 by 3.5 inches.
struct Preview {
    int resolution;
    int width, height; // pixels
};
constexpr int32_t kPreviewWidthUnits = 11040, kPreviewHeightUnits = 8400;
constexpr Preview At(int resolution) {
    return {resolution, kPreviewWidthUnits * resolution / 2400,
            kPreviewHeightUnits * resolution / 2400};
}
// Where the driver puts the document origin, in the chart's units (1/2400 inch).
constexpr int32_t kOriginX = 666, kOriginY = 1381;

// The calibrated flatbed brings the white strip to these levels of 256 in red, green and blue,
// and its dark shading keeps a pedestal of 256 (of 65536) before the gain, which is about
// target / 220 with the front end's gain set to bring the strip near 220 of 256.
constexpr std::array<double, 3> kWhiteTarget{264, 258, 250};
constexpr double kFrontEndLevel = 220;
constexpr double kPedestal = 256;

// What the display shows in one channel for a chart colour: the reflectance as the calibrated
// scanner reads it (linear), the scanner's 1.8 encoding and the display's 1.8 decoding (which
// cancel), then the tone curve, a power of 1 / toneGamma.
double Scanned(uint8_t srgb, int channel) {
    const double target = kWhiteTarget[size_t(channel)];
    const double v = chart::SrgbToLinear(srgb) * target * 256.0 / 65535.0 +
                     kPedestal * target / kFrontEndLevel / 65535.0;
    return std::min(v, 1.0);
}
double Reference(uint8_t srgb, int channel, double toneGamma) {
    return 255.0 * std::pow(Scanned(srgb, channel), 1.0 / toneGamma);
}
// In gray the display mixes the scanned channels 3 : 6 : 1 before the tone curve.
double GrayReference(const std::array<uint8_t, 3>& srgb, double toneGamma) {
    const double v = (3 * Scanned(srgb[0], 0) + 6 * Scanned(srgb[1], 1) + Scanned(srgb[2], 2)) / 10;
    return 255.0 * std::pow(v, 1.0 / toneGamma);
}

// A tone curve of 65536 entries that raises to the power 1 / gamma.
std::vector<uint16_t> PowerCurve(double gamma) {
    std::vector<uint16_t> curve(kGammaEntries);
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = uint16_t(65535.0 * std::pow(double(i) / 65535.0, 1.0 / gamma));
    return curve;
}

// A chart rectangle in preview pixels, less a pixel and a half at each edge for the
// sensor's blur: a preview placed a pixel off mixes the neighbours in.
struct PixelRect {
    int left, top, right, bottom;
};
PixelRect Inner(const chart::Rect& r, int resolution) {
    constexpr double kEdge = 1.5;
    auto px = [resolution](int32_t u, int32_t origin) {
        return (u - origin) * double(resolution) / 2400;
    };
    return {int(std::ceil(px(r.x, kOriginX) + kEdge)), int(std::ceil(px(r.y, kOriginY) + kEdge)),
            int(std::floor(px(r.Right(), kOriginX) - kEdge)),
            int(std::floor(px(r.Bottom(), kOriginY) - kEdge))};
}

// The packed RGB of an image's offscreen, in display orientation.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};
Picture Shown(const CImage& image) {
    Picture p;
    LGWorld* world = image.GetImage();
    if (!world)
        return p;
    Rect bounds{};
    world->GetBounds(bounds);
    p.width = fv::qd::RectWidth(bounds);
    p.height = fv::qd::RectHeight(bounds);
    p.rgb.resize(image.GetOffscreenImage(nullptr));
    image.GetOffscreenImage(p.rgb.data());
    return p;
}

// Where raw pixel (x, y) of the preview is shown: turned by quarter turns clockwise, and
// mirrored left to right before the turn.
using Placement = std::function<std::pair<int, int>(int x, int y)>;
Placement Placed(const Preview& p, unsigned long rotation, bool mirrored = false) {
    const int w = p.width, h = p.height;
    return [=](int x, int y) {
        if (mirrored)
            x = w - 1 - x;
        switch (rotation) {
        case 1:
            return std::pair{h - 1 - y, x};
        case 2:
            return std::pair{w - 1 - x, h - 1 - y};
        case 3:
            return std::pair{y, w - 1 - x};
        default:
            return std::pair{x, y};
        }
    };
}

// The mean of each channel over the shown pixels of a raw rectangle.
std::array<double, 3> Mean(const Picture& p, const PixelRect& r, const Placement& place) {
    std::array<double, 3> sum{};
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x, ++n) {
            const auto [sx, sy] = place(x, y);
            const unsigned char* px =
                p.rgb.data() + (size_t(sy) * size_t(p.width) + size_t(sx)) * 3;
            for (int c = 0; c < 3; ++c)
                sum[size_t(c)] += px[c];
        }
    }
    for (double& s : sum)
        s /= std::max(n, 1);
    return sum;
}

// What one channel of a chart colour must show.
using Expected = std::function<double(const std::array<uint8_t, 3>& srgb, int channel)>;
Expected Colour(double toneGamma) {
    return [toneGamma](const std::array<uint8_t, 3>& srgb, int c) {
        return Reference(srgb[size_t(c)], c, toneGamma);
    };
}

// Every patch and every fourth step of the gray ramp, shown where and as expected. The
// tolerance, 3 of 255 per channel on a patch's mean, covers the lamp's drift between the
// calibration and the scan and the front end's gain landing near rather than on its level
// (together under 1.5); a wrong curve, a channel out of place or a step left out is tens off.
void ExpectChart(const Picture& shown, const Preview& p, unsigned long rotation,
                 const Placement& place, const Expected& expected) {
    constexpr double kTolerance = 3.0;
    const bool across = rotation % 2 == 1;
    ASSERT_EQ(shown.width, across ? p.height : p.width);
    ASSERT_EQ(shown.height, across ? p.width : p.height);
    for (size_t i = 0; i < chart::kPatchCount; ++i) {
        const chart::Patch& patch = chart::kPatches[i];
        const std::array<uint8_t, 3> srgb{patch.srgb.r, patch.srgb.g, patch.srgb.b};
        const auto mean = Mean(shown, Inner(chart::PatchRect(i), p.resolution), place);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(mean[size_t(c)], expected(srgb, c), kTolerance)
                << patch.name << " channel " << c;
    }
    for (size_t step = 0; step < chart::kGrayStepCount; step += 4) {
        const uint8_t value = chart::GrayStepValue(step);
        const auto mean = Mean(shown, Inner(chart::GrayStepRect(step), p.resolution), place);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(mean[size_t(c)], expected({value, value, value}, c), kTolerance)
                << "gray step " << step << " channel " << c;
    }
}
void ExpectChart(const Picture& shown, const Preview& p, unsigned long rotation, double toneGamma) {
    ExpectChart(shown, p, rotation, Placed(p, rotation), Colour(toneGamma));
}

// The progress callback the main window installs around its renders.
struct Progress {
    static void Count(long, long, void* user, void*) { ++*static_cast<int*>(user); }
    explicit Progress(int* calls) { CImage::SetProcessingCallback(Count, calls, nullptr, 20); }
    ~Progress() { CImage::SetProcessingCallback(nullptr, nullptr, nullptr, 20); }
};

class ChartPreviewTest : public fv::test::ChartPreviewFixture {
protected:
    std::unique_ptr<CImage> RunPreview(const Preview& p, unsigned long rotation) {
        return RunChartPreview(p.resolution, p.width, p.height, rotation);
    }

    // One message per band, in order, then the end; every row announced once and read.
    void ExpectBands(const Preview& p) {
        const auto band = (unsigned long)device_->GetBandPixel(true);
        ASSERT_GT(band, 0u);
        const auto height = (unsigned long)p.height;
        std::vector<PreviewRows> expected;
        for (unsigned long first = 0; first < height; first += band)
            expected.emplace_back(first, std::min(first + band, height));
        expected.emplace_back(0, 0);
        EXPECT_EQ(recorder_.rows, expected);
        std::vector<int> announced(height, 0);
        for (const auto& [first, last] : recorder_.rows)
            for (unsigned long row = first; row < last && row < height; ++row)
                ++announced[row];
        EXPECT_TRUE(std::all_of(announced.begin(), announced.end(), [](int n) { return n == 1; }));
        short lines = 0;
        device_->GetPreviewImage(&lines);
        EXPECT_EQ(lines, p.height);
    }
};

TEST_F(ChartPreviewTest, ThePreviewOfTheChartShowsItsPatchesAsTheToneStepsSay) {
    const Preview p = At(75);
    auto image = RunPreview(p, 0);
    ExpectBands(p);

    // The bands were drawn as they came: the offscreen is the raw image at the window's
    // scale and shows the chart, with nothing left for a whole-image render.
    const Picture banded = Shown(*image);
    EXPECT_EQ(image->GetScale(), 100u);
    EXPECT_FALSE(image->IsDirty());
    {
        SCOPED_TRACE("drawn band by band");
        ExpectChart(banded, p, 0, 1.8);
    }
    // The main window's whole render draws the same picture.
    ASSERT_EQ(image->ImageProcessing(0, p.height, 1, 1), 0);
    EXPECT_EQ(Shown(*image).rgb, banded.rgb);

    // A steeper tone curve renders again from the kept fixed steps, and the patches follow.
    const unsigned long reused = image->GetRenderReuseCount();
    const std::vector<uint16_t> steeper = PowerCurve(2.2);
    ASSERT_EQ(image->SetToneCurve(steeper.data(), steeper.data(), steeper.data(), true), 0);
    EXPECT_EQ(image->GetRenderReuseCount(), reused + 1);
    {
        SCOPED_TRACE("tone curve 2.2");
        ExpectChart(Shown(*image), p, 0, 2.2);
    }

    // Turned, the patches are shown at their turned places.
    for (unsigned long rotation : {1ul, 2ul, 3ul}) {
        SCOPED_TRACE("rotation " + std::to_string(rotation));
        ASSERT_EQ(image->RotateImage(long(rotation), 1), 0);
        ExpectChart(Shown(*image), p, rotation, 2.2);
    }

    // Mirrored and inverted, rendered as the main window renders, with its progress
    // callback: in blocks, the whole picture mirrored and inverted at the last one.
    ASSERT_EQ(image->RotateImage(0, 0), 0);
    ASSERT_EQ(image->MirrorImage(true, false, nullptr), 0);
    ASSERT_EQ(image->NegaPosiImage(true, false), 0);
    int calls = 0;
    {
        Progress progress(&calls);
        ASSERT_EQ(image->ImageProcessing(0, p.height, 1, 1), 0);
    }
    EXPECT_EQ(calls, (p.height + 19) / 20 + 1);
    {
        SCOPED_TRACE("mirrored and inverted");
        const Expected inverted = [](const std::array<uint8_t, 3>& srgb, int c) {
            return 255.0 - Reference(srgb[size_t(c)], c, 2.2);
        };
        ExpectChart(Shown(*image), p, 0, Placed(p, 0, true), inverted);
    }

    // In gray the channels are mixed before the curve.
    ASSERT_EQ(image->MirrorImage(false, false, nullptr), 0);
    ASSERT_EQ(image->NegaPosiImage(false, false), 0);
    ASSERT_EQ(image->ConvertColor(kGray8Mode, true), 0);
    {
        SCOPED_TRACE("gray");
        const Expected gray = [](const std::array<uint8_t, 3>& srgb, int) {
            return GrayReference(srgb, 2.2);
        };
        ExpectChart(Shown(*image), p, 0, Placed(p, 0), gray);
    }
}

// An image turned from the start, at the next resolution the window previews at: every band
// is drawn turned as it comes.
TEST_F(ChartPreviewTest, ATurnedPreviewIsDrawnTurnedBandByBand) {
    const Preview p = At(150);
    auto image = RunPreview(p, 1);
    ExpectBands(p);
    ExpectChart(Shown(*image), p, 1, 1.8);
}

} // namespace
