// Scrolling: a scroll bar control, the panes whose image is larger than their frame
// (LScrollable), and the scroller view that ties a vertical scroll bar to such a pane.
//
// Layout descriptions: a scroll bar as a control (value message, value, minimum, maximum);
// a scroller as a view, then the pane id of its scrollable pane (32 bits) and the scroll
// bar's breadth (16 bits); the scroller makes its bar along its right edge.
#pragma once

#include "classlib/LControlPane.h"
#include "classlib/LListener.h"
#include "classlib/LView.h"

class LScrollBar : public LControlPane {
public:
    static constexpr ClassIDT class_ID = 'sbar';

    LScrollBar(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
               SInt32 inMinValue, SInt32 inMaxValue);
    explicit LScrollBar(LStream* inStream);

    // How far one arrow click and one page click move (1 and a tenth of the range when 0).
    void SetSteps(SInt32 inLine, SInt32 inPage) {
        mLineStep = inLine;
        mPageStep = inPage;
    }

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;

private:
    SInt32 mLineStep = 0;
    SInt32 mPageStep = 0;
};

// A pane that shows a part of a larger image and can scroll it.
class LScrollable {
public:
    virtual ~LScrollable() = default;
    virtual SInt32 GetImageHeight() const = 0;
    virtual SInt32 GetFrameHeightForScrolling() const = 0;
    // Puts the image's top at this offset (0 to image height less frame height).
    virtual void ScrollImageTo(SInt32 inTop) = 0;
    virtual SInt32 GetScrollTop() const = 0;
    // How far an arrow click scrolls.
    virtual SInt32 GetScrollUnit() const { return 1; }
    // The image or the frame changed size: the scroller sets its bar again.
    void ImageChanged();
    void SetScroller(class LScroller* inScroller) { mScroller = inScroller; }

private:
    class LScroller* mScroller = nullptr;
};

class LScroller : public LView, public LListener {
public:
    static constexpr ClassIDT class_ID = 'scrl';

    LScroller(const SPaneInfo& inPaneInfo, PaneIDT inScrollingPaneID, SInt16 inBarBreadth = 15);
    explicit LScroller(LStream* inStream);

    LScrollBar* GetVerticalBar() const { return mBar; }
    LScrollable* GetScrollable() const { return mScrollable; }
    // Brings the bar's range and value in line with the scrollable pane.
    void AdjustScrollBar();
    void ListenToMessage(MessageT inMessage, void* ioParam) override;

protected:
    void FinishCreateSelf() override;

private:
    void MakeBar();

    PaneIDT mScrollingPaneID = 0;
    SInt16 mBarBreadth = 15;
    LScrollBar* mBar = nullptr;
    LScrollable* mScrollable = nullptr;
    bool mAdjusting = false;
};
