/*
 * Builds a stack of label and value lines from a fixed table of tags and fills each line with the
 * text and flags that a registered provider answers. SetupInfo has to run first, because it finds
 * the content view and creates the lines; until then SetInformation returns without effect.
 * UpdateInfo asks the providers at once, then either applies the answer or queues it while the
 * disable count is above zero, and FlushInfo replays the queue in order. Visibility is kept in the
 * views' user constants: 1 or 0 on a line, the number of visible lines on a separator.
 */
#include "ui/framework/CInfoWindow.h"

#include "classlib/LCaption.h"
#include "classlib/LStream.h"
#include "classlib/StGrafPortSaver.h"
#include "core/controller/CIop.h"
#include "toolbox/Appearance.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Menus.h"
#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/QuickDrawDevices.h"
#include "toolbox/QuickDrawText.h"
#include "ui/framework/CFVSeparator.h"
#include "ui/framework/UWindowSize.h"

#include <algorithm>
#include <cstring>

namespace {

// The order inside these tables is the order of the lines on screen, and each tag also becomes its
// line's pane id.
constexpr EInfoTag kGroup1[] = {'dVer', 'lVer', 'Intf'};
constexpr EInfoTag kGroup2[] = {'iSrc', 'PSiz', 'iWid', 'iHei'};
constexpr EInfoTag kGroup3[] = {'Colr', 'Reso', 'OpSn', 'oWid', 'oHei', 'Scle', 'dSiz'};
constexpr EInfoTag kGroup4[] = {'AuTO', 'Unsh', 'Desc', 'Dust', 'grcC', 'grcG',
                                'LIGh', 'AuGa', 'AuEt', 'SaAu', 'HihQ', 'Cali'};
constexpr EInfoTag kGroup5[] = {'ColS', 'SiCK'};

// Lines and separators sit 12 pixels from the window's left edge, with 6 above and below.
constexpr SInt16 kMargin = 6;
// A truncated value ends this far before its column's right edge.
constexpr SInt16 kTruncateSlack = 10;

SInt16 Height(const LPane* pane) {
    SDimension16 size{};
    pane->GetFrameSize(size);
    return size.height;
}
SInt16 Width(const LPane* pane) {
    SDimension16 size{};
    pane->GetFrameSize(size);
    return size.width;
}
// Both frames are taken in port coordinates, so the difference is the pane's offset within the
// view wherever the view itself lies.
SInt16 TopIn(const LPane* pane, const LPane* view) {
    Rect r{}, v{};
    pane->CalcPortFrameRect(r);
    view->CalcPortFrameRect(v);
    return SInt16(r.top - v.top);
}

// A label or a value: its text in the window's text traits, grey while the line is dimmed.
class CInfoText : public LCaption {
public:
    CInfoText(const SPaneInfo& inPaneInfo, const TextTraitsRecord& inTraits)
        : LCaption(inPaneInfo, nullptr, 0), mTraits(inTraits) {}

protected:
    // Erases its own frame first, because a new text may be shorter than the one already on
    // screen.
    void DrawSelf() override {
        Rect frame{};
        CalcLocalFrameRect(frame);
        EraseRect(&frame);
        Str255 text;
        GetDescriptor(text);
        StTextState saved;
        UTextTraits::SetPortTextTraits(mTraits);
        // The grey is set after the text traits, which can bring a colour of their own that would
        // otherwise replace it.
        if (!IsEnabled()) {
            RGBColor grey{};
            GetThemeTextColor(kThemeTextColorDialogInactive, 32, true, &grey);
            RGBForeColor(&grey);
        }
        fv::appearance::DrawTextBox(text, kThemeCurrentPortFont, kThemeStateActive, true, frame,
                                    mTraits.justification);
    }

private:
    TextTraitsRecord mTraits;
};

// A menu of the caller's, disposed of at the end of the scope.
class StMenu {
public:
    // Takes ownership of the menu; a null menu is allowed and is simply not disposed of.
    explicit StMenu(MenuRef inMenu) : mMenu(inMenu) {}
    ~StMenu() {
        if (mMenu)
            DisposeMenu(mMenu);
    }
    StMenu(const StMenu&) = delete;
    StMenu& operator=(const StMenu&) = delete;
    MenuRef Get() const { return mMenu; }

private:
    MenuRef mMenu;
};

} // namespace

// The counts are written by hand and must equal the lengths of the tables above, since the loops
// over the tags trust them. Together they give 3 + 4 + 7 + 12 + 2 = 28 lines.
const SInfoTagGroup sInfoTags[5] = {
    {3, kGroup1}, {4, kGroup2}, {7, kGroup3}, {12, kGroup4}, {2, kGroup5},
};

CInfoWindow* CInfoWindow::sInfoWindow = nullptr;

CInfoWindow::CInfoWindow(LStream* inStream) : CFVWindow(inStream) {
    *inStream >> mLabelWidth >> mTextTraits;
    UTextTraits::LoadTextTraits(mTextTraits, mTraits);
    mLineHeight = SInt16(mTraits.size + 4);
    sInfoWindow = this;
}

CInfoWindow::~CInfoWindow() {
    if (sInfoWindow == this)
        sInfoWindow = nullptr;
}

// The pointer is kept but not owned, and nothing takes it out again, so a provider must outlive
// the last update. Providers are asked in the order they were added.
void CInfoWindow::AddInfoProvider(CInfoProvider* inProvider) {
    if (inProvider)
        mProviders.push_back(inProvider);
}

short CInfoWindow::GetLineCount(ConstStringPtr inText, SInt16 inWidth) const {
    // Empty text still counts as one line, so a line without a value keeps its normal height.
    if (!inText || inText[0] == 0 || inWidth <= 0)
        return 1;
    // Measuring depends on the port's font, so the window's port and traits are used here and the
    // caller's text state is put back afterwards.
    StGrafPortSaver savedPort(GetMacPort());
    StTextState savedText;
    UTextTraits::SetPortTextTraits(mTraits);
    Str255 one;
    fv::pstr::FromC("X", one);
    // A single letter measured at the same width gives the height of one line in the current font.
    Point single{0, inWidth};
    SInt16 baseline = 0;
    fv::appearance::MeasureText(one, kThemeCurrentPortFont, kThemeStateActive, true, &single,
                                &baseline);
    Point bounds{0, inWidth};
    fv::appearance::MeasureText(inText, kThemeCurrentPortFont, kThemeStateActive, true, &bounds,
                                &baseline);
    if (single.v <= 0)
        return 1;
    // Adding half a line rounds to the nearest count: with 14 pixels for one line, a measured
    // height of 29 gives (29 + 7) / 14 = 2.
    return short(std::max(1, (bounds.v + single.v / 2) / single.v));
}

// The new view belongs to its parent, which disposes of it, so callers may keep the pointer but
// must not delete it.
LView* CInfoWindow::MakeView(LView* inParent, PaneIDT inID, SInt16 inTop, SInt16 inHeight,
                             SInt32 inUserCon) {
    SPaneInfo info = PaneInfoIn(inParent, inID, 0, inTop, mContentWidth, inHeight);
    info.userCon = inUserCon;
    return new LView(info);
}

void CInfoWindow::SetupInfo() {
    mContent = dynamic_cast<LView*>(FindPaneByID(kContentView));
    if (!mContent)
        return;
    mContentWidth = Width(mContent);
    mSeparatorHeight = 3;
    mValueWidth = SInt16(mContentWidth - mLabelWidth);
    mValueLineHeight = mLineHeight;
    mRunning = 0;
    const SDimension16 size = fv::ui::WindowSize(this);
    fv::ui::ResizeWindowTo(this, size.width, 0);
    // The lines are stacked first and the window takes its height once at the end: each
    // resize makes the window's pixels anew.

    for (size_t g = 0; g < std::size(sInfoTags); ++g) {
        LView* separator = nullptr;
        if (g > 0) {
            const SInt16 h = SInt16(mSeparatorHeight + 4);
            // A separator has pane id 0, by which AdjustSubViews recognises it. Its user constant
            // starts at 0 and goes up by one for each line of its group added below.
            separator = MakeView(mContent, 0, SInt16(mRunning), h, 0);
            new CFVSeparator(PaneInfoIn(separator, 0, 0, 2, mContentWidth, mSeparatorHeight));
            mLines.push_back(separator);
            mRunning += h;
        }
        for (short i = 0; i < sInfoTags[g].count; ++i) {
            const SInt16 h = SInt16(mLineHeight + 4);
            LView* line = MakeView(mContent, PaneIDT(sInfoTags[g].tags[i]), SInt16(mRunning), h, 1);
            // The two texts are not stored here; they live in the line view and are found again by
            // their pane ids.
            new CInfoText(PaneInfoIn(line, kLabelText, 0, 2, mLabelWidth, mLineHeight), mTraits);
            new CInfoText(PaneInfoIn(line, kValueText, mLabelWidth, 2, mValueWidth,
                                     mValueLineHeight),
                          mTraits);
            // The first group's lines are entered with a null separator, which SetInformation
            // takes to mean that there is no count to keep.
            mSeparators[line] = separator;
            if (separator)
                separator->SetUserCon(separator->GetUserCon() + 1);
            mLines.push_back(line);
            mRunning += h;
        }
    }
    // The end line has no height, so it adds nothing to the total, and SetInformation refuses its
    // id.
    mLines.push_back(MakeView(mContent, kEndLine, SInt16(mRunning), 0, 1));
    const SInt16 height = AdjustSubViews();
    mContent->ResizeFrameTo(mContentWidth, height, true);
    fv::ui::ResizeWindowTo(this, fv::ui::WindowSize(this).width, height);
}

bool CInfoWindow::GetInformation(EInfoTag inTag, StringPtr outLabel, StringPtr outValue,
                                 long* outHide, long* outDim, long* outTruncate) {
    // The first provider that knows the tag wins, and later ones are not asked.
    for (CInfoProvider* provider : mProviders)
        if (provider->GetInfo(inTag, outLabel, outValue, outHide, outDim, outTruncate))
            return true;
    return false;
}

void CInfoWindow::UpdateInfo(EInfoTag inTag) {
    // When no provider knows the tag, the line keeps what it shows.
    auto one = [this](EInfoTag tag) {
        Str255 label{}, value{};
        long hide = 0, dim = 0, truncate = 0;
        if (!GetInformation(tag, label, value, &hide, &dim, &truncate))
            return;
        // The answer is stored as it is now, not asked for again at the flush. Several updates of
        // one tag are all queued, and as they are replayed in order the last one decides.
        if (mDrawDisable != 0) {
            SInfoCache cache{};
            cache.tag = tag;
            fv::pstr::Copy(label, cache.label);
            fv::pstr::Copy(value, cache.value);
            cache.hide = int32_t(hide);
            cache.dim = int32_t(dim);
            cache.truncate = int32_t(truncate);
            mPending.push_back(cache);
        } else {
            SetInformation(tag, label, value, hide, dim, truncate);
        }
    };
    if (inTag != kInfoTagAll) {
        one(inTag);
        return;
    }
    for (const SInfoTagGroup& group : sInfoTags)
        for (short i = 0; i < group.count; ++i)
            one(group.tags[i]);
}

LView* CInfoWindow::SeparatorOf(LView* inLine) const {
    // A line of the first group and a view that is not in the map both give null.
    auto it = mSeparators.find(inLine);
    return it == mSeparators.end() ? nullptr : it->second;
}

// Only one bit of each flag word is tested: 1 in the hide word, 2 in the dim word and 4 in the
// truncate word.
void CInfoWindow::SetInformation(EInfoTag inTag, ConstStringPtr inLabel, ConstStringPtr inValue,
                                 long inHide, long inDim, long inTruncate) {
    if (!mContent)
        return;
    LView* line = nullptr;
    for (LView* view : mLines)
        if (view->GetPaneID() == PaneIDT(inTag) && PaneIDT(inTag) != kEndLine)
            line = view;
    if (!line)
        return;
    LPane* label = line->FindPaneByID(kLabelText);
    LPane* value = line->FindPaneByID(kValueText);
    LView* separator = SeparatorOf(line);
    if (!label || !value)
        return;

    // The value is copied because TruncString shortens the string in place. A value column 120
    // pixels wide leaves 110 for the text.
    Str255 shown;
    fv::pstr::Copy(inValue, shown);
    if (inTruncate & kInfoTruncate) {
        StGrafPortSaver savedPort(GetMacPort());
        StTextState savedText;
        UTextTraits::SetPortTextTraits(mTraits);
        TruncString(SInt16(Width(value) - kTruncateSlack), shown, truncEnd);
    }

    // The content stays hidden until all lines have their new places, so the steps in between are
    // not seen.
    mContent->Hide();
    label->SetDescriptor(inLabel);
    value->SetDescriptor(shown);
    // This has to follow the new texts, because the heights are measured from them.
    AdjustTextFrame(line);

    SInt32 visible = separator ? separator->GetUserCon() : 0;
    if (inDim & kInfoDim) {
        label->Disable();
        value->Disable();
    } else {
        label->Enable();
        value->Enable();
    }
    if (inHide & kInfoHide) {
        // The count changes only when the line really goes from visible to hidden. Hiding one line
        // of a group of seven twice leaves 6, not 5; showing a line follows the same rule.
        if (line->GetUserCon() != 0 && separator)
            --visible;
        line->SetUserCon(0);
        line->Hide();
    } else {
        if (line->GetUserCon() == 0 && separator)
            ++visible;
        line->SetUserCon(1);
        line->Show();
    }
    if (separator) {
        separator->SetUserCon(visible);
        // A separator goes away with the last visible line of its group, so no rule is left
        // standing above nothing.
        visible > 0 ? separator->Show() : separator->Hide();
    }
    const SInt16 height = AdjustSubViews();
    mContent->ResizeFrameTo(Width(mContent), height, true);
    mContent->Show();
}

// The height is a whole number of lines at the pane's present width: two lines of 14 pixels make
// 28.
SInt16 CInfoWindow::AdjustTextFrame(LPane* inText) {
    Str255 text;
    inText->GetDescriptor(text);
    const SInt16 height = SInt16(mLineHeight * GetLineCount(text, Width(inText)));
    inText->ResizeFrameTo(Width(inText), height, false);
    return height;
}

void CInfoWindow::AdjustTextFrame(LView* inLine) {
    LPane* label = inLine->FindPaneByID(kLabelText);
    LPane* value = inLine->FindPaneByID(kValueText);
    const SInt16 hL = AdjustTextFrame(label);
    SInt16 hV = AdjustTextFrame(value);
    // A label of two lines beside a value of one makes both 28 pixels high, and the return put in
    // front of the value moves it down to the second line.
    if (hL > hV) {
        // The value lines up with the label's last line.
        value->ResizeFrameTo(Width(value), hL, false);
        hV = hL;
        Str255 text;
        value->GetDescriptor(text);
        // An empty value needs no moving, one that already begins with a return is not moved
        // again, and a string of 255 characters has no room for another.
        if (text[0] != 0 && text[1] != char_Return && text[0] < 255) {
            std::memmove(text + 2, text + 1, text[0]);
            text[1] = char_Return;
            ++text[0];
            value->SetDescriptor(text);
        }
    }
    // The 4 extra pixels are the 2 above and the 2 below the texts, as in SetupInfo.
    inLine->ResizeFrameTo(Width(inLine), SInt16(std::max(hL, hV) + 4), true);
}

SInt16 CInfoWindow::AdjustSubViews() {
    SInt16 y = kMargin;
    SInt16 total = SInt16(2 * kMargin);
    for (LView* view : mLines) {
        // MoveBy takes a distance, so the present offset is subtracted from the wanted one. A
        // hidden view is moved too but leaves y unchanged, so the next view takes the same place.
        view->MoveBy(0, y - TopIn(view, mContent), false);
        const bool isSeparator = view->GetPaneID() == 0;
        const bool visible = isSeparator ? view->GetUserCon() > 0 : view->GetUserCon() != 0;
        if (visible) {
            y = SInt16(y + Height(view));
            total = SInt16(total + Height(view));
        }
    }
    return total;
}

void CInfoWindow::FlushInfo() {
    if (!mDisplayOn || mPending.empty())
        return;
    std::vector<SInfoCache> pending;
    // The queue is emptied before the replay, so an update that arrives during it goes into a
    // fresh list and does not disturb the loop.
    pending.swap(mPending);
    for (const SInfoCache& c : pending)
        SetInformation(c.tag, c.label, c.value, c.hide, c.dim, c.truncate);
    if (mContent) {
        mContent->Refresh();
        // A hidden window is drawn when it is shown; drawing it now would only be thrown away
        // (the main window's start-up changes its lines many times before anyone sees them).
        if (IsWindowVisible(GetMacWindow()))
            UpdatePort();
    }
}

void CInfoWindow::StartDisplay() {
    mDisplayOn = false;
    FlushInfo();
}

void CInfoWindow::FinishDisplay() {
    mDisplayOn = true;
    FlushInfo();
}

void CInfoWindow::SetAlwaysOnTop(bool inOn) {
    mAlwaysOnTop = inOn;
    WindowRef window = GetMacWindow();
    if (inOn) {
        // Each branch clears the other mode's attributes before setting its own, then changes
        // class and group to match, so that the window is never left with both sets.
        ClearAttribute(windAttr_Regular | windAttr_Targetable);
        SetAttribute(windAttr_Floating | windAttr_HideOnSuspend);
        SetWindowActivationScope(window, kWindowActivationScopeIndependent);
        HIWindowChangeClass(window, kFloatingWindowClass);
        SetWindowGroup(window, GetFloatingWindowGroup());
    } else {
        ClearAttribute(windAttr_Floating | windAttr_HideOnSuspend);
        SetAttribute(windAttr_Regular | windAttr_Targetable);
        SetWindowActivationScope(window, kWindowActivationScopeAll);
        HIWindowChangeClass(window, kDocumentWindowClass);
        SetWindowGroup(window, GetMainWindowGroup());
        // The window has just joined the group of the ordinary windows and could otherwise lie
        // behind them.
        BringToFront(window);
    }
    Activate();
}

void CInfoWindow::Show() {
    if (!mShownOnce && mContent) {
        mShownOnce = true;
        // The size is set before placing, because centring works from the window's bounds. The 2
        // extra pixels are the same as in CalcStandardBounds.
        fv::ui::ResizeWindowTo(this, fv::ui::WindowSize(this).width,
                               SInt16(Height(mContent) + 2));
        PlaceOnMainScreen();
    }
    CFVWindow::Show();
}

void CInfoWindow::PlaceOnMainScreen() {
    WindowRef window = GetMacWindow();
    GDHandle device = GetMainDevice();
    if (!window || !device)
        return;
    Rect content{};
    GetWindowBounds(window, kWindowContentRgn, &content);
    // Both coordinates must still hold the marker; a window that has a position keeps it.
    if (content.left != fv::ui::kNeverPlaced || content.top != fv::ui::kNeverPlaced)
        return;
    const Rect screen = (**device).gdRect;
    if (EmptyRect(&screen))
        return;
    // Centred on the screen as a whole, title bar included; the bar stays below the menu bar.
    Rect room{};
    GetAvailableWindowPositioningBounds(device, &room);
    const int width = content.right - content.left;
    const int height = content.bottom - content.top;
    Rect titleBar{};
    GetWindowBounds(window, kWindowTitleBarRgn, &titleBar);
    const int bar = titleBar.bottom - titleBar.top;
    const int left = screen.left + (screen.right - screen.left - width) / 2;
    // On a screen of 768 rows, a content of 544 and a bar of 16 give 104 + 16 = 120. A content of
    // 760 would give 12, so with 22 rows of menu bar the lower limit of 38 is used.
    const int top = std::max(screen.top + (screen.bottom - screen.top - height - bar) / 2 + bar,
                             room.top + bar);
    MoveWindow(window, SInt16(left), SInt16(top), false);
    const Rect placed{SInt16(top), SInt16(left), SInt16(top + height), SInt16(left + width)};
    // The user state is where zooming back returns to, so it has to follow the move.
    SetWindowUserState(window, &placed);
}

void CInfoWindow::ClickInContent(const EventRecord& inMacEvent) {
    if (!(inMacEvent.modifiers & controlKey)) {
        CFVWindow::ClickInContent(inMacEvent);
        return;
    }
    StMenu menu(GetMenu(kContextMenuID));
    if (!menu.Get())
        return;
    CheckMenuItem(menu.Get(), 1, mAlwaysOnTop);
    const long chosen =
        PopUpMenuSelect(menu.Get(), short(inMacEvent.where.v + 1), inMacEvent.where.h, 0);
    // The low word holds the item number; it is 0 when the menu is dismissed, and then nothing
    // changes.
    if ((chosen & 0xFFFF) == 1)
        SetAlwaysOnTop(!mAlwaysOnTop);
}

Boolean CInfoWindow::CalcStandardBounds(Rect& outStdBounds) const {
    CFVWindow::CalcStandardBounds(outStdBounds);
    Rect content{};
    GetWindowBounds(GetMacWindow(), kWindowContentRgn, &content);
    // The window is as wide as its lines already; only its height follows them.
    outStdBounds.left = content.left;
    outStdBounds.right = content.right;
    outStdBounds.top = content.top;
    outStdBounds.bottom = short(content.top + (mContent ? Height(mContent) : 0) + 2);
    // True tells the caller that the window already has its standard size and place.
    return EqualRect(&outStdBounds, &content);
}

void CInfoWindow::AttemptClose() {
    // Closing only hides it, unless the scanning window could not be shown.
    CIop* iop = CIop::GetIop();
    if (iop && iop->GetState() == kProgramState_UIClosed) {
        CFVWindow::AttemptClose();
        return;
    }
    Hide();
}

StDisableDrawInfo::StDisableDrawInfo(CInfoWindow* inWindow) : mWindow(inWindow) {
    if (mWindow)
        mWindow->DisableDraw();
}

StDisableDrawInfo::~StDisableDrawInfo() {
    // Only the guard that brings the count to 0 flushes: with two nested guards the inner one
    // leaves 1 and the outer one applies the queue.
    if (mWindow && mWindow->EnableDraw() == 0)
        mWindow->FlushInfo();
}
