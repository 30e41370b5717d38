// The preview area on an X display (Xvfb): the emulated chart previewed into it, then a crop
// drawn around the colour patches with a real drag played through XTest. The crop must lie
// within a preview pixel of where the chart's own geometry puts the patches; the picture the
// display shows is the window's, and goes to the build tree's screens/.
#include "ChartPreviewHarness.h"

#include "PreviewWindow.h"
#include "Screens.h"
#include "classlib/LEventDispatcher.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/OnDisplay.h"
#include "support/ScreenPng.h"
#include "toolbox/Clock.h"
#include "toolbox/EventQueue.h"
#include "toolbox/QuickDrawGWorlds.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/X11Presenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using namespace fv::test;

class Top : public LCommander, public LEventDispatcher {};

class CropListener : public LListener {
public:
    void ListenToMessage(MessageT message, void* param) override {
        if (message == CImageView::msg_CropChanged && param) {
            crop = *static_cast<TRect<double>*>(param);
            ++changes;
        }
    }
    TRect<double> crop;
    int changes = 0;
};

class PreviewOnDisplayTest : public ChartPreviewHarness {
protected:
    // The view shows the 345 x 262 preview half as large again.
    static constexpr short kViewWidth = 518, kViewHeight = 393;

    void SetUp() override {
        if (!OnDisplay::Available())
            GTEST_SKIP() << "Xvfb is not installed: the preview is not tried on a display";
        ChartPreviewHarness::SetUp();
        std::string why;
        ASSERT_TRUE(display_.Open(&why)) << why;
        LCommander::SetTopCommander(&top_);
        preview_ = fv::screens::MakePreviewWindow(&top_, kViewWidth, kViewHeight,
                                                  kChartDpi * double(kViewWidth) / kChartWidth,
                                                  100, 120);
        window_.reset(preview_.window);
        preview_.view->SetImageFrame(TRect<double>(0, 0, kChartWidth, kChartHeight));
        preview_.view->AddListener(&crops_);
        window_->Show();
        window_->Select();
        window_->UpdatePort();
        display_.Presenter().Sync();
    }
    void TearDown() override {
        if (preview_.view)
            preview_.view->SetImage(nullptr);
        window_.reset();
        display_.Close();
        LCommander::SetTopCommander(nullptr);
        ChartPreviewHarness::TearDown();
    }

    // The global point of a preview position (in preview pixels).
    Point GlobalOfPreview(double x, double y) const {
        Rect view{};
        preview_.view->CalcPortFrameRect(view);
        return OnDisplay::GlobalOf(window_->GetMacWindow(),
                                   short(view.left + std::lround(x * kViewWidth / kChartWidth)),
                                   short(view.top + std::lround(y * kViewHeight / kChartHeight)));
    }
    void RunUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 600 && !done(); ++i)
            top_.ProcessNextEvent(6);
        for (int i = 0; i < 50 && GetNumEventsInQueue(GetMainEventQueue()) > 0; ++i)
            top_.ProcessNextEvent(0);
    }

    OnDisplay display_;
    Top top_;
    fv::screens::PreviewWindow preview_;
    std::unique_ptr<LWindow> window_;
    CropListener crops_;
};

TEST_F(PreviewOnDisplayTest, ACropDrawnAroundThePatchesWithARealDragLiesOnThem) {
    int bands = 0;
    auto image = RunPreview([&](CImage* shown, unsigned long first, unsigned long last) {
        preview_.view->SetImage(shown, first + 1, last);
        ++bands;
    });
    ASSERT_GT(bands, 1);
    window_->UpdatePort();
    display_.Presenter().Sync();
    // The user's input runs on the display's own time.
    fv::clock::UseRealTime();

    // From the first patch's top-left corner to the last one's bottom-right, through two
    // points on the way.
    const chart::Rect first = chart::PatchRect(0);
    const chart::Rect last = chart::PatchRect(chart::kPatchCount - 1);
    const double left = ChartX(first.x), top = ChartY(first.y);
    const double right = ChartX(last.Right()), bottom = ChartY(last.Bottom());
    const Point from = GlobalOfPreview(left, top);
    const Point mid1 = GlobalOfPreview((left + right) / 3, (top + bottom) / 3);
    const Point mid2 = GlobalOfPreview(right - 10, bottom - 5);
    const Point to = GlobalOfPreview(right, bottom);
    display_.Probe().MovePointer(from.h, from.v);
    display_.Probe().Button(1, true);
    for (const Point& p : {mid1, mid2, to})
        display_.Probe().MovePointer(p.h, p.v);
    display_.Probe().Button(1, false);
    RunUntil([&] { return crops_.changes > 0; });
    ASSERT_EQ(crops_.changes, 1);
    EXPECT_NEAR(crops_.crop.left, left, 1.0);
    EXPECT_NEAR(crops_.crop.top, top, 1.0);
    EXPECT_NEAR(crops_.crop.right, right, 1.0);
    EXPECT_NEAR(crops_.crop.bottom, bottom, 1.0);
    TRect<double> kept;
    preview_.view->GetCropRect(kept);
    EXPECT_EQ(kept, crops_.crop);

    // What the display shows is what the window drew.
    window_->UpdatePort();
    const fv::screens::Image drawn = fv::screens::CaptureWindow(window_->GetMacWindow());
    EXPECT_EQ(display_.Shown(window_->GetMacWindow()), PortPixels(window_->GetMacWindow()));
    fv::test::WriteScreenPng("preview-crop-on-display", drawn);
}

} // namespace
