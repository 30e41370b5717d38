/*
 * Keeps two scroll bars, two arrow buttons and an image view laid out together inside a one-pixel
 * border, and passes the scroll position between them. AdjustScrollBars copies the view's size and
 * position into the bars, and a message from a bar comes back through ListenToMessage, which
 * scrolls the view; mAdjusting keeps the first direction from setting off the second. mBarsShown
 * records whether room is set aside for the bars, while CheckScrollBars settles for each direction
 * whether the bar or its button fills that room. A button never touches the view: it changes its
 * bar's value, so the bar stays the one holder of the position even while hidden.
 */
#include "ui/main/preview/CImageScroller.h"

#include "toolbox/Appearance.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/preview/UPreviewDrawing.h"

#include <algorithm>

namespace {

Rect FrameOf(const LPane* pane) {
    Rect r{};
    pane->CalcPortFrameRect(r);
    return r;
}

} // namespace

CScrollButton::CScrollButton(const SPaneInfo& inPaneInfo, unsigned char vertical, LScrollBar* bar)
    : LPane(inPaneInfo), mScrollBar(bar), mVertical(vertical != 0) {}

// Lays the button exactly over its bar, so either can stand in for the other. The bar must exist
// and have its final frame, as both its superview and its rectangle are read here.
CScrollButton* CScrollButton::CreateScrollButton(unsigned char vertical, LScrollBar* bar) {
    LView* super = bar->GetSuperView();
    const Rect barFrame = FrameOf(bar);
    Rect superFrame{};
    if (super)
        super->CalcPortFrameRect(superFrame);
    // Both frames are in port coordinates, so the superview's corner is subtracted to place the
    // button within it. Without a superview that corner stays 0, 0.
    SPaneInfo info = PaneInfoIn(super, 0, barFrame.left - superFrame.left,
                                barFrame.top - superFrame.top,
                                SInt16(barFrame.right - barFrame.left),
                                SInt16(barFrame.bottom - barFrame.top));
    // The button starts hidden because the bar is what shows first; CheckScrollBars swaps them
    // when needed.
    info.visible = false;
    info.enabled = true;
    return new CScrollButton(info, vertical, bar);
}

void CScrollButton::CalcButtonRect(const Rect& frame, Rect& first, Rect& second) const {
    first = frame;
    second = frame;
    if (mVertical) {
        // The halves share this edge, and an odd pixel goes to the second: a frame from 10 to 41
        // splits at 25, into 15 and 16 pixels. PtInRect leaves out the bottom and right edges, so
        // a point on the split counts as the second half only.
        first.bottom = short(frame.top + (frame.bottom - frame.top) / 2);
        second.top = first.bottom;
    } else {
        first.right = short(frame.left + (frame.right - frame.left) / 2);
        second.left = first.right;
    }
}

// Centres a 7 by 7 box in the half, one pixel below the middle. A half 15 wide and 20 high gives
// offsets of 4 from the left and 6 + 1 = 7 from the top.
void CScrollButton::CalcArrowRect(const Rect& half, Rect& arrow) {
    const short left = short(half.left + (half.right - half.left - 7) / 2);
    const short top = short(half.top + (half.bottom - half.top - 7) / 2 + 1);
    arrow = Rect{top, left, short(top + 7), short(left + 7)};
}

int32_t CScrollButton::HalfAt(Point port) const {
    Rect first{}, second{};
    CalcButtonRect(mFrame, first, second);
    if (PtInRect(port, &first))
        return 1;
    if (PtInRect(port, &second))
        return 2;
    return 0;
}

void CScrollButton::ClickSelf(const SMouseDownEvent& inMouseDown) {
    if (HalfAt(inMouseDown.wherePort) == 0)
        return;
    // Held still, the button goes on stepping a few times a second.
    fv::preview::StMouseTracking mouse(GetMacWindow(), inMouseDown.wherePort, 4.0 / 60);
    Point at{};
    // No real pointer position matches this, so the first pass counts as a move and sets
    // mPressedHalf.
    Point last{-32768, -32768};
    bool held = true;
    while (mouse.Next(at, held) && held) {
        if (at.h != last.h || at.v != last.v) {
            mPressedHalf = HalfAt(at);
            last = at;
            Draw(nullptr);
            fv::preview::FlushArea(this, mFrame);
        }
        // Sliding off both halves makes this 0, which pauses the stepping without ending the
        // tracking; sliding back on resumes it.
        if (mPressedHalf != 0 && mScrollBar) {
            mScrollBar->SetValue(mScrollBar->GetValue() + (mPressedHalf == 1 ? -1 : 1));
            SScrollStep step{mScrollBar, SInt16(mPressedHalf == 1 ? 20 : 21),
                             mScrollBar->GetValue()};
            // The scroller listens to the bar too, but its ListenToMessage drops this message, so
            // it is of use only to other listeners.
            mScrollBar->BroadcastMessage(msg_ScrollStep, &step);
        }
    }
    mPressedHalf = 0;
    Refresh();
}

void CScrollButton::DrawSelf() {
    Rect halves[2]{};
    CalcButtonRect(mFrame, halves[0], halves[1]);
    const bool live = IsEnabled() && IsActive();
    for (int i = 0; i < 2; ++i) {
        ThemeButtonDrawInfo info{};
        // mPressedHalf counts from 1 and leaves 0 for none, hence i + 1. The arrow below is drawn
        // in the same state as its half.
        info.state = mPressedHalf == i + 1 ? kThemeStatePressed
                     : live                ? kThemeStateActive
                                           : kThemeStateInactive;
        info.value = 0;
        info.adornment = kThemeAdornmentDefault;
        DrawThemeButton(&halves[i], kThemeSmallBevelButton, &info, nullptr, nullptr, nullptr, 0);
        Rect arrow{};
        CalcArrowRect(halves[i], arrow);
        const ThemeArrowOrientation way = mVertical ? (i == 0 ? kThemeArrowUp : kThemeArrowDown)
                                                    : (i == 0 ? kThemeArrowLeft : kThemeArrowRight);
        DrawThemePopupArrow(&arrow, way, kThemeArrow7pt, info.state, nullptr, 0);
    }
}

CImageScroller::CImageScroller(LStream* inStream) : LView(inStream) {
    SetClipsSubPanes(true);
    MakeBars();
}

CImageScroller::CImageScroller(const SPaneInfo& inPaneInfo) : LView(inPaneInfo) {
    SetClipsSubPanes(true);
    MakeBars();
}

void CImageScroller::MakeBars() {
    SDimension16 size{};
    GetFrameSize(size);
    const SInt16 b = kBarBreadth;
    // In a 200 by 100 scroller this bar spans 184 to 199 across and 1 to 84 down, and the
    // horizontal one starts at 84. That leaves the border free and a 15 by 15 corner, which
    // DrawSelf paints.
    mVerticalBar = new LScrollBar(
        PaneInfoIn(this, 0, size.width - 1 - b, 1, b, SInt16(size.height - 2 - b)),
        msg_VerticalBar, 0, 0, 0);
    mHorizontalBar = new LScrollBar(
        PaneInfoIn(this, 0, 1, size.height - 1 - b, SInt16(size.width - 2 - b), b),
        msg_HorizontalBar, 0, 0, 0);
    // An arrow click moves the zoomed preview by a few of its pixels, not by one.
    for (LScrollBar* bar : {mVerticalBar, mHorizontalBar}) {
        bar->SetSteps(kArrowStep, 0);
        bar->AddListener(this);
    }
    mBarsShown = true;
    mVertButton = CScrollButton::CreateScrollButton(1, mVerticalBar);
    mHorzButton = CScrollButton::CreateScrollButton(0, mHorizontalBar);
}

CImageView* CImageScroller::GetScrolledView() const {
    for (LPane* sub : mSubPanes)
        if (auto* view = dynamic_cast<CImageView*>(sub))
            return view;
    return nullptr;
}

void CImageScroller::HideScrollBars() {
    // The guard matters because the view is resized by a difference: a second call would grow it
    // by another 15 pixels each way.
    if (!mBarsShown)
        return;
    mVerticalBar->Hide();
    mHorizontalBar->Hide();
    mVertButton->Hide();
    mHorzButton->Hide();
    if (CImageView* view = GetScrolledView())
        view->ResizeFrameBy(kBarBreadth, kBarBreadth, true);
    mBarsShown = false;
}

void CImageScroller::ShowScrollBars() {
    if (mBarsShown)
        return;
    mVerticalBar->Show();
    mHorizontalBar->Show();
    if (CImageView* view = GetScrolledView())
        view->ResizeFrameBy(-kBarBreadth, -kBarBreadth, true);
    mBarsShown = true;
    // Both bars were just shown whatever their length, so a short one is now exchanged for its
    // button.
    CheckScrollBars();
}

// Each test asks first which of the pair is visible, so nothing appears while HideScrollBars has
// hidden both. A length of exactly 54 changes nothing: a scroller 70 high has a 53-pixel vertical
// bar and gets the button, and the bar returns only at a height of 72, with 55.
void CImageScroller::CheckScrollBars() {
    const Rect v = FrameOf(mVerticalBar);
    const Rect h = FrameOf(mHorizontalBar);
    const int vLength = v.bottom - v.top;
    const int hLength = h.right - h.left;
    if (mVerticalBar->IsVisibleSelf() && vLength < kShortestBar) {
        mVerticalBar->Hide();
        mVertButton->Show();
    } else if (mVertButton->IsVisibleSelf() && vLength > kShortestBar) {
        mVertButton->Hide();
        mVerticalBar->Show();
    }
    if (mHorizontalBar->IsVisibleSelf() && hLength < kShortestBar) {
        mHorizontalBar->Hide();
        mHorzButton->Show();
    } else if (mHorzButton->IsVisibleSelf() && hLength > kShortestBar) {
        mHorzButton->Hide();
        mHorizontalBar->Show();
    }
}

void CImageScroller::ResizeFrameBy(short dh, short dv, unsigned char refresh) {
    SDimension16 size{};
    GetFrameSize(size);
    ResizeFrameTo(SInt16(size.width + dh), SInt16(size.height + dv), refresh);
}

void CImageScroller::ResizeFrameTo(SInt16 inWidth, SInt16 inHeight, Boolean inRefresh) {
    SDimension16 before{};
    // Read before the base class resizes, since the bars and the view are all adjusted by the
    // difference from the old size.
    GetFrameSize(before);
    LView::ResizeFrameTo(inWidth, inHeight, inRefresh);
    const short dh = short(inWidth - before.width);
    const short dv = short(inHeight - before.height);
    // The bars keep to the right and bottom sides; the view grows with the scroller.
    mVerticalBar->MoveBy(dh, 0, false);
    mVerticalBar->ResizeFrameTo(CImageScroller::kBarBreadth,
                                SInt16(FrameOf(mVerticalBar).bottom - FrameOf(mVerticalBar).top + dv),
                                false);
    mHorizontalBar->MoveBy(0, dv, false);
    mHorizontalBar->ResizeFrameTo(
        SInt16(FrameOf(mHorizontalBar).right - FrameOf(mHorizontalBar).left + dh), kBarBreadth,
        false);
    // The buttons follow once the bars are placed, as they copy the bars' frames. Hidden bars are
    // moved and resized as well, which keeps the lengths CheckScrollBars measures up to date.
    for (CScrollButton* button : {mVertButton, mHorzButton}) {
        const LScrollBar* bar = button == mVertButton ? mVerticalBar : mHorizontalBar;
        const Rect to = FrameOf(bar);
        const Rect from = FrameOf(button);
        button->MoveBy(to.left - from.left, to.top - from.top, false);
        button->ResizeFrameTo(SInt16(to.right - to.left), SInt16(to.bottom - to.top), false);
    }
    if (CImageView* view = GetScrolledView())
        view->ResizeFrameBy(dh, dv, inRefresh);
    CheckScrollBars();
}

void CImageScroller::AdjustScrollBars() {
    CImageView* view = GetScrolledView();
    if (!view)
        return;
    SDimension32 image{};
    view->GetImageSize(image);
    SDimension16 frame{};
    view->GetFrameSize(frame);
    SPoint32 at{};
    view->GetScrollPosition(at);
    mAdjusting = true;
    // The range is the part of the image that does not fit: 500 pixels in a 300-pixel frame give 0
    // to 200, and a smaller image gives 0. The maximum is set ahead of the value so that the new
    // position is not held to the old range.
    mHorizontalBar->SetMaxValue(std::max<SInt32>(0, image.width - frame.width));
    mHorizontalBar->SetValue(at.h);
    mVerticalBar->SetMaxValue(std::max<SInt32>(0, image.height - frame.height));
    mVerticalBar->SetValue(at.v);
    mAdjusting = false;
}

void CImageScroller::ListenToMessage(MessageT inMessage, void*) {
    if (mAdjusting || (inMessage != msg_HorizontalBar && inMessage != msg_VerticalBar))
        return;
    CImageView* view = GetScrolledView();
    if (!view)
        return;
    SPoint32 at{};
    view->GetScrollPosition(at);
    if (inMessage == msg_HorizontalBar)
        view->ScrollPinnedImageBy(mHorizontalBar->GetValue() - at.h, 0, true);
    else
        view->ScrollPinnedImageBy(0, mVerticalBar->GetValue() - at.v, true);
}

void CImageScroller::DrawSelf() {
    Rect frame = mFrame;
    ForeColor(blackColor);
    PenNormal();
    FrameRect(&frame);
    if (mBarsShown) {
        InsetRect(&frame, 1, 1);
        Rect corner{short(frame.bottom - kBarBreadth), short(frame.right - kBarBreadth),
                    frame.bottom, frame.right};
        const RGBColor grey = fv::preview::RampGrey(2);
        RGBForeColor(&grey);
        PaintRect(&corner);
        ForeColor(blackColor);
    }
}
