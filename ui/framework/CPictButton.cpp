/*
 * Draws three kinds of pane with QuickDraw and the Appearance Manager: a button whose face is a
 * picture, an attachment that frames its host, and a titled group box with rounded corners. The
 * button turns an optional mask picture into a region when it is made, and hit testing and shading
 * both use that region. A click runs through UFVTracking, which calls back into Contains and
 * HotSpotAction, and the value message goes out after tracking has ended well. The group box joins
 * its outline from three regions that must meet exactly, then paints through that outline in an
 * offscreen world.
 */
#include "ui/framework/CPictButton.h"

#include "classlib/LStream.h"
#include "classlib/StClipRgnState.h"
#include "toolbox/Appearance.h"
#include "toolbox/QuickDrawColorState.h"
#include "toolbox/QuickDrawPicturePlayback.h"
#include "toolbox/Resources.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/StOffscreen.h"
#include "ui/framework/UFVDrawHelpers.h"
#include "ui/framework/UFVTracking.h"

#include <memory>

namespace {

using namespace UFVDraw;

// The first byte of a Pascal string is its length; a null pointer gives an empty text.
std::string Text(ConstStringPtr s) {
    return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string();
}

void ToPascal(const std::string& text, Str255 out) {
    // The length has to fit in one byte, so a text of 300 characters is cut to 255.
    out[0] = static_cast<unsigned char>(std::min<size_t>(text.size(), 255));
    std::copy_n(text.data(), out[0], out + 1);
}

} // namespace

// The picture button ---------------------------------------------------------------------------

CPictButton::CPictButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt16 inPictID,
                         SInt16 inMaskID, SInt16 inTextTraitsID, ConstStringPtr inTitle)
    : LControl(inPaneInfo, inValueMessage, 0, 0, 0), mPictID(inPictID), mTitle(Text(inTitle)),
      mTextTraitsID(inTextTraitsID) {
    BuildMask(inMaskID);
}

CPictButton::CPictButton(LStream* inStream) : LControl(inStream) {
    // The stream holds the picture, mask and text traits ids and then the title, after the
    // control's own data; reading in another order would shift every later field.
    SInt16 maskID = 0;
    Str255 title;
    *inStream >> mPictID >> maskID >> mTextTraitsID;
    inStream->ReadPString(title);
    mTitle = Text(title);
    BuildMask(maskID);
}

CPictButton::~CPictButton() {
    if (mMaskRgn)
        DisposeRgn(mMaskRgn);
}

void CPictButton::BuildMask(SInt16 inMaskID) {
    // A missing mask picture leaves the region null, which the other methods take to mean the
    // whole picture.
    PicHandle mask = GetPicture(inMaskID);
    if (!mask)
        return;
    Rect bounds;
    QDGetPictureBounds(mask, &bounds);
    Rect local = bounds;
    // A picture's bounds need not start at 0, so they are shifted to the origin. The region made
    // from them is then relative to the button's top left corner.
    OffsetRect(&local, SInt16(-bounds.left), SInt16(-bounds.top));
    try {
        // The world is one bit deep because BitMapToRegion makes its region from the set bits of a
        // bitmap.
        StOffscreen offscreen(local, 1, nullptr, nullptr, nullptr, srcCopy);
        // Drawn where it lies in its own coordinates; the world starts at the origin.
        DrawPicture(mask, &local);
        // The button keeps the region only on success, and its destructor then disposes of it; on
        // an error it is disposed of here.
        RgnHandle region = NewRgn();
        if (BitMapToRegion(region, GetPortBitMapForCopyBits(offscreen.GetMacGWorld())) == noErr)
            mMaskRgn = region;
        else
            DisposeRgn(region);
    } catch (...) {
        // No room for the mask: the button is then hit and drawn by its whole picture.
    }
}

Boolean CPictButton::Contains(SInt32 inHorizPort, SInt32 inVertPort) const {
    if (!LControl::Contains(inHorizPort, inVertPort))
        return false;
    if (!mMaskRgn)
        return true;
    Rect bounds;
    GetRegionBounds(mMaskRgn, &bounds);
    // The region lies at the origin, so its bounds are moved to the frame before the point is
    // tested.
    OffsetRect(&bounds, mFrame.left, mFrame.top);
    return PtInRect(Point{SInt16(inVertPort), SInt16(inHorizPort)}, &bounds);
}

void CPictButton::DrawSelf() {
    // A pressed face survives a redraw only while the button is active and enabled. In other cases
    // the state is worked out anew, so a stale one cannot be drawn.
    if (mDrawState != kStatePressed || !(IsActive() && IsEnabled()))
        mDrawState = IsActive() && IsEnabled() ? kStateNormal : kStateDimmed;
    DrawGraphic();
}

void CPictButton::DrawGraphic() {
    fv::qd::StColorPenState colors;
    PicHandle picture = GetPicture(mPictID);
    if (!picture)
        return;
    Rect bounds;
    QDGetPictureBounds(picture, &bounds);
    // The picture keeps its natural size whatever the frame's: 32 wide and 24 high at left 20 and
    // top 10, it reaches to right 52 and bottom 34.
    const Rect pict{mFrame.top, mFrame.left, SInt16(mFrame.top + (bounds.bottom - bounds.top)),
                    SInt16(mFrame.left + (bounds.right - bounds.left))};
    // Without its mask picture the whole picture is the button's shape.
    UniqueRgn mask = MakeRgn(NewRgn());
    if (mMaskRgn) {
        CopyRgn(mMaskRgn, mask.get());
        OffsetRgn(mask.get(), mFrame.left, mFrame.top);
    } else {
        RectRgn(mask.get(), &pict);
    }
    StClipRgnState saved;
    UniqueRgn clip = MakeRgn(NewRgn());
    // The clip found here is intersected with each region below, so that drawing stays inside the
    // area being updated.
    GetClip(clip.get());
    // The part of the picture outside the mask is drawn on its own and is never shaded. A dimmed
    // button leaves it out.
    if (mDrawState != kStateDimmed) {
        UniqueRgn outside = MakeRgn(NewRgn());
        RectRgn(outside.get(), &pict);
        DiffRgn(outside.get(), mask.get(), outside.get());
        SectRgn(outside.get(), clip.get(), outside.get());
        SetClip(outside.get());
        DrawPicture(picture, &pict);
    }
    UniqueRgn inside = MakeRgn(NewRgn());
    SectRgn(mask.get(), clip.get(), inside.get());
    // From here on only the masked face can change, so the blend over the full rectangle shades
    // the face and nothing around it.
    SetClip(inside.get());
    DrawPicture(picture, &pict);
    // The title is drawn before the blend so that it darkens or fades together with the face.
    DrawTitle(pict);
    if (mDrawState == kStatePressed)
        BlendRect(pict, Grey(0), 0x6666);
    else if (mDrawState == kStateDimmed)
        BlendRect(pict, Grey(0xEEEE), 0x8888);
}

void CPictButton::DrawTitle(const Rect& inRect) {
    if (mTitle.empty())
        return;
    Str255 title;
    ToPascal(mTitle, title);
    Point size{0, 0};
    SInt16 baseline = 0;
    fv::appearance::MeasureText(title, kThemeSystemFont, kThemeStateActive, false, &size,
                                &baseline);
    Rect r = inRect;
    // The text is centred by height and raised one pixel: in a picture 24 high, a text of 13
    // starts at (24 - 13) / 2 - 1 = 4.
    r.top = SInt16(r.top + (r.bottom - r.top - size.v) / 2 - 1);
    r.bottom = SInt16(r.top + size.v);
    ForeColor(blackColor);
    fv::appearance::DrawTextBox(title, kThemeSystemFont, kThemeStateActive, false, r, teCenter);
}

void CPictButton::HotSpotAction(SInt16, Boolean inCurrInside, Boolean inPrevInside) {
    // The face is redrawn only when the mouse crosses the edge, not for every movement.
    if (inCurrInside == inPrevInside)
        return;
    mDrawState = inCurrInside ? kStatePressed : kStateNormal;
    UFVTracking::DrawNow(this);
}

void CPictButton::HotSpotResult(SInt16) {
    BroadcastValueMessage();
}

void CPictButton::ClickSelf(const SMouseDownEvent& inMouseDown) {
    // The callbacks keep the hit test and the face with the button, while the helper runs the
    // mouse loop.
    const bool good = UFVTracking::TrackPress(
        this, inMouseDown, [this](Point p) { return Contains(p.h, p.v); },
        [this](bool curr, bool prev) { HotSpotAction(0, curr, prev); });
    // Tracking ends with the mouse counted outside: the face comes back up.
    HotSpotAction(0, false, good);
    mDrawState = kStateNormal;
    UFVTracking::DrawNow(this);
    // The message goes out last, when the button is already drawn in its normal state.
    if (good)
        HotSpotResult(0);
}

// The look depends on both enabled and active. In an inactive window the button stays dimmed, so
// enabling it there changes nothing to draw; ActivateSelf mirrors this.
void CPictButton::EnableSelf() {
    if (IsActive()) {
        mDrawState = kStateNormal;
        Refresh();
    }
}

void CPictButton::ActivateSelf() {
    if (IsEnabled()) {
        mDrawState = kStateNormal;
        Refresh();
    }
}

// A button in an inactive window is dimmed already, so there is nothing to redraw.
void CPictButton::DisableSelf() {
    if (IsActive()) {
        mDrawState = kStateDimmed;
        Refresh();
    }
}

void CPictButton::DeactivateSelf() {
    if (IsEnabled()) {
        mDrawState = kStateDimmed;
        Refresh();
    }
}

// The frame attachment ---------------------------------------------------------------------------

CFrameAttachment::CFrameAttachment(LPane* inHost, UInt32 inFrameKind, bool inDrawCaption)
    : LAttachment(msg_DrawOrPrint, true), mFrameKind(inFrameKind), mDrawCaption(inDrawCaption),
      mCaption(dynamic_cast<LCaption*>(inHost)) {
    // A host that is not a caption leaves mCaption null, and then only the frame is drawn.
    if (inHost)
        inHost->AddAttachment(this);
}

CFrameAttachment::CFrameAttachment(LStream* inStream, LPane* inHost)
    : LAttachment(msg_DrawOrPrint, true), mFrameKind(0), mDrawCaption(false),
      mCaption(dynamic_cast<LCaption*>(inHost)) {
    // The stream holds the message, the execute-host byte, the frame kind and the caption byte, in
    // this order. The values given to the base class are only placeholders until these are read.
    SInt32 message = 0;
    UInt8 executeHost = 0;
    UInt8 drawCaption = 0;
    *inStream >> message >> executeHost >> mFrameKind >> drawCaption;
    mMessage = message;
    mExecuteHost = executeHost != 0;
    mDrawCaption = drawCaption != 0;
    if (inHost)
        inHost->AddAttachment(this);
}

void CFrameAttachment::ExecuteSelf(MessageT inMessage, void* ioParam) {
    if (inMessage != msg_DrawOrPrint || !ioParam)
        return;
    // This tells the host not to draw itself, so the attachment replaces its drawing and has to
    // draw the caption too when one is wanted.
    SetExecuteHost(false);
    // A copy is inset, so the caller's rectangle stays as it was.
    Rect r = *static_cast<const Rect*>(ioParam);
    switch (mFrameKind) {
    case kEditTextFrame: {
        // The theme draws this frame outside the rectangle it is given, so a host of 100 by 20
        // passes 96 by 16 and the border stays within it.
        InsetRect(&r, 2, 2);
        Pattern white;
        BackPat(GetQDGlobalsWhite(&white));
        BackColor(whiteColor);
        EraseRect(&r);
        DrawThemeEditTextFrame(&r, kThemeStateActive);
        break;
    }
    case kWell:
        InsetRect(&r, 2, 2);
        DrawThemeGenericWell(&r, kThemeStateActive, true);
        break;
    case kPrimaryGroup:
        DrawThemePrimaryGroup(&r, kThemeStateActive);
        break;
    default:
        break;
    }
    if (mDrawCaption && mCaption) {
        Str255 text;
        mCaption->GetDescriptor(text);
        // The text is drawn in black, and the port's colour is put back for whatever draws next.
        RGBColor fore;
        GetForeColor(&fore);
        ForeColor(blackColor);
        fv::appearance::DrawTextBox(text, kThemeSystemFont, kThemeStateActive, true, r,
                                    mCaption->GetJustification());
        RGBForeColor(&fore);
    }
}

// The group view -----------------------------------------------------------------------------

CSimpleView::CSimpleView(const SPaneInfo& inPaneInfo, const RGBColor& inColor,
                         ConstStringPtr inTitle)
    : LView(inPaneInfo), mColor(inColor), mTitle(Text(inTitle)) {}

CSimpleView::CSimpleView(LStream* inStream) : LView(inStream) {
    Str255 title;
    *inStream >> mColor.red >> mColor.green >> mColor.blue;
    inStream->ReadPString(title);
    mTitle = Text(title);
}

StringPtr CSimpleView::GetDescriptor(Str255 outDescriptor) const {
    ToPascal(mTitle, outDescriptor);
    return outDescriptor;
}

void CSimpleView::SetDescriptor(ConstStringPtr inDescriptor) {
    mTitle = Text(inDescriptor);
    Refresh();
}

// The shape stays 2 pixels short of the frame at the right and bottom, which is the room the
// shadow needs.
Rect CSimpleView::CalcFrameRect() const {
    Rect f = mFrame;
    f.right = SInt16(f.right - 2);
    f.bottom = SInt16(f.bottom - 2);
    return f;
}

SInt16 CSimpleView::TitleWidth() const {
    Str255 title;
    ToPascal(mTitle, title);
    // The width is measured in bold, as the title is drawn, and the port's own style is then
    // restored.
    const Style face = GetPortTextFace(GetMacPort() ? GetMacPort() : GetQDGlobalsThePort());
    TextFace(bold);
    const SInt16 width = StringWidth(title);
    TextFace(face);
    // The 60 pixels are 30 on each side of the text, the same margins DrawSelf uses: a title of 80
    // makes a tab of 140.
    return SInt16(width + 60);
}

// Answers a new region that the caller must dispose of. The tab is cut off at the frame's right
// edge when the title is too long.
RgnHandle CSimpleView::CalcTitleRegion() const {
    const Rect f = CalcFrameRect();
    const SInt16 w = TitleWidth();
    RgnHandle title = NewRgn();
    // The tab: rounded top corners (20 x 20), square at the band.
    const Rect tab{f.top, f.left, SInt16(f.top + 18), SInt16(std::min<int>(f.left + w, f.right))};
    RgnHandle part = NewRgn();
    // Between OpenRgn and CloseRgn the framing calls draw nothing; their outlines are collected
    // into the region.
    OpenRgn();
    Rect rounded = tab;
    // Made 10 pixels longer, the shape is 28 high and its lower corners begin to curve at 18, just
    // where the tab ends. Clipping to the tab removes them and leaves square corners.
    rounded.bottom = SInt16(rounded.bottom + 10);
    FrameRoundRect(&rounded, 20, 20);
    CloseRgn(part);
    RgnHandle clip = NewRgn();
    RectRgn(clip, &tab);
    SectRgn(part, clip, title);
    // The band to the right end, its end rounded by an 8 x 8 oval.
    const Rect band{SInt16(f.top + 18), f.left, SInt16(f.top + 24), SInt16(f.right - 4)};
    RectRgn(part, &band);
    UnionRgn(title, part, title);
    const Rect oval{SInt16(f.top + 18), SInt16(f.right - 8), SInt16(f.top + 26), f.right};
    OpenRgn();
    FrameOval(&oval);
    CloseRgn(part);
    const Rect end{SInt16(f.top + 18), SInt16(f.right - 4), SInt16(f.top + 24), f.right};
    RectRgn(clip, &end);
    // Only the oval's right half, cut to the band's 6 rows, is kept to close the 4 pixels the band
    // left free.
    SectRgn(part, clip, part);
    UnionRgn(title, part, title);
    DisposeRgn(part);
    DisposeRgn(clip);
    return title;
}

RgnHandle CSimpleView::CalcContentRegion() const {
    const Rect f = CalcFrameRect();
    RgnHandle content = NewRgn();
    // The content begins where the title's 24 rows end and stops where the bottom's 6 begin. For a
    // shape 100 high that leaves 70 rows, with no gap or overlap; a change to either height must
    // be made here too.
    SetRectRgn(content, f.left, SInt16(f.top + 24), f.right, SInt16(f.bottom - 6));
    return content;
}

RgnHandle CSimpleView::CalcBottomFrameRegion() const {
    const Rect f = CalcFrameRect();
    RgnHandle bottom = NewRgn();
    SetRectRgn(bottom, SInt16(f.left + 4), SInt16(f.bottom - 6), SInt16(f.right - 4), f.bottom);
    RgnHandle part = NewRgn();
    RgnHandle clip = NewRgn();
    // The first pass adds the left corner and the second the right one. Each takes the outer 4
    // columns and lower 6 rows of an 8 by 8 oval, filling the ends the middle rectangle left free.
    for (int side = 0; side < 2; ++side) {
        const Rect oval = side == 0
                              ? Rect{SInt16(f.bottom - 8), f.left, f.bottom, SInt16(f.left + 8)}
                              : Rect{SInt16(f.bottom - 8), SInt16(f.right - 8), f.bottom, f.right};
        OpenRgn();
        FrameOval(&oval);
        CloseRgn(part);
        const Rect end = side == 0
                             ? Rect{SInt16(f.bottom - 6), f.left, f.bottom, SInt16(f.left + 4)}
                             : Rect{SInt16(f.bottom - 6), SInt16(f.right - 4), f.bottom, f.right};
        RectRgn(clip, &end);
        SectRgn(part, clip, part);
        UnionRgn(bottom, part, bottom);
    }
    DisposeRgn(part);
    DisposeRgn(clip);
    return bottom;
}

// The title's region is widened step by step and handed to the caller, who must dispose of it; the
// two parts are disposed of here.
RgnHandle CSimpleView::CalcSimpleViewRegion() const {
    RgnHandle whole = CalcTitleRegion();
    RgnHandle part = CalcContentRegion();
    UnionRgn(whole, part, whole);
    DisposeRgn(part);
    part = CalcBottomFrameRegion();
    UnionRgn(whole, part, whole);
    DisposeRgn(part);
    return whole;
}

void CSimpleView::DrawSelf() {
    fv::qd::StColorPenState colors;
    Rect r = mFrame;
    const RGBColor back = CFVTabsControl::SurroundBackColor(this);
    // The world starts out in the colour behind the view, so the corners outside the rounded shape
    // blend with the surroundings.
    StOffscreen offscreen(r, 0, nullptr, nullptr, &back, srcCopy);
    UniqueRgn shape = MakeRgn(CalcSimpleViewRegion());
    StClipRgnState saved;
    const bool live = IsEnabled() && IsActive();
    Rect bounds;
    GetRegionBounds(shape.get(), &bounds);
    // Only a live box casts a shadow: a light one 2 pixels down and right, then a darker one at 1
    // pixel, so it fades outward. Both come before the shape, which covers their inner part.
    if (live) {
        UniqueRgn shadow = MakeRgn(NewRgn());
        CopyRgn(shape.get(), shadow.get());
        OffsetRgn(shadow.get(), 2, 2);
        SetClip(shadow.get());
        Rect s = bounds;
        OffsetRect(&s, 2, 2);
        BlendRect(s, Grey(0), 0x2222);
        OffsetRgn(shadow.get(), -1, -1);
        SetClip(shadow.get());
        OffsetRect(&s, -1, -1);
        BlendRect(s, Grey(0), 0x4444);
    }
    // The rectangles below are plain, and this clip gives them their rounded outline.
    SetClip(shape.get());
    BackColor(whiteColor);
    EraseRect(&r);
    RGBForeColor(&mColor);
    Rect top{r.top, r.left, SInt16(r.top + 24), r.right};
    PaintRect(&top);
    Rect bottom{SInt16(r.bottom - 6), r.left, r.bottom, r.right};
    PaintRect(&bottom);
    Str255 title;
    ToPascal(mTitle, title);
    const SInt16 w = TitleWidth();
    TextFace(bold);
    RGBColor white = Grey(0xFFFF);
    RGBForeColor(&white);
    // With 30 pixels taken off each side, this is as wide as the bold title.
    const Rect text{r.top, SInt16(r.left + 30), SInt16(r.top + 18), SInt16(r.left + w - 30)};
    FontInfo info{};
    GetFontInfo(&info);
    Str255 fitted;
    // One more than the length is copied, because the length byte comes along.
    std::copy_n(title, title[0] + 1, fitted);
    TruncString(SInt16(text.right - text.left), fitted, truncEnd);
    // The pen is set on the baseline, raised by the descent so that letters reaching below it end
    // at the tab's lower edge.
    MoveTo(SInt16(text.left + (text.right - text.left - StringWidth(fitted)) / 2),
           SInt16(text.bottom - info.descent));
    DrawString(fitted);
    TextFace(normal);
    // The blend comes last so that colour, title and white body all fade alike, still within the
    // shape's clip.
    if (!live)
        BlendRect(r, Grey(0xEEEE), 0x8888);
}

void CSimpleView::ActivateSelf() {
    LView::ActivateSelf();
    // A disabled box is drawn dimmed whether or not it is active, so only an enabled one needs
    // redrawing here and in DeactivateSelf.
    if (IsEnabled())
        Refresh();
}

void CSimpleView::DeactivateSelf() {
    LView::DeactivateSelf();
    if (IsEnabled())
        Refresh();
}

void CSimpleView::EnableSelf() {
    LView::EnableSelf();
    // An inactive box is dimmed in either case, so enabling or disabling it shows no difference
    // until it is activated.
    if (IsActive())
        Refresh();
}

void CSimpleView::DisableSelf() {
    LView::DisableSelf();
    if (IsActive())
        Refresh();
}
