// The flat tool button: only its icon on the window's background, a thin raised bevel while
// the mouse is over it (roll-over), a sunken darkened face while pressed; it may swap its icon
// on roll-over. Icons come from the icon registry by number. A click broadcasts the value
// message; a button whose value is on (a toggle) shows selected.
//
// Behaviour, as a bevel button's: a push button only broadcasts; a toggle turns its value
// over at each click; a sticky button comes on at a click and stays on, and inside a radio
// group view it is one of the group's radio buttons (the others go off when it comes on), as
// the tool buttons of a tool bar are. A toggle or sticky button that is on shows sunken.
//
// Layout description, after the control's: behaviour (16 bits: 0 push, 0x0100 toggle, 0x0200
// sticky), options (16 bits, kept), the normal, roll-over icon numbers, the icon size (1: 32
// pixels, else 16) and the alternative roll-over icon number (16 bits each).
#pragma once

#include "classlib/LControl.h"
#include "classlib/LPeriodical.h"
#include "ui/framework/CIconDB.h"

#include <memory>

class CFlatButton;

// The drawing of the flat button.
class CFlatButtonImp {
public:
    static constexpr ClassIDT class_ID = 'iFbt';

    explicit CFlatButtonImp(CFlatButton* inButton) : mButton(inButton) {}

    void DrawSelf();
    void DrawBevelButtonNormalColor();
    void DrawBevelButtonPushedColor();
    void DrawBevelButtonDimmedColor();
    void CalcLocalGraphicRect(Rect& outRect) const;
    void DrawIconRef(SInt16 inDepth);
    // The icon's transform for the state; redraws the graphic now when it changed.
    void AdjustTransform(bool inMouseInButton, bool inRedrawNow);
    void WipeGraphic();
    bool GetForeAndBackColors(RGBColor* outFore, RGBColor* outBack) const;
    void SetDataTag(SInt16 inPart, FourCharCode inTag, Size inDataSize, const void* inDataPtr);
    void GetDataTag(SInt16 inPart, FourCharCode inTag, Size inDataSize, void* outDataPtr,
                    Size* outDataSize) const;
    SInt16 GetTransform() const { return mTransform; }
    // The icon drawn now.
    IconRef ChosenIcon() const;

private:
    void DrawBevel(const RGBColor& inLight, const RGBColor& inDark, const RGBColor& inCorner);

    CFlatButton* mButton;
    SInt16 mTransform = 0;
};

class CFlatButton : public LControl, public LPeriodical, public CFVContentControl {
public:
    static constexpr ClassIDT class_ID = 'fBut';
    // The behaviours (the bevel button's values).
    static constexpr UInt16 kBehaviorPush = 0;
    static constexpr UInt16 kBehaviorToggles = 0x0100;
    static constexpr UInt16 kBehaviorSticky = 0x0200;

    CFlatButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt16 inNormalIcon,
                SInt16 inRolloverIcon, SInt16 inIconSize, SInt16 inAltRolloverIcon,
                UInt16 inBehavior = kBehaviorPush);
    explicit CFlatButton(LStream* inStream);
    ~CFlatButton() override;

    void SpendTime(const EventRecord& inMacEvent) override;
    void SetDataTag(SInt16 inPart, FourCharCode inTag, Size inDataSize,
                    const void* inDataPtr) override;
    void GetDataTag(SInt16 inPart, FourCharCode inTag, Size inDataSize, void* outDataPtr,
                    Size* outDataSize = nullptr) const {
        mImp->GetDataTag(inPart, inTag, inDataSize, outDataPtr, outDataSize);
    }
    bool IsBevelButton() const override { return true; }

    bool IsRollover() const { return mRollover; }
    bool IsPushed() const { return mPushed; }
    bool IsSelected() const { return GetValue() > 0; }
    UInt16 GetBehavior() const { return mBehavior; }
    // The face is sunken: pressed now, or a toggle or sticky button that is on.
    bool IsDrawnPushed() const { return mPushed || (mBehavior != kBehaviorPush && IsSelected()); }
    SInt16 GetIconSize() const { return mIconSize == 1 ? 32 : 16; }
    IconRef GetNormalIcon() const { return mNormalIcon.Get(); }
    IconRef GetRolloverIcon() const { return mRolloverIcon.Get(); }
    IconRef GetAltRolloverIcon() const { return mAltRolloverIcon.Get(); }
    void SetNormalIcon(IconRef inIcon) { mNormalIcon.Reset(inIcon); }
    CFlatButtonImp* GetImp() const { return mImp.get(); }

    // Tracking steps (public so that tests can play a press without a mouse).
    void HotSpotAction(SInt16 inHotSpot, Boolean inCurrInside, Boolean inPrevInside) override;
    void DoneTracking(SInt16 inHotSpot, Boolean inGoodTrack);

    // The bevel's colours.
    static constexpr UInt16 kRolloverLight = 0xFFFF;
    static constexpr UInt16 kRolloverCorner = 0xBBBB;
    static constexpr UInt16 kRolloverDark = 0x8888;
    static constexpr UInt16 kPushedLight = 0x9999;
    static constexpr UInt16 kPushedCorner = 0x7777;
    static constexpr UInt16 kPushedDark = 0x5555;

protected:
    void FinishCreateSelf() override;
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void HotSpotResult(SInt16 inHotSpot) override;
    void ValueChanged() override;

private:
    friend class CFlatButtonImp;

    std::unique_ptr<CFlatButtonImp> mImp;
    UInt16 mBehavior = kBehaviorPush;
    UInt16 mOptions = 0;
    SInt16 mNormalID = 0;
    SInt16 mRolloverID = 0;
    SInt16 mIconSize = 0;
    SInt16 mAltRolloverID = 0;
    CIconRefHolder mNormalIcon;
    CIconRefHolder mRolloverIcon;
    CIconRefHolder mAltRolloverIcon;
    bool mRollover = false;
    bool mPushed = false;
};
