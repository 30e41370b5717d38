/*
 * Runs a tab control: a strip of tabs along the top or right edge and the panel beside it. The
 * control holds the value, its range and the broadcast; its implementation holds the tabs, the
 * selected one and the drawing. At first the value carries the number of the tab list, until the
 * tabs are loaded and the selected index replaces it. A click reaches ListenToMessage, which
 * switches the old tab off and passes the index to the control's SetValue. A program's SetValue
 * switches the tabs quietly, so that the control itself announces the change.
 */
#include "ui/framework/CFVTabsControl.h"

#include "classlib/LException.h"
#include "classlib/LStream.h"
#include "classlib/LWindow.h"
#include "classlib/StClipRgnState.h"
#include "toolbox/Appearance.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "ui/framework/UFVDrawHelpers.h"
#include "ui/framework/UFVDrawingUtils.h"
#include "ui/framework/UFVTracking.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace UFVDraw;

constexpr PaneIDT kTabButtonViewID = 'BUTV';
constexpr SInt16 kNoIcon = 32767;
constexpr SInt16 kCorner = 6;
constexpr OSStatus kInvalidPart = -30588;
// The first byte is the Pascal length, 0x24 or 36 characters. The literal is split because the A
// after it would otherwise be read as another digit of the hexadecimal escape.
constexpr unsigned char kTooManyTabs[] = "\x24"
                                         "A tab control holds at most 99 tabs.";

bool HasIcon(SInt16 inIconID) {
    return inIconID != 0 && inIconID != kNoIcon;
}

void PaintIn(const RGBColor& inColor, Rect inRect) {
    if (inRect.right <= inRect.left || inRect.bottom <= inRect.top)
        return;
    RGBForeColor(&inColor);
    PaintRect(&inRect);
}

std::string Text(ConstStringPtr s) {
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

} // namespace

// The implementation ------------------------------------------------------------------------

CFVTabsControlImp::CFVTabsControlImp(CFVTabsControl* inControl) : mControl(inControl) {}

CFVTabsControlImp::~CFVTabsControlImp() {
    mTabButtonView = nullptr;
}

void CFVTabsControlImp::Init(SInt16 inKind, ConstStringPtr, SInt16 inTextTraitsID, SInt32) {
    UFVDrawingUtils::Initialize();
    mTextTraitsID = inTextTraitsID;
    mLargeTabs = inKind == CFVTabsControl::kLargeTabsKind;
    mTabListID = mControl->GetValue();
    BuildTabButtonView();
}

void CFVTabsControlImp::BuildTabButtonView() {
    SDimension16 size;
    mControl->GetFrameSize(size);
    SPaneInfo info = PaneInfoIn(mControl, kTabButtonViewID, 0, 0, size.width, Thickness());
    mTabButtonView = new CFVTabsButtonView(info);
}

void CFVTabsControlImp::ReadDataFromStream(LStream* inStream) {
    UInt32 flags = 0;
    RGBColor colors[3]{};
    UInt32 margin = 0;
    *inStream >> flags;
    for (RGBColor& c : colors)
        *inStream >> c.red >> c.green >> c.blue;
    *inStream >> margin;
    InitializeTab(flags, colors[0], colors[1], colors[2], margin);
}

void CFVTabsControlImp::InitializeTab(UInt32 inPanelFlags, const RGBColor& inTabColor,
                                      const RGBColor& inOtherColor, const RGBColor& inPanelColor,
                                      UInt32 inTitleMargin) {
    mPanelFlags = inPanelFlags;
    mTabColor = inTabColor;
    mOtherTabColor = inOtherColor;
    mPanelColor = inPanelColor;
    mTitleMargin = inTitleMargin;
    if (IsEast()) {
        SDimension16 size;
        mControl->GetFrameSize(size);
        const SInt16 h = Thickness();
        // Two extra pixels leave room for the tabs' shadow. In a control 200 wide with a thickness
        // of 20, the strip is 22 wide and starts at 178.
        mTabButtonView->ResizeFrameTo(SInt16(h + 2), SInt16(size.height - 20), false);
        mTabButtonView->MoveBy(size.width - h - 2, 0, false);
    }
    LoadTabTitlesFromTabList(SInt16(mTabListID), 1);
}

// Reads a 'tab#' resource: two bytes skipped, a 16-bit count, then entries of a 16-bit icon
// number, a length byte, the title and six further bytes that are skipped. An entry with a
// 5-letter title takes 14 bytes. A truncated list gives the tabs that were whole, and the range is
// set from the number loaded, not from the stored count.
void CFVTabsControlImp::LoadTabTitlesFromTabList(SInt16 inListID, SInt16 inInitial) {
    Handle list = GetResource('tab#', inListID);
    if (!list || !*list || GetHandleSize(list) <= 3)
        return;
    // The entries are read as far as the resource holds whole ones.
    const auto* p = reinterpret_cast<const uint8_t*>(*list);
    const Size size = GetHandleSize(list);
    const UInt16 count = UInt16(p[2] << 8 | p[3]);
    Size at = 4;
    SInt32 loaded = 0;
    for (UInt16 i = 0; i < count; ++i) {
        if (at + 3 > size)
            break;
        const SInt16 icon = SInt16(p[at] << 8 | p[at + 1]);
        const UInt8 length = p[at + 2];
        if (at + 3 + length + 6 > size)
            break;
        Str255 title;
        title[0] = length;
        std::memcpy(title + 1, p + at + 3, length);
        at += 9 + length;
        AddTabButton(title, icon, false);
        ++loaded;
    }
    if (loaded > 0)
        mControl->PokeMinMax(1, loaded);
    if (inInitial > 0) {
        // Quiet, so that filling the control doesn't reach ListenToMessage; PostSetValue then
        // writes the index over the list number.
        SetSelectedTabButtonByIndex(inInitial, true);
        PostSetValue();
    }
}

const std::vector<LPane*>& CFVTabsControlImp::GetTabButtons() const {
    return mTabButtonView->GetSubPanes();
}

SInt32 CFVTabsControlImp::GetTabButtonCount() const {
    return mTabButtonView ? SInt32(GetTabButtons().size()) : 0;
}

CFVTabsButton* CFVTabsControlImp::GetTabButtonByIndex(SInt32 inIndex) const {
    if (inIndex < 1 || inIndex > GetTabButtonCount())
        return nullptr;
    return dynamic_cast<CFVTabsButton*>(GetTabButtons()[size_t(inIndex - 1)]);
}

// Worked out from the strip's order on each call, so it stays right when tabs are inserted or
// removed before the selected one; 0 means none is selected.
SInt32 CFVTabsControlImp::GetCurrentTabIndex() const {
    if (!mSelectedButton)
        return 0;
    const auto& tabs = GetTabButtons();
    const auto it = std::find(tabs.begin(), tabs.end(), mSelectedButton);
    return it == tabs.end() ? 0 : SInt32(it - tabs.begin()) + 1;
}

CFVTabsButton* CFVTabsControlImp::FindTabButtonByTitle(ConstStringPtr inTitle) const {
    for (LPane* pane : GetTabButtons()) {
        Str255 title;
        pane->GetDescriptor(title);
        if (Text(title) == Text(inTitle))
            return dynamic_cast<CFVTabsButton*>(pane);
    }
    return nullptr;
}

SInt32 CFVTabsControlImp::GetTabIndex(ConstStringPtr inTitle) const {
    CFVTabsButton* button = FindTabButtonByTitle(inTitle);
    if (!button)
        return 0;
    const auto& tabs = GetTabButtons();
    return SInt32(std::find(tabs.begin(), tabs.end(), button) - tabs.begin()) + 1;
}

bool CFVTabsControlImp::FindTabTitleByIndex(Str255 outTitle, SInt32 inIndex) const {
    CFVTabsButton* button = GetTabButtonByIndex(inIndex);
    if (!button)
        return false;
    button->GetDescriptor(outTitle);
    return true;
}

// Adds the margins, 24 pixels for the ends and 20 for an icon. A title 50 wide with a margin of 4
// and no icon gives 82; CalcTitleRect takes 2 * 15 of that away again, leaving 52 for the text. If
// the theme can't measure the text, the port's present font is used.
SInt16 CFVTabsControlImp::CalcTabButtonWidth(ConstStringPtr inTitle, bool inHasIcon) const {
    Point bounds{0, 0};
    SInt16 baseline = 0;
    SInt32 width = 0;
    if (fv::appearance::MeasureText(inTitle, kThemeSystemFont, kThemeStateActive, false, &bounds,
                                    &baseline) == noErr)
        width = bounds.h;
    else
        width = StringWidth(inTitle);
    return SInt16(width + 2 * SInt32(mTitleMargin) + 24 + (inHasIcon ? 20 : 0));
}

// Pads short numbers with blanks: 7 gives 'tb7 ' and 12 gives 'tb12'. A number of three digits
// would be cut, 100 to 'tb10', and so clash with tab 10.
PaneIDT CFVTabsControlImp::TabPaneID(SInt32 inNumber) {
    std::string digits = std::to_string(inNumber);
    std::string code = "tb" + digits;
    code.resize(4, ' ');
    return PaneIDT(uint8_t(code[0])) << 24 | PaneIDT(uint8_t(code[1])) << 16 |
           PaneIDT(uint8_t(code[2])) << 8 | PaneIDT(uint8_t(code[3]));
}

SInt32 CFVTabsControlImp::GetTabButtonID(PaneIDT& outID) {
    // Pane ids 'tbNN' are unique only up to 99: past that the tabs are numbered afresh, and a
    // hundredth tab is refused rather than given an id another tab already has.
    if (GetTabButtonCount() >= kMaxTabs)
        Throw_(paramErr, kTooManyTabs);
    // The counter goes on rising while tabs come and go, so it can reach the limit with few tabs
    // left. With 3 tabs and 99 numbers used, they become 1 to 3 and the new one gets 4.
    if (mIdentifierCounter + 1 > kMaxTabs)
        RebuildButtonIdentifiers();
    const SInt32 n = GetNextIndex();
    outID = TabPaneID(n);
    return n;
}

// Pane id and value message change together, because ListenToMessage looks a tab up by taking its
// message as a pane id.
void CFVTabsControlImp::RebuildButtonIdentifiers() {
    ClearIndexCounter();
    for (LPane* pane : GetTabButtons()) {
        const PaneIDT id = TabPaneID(GetNextIndex());
        pane->SetPaneID(id);
        if (auto* button = dynamic_cast<CFVTabsButton*>(pane))
            button->SetValueMessage(id);
    }
}

// The far end of the last tab, measured from the strip's start along the direction of the tabs.
// This is where the next tab goes; it is 0 for an empty strip.
SInt32 CFVTabsControlImp::GetLastTabButtonLocation() const {
    if (GetTabButtonCount() == 0)
        return 0;
    Rect last;
    Rect strip;
    GetTabButtons().back()->CalcPortFrameRect(last);
    mTabButtonView->CalcPortFrameRect(strip);
    return IsEast() ? last.bottom - strip.top : last.right - strip.left;
}

// Size and location come in as for tabs along the top and are swapped for tabs beside the panel.
// The button is placed inside the strip, which holds it from then on. A selected one starts with
// its value already on, so SetSelectedTabButton has just the previous tab to switch off and a
// pointer to store.
CFVTabsButton* CFVTabsControlImp::CreateTabButton(ConstStringPtr inTitle, SInt16 inIconID,
                                                  PaneIDT inPaneID, SDimension16 inSize,
                                                  Point inLocation, bool inSelected) {
    SInt32 left = inLocation.h;
    SInt32 top = inLocation.v;
    SInt16 width = inSize.width;
    SInt16 height = inSize.height;
    if (IsEast()) {
        std::swap(width, height);
        std::swap(left, top);
    }
    SPaneInfo info = PaneInfoIn(mTabButtonView, inPaneID, left, top, width, height);
    auto* button = new CFVTabsButton(info, inPaneID, inSelected ? 1 : 0, inTitle, true,
                                     mTextTraitsID, inIconID, mLargeTabs, IsEast(), mTitleMargin);
    button->SetTabsColor(mTabColor, mOtherTabColor);
    button->FinishCreate();
    button->AddListener(this);
    if (inSelected)
        SetSelectedTabButton(button, true, true);
    return button;
}

void CFVTabsControlImp::AddTabButton(ConstStringPtr inTitle, SInt16 inIconID, bool inSelected) {
    PaneIDT id = 0;
    GetTabButtonID(id);
    const Point location{0, SInt16(GetLastTabButtonLocation())};
    const SDimension16 size{CalcTabButtonWidth(inTitle, HasIcon(inIconID)), Thickness()};
    CreateTabButton(inTitle, inIconID, id, size, location, inSelected);
}

// Builds the tab where the displaced one stands, moves it to its place in the order, and then
// shifts the tabs after it by its length. Inserting at 2 among three tabs leaves the first alone
// and moves the old second and third. An index below 1 is ignored, and one past the end appends.
void CFVTabsControlImp::InsertTabButtonAt(ConstStringPtr inTitle, SInt16 inIconID, SInt32 inIndex) {
    const SInt32 count = GetTabButtonCount();
    if (inIndex < 1)
        return;
    if (inIndex > count) {
        AddTabButton(inTitle, inIconID, false);
    } else {
        CFVTabsButton* displaced = GetTabButtonByIndex(inIndex);
        PaneIDT id = 0;
        GetTabButtonID(id);
        Rect frame;
        Rect strip;
        displaced->CalcPortFrameRect(frame);
        mTabButtonView->CalcPortFrameRect(strip);
        const bool wasSelected = displaced == mSelectedButton;
        const SInt16 length = CalcTabButtonWidth(inTitle, HasIcon(inIconID));
        const Point location{0, SInt16(IsEast() ? frame.top - strip.top : frame.left - strip.left)};
        CFVTabsButton* button = CreateTabButton(inTitle, inIconID, id,
                                                SDimension16{length, Thickness()}, location, false);
        mTabButtonView->MoveSubPaneTo(button, size_t(inIndex - 1));
        const auto& tabs = GetTabButtons();
        for (size_t i = size_t(inIndex); i < tabs.size(); ++i)
            tabs[i]->MoveBy(IsEast() ? 0 : length, IsEast() ? length : 0, true);
        // The new tab takes over the selection of the one it displaces, so the selected index
        // stays the same and nothing needs announcing.
        if (wasSelected)
            SetSelectedTabButtonByIndex(inIndex, true);
    }
    mTabButtonView->Refresh();
}

void CFVTabsControlImp::RemoveTabButtonAt(SInt32 inIndex) {
    CFVTabsButton* button = GetTabButtonByIndex(inIndex);
    if (!button)
        return;
    const bool wasSelected = button == mSelectedButton;
    SDimension16 size;
    button->GetFrameSize(size);
    const SInt16 length = IsEast() ? size.height : size.width;
    button->Refresh();
    button->Hide();
    // Dropped before the delete, so that choosing the next tab doesn't try to switch off one that
    // is gone.
    if (wasSelected)
        mSelectedButton = nullptr;
    delete button;
    const auto& tabs = GetTabButtons();
    // With the tab gone from the strip's list, the one that followed it now stands at inIndex - 1;
    // it and those after it close the gap.
    for (size_t i = size_t(inIndex - 1); i < tabs.size(); ++i)
        tabs[i]->MoveBy(IsEast() ? 0 : -length, IsEast() ? -length : 0, true);
    if (wasSelected) {
        // The tab that moves into the gap is chosen, or else the new last one: removing 3 of 3
        // selects 2.
        const SInt32 count = GetTabButtonCount();
        if (count > 0)
            SetSelectedTabButtonByIndex(std::min(inIndex, count), false);
        mControl->SetValue(GetCurrentTabIndex());
        mControl->PokeValue(GetCurrentTabIndex());
    }
    mTabButtonView->Refresh();
}

void CFVTabsControlImp::DeleteAllTabButtons() {
    mTabButtonView->DeleteAllSubPanes();
    mSelectedButton = nullptr;
    mControl->Refresh();
    ClearIndexCounter();
}

// A quiet change lends the button an empty message for the length of SetValue, so its listeners,
// this object among them, hear nothing, and then gives its own back.
void CFVTabsControlImp::ToggleTabButtonState(CFVTabsButton* inButton, bool inOn, bool inQuietly) {
    if (!inButton || inButton->IsSelected() == inOn)
        return;
    const MessageT message = inButton->GetValueMessage();
    if (inQuietly)
        inButton->SetValueMessage(msg_Nothing);
    inButton->SetValue(inOn ? 1 : 0);
    if (inQuietly)
        inButton->SetValueMessage(message);
}

// Without inToggle just the record of the selected tab changes, for a button that has already
// switched itself on. The pointer is set before the new tab is turned on, so a listener called
// from there finds the new selection in place.
void CFVTabsControlImp::SetSelectedTabButton(CFVTabsButton* inButton, bool inToggle,
                                             bool inQuietly) {
    if (inButton == mSelectedButton)
        return;
    if (inToggle)
        ToggleTabButtonState(mSelectedButton, false, inQuietly);
    mSelectedButton = inButton;
    if (inToggle)
        ToggleTabButtonState(inButton, true, inQuietly);
}

void CFVTabsControlImp::SetSelectedTabButtonByIndex(SInt32 inIndex, bool inQuietly) {
    if (GetTabButtonCount() > 0 && inIndex >= 1 && inIndex <= GetTabButtonCount())
        SetSelectedTabButton(GetTabButtonByIndex(inIndex), true, inQuietly);
}

void CFVTabsControlImp::SetValue(SInt32 inValue) {
    if (inValue != GetCurrentTabIndex())
        SetSelectedTabButtonByIndex(inValue, true);
}

// Puts the index really selected into the control, so a request that matched no tab doesn't stay
// behind as its value.
void CFVTabsControlImp::PostSetValue() {
    mControl->PokeValue(GetCurrentTabIndex());
}

// New tabs have no title or icon, and surplus ones go from the end. The floor of 0 matters for a
// negative count: RemoveTabButtonAt ignores index 0, so the loop would not end. Growing beyond
// kMaxTabs throws from GetTabButtonID.
void CFVTabsControlImp::SetMaxValue(SInt32 inCount) {
    const Str255 empty{0};
    while (GetTabButtonCount() < inCount)
        AddTabButton(empty, kNoIcon, false);
    while (GetTabButtonCount() > std::max<SInt32>(inCount, 0))
        RemoveTabButtonAt(GetTabButtonCount());
}

// The message doubles as the pane id of the tab that sent it, and the parameter holds its new
// value; a tab going off is ignored. The sender has already switched itself on, so the old tab is
// switched off quietly and just the pointer follows. The control's SetValue then finds the right
// tab selected, stores its index and broadcasts.
void CFVTabsControlImp::ListenToMessage(MessageT inMessage, void* ioParam) {
    auto* found = dynamic_cast<CFVTabsButton*>(mControl->FindPaneByID(PaneIDT(inMessage)));
    if (!found || !ioParam || *static_cast<SInt32*>(ioParam) != 1)
        return;
    if (mSelectedButton && mSelectedButton != found)
        ToggleTabButtonState(mSelectedButton, false, true);
    SetSelectedTabButton(found, false, true);
    mControl->SetValue(GetCurrentTabIndex());
}

// The frame less the tabs on their side and less 2 pixels at the right and bottom for the shadow.
// A control 200 wide and 100 high at 0,0, with tabs 20 thick along the top, has its panel from 20
// to 98 down and 0 to 198 across.
void CFVTabsControlImp::CalcLocalTabPanelRect(Rect& outRect) const {
    mControl->CalcPortFrameRect(outRect);
    if (IsEast())
        outRect.right = SInt16(outRect.right - Thickness());
    else
        outRect.top = SInt16(outRect.top + Thickness());
    outRect.right = SInt16(outRect.right - 2);
    outRect.bottom = SInt16(outRect.bottom - 2);
}

void CFVTabsControlImp::CalcTabButtonClipping(Rect& outRect) const {
    Rect p;
    CalcLocalTabPanelRect(p);
    outRect =
        Rect{p.top, p.left, SInt16(p.top + 3), SInt16(p.left + GetLastTabButtonLocation() - 6)};
}

bool CFVTabsControlImp::GetForeAndBackColors(RGBColor* outFore, RGBColor* outBack) const {
    if (outFore)
        *outFore = RGBColor{0, 0, 0};
    if (outBack)
        *outBack = mPanelColor;
    return true;
}

bool CFVTabsControlImp::ApplyForeAndBackColors() const {
    Pattern white;
    // Erasing fills with the background pattern, so it must be plain white for the panel colour to
    // come out solid.
    BackPat(GetQDGlobalsWhite(&white));
    ForeColor(blackColor);
    RGBBackColor(&mPanelColor);
    return true;
}

// Paints in two passes under separate clips. The first does the border and its surroundings,
// leaving out the interior and the strip, which draws itself. The second fills the interior except
// where panes stand.
void CFVTabsControlImp::DrawSelf() {
    if (!UFVDrawingUtils::IsInitialized())
        return;
    PenNormal();
    Rect p;
    CalcLocalTabPanelRect(p);
    Rect f;
    mControl->CalcPortFrameRect(f);
    Rect q = p;
    if (IsEast()) {
        q.left = SInt16(q.left + kCorner);
        q.right = SInt16(q.right - kCorner);
    } else {
        q.top = SInt16(q.top + kCorner);
        q.bottom = SInt16(q.bottom - kCorner);
    }
    Rect strip;
    mTabButtonView->CalcPortFrameRect(strip);
    {
        // Around the panel: the surrounding window's colours.
        StClipRgnState clip;
        UniqueRgn area = MakeRgn(NewRgn());
        RectRgn(area.get(), &f);
        UniqueRgn cut = MakeRgn(NewRgn());
        RectRgn(cut.get(), &q);
        DiffRgn(area.get(), cut.get(), area.get());
        RectRgn(cut.get(), &strip);
        DiffRgn(area.get(), cut.get(), area.get());
        UniqueRgn current = MakeRgn(NewRgn());
        GetClip(current.get());
        SectRgn(area.get(), current.get(), area.get());
        SetClip(area.get());
        mTabButtonView->ApplyForeAndBackColors();
        EraseRect(&f);
        const bool live = mControl->IsEnabled() && mControl->IsActive();
        if (!live) {
            const RGBColor dim{UInt16((mTabColor.red + 0xEEEE) / 2),
                               UInt16((mTabColor.green + 0xEEEE) / 2),
                               UInt16((mTabColor.blue + 0xEEEE) / 2)};
            DrawColorTabPanel(dim, srcCopy);
        } else {
            DrawColorTabPanel(mTabColor, srcCopy);
            SInt16 top = SInt16(p.top + kCorner);
            // Beside the panel the right edge is covered by tabs, so the shadow starts below the
            // last one; with no tabs it runs from the top.
            if (IsEast()) {
                top = p.top;
                if (CFVTabsButton* last = GetTabButtonByIndex(GetTabButtonCount())) {
                    Rect lf;
                    last->CalcPortFrameRect(lf);
                    BlendRect(Rect{lf.bottom, lf.left, SInt16(lf.bottom + 1), SInt16(lf.left + 2)},
                              Grey(0), 0x4444);
                    top = lf.bottom;
                }
            }
            BlendRect(Rect{top, p.right, SInt16(p.bottom - kCorner), SInt16(p.right + 1)}, Grey(0),
                      0x4444);
            BlendRect(
                Rect{top, SInt16(p.right + 1), SInt16(p.bottom - kCorner), SInt16(p.right + 2)},
                Grey(0), 0x2222);
            if (!(mPanelFlags & kPanelNoBottomShadow)) {
                BlendRect(Rect{p.bottom, SInt16(p.left + kCorner), SInt16(p.bottom + 1),
                               SInt16(p.right - kCorner)},
                          Grey(0), 0x4444);
                BlendRect(Rect{SInt16(p.bottom + 1), SInt16(p.left + kCorner), SInt16(p.bottom + 2),
                               SInt16(p.right - kCorner)},
                          Grey(0), 0x2222);
            }
        }
    }
    // The interior, leaving the panes inside the panel unpainted so they do not flicker.
    StClipRgnState clip;
    UniqueRgn area = MakeRgn(NewRgn());
    GetClip(area.get());
    UniqueRgn cut = MakeRgn(NewRgn());
    mControl->ForEachPane([&](LPane* pane) {
        if (pane == mControl || !pane->IsVisibleSelf() ||
            dynamic_cast<CFVTabsButton*>(pane) != nullptr)
            return;
        // Panes deeper down get no cut of their own, as the frame of the pane that holds them is
        // cut already. The strip is cut here too, being a direct subpane.
        if (pane->GetSuperView() != mControl)
            return;
        Rect r;
        pane->CalcPortFrameRect(r);
        RectRgn(cut.get(), &r);
        DiffRgn(area.get(), cut.get(), area.get());
    });
    SetClip(area.get());
    ApplyForeAndBackColors();
    EraseRect(&q);
}

void CFVTabsControlImp::DrawColorTabPanel(const RGBColor& inColor, SInt16 inMode) {
    if (IsEast())
        DrawEastTabPanel(inColor, inMode);
    else
        DrawNorthTabPanel(inColor, inMode);
}

// Paints the rows above and below the interior and then the corners; the part between is left to
// DrawSelf. With tabs present the top left corner is square, since the first tab stands on it, and
// it is rounded when there are none. For shadowed corners the rectangle grows by 2 pixels on the
// sides where the shadow falls.
void CFVTabsControlImp::DrawNorthTabPanel(const RGBColor& inColor, SInt16 inMode) {
    Rect p;
    CalcLocalTabPanelRect(p);
    const bool noTabs = GetTabButtonCount() == 0;
    const bool live = mControl->IsEnabled() && mControl->IsActive();
    PaintIn(inColor, Rect{p.top, SInt16(noTabs ? p.left + kCorner : p.left),
                          SInt16(p.top + kCorner), SInt16(p.right - kCorner)});
    PaintIn(inColor, Rect{SInt16(p.bottom - kCorner), SInt16(p.left + kCorner), p.bottom,
                          SInt16(p.right - kCorner)});
    if (noTabs)
        UFVDrawingUtils::DrawParts(
            kPanelTopLeft, inColor, PortBits(),
            Rect{p.top, p.left, SInt16(p.top + kCorner), SInt16(p.left + kCorner)}, inMode,
            nullptr);
    Rect tr{p.top, SInt16(p.right - kCorner), SInt16(p.top + kCorner), p.right};
    Rect br{SInt16(p.bottom - kCorner), SInt16(p.right - kCorner), p.bottom, p.right};
    Rect bl{SInt16(p.bottom - kCorner), p.left, p.bottom, SInt16(p.left + kCorner)};
    if (!live) {
        UFVDrawingUtils::DrawParts(kPanelTopRight, inColor, PortBits(), tr, inMode, nullptr);
        UFVDrawingUtils::DrawParts(kPanelBottomRight, inColor, PortBits(), br, inMode, nullptr);
        UFVDrawingUtils::DrawParts(kPanelBottomLeft, inColor, PortBits(), bl, inMode, nullptr);
        return;
    }
    tr.right = SInt16(tr.right + 2);
    UFVDrawingUtils::DrawPartsWithShadow(kPanelTopRight, kPanelTopRightShadow, inColor, PortBits(),
                                         tr, inMode);
    br.right = SInt16(br.right + 2);
    br.bottom = SInt16(br.bottom + 2);
    UFVDrawingUtils::DrawPartsWithShadow(kPanelBottomRight, kPanelBottomRightShadow, inColor,
                                         PortBits(), br, inMode);
    bl.bottom = SInt16(bl.bottom + 2);
    UFVDrawingUtils::DrawPartsWithShadow(kPanelBottomLeft, kPanelBottomLeftShadow, inColor,
                                         PortBits(), bl, inMode);
}

// Here the columns at the left and right are painted, and the corner left square is the top right,
// where the first tab meets the panel.
void CFVTabsControlImp::DrawEastTabPanel(const RGBColor& inColor, SInt16 inMode) {
    Rect p;
    CalcLocalTabPanelRect(p);
    const bool live = mControl->IsEnabled() && mControl->IsActive();
    PaintIn(inColor, Rect{p.top, SInt16(p.right - kCorner), SInt16(p.bottom - kCorner), p.right});
    PaintIn(inColor, Rect{SInt16(p.top + kCorner), p.left, SInt16(p.bottom - kCorner),
                          SInt16(p.left + kCorner)});
    UFVDrawingUtils::DrawParts(
        kPanelTopLeft, inColor, PortBits(),
        Rect{p.top, p.left, SInt16(p.top + kCorner), SInt16(p.left + kCorner)}, inMode, nullptr);
    Rect br{SInt16(p.bottom - kCorner), SInt16(p.right - kCorner), p.bottom, p.right};
    Rect bl{SInt16(p.bottom - kCorner), p.left, p.bottom, SInt16(p.left + kCorner)};
    if (!live) {
        UFVDrawingUtils::DrawParts(kPanelBottomRight, inColor, PortBits(), br, inMode, nullptr);
        UFVDrawingUtils::DrawParts(kPanelBottomLeft, inColor, PortBits(), bl, inMode, nullptr);
        return;
    }
    br.right = SInt16(br.right + 2);
    br.bottom = SInt16(br.bottom + 2);
    UFVDrawingUtils::DrawPartsWithShadow(kPanelBottomRight, kPanelBottomRightShadow, inColor,
                                         PortBits(), br, inMode);
    bl.bottom = SInt16(bl.bottom + 2);
    UFVDrawingUtils::DrawPartsWithShadow(kPanelBottomLeft, kPanelBottomLeftShadow, inColor,
                                         PortBits(), bl, inMode);
}

// The part number is the tab's index from 1. For a new title the tab changes by the difference of
// the two widths and the later tabs move along: from 82 to 97, each moves by 15. The old title
// must be measured before SetDescriptor replaces it.
void CFVTabsControlImp::SetDataTag(SInt16 inPart, FourCharCode inTag, Size inDataSize,
                                   const void* inDataPtr) {
    CFVTabsButton* button = GetTabButtonByIndex(inPart);
    if (!button || !inDataPtr)
        return;
    if (inTag == 'enab' && inDataSize >= 1) {
        if (*static_cast<const UInt8*>(inDataPtr) != 0)
            button->Enable();
        else
            button->Disable();
    } else if (inTag == 'tabi' && inDataSize >= Size(sizeof(ControlTabInfoRec))) {
        const auto* info = static_cast<const ControlTabInfoRec*>(inDataPtr);
        Str255 old;
        button->GetDescriptor(old);
        if (Text(old) != Text(info->name)) {
            const bool icon = button->GetIconID() != 0;
            const SInt16 delta =
                SInt16(CalcTabButtonWidth(info->name, icon) - CalcTabButtonWidth(old, icon));
            SDimension16 size;
            button->GetFrameSize(size);
            if (IsEast())
                button->ResizeFrameTo(size.width, SInt16(size.height + delta), false);
            else
                button->ResizeFrameTo(SInt16(size.width + delta), size.height, false);
            const auto& tabs = GetTabButtons();
            for (size_t i = size_t(inPart); i < tabs.size(); ++i)
                tabs[i]->MoveBy(IsEast() ? 0 : delta, IsEast() ? delta : 0, false);
        }
        button->SetDescriptor(info->name);
        button->SetIconID(info->iconSuiteID);
    }
}

// The size is reported even without a buffer, so a caller can ask for it first; a buffer too small
// is left untouched. A part that is no tab throws for 'tabi' but not for 'enab', and 'rect'
// ignores the part.
void CFVTabsControlImp::GetDataTag(SInt16 inPart, FourCharCode inTag, Size inDataSize,
                                   void* outDataPtr, Size* outDataSize) const {
    CFVTabsButton* button = GetTabButtonByIndex(inPart);
    if (inTag == 'enab') {
        if (button && outDataPtr && inDataSize >= 1)
            *static_cast<UInt8*>(outDataPtr) = button->IsEnabled() ? 1 : 0;
        if (outDataSize)
            *outDataSize = 1;
    } else if (inTag == 'tabi') {
        if (!button)
            Throw_(kInvalidPart);
        if (outDataPtr && inDataSize >= Size(sizeof(ControlTabInfoRec))) {
            auto* info = static_cast<ControlTabInfoRec*>(outDataPtr);
            info->iconSuiteID = button->GetIconID();
            button->GetDescriptor(info->name);
        }
        if (outDataSize)
            *outDataSize = sizeof(ControlTabInfoRec);
    } else if (inTag == 'rect') {
        Rect r;
        CalcLocalTabPanelRect(r);
        if (IsEast()) {
            r.left = SInt16(r.left + kCorner);
            r.right = SInt16(r.right - kCorner);
        } else {
            r.top = SInt16(r.top + kCorner);
            r.bottom = SInt16(r.bottom - kCorner);
        }
        if (outDataPtr && inDataSize >= Size(sizeof(Rect)))
            std::memcpy(outDataPtr, &r, sizeof(Rect));
        if (outDataSize)
            *outDataSize = sizeof(Rect);
    }
}

// The control --------------------------------------------------------------------------------

CFVTabsControl::CFVTabsControl(LStream* inStream)
    : LView(inStream), mImp(std::make_unique<CFVTabsControlImp>(this)) {
    // mValue must be in place before Init, which takes it as the tab list's number, and Init must
    // run before ReadDataFromStream, which needs the strip that Init builds.
    SInt32 message = 0;
    *inStream >> message >> mValue >> mMinValue >> mMaxValue;
    mValueMessage = message;
    SInt16 kind = 0;
    SInt16 traits = 0;
    Str255 title;
    *inStream >> kind >> traits;
    inStream->ReadPString(title);
    mImp->Init(kind, title, traits, 0);
    mImp->ReadDataFromStream(inStream);
}

CFVTabsControl::CFVTabsControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt16 inKind,
                               SInt16 inTabListID, SInt16 inInitialTab, UInt32 inPanelFlags,
                               const RGBColor& inTabColor, const RGBColor& inOtherColor,
                               const RGBColor& inPanelColor, UInt32 inTitleMargin)
    : LView(inPaneInfo), mImp(std::make_unique<CFVTabsControlImp>(this)),
      mValueMessage(inValueMessage), mValue(inTabListID) {
    (void)inInitialTab;
    const Str255 empty{0};
    mImp->Init(inKind, empty, 0, 0);
    mImp->InitializeTab(inPanelFlags, inTabColor, inOtherColor, inPanelColor, inTitleMargin);
}

CFVTabsControl::~CFVTabsControl() {
    // The tabs listen to nothing of the implementation's once it is gone: delete them first.
    DeleteAllSubPanes();
}

void CFVTabsControl::SetValue(SInt32 inValue) {
    // std::clamp needs its limits in order, so with an inverted range the value goes on unclamped.
    if (mMaxValue >= mMinValue)
        inValue = std::clamp(inValue, mMinValue, mMaxValue);
    mImp->SetValue(inValue);
    const SInt32 old = mValue;
    mImp->PostSetValue();
    // Compared after PostSetValue, when mValue is the tab actually selected, so a request that
    // changes nothing is silent. Listeners get the address of a copy and can't alter the control's
    // value through it.
    if (mValue != old && mValueMessage != msg_Nothing) {
        SInt32 value = mValue;
        BroadcastMessage(mValueMessage, &value);
    }
}

void CFVTabsControl::SetMaxValue(SInt32 inMax) {
    mImp->SetMaxValue(inMax);
    mMaxValue = inMax;
    mMinValue = std::min(mMinValue, inMax);
    mImp->PostSetValue();
}

// Starts above inPane, so a tab control asking for itself gets what lies around it: the panel
// colour of an enclosing tab control, or the theme's dialog background. The light grey stays if
// the theme call doesn't fill the colour in.
RGBColor CFVTabsControl::SurroundBackColor(const LPane* inPane) {
    for (const LPane* p = inPane ? inPane->GetSuperView() : nullptr; p; p = p->GetSuperView()) {
        if (const auto* tabs = dynamic_cast<const CFVTabsControl*>(p))
            return tabs->GetImp()->GetPanelColor();
    }
    RGBColor c{0xEEEE, 0xEEEE, 0xEEEE};
    GetThemeBrushAsColor(kThemeBrushDialogBackgroundActive, 32, true, &c);
    return c;
}

void CFVTabsControl::DrawSelf() {
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    mImp->DrawSelf();
    RGBForeColor(&fore);
    RGBBackColor(&back);
}

void CFVTabsControl::ActivateSelf() {
    LView::ActivateSelf();
    // The whole control is redrawn because both the dimmed colour and the shadows depend on this
    // state.
    Refresh();
}

void CFVTabsControl::DeactivateSelf() {
    LView::DeactivateSelf();
    Refresh();
}

void CFVTabsControl::EnableSelf() {
    LView::EnableSelf();
    Refresh();
}

void CFVTabsControl::DisableSelf() {
    LView::DisableSelf();
    Refresh();
}
