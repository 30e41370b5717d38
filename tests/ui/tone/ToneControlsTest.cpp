// The tone windows' slider, curve view and levels handle strip, alone in a window: their
// geometry, what a scripted mouse makes them broadcast, and the curve view's pixels.
#include "ToneWindowFixture.h"

#include "classlib/LWindow.h"
#include "ui/tone/windows/CFVSlider.h"
#include "ui/tone/windows/CGammaView.h"
#include "ui/tone/windows/CHistControl.h"

#include <map>
#include <vector>

namespace {

using namespace fv::test;

// Every broadcast with the byte or long its parameter points to (-1 for none).
class Heard : public LListener {
public:
    // The flag has to match the control listened to: the slider's parameter points to an SInt32,
    // the levels strip's to a single byte. With the wrong setting the value would be read at the
    // wrong width.
    explicit Heard(bool bytes) : bytes_(bytes) {}
    void ListenToMessage(MessageT message, void* param) override {
        long value = -1;
        if (param)
            value =
                bytes_ ? long(*static_cast<uint8_t*>(param)) : long(*static_cast<SInt32*>(param));
        // The value is copied during the call, so the list stays right when the control later
        // changes what the pointer leads to.
        heard.emplace_back(message, value);
    }
    int Count(MessageT m) const {
        int n = 0;
        for (const auto& [message, value] : heard)
            n += message == m;
        return n;
    }
    std::vector<std::pair<MessageT, long>> heard;

private:
    bool bytes_;
};

class ToneControls : public ToneWindowTest {
protected:
    void SetUp() override {
        // The base fixture comes first, because the window is built with top_ as its commander.
        // TearDown goes the other way and drops the window before the base cleans up.
        ToneWindowTest::SetUp();
        SPaneInfo info;
        info.width = 340;
        info.height = 220;
        info.left = 50;
        info.top = 60;
        window_ = std::make_unique<LWindow>(info, SWindowInfo{}, &top_);
        window_->Show();
    }
    void TearDown() override {
        window_.reset();
        ToneWindowTest::TearDown();
    }
    // Places a pane in the window and completes it; further arguments go to the pane's constructor
    // after its pane info. The window, as the pane's super view, deletes it, so tests must not.
    // The pane ID 'pane' is also the message the slider broadcasts.
    template <class P, class... Args>
    P* Make(short left, short top, short width, short height, Args... args) {
        auto* pane = new P(PaneInfoIn(window_.get(), 'pane', left, top, width, height), args...);
        pane->FinishCreate();
        return pane;
    }
    uint32_t At(int h, int v) const {
        return WindowPixel(window_->GetMacWindow(), short(h), short(v));
    }

    std::unique_ptr<LWindow> window_;
};

TEST_F(ToneControls, SliderGeometryOnA269PixelFrame) {
    auto* slider = Make<CFVSlider>(20, 30, 269, 18, 0, 255, 128);
    Rect r;
    slider->GetHandleRect(r, 0);
    // The handle reaches 8 pixels left of its value's position and 7 right of it, 15 in all. For
    // value 0 that is 19 to 34 in the window.
    EXPECT_EQ(r.left, 20 + 7 - 8);
    EXPECT_EQ(r.right, 20 + 7 + 7);
    slider->GetHandleRect(r, 255);
    EXPECT_EQ(r.left + 8 - 20, 261);
    // Positions to values: value 0 sits at 7, and the mouse never gives less than the minimum
    // nor more than the maximum.
    EXPECT_EQ(slider->DPtoLP(7), 0);
    // Position 0 lies left of value 0's place at 7 and would come out negative without the limit.
    EXPECT_EQ(slider->DPtoLP(0), 0);
    EXPECT_EQ(slider->DPtoLP(107), (100 * 256) / 255);
    // (268 − 7) × 256 / 255 is 262 before it is held to 255.
    EXPECT_EQ(slider->DPtoLP(268), 255);
    // Only the mouse clamps.
    slider->SetValue(300);
    EXPECT_EQ(slider->GetValue(), 300);
}

TEST_F(ToneControls, SliderClicksAndDragsBroadcastAsAUserExpects) {
    auto* slider = Make<CFVSlider>(20, 30, 269, 18, 0, 255, 128);
    Heard heard(false);
    slider->AddListener(&heard);
    Rect thumb;
    slider->GetHandleRect(thumb, 128);
    // The handle's left edge plus 8 is the exact position of the value, so the press itself asks
    // for no change.
    const Point onThumb{35, short(thumb.left + 8)};

    Drag(window_.get(), slider, onThumb, {});
    EXPECT_TRUE(heard.heard.empty()) << "a click on the thumb that does not move says nothing";

    // Position 107 in the slider is left of the thumb, whose value 128 sits at about 134. The
    // click jumps to value 100 and is heard once, with no end message.
    const Point beside{35, short(20 + 107)};
    Drag(window_.get(), slider, beside, {});
    ASSERT_EQ(heard.heard.size(), 1u);
    EXPECT_EQ(heard.heard[0], std::make_pair(MessageT('pane'), long((100 * 256) / 255)));
    EXPECT_EQ(slider->GetValue(), (100 * 256) / 255);

    heard.heard.clear();
    slider->GetHandleRect(thumb, slider->GetValue());
    const short at = short(thumb.left + 8);
    Drag(window_.get(), slider, Point{35, at},
         {Point{36, short(at + 10)}, Point{36, short(at + 20)}, Point{36, 400}});
    // One message for each of the three moves and one for the release. The last move, to 400, is
    // far past the slider's right edge at 289; the release has no parameter and is therefore noted
    // as -1.
    ASSERT_EQ(heard.heard.size(), 4u);
    EXPECT_EQ(heard.heard[2].second, 255) << "dragged past the end, the maximum";
    EXPECT_EQ(heard.heard[3], std::make_pair(MessageT('pane'), -1L)) << "the end of the drag";
    EXPECT_FALSE(slider->IsTracking());
}

TEST_F(ToneControls, CurveViewHistogramBarsAndThresholdLine) {
    auto* view = Make<CGammaView>(10, 10, 152, 152, uint32_t(CGammaView::kHistogramCurves));
    // Plot: the frame inset by 2, 148 x 148 from (12, 12).
    const int left = 12, bottom = 160, height = 148;
    uint32_t counts[256] = {};
    counts[100] = 100; // 2 % of 5000
    counts[200] = 50;  // 1 %
    // Level 0 takes the rest, so that the total is 5000 and the other two counts are round
    // percentages.
    counts[0] = 4850;
    view->SetActiveChannel(0);
    view->SetHistogram(0, counts, false);
    view->Draw(nullptr);
    const int x100 = left + (148 * 100) / 256, x200 = left + (148 * 200) / 256;
    // A fiftieth of the total, here 100, is the count that fills the plot's height. The bar tops
    // below come to row 160 − 147 × 100 / 100 = 13 and row 160 − 147 × 50 / 100 = 87.
    const int s = 5000 / 50;
    EXPECT_EQ(At(x100, bottom - 1), 0x000000u);
    EXPECT_EQ(At(x100, bottom - (height - 1) * 100 / s), 0x000000u) << "2 % reaches the top";
    const int top200 = bottom - (height - 1) * 50 / s;
    EXPECT_EQ(At(x200, top200), 0x000000u);
    EXPECT_NE(At(x200, top200 - 2), 0x000000u) << "1 % reaches half way";
    EXPECT_EQ(At(left + 148 * 50 / 256, bottom - 3), 0xDDDDDDu) << "an empty level has no bar";

    // Nothing counted: no bars and no division by zero.
    uint32_t none[256] = {};
    view->SetHistogram(0, none, false);
    view->Draw(nullptr);
    EXPECT_EQ(At(x100, bottom - 3), 0xDDDDDDu);

    auto* threshold =
        Make<CGammaView>(170, 10, 152, 152, uint32_t(CGammaView::kHistogramThreshold));
    threshold->SetThreshold(0, false);
    threshold->Draw(nullptr);
    // This view's frame starts at 170, so its plot starts at 172.
    EXPECT_EQ(At(172, 100), 0xFF0000u) << "threshold 0: the line at the plot's left edge";
    EXPECT_EQ(At(173, 100), 0xDDDDDDu) << "and nothing shaded";
    threshold->SetThreshold(100, false);
    threshold->Draw(nullptr);
    // Level 100 is drawn at 172 + 148 × 100 / 256 = 229.
    EXPECT_EQ(At(172 + (148 * 100) / 256, 100), 0xFF0000u);
    // The exact shade is left open; only its low byte has to be darker than the plain plot's.
    const uint32_t shaded = At(180, 100);
    EXPECT_LT(shaded & 0xFF, 0xDDu) << "left of the line the plot is darkened";
    EXPECT_EQ(At(172 + (148 * 100) / 256 + 4, 100), 0xDDDDDDu);
}

TEST_F(ToneControls, HistControlKeepsItsGapsAndMidtoneRatio) {
    // 270 wide: 256 pixels of active width, one level per pixel.
    auto* strip = Make<CHistControl>(15, 170, 270, 18);
    strip->SetShadow(100, true);
    // The midtone keeps its share of the span: 155 / 1.984 is 78.1, rounded to 78 and added to the
    // shadow.
    EXPECT_EQ(strip->GetMidtone(), 178) << "100 + trunc(0.5 + 155 / (256 / 129))";

    auto* other = Make<CHistControl>(15, 195, 270, 18);
    other->SetHighlight(200, true);
    // 200 / 1.984 = 100.8 rounds to 101. The next strip has a ratio of 1.992 and gets 100.4, so
    // this one level tells the two ratios apart.
    EXPECT_EQ(other->GetMidtone(), 101) << "with the initial ratio 256 / 129";
    auto* third = Make<CHistControl>(15, 195, 270, 18);
    // Setting the midtone stores a new ratio even though 128 is a round middle value, and the
    // highlight change after it uses that ratio.
    third->SetMidtone(128, true);
    third->SetHighlight(200, true);
    EXPECT_EQ(third->GetMidtone(), 100) << "with the ratio 255 / 128";

    // The shadow handle dragged past the highlight stops 10 below it, and pushes the midtone
    // to stay 5 inside.
    auto* drag = Make<CHistControl>(15, 150, 270, 18);
    Heard heard(true);
    drag->AddListener(&heard);
    // Level n sits at 15 + 7 + n, so the press is one pixel off the shadow at 0 and still takes
    // its handle. The last move asks for 250, but the highlight at 255 limits the shadow to 245,
    // and the midtone goes to 250.
    Drag(window_.get(), drag, Point{155, 15 + 8}, {Point{155, 100}, Point{155, 15 + 7 + 250}});
    EXPECT_EQ(drag->GetShadow(), 245);
    EXPECT_EQ(drag->GetMidtone(), 250);
    EXPECT_EQ(drag->GetHighlight(), 255);
    EXPECT_EQ(heard.Count(CHistControl::msg_ShadowChanged), 2);
    // The end message comes last and has no parameter.
    EXPECT_EQ(heard.heard.back(), std::make_pair(CHistControl::msg_DragEnded, -1L));
    EXPECT_EQ(drag->GetTrackHandle(), CHistControl::kNone);

    // A midtone drag sets the ratio from its result.
    auto* mid = Make<CHistControl>(15, 130, 270, 18);
    // The press is on the midtone's starting level 128, and the move takes it to 64.
    Drag(window_.get(), mid, Point{135, 15 + 7 + 128}, {Point{135, 15 + 7 + 64}});
    EXPECT_EQ(mid->GetMidtone(), 64);
    EXPECT_DOUBLE_EQ(mid->GetMidRatio(), 255.0 / 64.0);

    // Released where it was pressed: no end message.
    heard.heard.clear();
    // The shadow was left at 245 and the press is one pixel beside it. The list is emptied first,
    // because the earlier drag left its own end message there.
    Drag(window_.get(), drag, Point{155, short(15 + 7 + 245 + 1)}, {});
    EXPECT_EQ(heard.Count(CHistControl::msg_DragEnded), 0);
}

} // namespace
