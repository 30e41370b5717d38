// The scroller around the main preview: its scroll bars show only while the preview is zoomed,
// and the preview grows into their room while they are hidden. A bar too short to use is
// replaced by a scroll button, a compact pair of arrows that steps the hidden bar.
#pragma once

#include "classlib/LListener.h"
#include "classlib/LScroller.h"
#include "classlib/LView.h"

class CImageView;

class CScrollButton : public LPane {
public:
    // What a step of the button broadcasts through its bar.
    static constexpr MessageT msg_ScrollStep = 205;
    struct SScrollStep {
        LScrollBar* bar;
        SInt16 part; // 20 the up or left half, 21 the down or right half
        SInt32 value;
    };

    CScrollButton(const SPaneInfo& inPaneInfo, unsigned char vertical, LScrollBar* bar);
    static CScrollButton* CreateScrollButton(unsigned char vertical, LScrollBar* bar);
    void CalcButtonRect(const Rect& frame, Rect& first, Rect& second) const;
    static void CalcArrowRect(const Rect& half, Rect& arrow);
    int32_t GetPressedHalf() const { return mPressedHalf; }

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void DrawSelf() override;

private:
    int32_t HalfAt(Point port) const;

    LScrollBar* mScrollBar;
    bool mVertical;
    int32_t mPressedHalf = 0;
};

class CImageScroller : public LView, public LListener {
public:
    static constexpr ClassIDT class_ID = 'ImgS';
    static constexpr SInt16 kBarBreadth = 15;
    // Shorter bars than this are replaced by their buttons.
    static constexpr SInt16 kShortestBar = 54;
    // How far an arrow of a bar scrolls the view, in its pixels.
    static constexpr SInt32 kArrowStep = 16;
    static constexpr MessageT msg_HorizontalBar = 'Hbar';
    static constexpr MessageT msg_VerticalBar = 'Vbar';

    explicit CImageScroller(LStream* inStream);
    explicit CImageScroller(const SPaneInfo& inPaneInfo);

    void ShowScrollBars();
    void HideScrollBars();
    void CheckScrollBars();
    bool BarsShown() const { return mBarsShown; }
    virtual void ResizeFrameBy(short dh, short dv, unsigned char refresh);
    void ResizeFrameTo(SInt16 inWidth, SInt16 inHeight, Boolean inRefresh) override;
    // The bars follow the scrolled view's image size and scroll position.
    void AdjustScrollBars();
    void ListenToMessage(MessageT inMessage, void* ioParam) override;

    LScrollBar* GetVerticalBar() const { return mVerticalBar; }
    LScrollBar* GetHorizontalBar() const { return mHorizontalBar; }
    CScrollButton* GetVerticalButton() const { return mVertButton; }
    CScrollButton* GetHorizontalButton() const { return mHorzButton; }
    CImageView* GetScrolledView() const;

protected:
    void DrawSelf() override;

private:
    void MakeBars();
    void PlaceBars();

    bool mBarsShown = true;
    bool mAdjusting = false;
    LScrollBar* mVerticalBar = nullptr;
    LScrollBar* mHorizontalBar = nullptr;
    CScrollButton* mVertButton = nullptr;
    CScrollButton* mHorzButton = nullptr;
};
