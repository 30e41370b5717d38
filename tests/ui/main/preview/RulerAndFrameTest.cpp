// The rulers' scales and labels read back from the window's pixels and from the labels they
// drew, their pointer marker, and the preview frame's active, dimmed and shadowed forms.
#include "PreviewFixture.h"

#include "platform/toolbox/QdTestSupport.h"
#include "ui/main/preview/CPreviewFrame.h"
#include "ui/main/preview/CRuler.h"

namespace {

using fv::test::PreviewViewTest;

constexpr uint32_t kRulerGrey = 0xDDDDDD; // ramp 2
constexpr uint32_t kTick = 0x000000;      // ramp 13

class Rulers : public PreviewViewTest {
protected:
    void SetUp() override {
        PreviewViewTest::SetUp();
        // Above the view, as wide as it, 16 high: a tick unit of 2 pixels.
        ruler_ = new CRuler(PaneInfoIn(window_.get(), 0, kLeft, kTop - 16, kWidth, 16), view_,
                            kRulerHorizontal);
        ruler_->FinishCreate();
        vertical_ = new CRuler(PaneInfoIn(window_.get(), 0, kLeft - 16, kTop, 16, kHeight), view_,
                               kRulerVertical);
        vertical_->FinishCreate();
    }
    void DrawScale(ERulerUnits unit, double dpi, short resolution = 0) {
        for (CRuler* r : {ruler_, vertical_}) {
            r->SetUnit(unit);
            r->SetViewDPI(dpi);
            r->SetZoom(1.0);
            r->SetResolution(resolution);
            r->AdjustRuler(false);
        }
        ruler_->Draw(nullptr);
        vertical_->Draw(nullptr);
    }
    uint32_t At(int x, int fromBottom) const {
        return fv::test::WindowPixel(window_->GetMacWindow(), short(kLeft + x),
                                     short(kTop - fromBottom));
    }
    // The length of the tick at ruler position x, in pixels up from the bottom edge.
    int TickLength(int x) const {
        int n = 0;
        while (n < 16 && At(x, n + 1) == kTick)
            ++n;
        return n;
    }
    CRuler* ruler_ = nullptr;
    CRuler* vertical_ = nullptr;
};

TEST_F(Rulers, AnInchScaleAt75DpiHasNoSixteenthsAndALabelEveryInch) {
    DrawScale(kRulerInches, 75);
    // Step 4.6875: sixteenths none, eighths 3 units, quarters 4, halves 5, inches 8 (the whole
    // height), each at the truncated position.
    EXPECT_EQ(TickLength(4), 0);   // 1/16
    EXPECT_EQ(TickLength(9), 6);   // 1/8
    EXPECT_EQ(TickLength(14), 0);  // 3/16
    EXPECT_EQ(TickLength(18), 8);  // 1/4
    EXPECT_EQ(TickLength(37), 10); // 1/2
    EXPECT_EQ(TickLength(75), 16); // 1 inch
    EXPECT_EQ(At(20, 1), kRulerGrey);
    EXPECT_EQ(ruler_->GetLabels(), (std::vector<std::string>{"1", "2", "3", "4"}));
    // The label "1" sits just left of its tick, dark on the ruler's grey.
    int dark = 0;
    for (int x = 64; x < 74; ++x)
        for (int y = 5; y <= 16; ++y)
            dark += At(x, y) != kRulerGrey;
    EXPECT_GT(dark, 3);
}

TEST_F(Rulers, TheCentimetreLabelsSpreadOutOnALongRuler) {
    // 300 pixels at 63.5 dpi are 12 centimetres: the multiplier stays 0 (1 rounded down to
    // even), a label every centimetre.
    DrawScale(kRulerCentimeters, 63.5);
    EXPECT_EQ(CRuler::GetLabelAdjust(), 0);
    ASSERT_EQ(ruler_->GetLabels().size(), 13u);
    EXPECT_EQ(ruler_->GetLabels()[1], "2");
    // At 30 dpi they are 25.4 centimetres: labels every 2 centimetres.
    DrawScale(kRulerCentimeters, 30);
    EXPECT_EQ(CRuler::GetLabelAdjust(), 2);
    ASSERT_GE(ruler_->GetLabels().size(), 2u);
    EXPECT_EQ(ruler_->GetLabels()[0], "2");
    EXPECT_EQ(ruler_->GetLabels()[1], "4");
}

TEST_F(Rulers, PixelLabelsBeyondTheLimitAreDrawnAsAtTheLimitAndMultiplied) {
    DrawScale(kRulerPixels, 75, 1200);
    const std::vector<std::string> at1200 = ruler_->GetLabels();
    EXPECT_EQ(at1200, (std::vector<std::string>{"1200", "2400", "3600", "4800"}));
    DrawScale(kRulerPixels, 75, 2400);
    EXPECT_EQ(ruler_->GetLabels(), (std::vector<std::string>{"2400", "4800", "7200", "9600"}));
    // At 75 dpi a label every 100 output pixels (10 ticks of 10).
    DrawScale(kRulerPixels, 75, 75);
    EXPECT_EQ(ruler_->GetLabels(), (std::vector<std::string>{"100", "200", "300"}));
    EXPECT_EQ(TickLength(100), 16);
    EXPECT_EQ(TickLength(50), 8); // the half: 4 units
    EXPECT_EQ(TickLength(30), 6);
}

TEST_F(Rulers, TheMarkerFollowsThePointerOnlyInCropState) {
    DrawScale(kRulerInches, 75);
    const uint32_t before = At(123, 3);
    ruler_->SetMousePosition(Port(123, 80));
    EXPECT_EQ(ruler_->GetMarkerPos(), 123);
    EXPECT_EQ(vertical_->GetMarkerPos(), -1) << "not yet told";
    vertical_->SetMousePosition(Port(123, 80));
    EXPECT_EQ(vertical_->GetMarkerPos(), 80);
    // The marker line crosses the ruler in the grey pattern.
    int changed = 0;
    for (int y = 1; y <= 16; ++y)
        changed += At(123, y) != (y == 3 ? before : At(124, y));
    EXPECT_GE(changed, 6);
    // Outside the ruled view: gone.
    ruler_->SetMousePosition(Point{2, 2});
    EXPECT_EQ(ruler_->GetMarkerPos(), -1);
    EXPECT_EQ(At(123, 3), before);
    // In move state nothing is drawn.
    view_->SetViewState(kViewMoveImage);
    ruler_->SetMousePosition(Port(150, 80));
    EXPECT_EQ(ruler_->GetMarkerPos(), -1);
}

class PreviewFrame : public PreviewViewTest {};

TEST_F(PreviewFrame, BevelledWhenActiveDimmedWhenNotShadowedOnlyWithTheScroller) {
    auto* frame = new CPreviewFrame(PaneInfoIn(window_.get(), 'PFrm', 40, 40, 200, 150));
    auto* area = new LView(PaneInfoIn(frame, 'Imge', 20, 20, 160, 110));
    auto* scroller = new CImageScroller(PaneInfoIn(area, 'ImgS', 0, 0, 160, 110));
    (void)scroller;
    auto pixel = [&](int h, int v) {
        return fv::test::WindowPixel(window_->GetMacWindow(), short(h), short(v));
    };
    frame->Draw(nullptr);
    EXPECT_EQ(pixel(40, 80), 0x888888u);  // left side, ramp 7
    EXPECT_EQ(pixel(239, 80), 0xFFFFFFu); // right side, ramp 0
    EXPECT_EQ(pixel(239, 40), 0xBBBBBBu); // corner, ramp 4
    EXPECT_EQ(pixel(41, 80), 0x000000u);  // frame, ramp 13
    EXPECT_EQ(pixel(50, 50), 0xAAAAAAu);  // inside, ramp 5
    // Around the preview area (60..220 x 60..170) a frame a pixel out, and a shadow of 3
    // below and right of it.
    EXPECT_EQ(pixel(120, 170), 0x000000u);
    EXPECT_EQ(pixel(120, 172), 0x888888u);
    EXPECT_EQ(pixel(222, 100), 0x888888u);
    EXPECT_EQ(pixel(224, 100), 0xAAAAAAu);

    frame->Deactivate();
    frame->Draw(nullptr);
    EXPECT_EQ(pixel(41, 80), 0x555555u); // dimmed frame, ramp 10
    EXPECT_NE(pixel(40, 80), 0x888888u);
    frame->Activate();
    frame->Draw(nullptr);
    EXPECT_EQ(pixel(41, 80), 0x000000u);

    // Without the scroller showing, no shadow: the grey of the inside.
    scroller->Hide();
    frame->Draw(nullptr);
    EXPECT_EQ(pixel(120, 172), 0xAAAAAAu);
    EXPECT_EQ(pixel(222, 100), 0xAAAAAAu);
}

} // namespace
