// The tone windows on an X display (Xvfb) beside a preview of a gray ramp: each window's
// picture goes to the build tree's screens/, and a real drag played through XTest on the
// brightness slider and on the tone curve changes the curves the preview is shown through
// and has it shown again.
#include "PreviewStandIn.h"
#include "Screens.h"
#include "ToneWindowFixture.h"

#include "pipeline/image/CImage.h"
#include "pipeline/imageops/UImage.h"
#include "support/OnDisplay.h"
#include "support/ScreenPng.h"
#include "toolbox/X11Presenter.h"
#include "ui/tone/curve/CCurveEditView.h"
#include "ui/tone/windows/CAfterHistWindow.h"
#include "ui/tone/windows/CBriContWindow.h"
#include "ui/tone/windows/CFVSlider.h"
#include "ui/tone/windows/CGammaWindow.h"
#include "ui/tone/windows/CHalftoneWindow.h"
#include "ui/tone/windows/CHistWindow.h"
#include "ui/tone/windows/CToneCurveWindow.h"

#include <functional>

namespace {

using namespace fv::test;

class ToneWindowsOnDisplay : public ToneWindowTest {
protected:
    static constexpr short kImageWidth = 256, kImageHeight = 96;

    void SetUp() override {
        if (!OnDisplay::Available())
            GTEST_SKIP() << "Xvfb is not installed: the tone windows are not tried on a display";
        std::string why;
        ASSERT_TRUE(display_.Open(&why)) << why;
        ToneWindowTest::SetUp();
        // The curves the image pipeline widens raw samples with, as the controller makes them
        // at its start; without them every preview renders black.
        ASSERT_EQ(noErr, UImage::Initialize());
        // A gray ramp, one level per column, every row alike.
        const Rect bounds{0, 0, kImageHeight, kImageWidth};
        image_ = std::make_unique<CImage>(bounds, 75, 8, 3, 0, kImageClassFlatbed, 0);
        std::vector<unsigned char> rows(size_t(kImageWidth) * kImageHeight * 3);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = uint8_t((i / 3) % kImageWidth);
        ASSERT_EQ(noErr, image_->SetRawData(0, kImageHeight, rows.data()));
        host_.cropView.image = image_.get();
        // The image shown through the owner's curves, as the scanning window shows a preview.
        image_->SetVisible(true);
        // Shown through the tone curves alone (no colour profile, no base curves).
        image_->SetColorSetting(kColorSettingUserCurves, false, nullptr, nullptr);
        owner_->OnCalcToneCurve(false);
        ASSERT_EQ(0, image_->ImageProcessing(0, kImageHeight, 1, 1));
        preview_ = std::make_unique<PreviewStandIn>(&top_, image_.get(), kImageWidth * 2,
                                                    kImageHeight * 2, 20, 40);
        host_.onRefresh = [this] { preview_->Redraw(); };
        preview_->Window()->Show();
        preview_->Window()->UpdatePort();
        display_.Presenter().Sync();
    }
    void TearDown() override {
        if (!display_.IsOpen())
            return;
        host_.onRefresh = nullptr;
        windows_.clear();
        host_.set.Clear();
        owner_.reset();
        preview_.reset();
        display_.Close();
        UImage::Terminate();
        ToneWindowTest::TearDown();
    }

    template <class W>
    W* OpenAt(ResIDT layout, short left, short top) {
        W* w = Open<W>(layout);
        if (!w)
            return nullptr;
        MoveWindow(w->GetMacWindow(), left, top, true);
        w->Show();
        w->Select();
        w->UpdatePort();
        display_.Presenter().Sync();
        return w;
    }
    // The green curve the preview is shown through, at the middle of the ramp.
    uint16_t MiddleOfCurve() {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        owner_->GetToneCurve16(&r, &g, &b);
        return g ? g[0x8000] : 0;
    }
    static Point GlobalIn(LWindow* w, Point local) {
        return OnDisplay::GlobalOf(w->GetMacWindow(), local.h, local.v);
    }
    void RealDrag(LWindow* w, Point from, std::initializer_list<Point> moves) {
        fv::clock::UseRealTime();
        const Point start = GlobalIn(w, from);
        display_.Probe().MovePointer(start.h, start.v);
        display_.Probe().Button(1, true);
        for (const Point& p : moves) {
            const Point g = GlobalIn(w, p);
            display_.Probe().MovePointer(g.h, g.v);
        }
        display_.Probe().Button(1, false);
    }
    void RunUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            top_.ProcessNextEvent(6);
            bus_.DispatchMessage();
        }
        for (int i = 0; i < 50 && GetNumEventsInQueue(GetMainEventQueue()) > 0; ++i)
            top_.ProcessNextEvent(0);
        RunMessages();
    }
    // The green level the display shows along the middle row of the preview, left to right.
    std::vector<int> PreviewRow() {
        preview_->Redraw();
        display_.Presenter().Sync();
        Rect view{};
        preview_->View()->CalcPortFrameRect(view);
        const std::vector<uint32_t> row = display_.Probe().Pixels(
            display_.Presenter().XWindowOf(preview_->Window()->GetMacWindow()), view.left,
            (view.top + view.bottom) / 2, view.right - view.left, 1);
        std::vector<int> green;
        for (uint32_t p : row)
            green.push_back(int((p >> 8) & 0xFF));
        return green;
    }
    // The ramp as shown: light on the right, never darker to the right; before any change
    // also dark on the left.
    static void ExpectRamp(const std::vector<int>& row, bool unchanged = false) {
        ASSERT_GT(row.size(), 400u);
        if (unchanged) {
            EXPECT_LT(row[4], 40) << "the left end is dark";
        }
        EXPECT_GT(row[row.size() - 5], 200) << "the right end is light";
        for (size_t x = 1; x < row.size(); ++x)
            ASSERT_GE(row[x], row[x - 1]) << "column " << x;
    }
    void Picture(LWindow* w, const std::string& name) {
        w->UpdatePort();
        display_.Presenter().Sync();
        fv::test::WriteScreenPng(name, fv::screens::CaptureWindow(w->GetMacWindow()));
    }

    OnDisplay display_;
    std::unique_ptr<PreviewStandIn> preview_;
};

TEST_F(ToneWindowsOnDisplay, ARealSliderDragChangesThePreview) {
    auto* w = OpenAt<CBriContWindow>(CBriContWindow::kLayout, 600, 40);
    ASSERT_NE(w, nullptr);
    w->ExpandView(true);
    w->UpdatePort();
    const uint16_t before = MiddleOfCurve();
    const std::vector<int> shownBefore = PreviewRow();
    ExpectRamp(shownBefore, true);
    auto* slider = dynamic_cast<CFVSlider*>(w->FindPaneByID('TnBr'));
    Rect thumb;
    slider->GetHandleRect(thumb, slider->GetValue());
    const short v = short(thumb.top + 6), h = short(thumb.left + 8);
    RealDrag(w, Point{v, h},
             {Point{v, short(h + 20)}, Point{v, short(h + 40)}, Point{v, short(h + 60)}});
    RunUntil([&] { return w->GetBrightness(0) > 128 && host_.refreshes > 0; });
    EXPECT_GT(w->GetBrightness(0), 160);
    EXPECT_EQ(Text(w, 'TnBe'), std::to_string(w->GetBrightness(0) - 128));
    // Brighter: the preview's curve lifts the middle of the ramp, and the preview was shown
    // again.
    EXPECT_GT(MiddleOfCurve(), before);
    EXPECT_GT(host_.refreshes, 0);
    // And the display shows it: the middle of the ramp is lighter, nothing got darker.
    const std::vector<int> shownAfter = PreviewRow();
    ExpectRamp(shownAfter);
    ASSERT_EQ(shownAfter.size(), shownBefore.size());
    const size_t middle = shownBefore.size() / 2;
    EXPECT_GT(shownAfter[middle], shownBefore[middle] + 20);
    for (size_t x = 0; x < shownBefore.size(); ++x)
        ASSERT_GE(shownAfter[x], shownBefore[x]) << "column " << x;
    Picture(w, "tone-brightness-contrast-on-display");
    Picture(preview_->Window(), "tone-preview-brighter-on-display");
}

TEST_F(ToneWindowsOnDisplay, ARealCurveDragChangesThePreview) {
    auto* w = OpenAt<CToneCurveWindow>(CToneCurveWindow::kLayout, 600, 40);
    ASSERT_NE(w, nullptr);
    const uint16_t before = MiddleOfCurve();
    const std::vector<int> shownBefore = PreviewRow();
    ExpectRamp(shownBefore, true);
    CCurveEditView* editor = w->GetEditor();
    Rect frame;
    editor->CalcPortFrameRect(frame);
    // Grab the straight line in the middle and pull it up.
    const Point from{short(frame.top + 2 + 74), short(frame.left + 2 + 74)};
    RealDrag(w, from, {Point{short(from.v - 20), from.h}, Point{short(from.v - 40), from.h}});
    RunUntil(
        [&] { return w->GetCurveKind(0) == CToneCurveWindow::kCustom && host_.refreshes > 0; });
    EXPECT_EQ(w->GetCurveKind(0), CToneCurveWindow::kCustom);
    const Point* points = nullptr;
    EXPECT_EQ(editor->GetPoints(0, &points), 3);
    EXPECT_GT(MiddleOfCurve(), before);
    EXPECT_GT(host_.refreshes, 0);
    const std::vector<int> shownAfter = PreviewRow();
    ExpectRamp(shownAfter);
    ASSERT_EQ(shownAfter.size(), shownBefore.size());
    const size_t middle = shownBefore.size() / 2;
    EXPECT_GT(shownAfter[middle], shownBefore[middle] + 10) << "the curve pulled up lightens it";
    Picture(w, "tone-curve-on-display");
    Picture(preview_->Window(), "tone-preview-curve-on-display");
}

TEST_F(ToneWindowsOnDisplay, EveryToneWindowPictured) {
    auto* bc = OpenAt<CBriContWindow>(CBriContWindow::kLayout, 600, 40);
    ASSERT_NE(bc, nullptr);
    bc->ExpandView(true);
    Picture(bc, "tone-brightness-contrast");
    auto* gamma = OpenAt<CGammaWindow>(CGammaWindow::kLayout, 600, 40);
    ASSERT_NE(gamma, nullptr);
    gamma->ExpandView(true);
    Type(gamma, 'TnMG', "2.2");
    RunMessages();
    Picture(gamma, "tone-gamma");
    auto* levels = OpenAt<CHistWindow>(CHistWindow::kLayout, 600, 40);
    ASSERT_NE(levels, nullptr);
    Type(levels, 'TnHW', "200");
    RunMessages();
    Picture(levels, "tone-levels");
    auto* curves = OpenAt<CToneCurveWindow>(CToneCurveWindow::kLayout, 600, 40);
    ASSERT_NE(curves, nullptr);
    curves->FindPaneByID('TnSC')->SetValue(2);
    Picture(curves, "tone-curve");
    auto* review = OpenAt<CAfterHistWindow>(CAfterHistWindow::kLayout, 600, 40);
    ASSERT_NE(review, nullptr);
    owner_->OnCalcToneCurve(true);
    RunMessages();
    Picture(review, "tone-final-review");
    CCapMgr::SetCapValue(kCapColorMode, kBlackWhiteMode, -1);
    auto* threshold = OpenAt<CHalftoneWindow>(CHalftoneWindow::kLayout, 600, 40);
    ASSERT_NE(threshold, nullptr);
    RunMessages();
    Picture(threshold, "tone-threshold");
}

} // namespace
