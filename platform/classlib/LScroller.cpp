/*
 * Ties a vertical scroll bar to a pane that can scroll its image. The scroller makes the bar,
 * finds the pane by id and registers itself with it, after which control runs both ways. A new bar
 * value arrives as a message and goes on to ScrollImageTo; a change of image or frame size comes
 * through ImageChanged and makes AdjustScrollBar work out range, steps and value again. The
 * mAdjusting flag keeps the second path from setting off the first.
 */
#include "classlib/LScroller.h"

#include "classlib/LStream.h"

#include <algorithm>

namespace {

constexpr MessageT msg_ScrollBarMoved = 'sbar';

} // namespace

LScrollBar::LScrollBar(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
                       SInt32 inMinValue, SInt32 inMaxValue)
    : LControlPane(inPaneInfo, kControlScrollBarLiveProc, reinterpret_cast<const unsigned char*>(""),
                   inValueMessage, inValue, inMinValue, inMaxValue) {}

LScrollBar::LScrollBar(LStream* inStream) : LControlPane(inStream, kControlScrollBarLiveProc) {}

void LScrollBar::ClickSelf(const SMouseDownEvent& inMouseDown) {
    ControlRef control = GetControlHandle();
    const ControlPartCode part = TestControl(control, inMouseDown.wherePort);
    if (part == kControlNoPart)
        return;
    if (part == kControlIndicatorPart) {
        // The thumb follows the mouse; every move is a new value.
        TrackControl(control, inMouseDown.wherePort, nullptr);
        // Tracking moved the control's own value, so it is read back and passed through SetValue
        // for the pane to follow.
        SetValue(GetControl32BitValue(control));
        return;
    }
    // With no page step set, a range of 0 to 250 pages by 25, and a range under 10 still moves by
    // 1.
    const SInt32 page = mPageStep > 0 ? mPageStep : std::max<SInt32>(1, (mMaxValue - mMinValue) / 10);
    const SInt32 line = mLineStep > 0 ? mLineStep : 1;
    const SInt32 step = part == kControlUpButtonPart     ? -line
                        : part == kControlDownButtonPart ? line
                        : part == kControlPageUpPart     ? -page
                                                         : page;
    // Tracked without an action, the bar steps itself once; the pane's step replaces it.
    const SInt32 before = mValue;
    // No part is answered when the mouse is released away from the part pressed: the click is
    // dropped and the old value put back.
    if (TrackControl(control, inMouseDown.wherePort, nullptr) == kControlNoPart) {
        SetControl32BitValue(control, before);
        return;
    }
    SetControl32BitValue(control, before);
    SetValue(before + step);
}

void LScrollable::ImageChanged() {
    if (mScroller)
        mScroller->AdjustScrollBar();
}

LScroller::LScroller(const SPaneInfo& inPaneInfo, PaneIDT inScrollingPaneID, SInt16 inBarBreadth)
    : LView(inPaneInfo), mScrollingPaneID(inScrollingPaneID),
      mBarBreadth(std::max<SInt16>(inBarBreadth, 8)) {
    MakeBar();
}

LScroller::LScroller(LStream* inStream) : LView(inStream) {
    SInt32 id = 0;
    *inStream >> id >> mBarBreadth;
    mScrollingPaneID = id;
    // A narrower breadth is raised to 8, so 3 becomes 8 while 15 stays.
    mBarBreadth = std::max<SInt16>(mBarBreadth, 8);
    MakeBar();
}

void LScroller::MakeBar() {
    Rect frame{};
    CalcPortFrameRect(frame);
    SPaneInfo info{};
    info.paneID = 0;
    info.width = mBarBreadth;
    info.height = static_cast<SInt16>(frame.bottom - frame.top);
    // The bar sits flush with the right edge: in a frame 200 wide, a breadth of 15 puts its left
    // at 185.
    info.left = frame.right - frame.left - mBarBreadth;
    info.top = 0;
    info.superView = this;
    mBar = new LScrollBar(info, msg_ScrollBarMoved, 0, 0, 0);
    mBar->AddListener(this);
}

void LScroller::FinishCreateSelf() {
    mScrollable = dynamic_cast<LScrollable*>(FindPaneByID(mScrollingPaneID));
    if (mScrollable)
        mScrollable->SetScroller(this);
    AdjustScrollBar();
}

void LScroller::AdjustScrollBar() {
    // The pane may be added after the scroller was finished, so the lookup is repeated on each
    // call until it finds a pane that is also an LScrollable.
    if (!mScrollable) {
        mScrollable = dynamic_cast<LScrollable*>(FindPaneByID(mScrollingPaneID));
        if (mScrollable)
            mScrollable->SetScroller(this);
    }
    if (!mScrollable || !mBar)
        return;
    // Setting the bar below can send msg_ScrollBarMoved; while the flag is up ListenToMessage
    // ignores it, so the pane is not scrolled by its own update.
    mAdjusting = true;
    // The bar's maximum is the part of the image that does not fit: 500 in a frame of 200 gives
    // 300, and an image shorter than the frame gives 0.
    const SInt32 hidden =
        std::max<SInt32>(0, mScrollable->GetImageHeight() - mScrollable->GetFrameHeightForScrolling());
    mBar->SetMaxValue(hidden);
    // A page leaves one scroll unit of overlap: a frame of 200 with a unit of 20 moves by 180.
    mBar->SetSteps(mScrollable->GetScrollUnit(),
                   std::max<SInt32>(1, mScrollable->GetFrameHeightForScrolling() -
                                           mScrollable->GetScrollUnit()));
    mBar->SetValue(std::min(mScrollable->GetScrollTop(), hidden));
    // After the image shrinks, the old offset may be past the end: a top of 300 with only 100
    // hidden puts the bar at 100, and the image must be moved to match.
    if (mScrollable->GetScrollTop() > hidden)
        mScrollable->ScrollImageTo(hidden);
    mAdjusting = false;
}

void LScroller::ListenToMessage(MessageT inMessage, void* ioParam) {
    if (inMessage != msg_ScrollBarMoved || mAdjusting || !mScrollable || !ioParam)
        return;
    mScrollable->ScrollImageTo(*static_cast<SInt32*>(ioParam));
}
