/*
 * Paints and tracks a button whose look depends on whether it is usable, pressed, on, or under the
 * mouse. CFlatButton keeps these states and asks for a redraw when one changes; CFlatButtonImp
 * paints the face first and the icon over it. SpendTime polls the mouse for the roll-over. A click
 * runs from ClickSelf through HotSpotAction while the mouse is held, then DoneTracking, and after
 * a good track HotSpotResult changes the value or leaves the click to LControl. FinishCreateSelf
 * has to run first, as it fetches the icons and starts the polling.
 */
#include "ui/framework/CFlatButton.h"

#include "classlib/LRadioButton.h"
#include "classlib/LStream.h"
#include "classlib/StClipRgnState.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "toolbox/MacWindows.h"
#include "toolbox/QuickDrawColorState.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/StOffscreen.h"
#include "ui/framework/UFVDrawHelpers.h"
#include "ui/framework/UFVTracking.h"

namespace {

using namespace UFVDraw;

// 0x6666 is 26214 of 65535, or 40 per cent of the full scale. WipeGraphic uses the same weight as
// the pushed face, so that a wiped patch matches its surroundings.
constexpr UInt16 kPushedWeight = 0x6666;
constexpr UInt16 kDimmedGrey = 0x8888;

// Without a capability manager, or without the capability, the answer is false. Any value but 0
// counts as on, -1 included.
bool FilmThumbnailView() {
    if (!CCapMgr::GetCapMgr() || !CCapMgr::GetCapability(kCapThumbnailView, false))
        return false;
    return CCapMgr::GetCapValue(kCapThumbnailView, -1) != 0;
}

} // namespace

// The drawing ---------------------------------------------------------------------------------

bool CFlatButtonImp::GetForeAndBackColors(RGBColor* outFore, RGBColor* outBack) const {
    if (outFore)
        *outFore = Grey(0);
    if (outBack)
        *outBack = Grey(0xFFFF);
    return true;
}

// QuickDraw frames exclude their right and bottom edges, hence the -1. For a frame from 0 to 20,
// the light lines cover 0 to 18 along the top and left, the dark ones 1 to 19 along the bottom and
// right, and the two pixels left over, (19, 0) and (0, 19), take the corner colour.
void CFlatButtonImp::DrawBevel(const RGBColor& inLight, const RGBColor& inDark,
                               const RGBColor& inCorner) {
    const Rect f = mButton->mFrame;
    const SInt16 l = f.left, t = f.top, r = SInt16(f.right - 1), b = SInt16(f.bottom - 1);
    PenNormal();
    RGBForeColor(&inLight);
    MoveTo(l, t);
    LineTo(SInt16(r - 1), t);
    MoveTo(l, t);
    LineTo(l, SInt16(b - 1));
    RGBForeColor(&inDark);
    MoveTo(SInt16(l + 1), b);
    LineTo(r, b);
    MoveTo(r, SInt16(t + 1));
    LineTo(r, b);
    SetCPixel(r, t, &inCorner);
    SetCPixel(l, b, &inCorner);
}

void CFlatButtonImp::DrawBevelButtonNormalColor() {
    const RGBColor back = CFVTabsControl::SurroundBackColor(mButton);
    RGBBackColor(&back);
    Rect f = mButton->mFrame;
    EraseRect(&f);
    if (mButton->mRollover)
        DrawBevel(Grey(CFlatButton::kRolloverLight), Grey(CFlatButton::kRolloverDark),
                  Grey(CFlatButton::kRolloverCorner));
}

// The dark grey goes in as the light colour and the light grey as the dark one, which makes the
// same bevel look sunken. The blend stays one pixel inside the frame, leaving the outer ring to
// the bevel.
void CFlatButtonImp::DrawBevelButtonPushedColor() {
    const RGBColor back = CFVTabsControl::SurroundBackColor(mButton);
    Rect f = mButton->mFrame;
    StOffscreen offscreen(f, 32, nullptr, nullptr, &back, srcCopy);
    Rect inside = f;
    InsetRect(&inside, 1, 1);
    BlendRect(inside, Grey(0), kPushedWeight);
    DrawBevel(Grey(CFlatButton::kPushedDark), Grey(CFlatButton::kPushedLight),
              Grey(CFlatButton::kPushedCorner));
}

void CFlatButtonImp::DrawBevelButtonDimmedColor() {
    const RGBColor back = CFVTabsControl::SurroundBackColor(mButton);
    Rect f = mButton->mFrame;
    // An unusable button shows no roll-over bevel, but one that is on keeps a grey face so that
    // its state can still be seen.
    if (!mButton->IsDrawnPushed()) {
        RGBBackColor(&back);
        EraseRect(&f);
        return;
    }
    StOffscreen offscreen(f, 32, nullptr, nullptr, &back, srcCopy);
    BlendRect(f, Grey(kDimmedGrey), kPushedWeight);
}

// Centres the icon in the frame: 16 pixels in a height of 24 start 4 below the top. An icon larger
// than the frame gives a negative offset, 32 in 24 giving -4, and sticks out on both sides;
// DrawIconRef clips it.
void CFlatButtonImp::CalcLocalGraphicRect(Rect& outRect) const {
    const Rect f = mButton->mFrame;
    const SInt16 size = mButton->GetIconSize();
    const SInt16 top = SInt16(f.top + (f.bottom - f.top - size) / 2);
    const SInt16 left = SInt16(f.left + (f.right - f.left - size) / 2);
    outRect = Rect{top, left, SInt16(top + size), SInt16(left + size)};
}

// On roll-over the alternative icon wins over the plain roll-over icon, except in the thumbnail
// view. Where neither is set, the normal icon stays.
IconRef CFlatButtonImp::ChosenIcon() const {
    IconRef icon = mButton->GetNormalIcon();
    if (mButton->mRollover) {
        if (mButton->GetRolloverIcon())
            icon = mButton->GetRolloverIcon();
        if (mButton->GetAltRolloverIcon() && !FilmThumbnailView())
            icon = mButton->GetAltRolloverIcon();
    }
    return icon;
}

void CFlatButtonImp::DrawIconRef(SInt16) {
    IconRef icon = ChosenIcon();
    if (!icon)
        return;
    Rect face = mButton->mFrame;
    // Keeps the icon off the one-pixel bevel ring.
    InsetRect(&face, 1, 1);
    StClipRgnState clip(face);
    Rect r;
    CalcLocalGraphicRect(r);
    PlotIconRef(&r, kAlignNone, mTransform, kIconServicesNormalUsageFlag, icon);
}

void CFlatButtonImp::WipeGraphic() {
    if (!mButton->IsVisible() || !mButton->GetMacWindow())
        return;
    Rect r;
    CalcLocalGraphicRect(r);
    // One pixel more on each side, so a 16-pixel icon wipes 18 by 18, cut to the face inside the
    // bevel.
    InsetRect(&r, -1, -1);
    Rect face = mButton->mFrame;
    InsetRect(&face, 1, 1);
    StClipRgnState clip(face);
    const RGBColor back = CFVTabsControl::SurroundBackColor(mButton);
    StOffscreen offscreen(r, 32, nullptr, nullptr, &back, srcCopy);
    if (mButton->IsSelected())
        BlendRect(r, Grey(0), kPushedWeight);
}

// For a button that is on, the argument decides; for one that is off, mPushed does, so callers
// must set mPushed before the call. An unusable button gets the disabled transform whatever the
// argument.
void CFlatButtonImp::AdjustTransform(bool inMouseInButton, bool inRedrawNow) {
    SInt16 transform = kTransformDisabled;
    if (mButton->IsEnabled() && mButton->IsActive()) {
        if (mButton->IsSelected())
            transform = inMouseInButton ? kTransformSelected : kTransformNone;
        else
            transform = mButton->mPushed ? kTransformSelected : kTransformNone;
    }
    if (transform == mTransform)
        return;
    mTransform = transform;
    if (inRedrawNow && mButton->IsVisible() && mButton->GetMacWindow())
        UFVTracking::DrawNow(mButton);
}

void CFlatButtonImp::DrawSelf() {
    fv::qd::StColorPenState state;
    // A button disabled or enabled since its last press draws its icon for its state now.
    const bool usable = mButton->IsEnabled() && mButton->IsActive();
    // True when the stored transform is out of date: usable but still marked disabled, or unusable
    // and not marked so. No redraw is asked for, since this already is the drawing.
    if (usable == (mTransform == kTransformDisabled))
        AdjustTransform(mButton->mPushed, false);
    if (!(mButton->IsEnabled() && mButton->IsActive()))
        DrawBevelButtonDimmedColor();
    else if (mButton->IsDrawnPushed())
        DrawBevelButtonPushedColor();
    else
        DrawBevelButtonNormalColor();
    DrawIconRef(32);
}

void CFlatButtonImp::SetDataTag(SInt16, FourCharCode inTag, Size inDataSize,
                                const void* inDataPtr) {
    // The size is checked before the cast, so a short block is never read as the structure. Other
    // tags and null data are ignored without an error.
    if (inTag != 'cont' || !inDataPtr || inDataSize < Size(sizeof(ControlButtonContentInfo)))
        return;
    const auto* content = static_cast<const ControlButtonContentInfo*>(inDataPtr);
    if (content->contentType != kControlContentIconRef)
        return;
    mButton->SetNormalIcon(content->iconRef);
    UFVTracking::DrawNow(mButton);
}

// An unknown tag reports size 0. A null or too small buffer still gets the size 2 for 'mval' but
// no data, so a caller can ask for the size first.
void CFlatButtonImp::GetDataTag(SInt16, FourCharCode inTag, Size inDataSize, void* outDataPtr,
                                Size* outDataSize) const {
    Size size = 0;
    if (inTag == 'mval') {
        size = 2;
        if (outDataPtr && inDataSize >= 2)
            *static_cast<SInt16*>(outDataPtr) = 0; // the button has no menu
    }
    if (outDataSize)
        *outDataSize = size;
}

// The button ---------------------------------------------------------------------------------

CFlatButton::CFlatButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt16 inNormalIcon,
                         SInt16 inRolloverIcon, SInt16 inIconSize, SInt16 inAltRolloverIcon,
                         UInt16 inBehavior)
    : LControl(inPaneInfo, inValueMessage, 0, 0, 1), mImp(std::make_unique<CFlatButtonImp>(this)),
      mBehavior(inBehavior), mNormalID(inNormalIcon), mRolloverID(inRolloverIcon),
      mIconSize(inIconSize), mAltRolloverID(inAltRolloverIcon) {}

// The fields must be read in the order of the layout, including the options, or the later ones
// would shift.
CFlatButton::CFlatButton(LStream* inStream)
    : LControl(inStream), mImp(std::make_unique<CFlatButtonImp>(this)) {
    *inStream >> mBehavior >> mOptions >> mNormalID >> mRolloverID >> mIconSize >> mAltRolloverID;
    // An unknown behaviour becomes a push button, so IsDrawnPushed doesn't take it for a toggle.
    if (mBehavior != kBehaviorToggles && mBehavior != kBehaviorSticky)
        mBehavior = kBehaviorPush;
}

CFlatButton::~CFlatButton() = default;

void CFlatButton::FinishCreateSelf() {
    if (CIconDB* registry = CIconDB::GetIconDB()) {
        // Number 0 stands for no icon and leaves the holder empty. Without a registry all three
        // stay as they are.
        mNormalIcon.Reset(mNormalID ? registry->GetIcon(mNormalID) : nullptr);
        mRolloverIcon.Reset(mRolloverID ? registry->GetIcon(mRolloverID) : nullptr);
        mAltRolloverIcon.Reset(mAltRolloverID ? registry->GetIcon(mAltRolloverID) : nullptr);
    }
    StartRepeating();
}

void CFlatButton::SetDataTag(SInt16 inPart, FourCharCode inTag, Size inDataSize,
                             const void* inDataPtr) {
    mImp->SetDataTag(inPart, inTag, inDataSize, inDataPtr);
}

void CFlatButton::SpendTime(const EventRecord& inMacEvent) {
    if (!IsEnabled() || !IsActive() || !GetMacWindow())
        return;
    RGBColor fore, back;
    // This runs outside normal drawing, so the port's colours are put back at the end.
    GetForeColor(&fore);
    GetBackColor(&back);
    WindowRef under = nullptr;
    FindWindow(inMacEvent.where, &under);
    bool inside = false;
    // A window lying over the button takes the mouse from it. The position is global and is made
    // local by taking off the content's origin: 130 with the content at 100 gives 30.
    if (under == GetMacWindow()) {
        Rect content{};
        GetWindowBounds(under, kWindowContentRgn, &content);
        inside = Contains(inMacEvent.where.h - content.left, inMacEvent.where.v - content.top);
    }
    if (inside != mRollover) {
        mRollover = inside;
        UFVTracking::DrawNow(this);
    }
    RGBForeColor(&fore);
    RGBBackColor(&back);
}

void CFlatButton::DrawSelf() {
    mImp->DrawSelf();
}

void CFlatButton::HotSpotAction(SInt16, Boolean inCurrInside, Boolean) {
    // Must come before AdjustTransform, which reads it. The transform isn't drawn on its own, as
    // DrawNow follows.
    mPushed = inCurrInside;
    mImp->AdjustTransform(inCurrInside, false);
    UFVTracking::DrawNow(this);
}

// Both flags are cleared and the button redrawn before the click takes effect, so it already looks
// released while the result runs. If the mouse is still over it, the next SpendTime brings the
// roll-over back.
void CFlatButton::DoneTracking(SInt16 inHotSpot, Boolean inGoodTrack) {
    mPushed = false;
    mRollover = false;
    mImp->AdjustTransform(false, false);
    UFVTracking::DrawNow(this);
    if (inGoodTrack)
        HotSpotResult(inHotSpot);
}

void CFlatButton::HotSpotResult(SInt16 inHotSpot) {
    switch (mBehavior) {
    case kBehaviorToggles:
        SetValue(GetValue() > 0 ? 0 : 1);
        break;
    case kBehaviorSticky:
        // A click on the button that is on already changes nothing.
        if (GetValue() == 0)
            SetValue(1);
        break;
    default:
        LControl::HotSpotResult(inHotSpot);
        break;
    }
}

void CFlatButton::ValueChanged() {
    LControl::ValueChanged();
    // The group is told only when the button comes on; being switched off by the group doesn't
    // call back into it.
    if (mBehavior == kBehaviorSticky && GetValue() != 0)
        LRadioGroupView::ControlTurnedOn(this);
    mImp->AdjustTransform(false, false);
    if (IsVisible() && GetMacWindow())
        UFVTracking::DrawNow(this);
}

void CFlatButton::ClickSelf(const SMouseDownEvent& inMouseDown) {
    const bool good = UFVTracking::TrackPress(
        this, inMouseDown, [this](Point p) { return Contains(p.h, p.v); },
        [this](bool curr, bool prev) { HotSpotAction(0, curr, prev); });
    // Also called after a failed track, since only this clears the pressed look.
    DoneTracking(0, good);
}
