/*
 * Stacks the advanced-mode sections in a container of the main window and keeps their height,
 * visibility and scroll position consistent. FinishCreateSelf builds the tone, main and image
 * panels, then links them and the page as listeners to the controls; Initialize later opens the
 * tone windows and starts the panels. Control messages arrive in ListenToMessage, while the
 * show/hide message recomputes a visibility mask from the capability store. Both paths use
 * AdjustViews to lay out the visible entries of mSections, starting from mSectionTop. Without a
 * host there is no container, so no sections are made.
 */
#include "ui/advanced/page/CPageAdvanced.h"

#include "classlib/LControl.h"
#include "classlib/LException.h"
#include "classlib/LScroller.h"
#include "classlib/LWindow.h"
#include "classlib/UReanimator.h"
#include "classlib/URegistrar.h"
#include "core/controller/CScanProgressLink.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "core/types/EColorMode.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/Appearance.h"
#include "twain/TWAIN.h"
#include "ui/advanced/image/CAdvImage.h"
#include "ui/advanced/main/CAdvHost.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVWindow.h"
#include "ui/framework/CIconDB.h"
#include "ui/tone/owner/CAdvTone.h"
#include "ui/tone/owner/CToneWindowLink.h"

#include <algorithm>

// May be null: the page then sets no icons, and its tone windows take the page's own window as
// commander.
CAdvHost* CPageAdvanced::sMainUI = nullptr;

namespace {

// Icons the page puts on the main window's controls when it is made.
struct SPaneIcon {
    PaneIDT pane;
    SInt32 icon;
};
constexpr SPaneIcon sAdvancedIcon[] = {
    {'KPro', 20003}, {'Cha1', 20000}, {'TnBC', 20104}, {'TnGm', 20105}, {'TnHg', 20106},
    {'TnCv', 20107}, {'TnBW', 30007}, {'ToSe', 20118}, {'OsIC', 20400}, {'ToLo', 20100},
    {'ToSa', 20101}, {'stHo', 20202}, {'icWi', 20201}, {'stVe', 20202}, {'icHe', 20201},
};

// The section of each mask bit, in bit order.
constexpr PaneIDT sMaskedSections[] = {'Vie6', 'Vie7', 'Vie8', 'Vie9', 'Vi10',
                                       'Vi11', 'Vi12', 'Vie5', 'Vie3'};

// A capability that cannot be read gives 0, so callers cannot tell it from a stored zero.
uint32_t Cap(uint32_t id) {
    return CCapMgr::GetCapability(id, false) ? CCapMgr::GetCapValue(id, TWTY_UINT32) : 0;
}

SInt16 FrameHeight(const LPane* pane) {
    SDimension16 size{};
    pane->GetFrameSize(size);
    return size.height;
}

// Port coordinates let the frames of a container, a section and its inner view be compared
// directly, although each lies in a different superview.
Rect PortFrame(const LPane* pane) {
    Rect r{};
    pane->CalcPortFrameRect(r);
    return r;
}

} // namespace

CPageAdvanced::CPageAdvanced(LStream* inStream) : LView(inStream) {}

CPageAdvanced::~CPageAdvanced() {
    // The tone windows belong to the main window's commander chain, which deletes them.
    for (LWindow*& window : mToneWindows)
        window = nullptr;
    // The order matters: the image panel was given pointers to the other two, and the main panel
    // one to the tone owner. Left to member destruction, the tone owner would go first, because it
    // is declared last.
    mAdvImage.reset();
    mAdvMain.reset();
    mAdvTone.reset();
}

void CPageAdvanced::RegisterClasses() {
    URegistrar::RegisterClass<CPageAdvanced>();
    URegistrar::RegisterClass<CAdvScrollView>();
    // The page's numeric fields are confirmed fields.
    URegistrar::RegisterClass<CFVEditText>();
}

namespace {

// The main window's layout makes the page by its class id.
const bool sAdded = [] {
    // Made by the initialiser of sAdded during static initialisation; the variable's value is not
    // read here.
    fv::ui::AddClassRegistration(&CPageAdvanced::RegisterClasses);
    return true;
}();

} // namespace

void CPageAdvanced::DrawSelf() {
    // The preview beside the page leaves its own colour (white, or the film frames' grey) in
    // the port.
    SetThemeBackground(kThemeBrushDialogBackgroundActive, 32, true);
}

void CPageAdvanced::FinishCreateSelf() {
    CAdvHost* host = sMainUI;
    // The page's own settings come from their layout unless the page's layout holds them
    // (the main window's layout gives the page only the sections' container).
    if (!FindPaneByID(CAdvMain::kImageSourcePopup)) {
        try {
            UReanimator::ReadObjects('PPob', kSettingsLayoutID, GetWindow(), this);
        } catch (const LException&) {
            // Without its settings the page still shows its sections.
        }
    }
    try {
        // The tone owner comes first because both panels below take its address, and the image
        // panel also takes the main panel's.
        mAdvTone = std::make_unique<CAdvTone>(host ? host->GetToneHost() : nullptr);
        // Load Tone... and Save Tone... ask the platform's file chooser.
        mAdvTone->SetFileChooser(&mToneFiles);
        mAdvMain = std::make_unique<CAdvMain>(this, host, mAdvTone.get());
        mAdvImage = std::make_unique<CAdvImage>(this, mAdvMain.get(), host, mAdvTone.get());
    } catch (const std::bad_alloc&) {
        // Turns a failed allocation into the class library's own exception, carrying the Mac OS
        // out-of-memory code.
        Throw_(memFullErr);
    }
    // The page's own controls speak to the page and its panels.
    LinkListeners(this);
    if (host) {
        if (auto* window = host->GetMainWindow()) {
            for (const SPaneIcon& icon : sAdvancedIcon)
                UIcons::SetIcon(window, icon.pane, icon.icon);
        }
    }
    if (LView* container = Container()) {
        for (ResIDT id : kSectionIDs)
            AppendView(container, id);
        for (LView* section : std::vector<LView*>(mSections))
            OnExpandView(section, 0);
        // OnExpandView returns before any layout when a section has no disclosure control, so this
        // last pass places the sections in that case too.
        AdjustViews(container);
    }
}

LView* CPageAdvanced::Container() const {
    return sMainUI ? dynamic_cast<LView*>(sMainUI->FindMainPane(kSectionContainer)) : nullptr;
}

// Each control gets up to four listeners, so one click reaches the page and the panels alike, and
// each must ignore messages it does not know. Panes that are not broadcasters, such as captions,
// are passed over.
void CPageAdvanced::LinkListeners(LView* view) {
    view->ForEachPane([&](LPane* pane) {
        auto* control = dynamic_cast<LBroadcaster*>(pane);
        if (!control)
            return;
        control->AddListener(this);
        if (mAdvMain)
            control->AddListener(mAdvMain.get());
        if (mAdvTone)
            control->AddListener(mAdvTone.get());
        if (mAdvImage)
            control->AddListener(mAdvImage.get());
    });
}

// Answers null when the layout is missing or its top object is not a view. Such a section never
// enters mSections, so code that looks one up must be ready not to find it.
LView* CPageAdvanced::AppendView(LView* container, ResIDT layoutID) {
    LView* view = nullptr;
    try {
        view = dynamic_cast<LView*>(
            UReanimator::ReadObjects('PPob', layoutID, GetWindow(), container));
    } catch (const LException&) {
        return nullptr; // a missing section is skipped
    }
    if (!view)
        return nullptr;
    // A section's user constant holds its current height; OnExpandView and ShowHideView store it
    // again.
    view->SetUserCon(FrameHeight(view));
    // The section's controls, drawn by the system when they change, stay inside the area too.
    if (auto* window = dynamic_cast<CFVWindow*>(GetWindow()))
        window->SetControlHandleres(view);
    mSections.push_back(view);
    LinkListeners(view);
    return view;
}

// Lays out the visible sections from top to bottom and brings the scroll bar into line. It must
// run after any change to a section's height, visibility or the scroll position; calling it again
// without a change moves nothing.
void CPageAdvanced::AdjustViews(LView* container) {
    if (!container)
        return;
    // The sections scroll inside the container, which shows only what lies in it.
    container->SetClipsSubPanes(true);
    const Rect frame = PortFrame(container);
    SInt32 total = 0;
    for (LView* section : mSections)
        if (section->IsVisibleSelf())
            total += FrameHeight(section);
    // Sections taller than the container scroll under a bar along its right edge.
    const SInt32 hidden = std::max<SInt32>(0, total - (frame.bottom - frame.top));
    // The bar is made the first time the sections overflow and is kept from then on, shown or
    // hidden as needed. It is not built from a layout, so FinishCreate is called by hand.
    if (!mSectionBar && hidden > 0) {
        SPaneInfo info = PaneInfoIn(container, kSectionScrollBar,
                                    frame.right - frame.left - kSectionBarWidth, 0,
                                    kSectionBarWidth, SInt16(frame.bottom - frame.top));
        mSectionBar = new LScrollBar(info, msg_ScrollSections, 0, 0, hidden);
        mSectionBar->FinishCreate();
        mSectionBar->AddListener(this);
    }
    // Collapsing or hiding sections can shorten the scroll range. A position of 150 with 120 now
    // hidden becomes 120, so no gap opens below the last section.
    mSectionTop = std::min(mSectionTop, hidden);
    if (mSectionBar) {
        mSectionBar->SetSteps(20, std::max<SInt32>(20, frame.bottom - frame.top - 20));
        const bool listening = IsListening();
        // Setting the bar's value can broadcast msg_ScrollSections, which would bring
        // ListenToMessage back into this method. Listening resumes only if it was on before.
        StopListening();
        mSectionBar->SetMaxValue(hidden);
        mSectionBar->SetValue(mSectionTop);
        if (listening)
            StartListening();
        if (hidden > 0)
            mSectionBar->Show();
        else
            mSectionBar->Hide();
    }
    // Scrolling starts the first section above the container's top edge: a frame top of 50 and a
    // scroll of 120 give -70.
    SInt32 top = frame.top - mSectionTop;
    for (LView* section : mSections) {
        if (!section->IsVisibleSelf())
            continue;
        const Rect r = PortFrame(section);
        // Sections already in place are left alone. The moves do not redraw; the single Refresh at
        // the end does.
        if (r.top != top || r.left != frame.left)
            section->MoveBy(frame.left - r.left, top - r.top, false);
        top += FrameHeight(section);
    }
    container->Refresh();
}

void CPageAdvanced::OnExpandView(LView* section, long expand) {
    if (!section)
        return;
    auto* control = dynamic_cast<LControl*>(section->FindPaneByID(kExpandControl));
    if (!control)
        return;
    // The disclosure control's user constant is the record of the state, 1 for expanded and 0 for
    // collapsed. Only -1 reads it to toggle; any other nonzero value expands.
    const long state = expand == -1 ? (control->GetUserCon() ? 0 : 1) : (expand ? 1 : 0);
    control->SetUserCon(SInt32(state));
    UIcons::SetIcon(section, kExpandControl, state ? kIconExpanded : kIconCollapsed);
    if (LPane* inner = section->FindPaneByID(kInnerView)) {
        const Rect in = PortFrame(inner);
        const Rect out = PortFrame(section);
        if (state)
            inner->Show();
        else
            inner->Hide();
        // The section ends at the inner view's bottom when expanded and at its top when collapsed.
        // With the section at 100 and the inner view from 120 to 220, the heights are 120 and 20.
        const SInt16 height = SInt16((state ? in.bottom : in.top) - out.top);
        SDimension16 size{};
        section->GetFrameSize(size);
        section->ResizeFrameTo(size.width, height, false);
        section->SetUserCon(height);
    }
    AdjustViews(Container());
}

LView* CPageAdvanced::FindSection(PaneIDT id) const {
    for (LView* section : mSections)
        if (section->GetPaneID() == id)
            return section;
    return nullptr;
}

// Pass adjust as false when changing several sections in a row, and call AdjustViews once
// afterwards. An unknown id does nothing, not even the layout.
void CPageAdvanced::ShowHideView(LView* container, PaneIDT paneID, bool show, bool adjust) {
    LView* section = FindSection(paneID);
    if (!section)
        return;
    if (show && !section->IsVisibleSelf()) {
        section->Show();
    } else if (!show && section->IsVisibleSelf()) {
        section->Hide();
        section->SetUserCon(FrameHeight(section));
    }
    if (adjust)
        AdjustViews(container);
}

// Starts with every bit set and clears those of sections to hide. Bits above 8 stay set, so the
// result is never 0. For light path 0, colour setting 1 and a colour mode, bits 0, 4, 6, 7 and 8
// are cleared, giving 0xFFFFFE2E; HandleShowHideView then hides 'Vie6', 'Vi10', 'Vi12', 'Vie5' and
// 'Vie3'.
uint32_t CPageAdvanced::CalcSectionMask() {
    const uint32_t L = Cap(ICAP_LIGHTPATH), C = Cap(kCapColorSetting), F = Cap(kCapFilmType);
    const EColorMode M = EColorMode(Cap(kCapColorMode));
    const bool managed = C == 1 || C == 2;
    uint32_t mask = 0xFFFFFFFF;
    auto clear = [&](int bit, bool when) {
        if (when)
            mask &= ~(1u << bit);
    };
    clear(0, managed || M == kBlackWhiteMode);
    clear(1, M == kBlackWhiteMode);
    clear(2, L == 1 || M == kBlackWhiteMode);
    clear(3, (L == 1 && (F == 2 || F == 3)) || M == kBlackWhiteMode);
    clear(4, !IsColorMode(M) || C != 0);
    clear(5, M == kBlackWhiteMode);
    clear(6, managed || M == kBlackWhiteMode);
    clear(7, L == 0);
    clear(8, L == 0 || CScanner::GetDeviceType(kDeviceTypeHighQualityFilm) == 0 ||
                 (L == 1 && IsGrayMode(M)));
    return mask;
}

void CPageAdvanced::HandleShowHideView() {
    LView* container = Container();
    const uint32_t mask = CalcSectionMask();
    for (int bit = 0; bit < 9; ++bit) {
        const uint32_t b = 1u << bit;
        // A stored mask of 0 means that none has been applied yet, so the first run sets every
        // listed section; later runs touch only those whose bit changed.
        if (mSectionMask == 0 || (mask & b) != (mSectionMask & b))
            ShowHideView(container, sMaskedSections[bit], (mask & b) != 0, false);
    }
    if (mask == mSectionMask)
        return;
    if (Cap(ICAP_LIGHTPATH) != 0 || Cap(kCapColorMode) != 0) {
        if (mHiddenSeparator) {
            mHiddenSeparator->Show();
            mHiddenSeparator = nullptr;
        }
    } else {
        // Black and white on the flatbed: the first section left after the masked ones loses
        // its separator line.
        auto after = std::find_if(mSections.begin(), mSections.end(),
                                  [](LView* s) { return s->GetPaneID() == 'Vi12'; });
        if (after != mSections.end())
            ++after;
        for (; after != mSections.end(); ++after) {
            if (!(*after)->IsVisibleSelf())
                continue;
            if (LPane* separator = (*after)->FindPaneByID(kSeparator)) {
                separator->Hide();
                // Remembered so that the line can be shown again once the light path or colour
                // mode is no longer 0.
                mHiddenSeparator = separator;
            }
            break;
        }
    }
    AdjustViews(container);
    mSectionMask = mask;
}

// Sections are appended here only if none were made when the page was created, for instance
// because the container did not exist yet.
void CPageAdvanced::Initialize() {
    if (mSections.empty()) {
        if (LView* container = Container()) {
            for (ResIDT id : kSectionIDs)
                AppendView(container, id);
            for (LView* section : std::vector<LView*>(mSections))
                OnExpandView(section, 0);
            AdjustViews(container);
        }
    }
    {
        // The guard lives only for this block, so it is gone before OnCalcToneCurve is called
        // below, after both panels have been initialised.
        StDisableCalcTone noCalc(mAdvTone.get());
        for (int i = 0; i < 6; ++i) {
            // A tone window whose class is not registered is not opened.
            try {
                LCommander* super = sMainUI && sMainUI->GetMainWindow()
                                        ? static_cast<LCommander*>(sMainUI->GetMainWindow())
                                        : static_cast<LCommander*>(GetWindow());
                mToneWindows[i] = LWindow::CreateWindow(kToneWindowIDs[i], super);
            } catch (const LException&) {
                mToneWindows[i] = nullptr;
            }
            // A window that failed to open is null here, and the cast then gives null too, so it
            // is skipped like one that has no tone link.
            if (auto* link = dynamic_cast<CToneWindowLink*>(mToneWindows[i]))
                link->Initialize(mAdvTone.get(), sMainUI ? sMainUI->GetToneHost() : nullptr);
        }
    }
    if (sMainUI) {
        sMainUI->SetToneWindows(mToneWindows);
        LView* kept[CAdvHost::kKeptSectionCount] = {FindSection('Vie3'), FindSection('Vie4'),
                                                   FindSection('Vie5')};
        sMainUI->SetKeptSections(kept);
    }
    if (LPane* filmSize = FindPaneByID(kFilmSizePopup))
        filmSize->SetUserCon(CScanner::GetDeviceType(kDeviceTypeFilmSizeMenu) ? 4005 : 16070);
    if (mAdvMain)
        mAdvMain->Initialize();
    if (mAdvImage)
        mAdvImage->Initialize();
    if (mAdvTone)
        mAdvTone->OnCalcToneCurve(true);
    if (CInfoWindow* info = CInfoWindow::GetInfoWindow())
        info->UpdateInfo(kInfoTagAll);
}

// Looks up by layout id because the array is not in numeric order: 1008 is at index 4 and 1007 at
// index 5. Null means an unknown id or a window that did not open.
LWindow* CPageAdvanced::GetToneWindow(ResIDT layoutID) const {
    for (int i = 0; i < 6; ++i)
        if (kToneWindowIDs[i] == layoutID)
            return mToneWindows[i];
    return nullptr;
}

void CPageAdvanced::ShowToneWindow(ResIDT layoutID) {
    LWindow* window = GetToneWindow(layoutID);
    if (!window)
        return;
    window->Show();
    window->Select();
}

// The page's own panes win over a section's pane with the same id, and earlier sections win over
// later ones.
LPane* CPageAdvanced::FindPaneByID(PaneIDT id) {
    if (LPane* pane = LView::FindPaneByID(id))
        return pane;
    for (LView* section : mSections)
        if (LPane* pane = section->FindPaneByID(id))
            return pane;
    return nullptr;
}

void CPageAdvanced::ListenToMessage(MessageT message, void* param) {
    switch (message) {
    case msg_ScrollSections:
        if (param) {
            // Only the lower bound is applied here; AdjustViews limits the position to the hidden
            // height.
            mSectionTop = std::max<SInt32>(0, *static_cast<SInt32*>(param));
            AdjustViews(Container());
        }
        break;
    case 'TnBC':
        ShowToneWindow(1003);
        break;
    case 'TnGm':
        ShowToneWindow(1004);
        break;
    case 'TnHg':
        ShowToneWindow(1005);
        break;
    case 'TnCv':
        ShowToneWindow(1006);
        break;
    case 'TnBW':
        ShowToneWindow(1007);
        break;
    case 'ToSe':
        ShowToneWindow(1008);
        break;
    default:
        // A section's disclosure sends the section's id.
        if (LView* section = FindSection(PaneIDT(message)))
            OnExpandView(section, -1);
        break;
    }
}

void CPageAdvanced::HandleMessage(long code, unsigned long, unsigned long) {
    if (code == kMsgShowHideSections)
        HandleShowHideView();
}

void CAdvScrollView::Draw(RgnHandle inSuperDrawRgn) {
    Refresh();
    LView::Draw(inSuperDrawRgn);
}
