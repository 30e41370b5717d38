// The emulated scanner's chart previewed into an image view band by band, as the scanning
// window shows a preview while it is read: each band appears when it arrives, below it the
// view is still white, and the chart's patches are where its geometry puts them.
#include "ChartPreviewHarness.h"

#include "Screens.h"
#include "classlib/LWindow.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/ScreenPng.h"
#include "ui/main/preview/CImageView.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace fv::test;

class ChartInView : public ChartPreviewHarness {};

TEST_F(ChartInView, TheChartAppearsBandByBandWhereItsGeometrySays) {
    SPaneInfo windowInfo;
    windowInfo.width = kChartWidth + 20;
    windowInfo.height = kChartHeight + 30;
    windowInfo.left = 40;
    windowInfo.top = 60;
    auto window = std::make_unique<LWindow>(windowInfo, SWindowInfo{}, nullptr);
    constexpr short kL = 10, kT = 20;
    // One view pixel a preview pixel.
    auto* view = new CImageView(PaneInfoIn(window.get(), 'ImgV', kL, kT, kChartWidth, kChartHeight));
    view->FinishCreate();
    view->SetImageFrame(TRect<double>(0, 0, kChartWidth, kChartHeight));
    window->Show();
    window->UpdatePort();
    WindowRef w = window->GetMacWindow();
    ASSERT_EQ(WindowPixel(w, kL + 100, kT + 100), 0xFFFFFFu) << "white before the preview";

    int bands = 0;
    bool sawWhiteBelow = false;
    auto image = RunPreview([&](CImage* shown, unsigned long first, unsigned long last) {
        view->SetImage(shown, first + 1, last);
        ++bands;
        // What arrived so far is shown as the image holds it; below the band nothing yet.
        std::vector<unsigned char> rgb(shown->GetOffscreenImage(nullptr));
        shown->GetOffscreenImage(rgb.data());
        for (unsigned long row = first; row + 1 < last; row += 3) {
            for (int x = 0; x < kChartWidth; x += 7) {
                const unsigned char* p = rgb.data() + (row * kChartWidth + size_t(x)) * 3;
                const uint32_t expected = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                ASSERT_EQ(WindowPixel(w, short(kL + x), short(kT + row)), expected)
                    << "band " << bands << " row " << row << " x " << x;
            }
        }
        if (last + 2 < unsigned(kChartHeight)) {
            sawWhiteBelow = true;
            for (int x = 0; x < kChartWidth; x += 5)
                ASSERT_EQ(WindowPixel(w, short(kL + x), short(kT + last + 1)), 0xFFFFFFu)
                    << "band " << bands << " below, x " << x;
        }
    });
    EXPECT_GE(bands, 3) << "a preview of several bands";
    EXPECT_TRUE(sawWhiteBelow);

    // The patches where the chart puts them: the white patch bright, the black one dark, and
    // the paper between two patches brighter than the black patch.
    auto centre = [&](size_t i) {
        const chart::Rect r = chart::PatchRect(i);
        return WindowPixel(w, short(kL + ChartX(r.x + r.width / 2)), short(kT + ChartY(r.y + r.height / 2)));
    };
    auto grey = [](uint32_t rgb) { return ((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) / 3; };
    EXPECT_GT(grey(centre(18)), 200u) << "white";
    EXPECT_LT(grey(centre(23)), 110u) << "black";
    const uint32_t red = centre(14);
    EXPECT_GT(red >> 16 & 0xFF, (red >> 8 & 0xFF) + 60) << "red";
    // The edges of the black patch: dark a pixel and a half inside, light as far outside.
    const chart::Rect black = chart::PatchRect(23);
    const short midY = short(kT + ChartY(black.y + black.height / 2));
    EXPECT_LT(grey(WindowPixel(w, short(kL + ChartX(black.x) + 2), midY)), 110u);
    EXPECT_GT(grey(WindowPixel(w, short(kL + ChartX(black.x) - 2), midY)), 180u);
    EXPECT_LT(grey(WindowPixel(w, short(kL + ChartX(black.Right()) - 2), midY)), 110u);
    EXPECT_GT(grey(WindowPixel(w, short(kL + ChartX(black.Right()) + 2), midY)), 180u);

    // A crop over the patches, drawn as the window shows it; the picture for a person to see.
    const chart::Rect first = chart::PatchRect(0), last = chart::PatchRect(chart::kPatchCount - 1);
    view->SetCropRect(TRect<double>(ChartX(first.x), ChartY(first.y), ChartX(last.Right()),
                                    ChartY(last.Bottom())),
                      false);
    window->UpdatePort();
    fv::test::WriteScreenPng("preview-chart", fv::screens::CaptureWindow(w));
    view->SetImage(nullptr);
}

} // namespace
