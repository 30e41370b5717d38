// One tab of the framework's tab control: a small on/off control drawn from the tab parts
// in the colour of its state, with its title (turned a quarter turn for tabs beside the
// panel) and an optional icon; clicks hit only its rounded shape, and a click on an off tab
// turns it on (broadcasting its value message). Tabs stand edge to edge in a
// CFVTabsButtonView, which also draws their shadows.
#pragma once

#include "classlib/LControl.h"
#include "classlib/LView.h"
#include "toolbox/QuickDraw.h"

#include <string>

class CFVTabsButton : public LControl {
public:
    static constexpr SInt16 kLargeThickness = 20;
    static constexpr SInt16 kSmallThickness = 19;

    CFVTabsButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
                  ConstStringPtr inTitle, bool inHasTitle, SInt16 inTextTraitsID, SInt16 inIconID,
                  bool inLarge, bool inEast, UInt32 inTitleMargin);
    ~CFVTabsButton() override;
    CFVTabsButton(const CFVTabsButton&) = delete;
    CFVTabsButton& operator=(const CFVTabsButton&) = delete;

    void SetTabsColor(const RGBColor& inSelected, const RGBColor& inOther);
    bool IsSelected() const { return GetValue() > 0; }
    bool IsPushed() const { return mPushed; }
    bool WantsLargeTab() const { return mLarge; }
    bool IsEast() const { return mEast; }
    bool HasIconSuite() const { return mIconSuite != nullptr; }
    SInt16 GetIconID() const { return mIconID; }
    void SetIconID(SInt16 inIconID);
    SInt16 GetIconTransform() const { return mTransform; }
    SInt16 GetTextTraitsID() const { return mTextTraitsID; }

    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    void SetDescriptor(ConstStringPtr inDescriptor) override;
    // The value change, then an immediate redraw.
    void SetValue(SInt32 inValue) override;
    // The point (window local) lies in the tab's rounded shape.
    Boolean Contains(SInt32 inHorizPort, SInt32 inVertPort) const override;

    // Geometry, window local.
    void CalcTabButtonRect(Rect& outRect) const;
    RgnHandle CalcTabButtonRegion() const;
    void CalcTitleRect(Rect& outRect) const;
    Point CalcIconLocation() const;
    bool CalcLocalIconRect(Rect& outRect) const;
    // The colour the body is painted in now.
    RGBColor CurrentColor() const;
    LView* GetTabsPanelSuperView() const;

    // Tracking steps (public so that the control's tests can play them without a mouse).
    void HotSpotAction(SInt16 inHotSpot, Boolean inCurrInside, Boolean inPrevInside) override;
    void DoneTracking(SInt16 inHotSpot, Boolean inGoodTrack);
    void SetPushedState(bool inPushed);

protected:
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    void EnableSelf() override;
    void DisableSelf() override;

    void DrawLargeTabTLSlope(const RGBColor& inColor, SInt16 inMode);
    void DrawLargeTabBRSlope(const RGBColor& inColor, SInt16 inMode);
    void DrawIconSuite();
    void DrawTabButtonTitle(const RGBColor& inBodyColor);

private:
    void LoadIcon(SInt16 inIconID);
    void ApplyTransform(SInt16 inTransform);

    std::string mTitle;
    bool mHasTitle;
    SInt16 mTextTraitsID;
    SInt16 mIconID = 0;
    Handle mIconSuite = nullptr;
    SInt16 mTransform = 0;
    SInt16 mIconHeight = 0;
    RGBColor mSelectedColor{0xFFFF, 0xFFFF, 0xFFFF};
    RGBColor mOtherColor{0xFFFF, 0xFFFF, 0xFFFF};
    bool mEast;
    UInt32 mTitleMargin;
    bool mPushed = false;
    bool mLarge;
};

// The strip that holds a tab control's tabs, in tab order; it erases in the colours of the
// window around the control and draws each tab's shadow.
class CFVTabsButtonView : public LView {
public:
    explicit CFVTabsButtonView(const SPaneInfo& inPaneInfo) : LView(inPaneInfo) {}

    void ApplyForeAndBackColors() const;
    void DrawShadow(CFVTabsButton* inButton);
    // Moves a tab to a place in the tab order (0 first).
    void MoveSubPaneTo(LPane* inSub, size_t inIndex);

protected:
    void DrawSelf() override;
};
