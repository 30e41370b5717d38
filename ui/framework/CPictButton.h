// Three small drawing pieces of the window layouts:
//
// CPictButton, a push button drawn from a picture, whose clickable and highlighted shape is a
// second, one-bit mask picture, with an optional title over the picture. Layout description,
// after the control's: picture id, mask picture id, text traits id (16 bits each) and the
// title (Pascal string).
//
// CFrameAttachment, which replaces its host's drawing with a theme frame (0 a well, 1 an
// edit-text frame, 2 a primary group box, other kinds none) and, on a caption, draws the
// caption's text inside it.
//
// CSimpleView, a titled group box with a coloured title tab, rounded corners and a soft
// shadow.
#pragma once

#include "classlib/LAttachment.h"
#include "classlib/LCaption.h"
#include "classlib/LControl.h"
#include "classlib/LView.h"
#include "toolbox/QuickDraw.h"

#include <string>

class CPictButton : public LControl {
public:
    static constexpr ClassIDT class_ID = 'pBut';
    static constexpr SInt16 kStateNormal = 0;
    static constexpr SInt16 kStateDimmed = 1;
    static constexpr SInt16 kStatePressed = 0x4000;

    CPictButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt16 inPictID,
                SInt16 inMaskID, SInt16 inTextTraitsID, ConstStringPtr inTitle);
    explicit CPictButton(LStream* inStream);
    ~CPictButton() override;
    CPictButton(const CPictButton&) = delete;
    CPictButton& operator=(const CPictButton&) = delete;

    // Inside the frame and inside the mask's bounds placed at the frame's corner.
    Boolean Contains(SInt32 inHorizPort, SInt32 inVertPort) const override;
    SInt16 GetDrawState() const { return mDrawState; }
    RgnHandle GetMaskRegion() const { return mMaskRgn; }

    void HotSpotAction(SInt16 inHotSpot, Boolean inCurrInside, Boolean inPrevInside) override;
    void HotSpotResult(SInt16 inHotSpot) override;

protected:
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    void EnableSelf() override;
    void DisableSelf() override;
    virtual void DrawGraphic();
    virtual void DrawTitle(const Rect& inRect);

private:
    void BuildMask(SInt16 inMaskID);

    SInt16 mPictID = 0;
    std::string mTitle;
    SInt16 mTextTraitsID = 0;
    RgnHandle mMaskRgn = nullptr;
    SInt16 mDrawState = kStateNormal;
};

class CFrameAttachment : public LAttachment {
public:
    static constexpr ClassIDT class_ID = 'FrmA';
    enum : UInt32 { kWell = 0, kEditTextFrame = 1, kPrimaryGroup = 2 };

    // Attached to its host (which it draws for from then on).
    CFrameAttachment(LPane* inHost, UInt32 inFrameKind, bool inDrawCaption);
    // Reads the attachment's message (32 bits) and execute-host flag (8 bits), then the frame
    // kind (32 bits) and the draw-caption flag (8 bits); attaches itself to the host.
    CFrameAttachment(LStream* inStream, LPane* inHost);

protected:
    void ExecuteSelf(MessageT inMessage, void* ioParam) override;

private:
    UInt32 mFrameKind;
    bool mDrawCaption;
    LCaption* mCaption;
};

class CSimpleView : public LView {
public:
    CSimpleView(const SPaneInfo& inPaneInfo, const RGBColor& inColor, ConstStringPtr inTitle);
    explicit CSimpleView(LStream* inStream);

    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    void SetDescriptor(ConstStringPtr inDescriptor) override;
    // Shapes in window-local coordinates, owned by the caller.
    RgnHandle CalcTitleRegion() const;
    RgnHandle CalcContentRegion() const;
    RgnHandle CalcBottomFrameRegion() const;
    RgnHandle CalcSimpleViewRegion() const;

protected:
    void DrawSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    void EnableSelf() override;
    void DisableSelf() override;

private:
    Rect CalcFrameRect() const;
    SInt16 TitleWidth() const;

    RGBColor mColor;
    std::string mTitle;
};
