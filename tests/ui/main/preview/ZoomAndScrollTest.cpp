// The view in its scroller: the five zoom steps and where a zoom scrolls to, the scroll bars
// that show only while zoomed and their buttons for short bars, and the view's broadcasts as a
// session of work gives them.
#include "PreviewFixture.h"

#include "toolbox/Clock.h"
#include "ui/main/preview/CRectTracker.h"
#include "ui/main/preview/UPreviewDrawing.h"

#include <algorithm>
#include <functional>

namespace {

using fv::test::PreviewViewTest;

class ScrolledPreview : public PreviewViewTest {
protected:
    ScrolledPreview() { scrolled_ = true; }

    SPoint32 Scroll() const {
        SPoint32 at{};
        view_->GetScrollPosition(at);
        return at;
    }
    SDimension16 Frame() const {
        SDimension16 size{};
        view_->GetFrameSize(size);
        return size;
    }
};

TEST_F(ScrolledPreview, FiveZoomStepsScrollAroundThePointWithinTheImage) {
    // Unzoomed the bars hide and the view fills the scroller.
    EXPECT_FALSE(scroller_->BarsShown());
    EXPECT_EQ(Frame().width, kWidth);
    EXPECT_EQ(Frame().height, kHeight);
    SDimension32 image{};
    view_->GetImageSize(image);
    EXPECT_EQ(image.width, 300);
    EXPECT_EQ(image.height, 200);

    // Zoomed in near the bottom-right corner: ratio 1.5, bars shown, the view 285 x 185, its
    // image (285 + 15) x 1.5 by (185 + 15) x 1.5, scrolled as far as the image reaches.
    view_->HandleZoom(Port(290, 190), kZoomIn);
    EXPECT_TRUE(scroller_->BarsShown());
    EXPECT_EQ(Frame().width, kWidth - 15);
    view_->GetImageSize(image);
    EXPECT_EQ(image.width, 450);
    EXPECT_EQ(image.height, 300);
    EXPECT_EQ(Scroll().h, 450 - 285);
    EXPECT_EQ(Scroll().v, 300 - 185);
    EXPECT_EQ(scroller_->GetHorizontalBar()->GetValue(), 165);
    EXPECT_EQ(scroller_->GetVerticalBar()->GetMaxValue(), 115);
    ASSERT_EQ(log_.zoom, (std::vector<double>{1.5}));

    // On to step 4 from the centre; a fifth zoom in changes and tells nothing.
    for (int i = 0; i < 4; ++i)
        view_->ExecZoom(1);
    EXPECT_EQ(view_->GetZoomStep(), 4);
    EXPECT_EQ(log_.zoom, (std::vector<double>{1.5, 2.0, 3.0, 4.0}));
    view_->SetViewState(kViewZoom);
    view_->AdjustMouseSelf(Port(10, 10));
    EXPECT_EQ(fv::preview::CurrentPointerShape(), 16004);

    // Back to 1.0: bars hidden, the image the frame's size, at the origin.
    view_->ResetZoom(false);
    EXPECT_EQ(log_.zoom.back(), 1.0);
    EXPECT_FALSE(scroller_->BarsShown());
    view_->GetImageSize(image);
    EXPECT_EQ(image.width, 300);
    EXPECT_EQ(Scroll().h, 0);
    // Zoom out at step 0 does nothing; the cursor shows it with Option held.
    const size_t told = log_.zoom.size();
    view_->HandleZoom(Port(100, 100), kZoomOut);
    EXPECT_EQ(log_.zoom.size(), told);
    fv::events::SetInputState(Point{0, 0}, optionKey, false);
    view_->AdjustMouseSelf(Port(10, 10));
    EXPECT_EQ(fv::preview::CurrentPointerShape(), 16004);
    fv::events::SetInputState(Point{0, 0}, 0, false);

    // Near the top-left corner the scroll stays at the origin.
    view_->HandleZoom(Port(5, 5), kZoomIn);
    EXPECT_EQ(Scroll().h, 0);
    EXPECT_EQ(Scroll().v, 0);
}

TEST_F(ScrolledPreview, HidingOrShowingTheBarsTwiceResizesTheViewOnce) {
    scroller_->HideScrollBars();
    EXPECT_EQ(Frame().width, kWidth);
    scroller_->ShowScrollBars();
    scroller_->ShowScrollBars();
    EXPECT_EQ(Frame().width, kWidth - 15);
    EXPECT_EQ(Frame().height, kHeight - 15);
    scroller_->HideScrollBars();
    scroller_->HideScrollBars();
    EXPECT_EQ(Frame().height, kHeight);
}

TEST_F(ScrolledPreview, TheThirteenBroadcastsInTheOrderAUserMeetsThem) {
    // The crop set by the owner, a new frame drawn, the frame moved.
    view_->SetCropRect(TRect<double>(160, 120, 310, 320), false);
    Drag(Port(20, 20), {Port(40, 40), Port(60, 60)});
    Drag(Port(40, 40), {Port(45, 45), Port(50, 50)});
    // Zoomed, then the image moved by hand.
    view_->ExecZoom(1);
    view_->SetViewState(kViewMoveImage);
    Drag(Port(100, 100), {Port(90, 95), Port(80, 90)});
    // A colour point picked (the pointer reported while it is pressed), pixel fetching ended.
    view_->SetViewState(kViewPointBlack);
    Click(Port(30, 30));
    view_->SetFetchPixelMode(true);
    view_->SetFetchPixelMode(false);
    // A double click on the frame in crop state, unzoomed.
    view_->ResetZoom(false);
    view_->SetViewState(kViewCrop);
    Click(Port(50, 50));
    Click(Port(50, 50));
    // Without removal, a plain click on nothing: unchanged, and empty.
    view_->SetCropRect(TRect<double>(), false);
    view_->SetRemovalCropMode(0);
    Click(Port(250, 170));
    // Multi-crop: one frame clicked and deleted.
    view_->SetMultiCropMode(true, false);
    TArray<Rect> list;
    list.AddItem(Rect{40, 25, 120, 100});
    view_->SetCropTARect(list, false);
    Click(Port(30, 30));
    EventRecord key{};
    key.what = keyDown;
    key.message = 8;
    view_->HandleKeyPress(key);

    std::vector<std::string> firsts;
    for (const std::string& code : log_.codes)
        if (std::find(firsts.begin(), firsts.end(), code) == firsts.end())
            firsts.push_back(code);
    EXPECT_EQ(firsts, (std::vector<std::string>{"mCCd", "mCVw", "mCCi", "mTIV", "mZom", "mSIV",
                                                 "mPCi", "mPSL", "mSPx", "mDbl", "mNRc", "mDcs",
                                                 "mEMC"}));
    // The image moved by (100 - 90, 100 - 95) and then (90 - 80, 95 - 90).
    EXPECT_EQ(log_.Count("mSIV"), 2u);
    // The picked point: a rectangle of no size at the click, in frame units (zoomed 1.5).
    const TRect<double> picked = log_.Last("mPSL");
    EXPECT_EQ(picked.top, picked.bottom);
    EXPECT_EQ(picked.left, picked.right);
}

TEST_F(PreviewViewTest, AColourAreaDraggedIsPickedWhole) {
    view_->SetViewState(kViewPointArea);
    Drag(Port(30, 20), {Port(60, 40), Port(90, 60)});
    EXPECT_EQ(log_.Last("mPSL"), TRect<double>(55, 60, 145, 140));
    // The temporary tracker leaves the crop alone.
    EXPECT_EQ(Sel(), Rect{});
}

class ScrollButtons : public PreviewViewTest {};

TEST_F(ScrollButtons, AShortBarGivesWayToItsButtonsAt54Pixels) {
    // A vertical bar of exactly 54 pixels (71 - 2 - 15) stays.
    auto* scroller = new CImageScroller(PaneInfoIn(window_.get(), 0, 10, 10, 100, 71));
    scroller->CheckScrollBars();
    EXPECT_TRUE(scroller->GetVerticalBar()->IsVisibleSelf());
    EXPECT_FALSE(scroller->GetVerticalButton()->IsVisibleSelf());
    scroller->ResizeFrameBy(0, -1, false);
    EXPECT_FALSE(scroller->GetVerticalBar()->IsVisibleSelf());
    EXPECT_TRUE(scroller->GetVerticalButton()->IsVisibleSelf());
    // Grown back to 54 nothing changes; beyond it the bar returns.
    scroller->ResizeFrameBy(0, 1, false);
    EXPECT_TRUE(scroller->GetVerticalButton()->IsVisibleSelf());
    scroller->ResizeFrameBy(0, 1, false);
    EXPECT_TRUE(scroller->GetVerticalBar()->IsVisibleSelf());
    EXPECT_FALSE(scroller->GetVerticalButton()->IsVisibleSelf());
    // The horizontal bar by its width: 70 - 2 - 15 = 53.
    EXPECT_TRUE(scroller->GetHorizontalBar()->IsVisibleSelf());
    scroller->ResizeFrameBy(-30, 0, false);
    EXPECT_FALSE(scroller->GetHorizontalBar()->IsVisibleSelf());
    EXPECT_TRUE(scroller->GetHorizontalButton()->IsVisibleSelf());
}

struct Steps : LListener {
    void ListenToMessage(MessageT message, void* param) override {
        if (message != CScrollButton::msg_ScrollStep)
            return;
        parts.push_back(static_cast<CScrollButton::SScrollStep*>(param)->part);
        if (releaseAfter != 0 && parts.size() == releaseAfter)
            onRelease();
    }
    std::vector<SInt16> parts;
    size_t releaseAfter = 0;
    std::function<void()> onRelease;
};

TEST_F(ScrollButtons, HoldingTheDownHalfStepsTheBarOnEveryPassUntilRelease) {
    auto* scroller = new CImageScroller(PaneInfoIn(window_.get(), 0, 10, 10, 100, 60));
    scroller->CheckScrollBars();
    CScrollButton* button = scroller->GetVerticalButton();
    ASSERT_TRUE(button->IsVisibleSelf());
    LScrollBar* bar = scroller->GetVerticalBar();
    bar->SetMaxValue(100);
    Steps steps;
    bar->AddListener(&steps);
    Rect frame{};
    button->CalcPortFrameRect(frame);
    // The lower half, held through three passes of the loop after the press.
    const Point press{short(frame.bottom - 4), short(frame.left + 7)};
    const Point global = fv::test::GlobalOf(window_->GetMacWindow(), press.h, press.v);
    for (int i = 0; i < 3; ++i)
        fv::test::PostMouse(kEventMouseDragged, global);
    fv::test::PostMouse(kEventMouseUp, global);
    SMouseDownEvent down{};
    down.wherePort = press;
    down.macEvent.where = global;
    button->Click(down);
    EXPECT_EQ(bar->GetValue(), 4);
    EXPECT_EQ(steps.parts, (std::vector<SInt16>{21, 21, 21, 21}));
    EXPECT_EQ(button->GetPressedHalf(), 0);
    // The upper half steps back.
    const Point up{short(frame.top + 3), short(frame.left + 7)};
    fv::test::PostMouse(kEventMouseUp, fv::test::GlobalOf(window_->GetMacWindow(), up.h, up.v));
    down.wherePort = up;
    button->Click(down);
    EXPECT_EQ(bar->GetValue(), 3);
    EXPECT_EQ(steps.parts.back(), 20);
    // Arrow squares: 7 x 7, centred, a pixel low.
    Rect arrow{};
    CScrollButton::CalcArrowRect(Rect{0, 0, 20, 15}, arrow);
    EXPECT_EQ(arrow, (Rect{7, 4, 14, 11}));
}

} // namespace

namespace {

TEST_F(ScrollButtons, AButtonHeldStillGoesOnStepping) {
    fv::clock::ScopedSimulatedTime time;
    auto* scroller = new CImageScroller(PaneInfoIn(window_.get(), 0, 10, 10, 100, 60));
    scroller->CheckScrollBars();
    CScrollButton* button = scroller->GetVerticalButton();
    LScrollBar* bar = scroller->GetVerticalBar();
    bar->SetMaxValue(100);
    Rect frame{};
    button->CalcPortFrameRect(frame);
    const Point press{short(frame.bottom - 4), short(frame.left + 7)};
    const Point global = fv::test::GlobalOf(window_->GetMacWindow(), press.h, press.v);
    // The button is held without a move; the user lets go after the fifth step.
    fv::events::SetInputState(global, 0, true);
    Steps steps;
    steps.releaseAfter = 5;
    steps.onRelease = [&] {
        fv::events::SetInputState(global, 0, false);
        fv::test::PostMouse(kEventMouseUp, global);
    };
    bar->AddListener(&steps);
    SMouseDownEvent down{};
    down.wherePort = press;
    down.macEvent.where = global;
    button->Click(down);
    EXPECT_EQ(bar->GetValue(), 5);
    EXPECT_EQ(steps.parts.size(), 5u);
}

} // namespace
