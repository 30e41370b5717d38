/*
 * Draws one tab of a tab control, tracks clicks on it, and paints the strip the tabs share. A
 * press goes through ClickSelf and HotSpotAction, which keep the pushed look in step with the
 * mouse, to DoneTracking, which turns the tab on through SetValue; switching the previous tab off
 * is left to whoever listens. Drawing runs from back to front: surroundings, shadow, sloped ends,
 * body, icon, title. The strip's list of subpanes is the tab order, and the shadows depend on it,
 * since a tab's shadow must not fall on the next tab.
 */
#include "ui/framework/CFVTabsButton.h"

#include "classlib/StClipRgnState.h"
#include "classlib/UTextTraits.h"
#include "toolbox/Appearance.h"
#include "toolbox/Icons.h"
#include "toolbox/QuickDrawColorState.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/UFVDrawHelpers.h"
#include "ui/framework/UFVDrawingUtils.h"
#include "ui/framework/UFVTracking.h"

#include <algorithm>
#include <memory>

namespace {

using namespace UFVDraw;

constexpr SInt16 kNoIcon = 32767;
constexpr UInt16 kDimGrey = 0xEEEE;
constexpr UInt16 kPushedDarker = 0x1111;

// Stops at zero, since the 16-bit result would otherwise wrap a dark component round to a bright
// one: 0x0800 less 0x1111 would give 0xF6EF.
UInt16 Darker(UInt16 c, UInt16 by) {
    return c > by ? UInt16(c - by) : 0;
}

} // namespace

CFVTabsButton::CFVTabsButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
                             ConstStringPtr inTitle, bool inHasTitle, SInt16 inTextTraitsID,
                             SInt16 inIconID, bool inLarge, bool inEast, UInt32 inTitleMargin)
    : LControl(inPaneInfo, inValueMessage, inValue, 0, 1),
      mTitle(inTitle ? std::string(reinterpret_cast<const char*>(inTitle + 1), inTitle[0]) : ""),
      mHasTitle(inHasTitle), mTextTraitsID(inTextTraitsID), mEast(inEast),
      mTitleMargin(inTitleMargin), mLarge(inLarge) {
    LoadIcon(inIconID);
}

CFVTabsButton::~CFVTabsButton() {
    if (mIconSuite)
        DisposeIconSuite(mIconSuite, true);
}

void CFVTabsButton::LoadIcon(SInt16 inIconID) {
    if (mIconSuite) {
        DisposeIconSuite(mIconSuite, true);
        mIconSuite = nullptr;
    }
    mIconID = 0;
    mIconHeight = 0;
    // Both 0 and 32767 mean no icon; mIconID is then 0, which the layout methods take as the sign
    // to reserve no room.
    if (inIconID == 0 || inIconID == kNoIcon)
        return;
    mIconID = inIconID;
    // A suite that can't be loaded leaves mIconID set, so the title still keeps clear of the
    // icon's place, but DrawSelf plots nothing there.
    if (GetIconSuite(&mIconSuite, inIconID, kSelectorAllAvailableData) != noErr)
        mIconSuite = nullptr;
    mIconHeight = mLarge ? 16 : 12;
}

void CFVTabsButton::SetIconID(SInt16 inIconID) {
    LoadIcon(inIconID);
    Refresh();
}

void CFVTabsButton::SetTabsColor(const RGBColor& inSelected, const RGBColor& inOther) {
    mSelectedColor = inSelected;
    mOtherColor = inOther;
}

StringPtr CFVTabsButton::GetDescriptor(Str255 outDescriptor) const {
    outDescriptor[0] = static_cast<unsigned char>(std::min<size_t>(mTitle.size(), 255));
    std::copy_n(mTitle.data(), outDescriptor[0], outDescriptor + 1);
    return outDescriptor;
}

void CFVTabsButton::SetDescriptor(ConstStringPtr inDescriptor) {
    mTitle.assign(reinterpret_cast<const char*>(inDescriptor + 1), inDescriptor[0]);
    Refresh();
}

void CFVTabsButton::SetValue(SInt32 inValue) {
    LControl::SetValue(inValue);
    UFVTracking::DrawNow(this);
}

void CFVTabsButton::CalcTabButtonRect(Rect& outRect) const {
    // Every size class takes the large tab's geometry: the small class has no shape of its
    // own, and a tab without one could be neither seen nor clicked.
    const Rect f = mFrame;
    // Twelve pixels at each end are left to the sloped parts: a tab from 0 to 100 has its body
    // from 12 to 88.
    if (mEast)
        outRect = Rect{SInt16(f.top + 12), f.left, SInt16(f.bottom - 12), f.right};
    else
        outRect = Rect{f.top, SInt16(f.left + 12), f.bottom, SInt16(f.right - 12)};
}

// The plain body joined with the masks of the two end parts, the first set at the frame's top left
// corner and the second against its bottom right. The caller owns the returned region; Contains
// and DrawShadow hand it to a UniqueRgn.
RgnHandle CFVTabsButton::CalcTabButtonRegion() const {
    Rect body;
    CalcTabButtonRect(body);
    RgnHandle shape = NewRgn();
    RectRgn(shape, &body);
    const ETabsParts first = mEast ? kEastTabTop : kNorthTabLeft;
    const ETabsParts second = mEast ? kEastTabBottom : kNorthTabRight;
    UniqueRgn a = MakeRgn(UFVDrawingUtils::BuildPartsMask(first));
    OffsetRgn(a.get(), mFrame.left, mFrame.top);
    UnionRgn(shape, a.get(), shape);
    Rect part;
    UFVDrawingUtils::GetPartsRect(second, part);
    UniqueRgn b = MakeRgn(UFVDrawingUtils::BuildPartsMask(second));
    OffsetRgn(b.get(), SInt16(mFrame.right - (part.right - part.left)),
              SInt16(mFrame.bottom - (part.bottom - part.top)));
    UnionRgn(shape, b.get(), shape);
    return shape;
}

Boolean CFVTabsButton::Contains(SInt32 inHorizPort, SInt32 inVertPort) const {
    // The frame test comes first, so the region is built just for points already inside it. Until
    // the drawing parts are initialised the tab answers no point at all.
    if (!LControl::Contains(inHorizPort, inVertPort) || !UFVDrawingUtils::IsInitialized())
        return false;
    UniqueRgn shape = MakeRgn(CalcTabButtonRegion());
    return PtInRgn(Point{SInt16(inVertPort), SInt16(inHorizPort)}, shape.get());
}

Point CFVTabsButton::CalcIconLocation() const {
    return Point{SInt16(mFrame.top + 3), SInt16(mFrame.left + 11)};
}

bool CFVTabsButton::CalcLocalIconRect(Rect& outRect) const {
    if (mIconID == 0)
        return false;
    const Point loc = CalcIconLocation();
    outRect = Rect{loc.v, loc.h, SInt16(loc.v + mIconHeight), SInt16(loc.h + 16)};
    return true;
}

// For a tab beside the panel this is the title's place before turning, with the tab's height
// serving as its width. A tab 100 wide with an icon and a margin of 4 gives a title from 35 (4 +
// 11 + 20) to 85, counted from the frame's left.
void CFVTabsButton::CalcTitleRect(Rect& outRect) const {
    // The title is drawn in the theme's system font: its place follows that font, not what
    // another pane (the rulers' small labels) left in the port.
    FontInfo info{};
    {
        StTextState saved;
        UseThemeFont(kThemeSystemFont, smSystemScript);
        GetFontInfo(&info);
    }
    const Rect f = mFrame;
    outRect = mEast ? Rect{f.top, f.left, SInt16(f.top + (f.right - f.left)),
                           SInt16(f.left + (f.bottom - f.top))}
                    : f;
    outRect.bottom = SInt16(outRect.bottom - ((mLarge ? 2 : 6) - info.descent));
    outRect.left = SInt16(outRect.left + mTitleMargin + 11 + (mIconID != 0 ? 20 : 0));
    outRect.right = SInt16(outRect.right - mTitleMargin - 11);
    outRect.top = SInt16(outRect.bottom - (info.ascent + info.descent) - 1);
}

RGBColor CFVTabsButton::CurrentColor() const {
    RGBColor c = IsSelected() ? mSelectedColor : mOtherColor;
    if (mPushed)
        c = RGBColor{Darker(mOtherColor.red, kPushedDarker),
                     Darker(mOtherColor.green, kPushedDarker),
                     Darker(mOtherColor.blue, kPushedDarker)};
    // Halfway to the dim grey: white 0xFFFF becomes 0xF776. The sums are done in int, so they
    // don't overflow 16 bits.
    if (!(IsEnabled() && IsActive()))
        c = RGBColor{UInt16((c.red + kDimGrey) / 2), UInt16((c.green + kDimGrey) / 2),
                     UInt16((c.blue + kDimGrey) / 2)};
    return c;
}

// Climbs three levels in all: from a tab to its strip, to the tab control, and then to the view
// that holds the control. Null when the chain is shorter.
LView* CFVTabsButton::GetTabsPanelSuperView() const {
    LView* v = GetSuperView();
    for (int i = 0; v && i < 2; ++i)
        v = v->GetSuperView();
    return v;
}

void CFVTabsButton::DrawSelf() {
    if (!UFVDrawingUtils::IsInitialized())
        return;
    fv::qd::StColorPenState state;
    Rect frame = mFrame;
    // The slopes don't fill the frame's corners, so these are erased in the surrounding colour
    // first, and the shadow is laid before the tab is painted.
    if (auto* strip = dynamic_cast<CFVTabsButtonView*>(GetSuperView())) {
        strip->ApplyForeAndBackColors();
        EraseRect(&frame);
        strip->DrawShadow(this);
    }
    const RGBColor c = CurrentColor();
    DrawLargeTabTLSlope(c, srcCopy);
    DrawLargeTabBRSlope(c, srcCopy);
    Rect body;
    CalcTabButtonRect(body);
    RGBForeColor(&c);
    PaintRect(&body);
    if (mIconSuite)
        DrawIconSuite();
    if (mHasTitle)
        DrawTabButtonTitle(c);
}

void CFVTabsButton::DrawLargeTabTLSlope(const RGBColor& inColor, SInt16 inMode) {
    const ETabsParts part = mEast ? kEastTabTop : kNorthTabLeft;
    Rect p;
    UFVDrawingUtils::GetPartsRect(part, p);
    Rect r = mFrame;
    if (mEast)
        r.left = SInt16(r.right - (p.right - p.left));
    else
        r.right = SInt16(r.left + (p.right - p.left));
    r.bottom = SInt16(r.top + (p.bottom - p.top));
    UFVDrawingUtils::DrawParts(part, inColor, PortBits(), r, inMode, nullptr);
}

void CFVTabsButton::DrawLargeTabBRSlope(const RGBColor& inColor, SInt16 inMode) {
    const ETabsParts part = mEast ? kEastTabBottom : kNorthTabRight;
    Rect p;
    UFVDrawingUtils::GetPartsRect(part, p);
    const Rect r{SInt16(mFrame.bottom - (p.bottom - p.top)),
                 SInt16(mFrame.right - (p.right - p.left)), mFrame.bottom, mFrame.right};
    UFVDrawingUtils::DrawParts(part, inColor, PortBits(), r, inMode, nullptr);
}

void CFVTabsButton::DrawIconSuite() {
    Rect r;
    if (!CalcLocalIconRect(r))
        return;
    PenNormal();
    PlotIconSuite(&r, kAlignNone, mTransform, mIconSuite);
}

void CFVTabsButton::DrawTabButtonTitle(const RGBColor& inBodyColor) {
    Rect t;
    CalcTitleRect(t);
    RGBColor text{0, 0, 0};
    if (!IsSelected())
        text = RGBColor{Darker(text.red, 0x3B3B), Darker(text.green, 0x3B3B),
                        Darker(text.blue, 0x3333)};
    Str255 title;
    GetDescriptor(title);
    const SInt16 just = mIconID != 0 ? SInt16(teFlushLeft) : SInt16(teCenter);
    if (!mEast) {
        RGBForeColor(&text);
        StClipRgnState clip(mFrame);
        fv::appearance::DrawTextBox(title, kThemeSystemFont, kThemeStateActive, false, t, just);
        return;
    }
    // Beside the panel: the title is drawn level in an offscreen image, turned a quarter
    // turn and copied onto the tab, reading from top to bottom.
    LGWorld level(t, 32, 0, nullptr, nullptr, &inBodyColor);
    level.BeginDrawing();
    // The image is filled with the tab's own colour because the whole rectangle is copied later,
    // background included.
    RGBForeColor(&inBodyColor);
    PaintRect(&t);
    RGBForeColor(&text);
    fv::appearance::DrawTextBox(title, kThemeSystemFont, kThemeStateActive, false, t, just);
    level.EndDrawing();
    const Rect f = mFrame;
    // The offset along the level tab becomes an offset down the turned one. A tab 20 wide and 100
    // high, with margin 0 and no icon, has its level title from 11 to 89, which lands between rows
    // 11 and 89 of the tab.
    const SInt16 along = SInt16(t.left - f.left);
    const Rect d{SInt16(f.top + along), f.left, SInt16(f.top + along + (t.right - t.left)),
                 SInt16(f.left + (t.bottom - t.top))};
    const Rect d0{0, 0, SInt16(d.bottom - d.top), SInt16(d.right - d.left)};
    LGWorld turned(d0, 32);
    const Rect src0{0, 0, SInt16(t.bottom - t.top), SInt16(t.right - t.left)};
    UFVDrawingUtils::RotateBits(GetGWorldPixMap(level.GetMacGWorld()),
                                GetGWorldPixMap(turned.GetMacGWorld()), src0, d0);
    // CopyBits tints its result with the port's colours unless these are black on white.
    ForeColor(blackColor);
    BackColor(whiteColor);
    StClipRgnState clip(mFrame);
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(turned.GetMacGWorld())), PortBits(),
             &d0, &d, srcCopy, nullptr);
}

void CFVTabsButton::ApplyTransform(SInt16 inTransform) {
    if (mIconID != 0)
        mTransform = inTransform;
}

void CFVTabsButton::SetPushedState(bool inPushed) {
    if (inPushed == mPushed)
        return;
    mPushed = inPushed;
    ApplyTransform(!IsEnabled() ? kTransformDisabled
                   : mPushed    ? kTransformSelected
                                : kTransformNone);
    UFVTracking::DrawNow(this);
}

// Acts just when the mouse crosses the tab's edge, so holding it still causes no redrawing. A
// selected tab doesn't take the pushed look, which also keeps DoneTracking from turning it on
// again.
void CFVTabsButton::HotSpotAction(SInt16, Boolean inCurrInside, Boolean inPrevInside) {
    if (inCurrInside != inPrevInside)
        SetPushedState(inCurrInside && !IsSelected());
}

// Decides by mPushed, not by the track's result: it is set if the mouse was last inside an
// unselected tab. It is cleared before SetValue because that redraws at once and would otherwise
// still paint the pushed colour.
void CFVTabsButton::DoneTracking(SInt16, Boolean) {
    const bool wasPushed = mPushed;
    mPushed = false;
    ApplyTransform(kTransformNone);
    if (wasPushed && !IsSelected())
        SetValue(1);
    else
        UFVTracking::DrawNow(this);
}

void CFVTabsButton::ClickSelf(const SMouseDownEvent& inMouseDown) {
    const bool good = UFVTracking::TrackPress(
        this, inMouseDown, [this](Point p) { return Contains(p.h, p.v); },
        [this](bool curr, bool prev) { HotSpotAction(0, curr, prev); });
    DoneTracking(0, good);
}

void CFVTabsButton::EnableSelf() {
    // While inactive nothing is done here: the tab already looks dimmed, and ActivateSelf sets the
    // plain transform when the pane is activated.
    if (IsActive()) {
        ApplyTransform(kTransformNone);
        UFVTracking::DrawNow(this);
    }
}

void CFVTabsButton::DisableSelf() {
    if (IsActive()) {
        ApplyTransform(kTransformDisabled);
        UFVTracking::DrawNow(this);
    }
}

void CFVTabsButton::ActivateSelf() {
    if (IsEnabled()) {
        ApplyTransform(kTransformNone);
        Refresh();
    }
}

void CFVTabsButton::DeactivateSelf() {
    if (IsEnabled()) {
        ApplyTransform(kTransformDisabled);
        Refresh();
    }
}

// The strip ----------------------------------------------------------------------------------

void CFVTabsButtonView::ApplyForeAndBackColors() const {
    // The search starts above the pane it is given. Passing the control, not the strip, skips the
    // control's own panel colour and finds what surrounds it.
    const RGBColor back = CFVTabsControl::SurroundBackColor(GetSuperView());
    ForeColor(blackColor);
    RGBBackColor(&back);
}

void CFVTabsButtonView::DrawSelf() {
    PenNormal();
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    ApplyForeAndBackColors();
    Rect frame = mFrame;
    EraseRect(&frame);
    CFVTabsButton* last = nullptr;
    for (LPane* sub : mSubPanes) {
        if (auto* button = dynamic_cast<CFVTabsButton*>(sub)) {
            DrawShadow(button);
            last = button;
        }
    }
    // Below the last tab of a strip beside the panel, the panel's edge is exposed, so its shadow
    // is carried on down to the strip's end: one column at weight 0x4444, then a fainter one at
    // 0x2222.
    if (last && last->IsEast() && IsEnabled() && IsActive()) {
        Rect lastFrame;
        last->CalcPortFrameRect(lastFrame);
        SInt16 y = lastFrame.bottom;
        for (LPane* sub : mSubPanes) {
            Rect f;
            sub->CalcPortFrameRect(f);
            y = std::max(y, f.bottom);
        }
        const auto shade = [](const Rect& r, UInt16 weight) { BlendRect(r, Grey(0), weight); };
        shade(Rect{y, lastFrame.left, SInt16(y + 1), SInt16(lastFrame.left + 2)}, 0x4444);
        shade(Rect{SInt16(y + 1), frame.left, frame.bottom, SInt16(frame.left + 1)}, 0x4444);
        shade(Rect{SInt16(y + 1), SInt16(frame.left + 1), frame.bottom, SInt16(frame.left + 2)},
              0x2222);
    }
    RGBForeColor(&fore);
    RGBBackColor(&back);
}

void CFVTabsButtonView::DrawShadow(CFVTabsButton* inButton) {
    if (!inButton->IsActive() || !inButton->IsEnabled() || !UFVDrawingUtils::IsInitialized())
        return;
    ApplyForeAndBackColors();
    Rect b;
    inButton->CalcPortFrameRect(b);
    // The clip: the present one less the next tab and this tab's shape.
    UniqueRgn clip = MakeRgn(NewRgn());
    GetClip(clip.get());
    const auto& subs = mSubPanes;
    const auto it = std::find(subs.begin(), subs.end(), inButton);
    if (it != subs.end() && it + 1 != subs.end()) {
        Rect next;
        (*(it + 1))->CalcPortFrameRect(next);
        UniqueRgn n = MakeRgn(NewRgn());
        RectRgn(n.get(), &next);
        DiffRgn(clip.get(), n.get(), clip.get());
    }
    UniqueRgn shape = MakeRgn(inButton->CalcTabButtonRegion());
    DiffRgn(clip.get(), shape.get(), clip.get());
    const RGBColor black{0, 0, 0};
    if (!inButton->IsEast()) {
        const Rect r{b.top, SInt16(b.right + 2 - 14), SInt16(b.top + 20), SInt16(b.right + 2)};
        UFVDrawingUtils::DrawParts(kNorthTabShadow, black, PortBits(), r, srcCopy, clip.get());
        return;
    }
    UniqueRgn saved = MakeRgn(NewRgn());
    // EraseRect obeys the port's own clip, so here the region is set in the port and the former
    // clip put back afterwards.
    GetClip(saved.get());
    SetClip(clip.get());
    const Rect top{b.top, SInt16(b.right + 2 - 20), SInt16(b.top + 14), SInt16(b.right + 2)};
    EraseRect(&top);
    UFVDrawingUtils::DrawParts(kEastTabTopShadow, black, PortBits(), top, srcCopy, nullptr);
    const Rect bottom{SInt16(b.bottom + 2 - 14), SInt16(b.right + 2 - 20), SInt16(b.bottom + 2),
                      SInt16(b.right + 2)};
    EraseRect(&bottom);
    UFVDrawingUtils::DrawParts(kEastTabBottomShadow, black, PortBits(), bottom, srcCopy, nullptr);
    SetClip(saved.get());
    Rect line{SInt16(b.top + 14), b.right, SInt16(b.bottom - 14 + 2), SInt16(b.right + 1)};
    // Blending mixes with what is already there, so each column is erased first; otherwise
    // repeated drawing would deepen the shadow. For a tab from 0 to 100 the line runs from row 14
    // to 88, between the two end parts.
    for (UInt16 weight : {UInt16(0x4444), UInt16(0x2222)}) {
        EraseRect(&line);
        BlendRect(line, black, weight);
        OffsetRect(&line, 1, 0);
    }
}

void CFVTabsButtonView::MoveSubPaneTo(LPane* inSub, size_t inIndex) {
    const auto it = std::find(mSubPanes.begin(), mSubPanes.end(), inSub);
    if (it == mSubPanes.end())
        return;
    mSubPanes.erase(it);
    // The index counts places after the pane has been taken out, and one past the end puts it
    // last. Just the order changes; the panes' positions are the caller's to adjust.
    mSubPanes.insert(mSubPanes.begin() + long(std::min(inIndex, mSubPanes.size())), inSub);
}
