/*
 * Fills and shapes the progress dialog of a film scan. SetUpFilmProgress runs the whole
 * preparation: value texts are read from the capability store, the scan parameters and the
 * scanner, then lines grow to fit their text, lines that do not apply are hidden, and the saved
 * expanded or collapsed form is applied. Each step works on the sizes the step before it left
 * behind. Afterwards the dialog listens to its own controls for the expand and cancel messages. A
 * film scan without the user interface skips all this and is only cut to a reduced height on
 * creation.
 */
#include "ui/framework/CScanDialog.h"

#include "classlib/LControl.h"
#include "classlib/LException.h"
#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/messages/ProgressWindows.h"
#include "core/support/CCommonRoutine.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapHandlers.h"
#include "core/twain/PrivateCaps.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/SScanParam.h"
#include "toolbox/Appearance.h"
#include "toolbox/Resources.h"
#include "ui/framework/UUI.h"
#include "ui/framework/UWindowSize.h"
#include "ui/main/tables/PopupItemTables.h"

#include <cstring>
#include <string>

namespace {

// A mode's place in this table picks its name from kColorModeList, so the two must keep the same
// order.
constexpr EColorMode sColoFilmColorModeTable[] = {kGray8Mode, kGray16Mode, kColor8Mode,
                                                  kColor16Mode};
constexpr short sColoFilmColorModeTableCount = 4;

// String lists of the value texts.
constexpr SInt16 kResolutionUnitList = 17008; // item 1: the unit after a resolution
constexpr SInt16 kLevelList = 17010;          // correction levels, strongest first, then off
constexpr SInt16 kOnOffList = 17012;          // 1 on, 2 off
constexpr SInt16 kFilmTypeAdvancedList = 17015;
constexpr SInt16 kColorModeList = 17021;
constexpr SInt16 kFilmTypeSimpleList = 17022;
// The expand button's titles, in place of its two icons: 1 expanded, 2 collapsed.
constexpr SInt16 kExpandTitleList = 17023;
constexpr SInt16 kOffLevelItem = 4;
// The reduced form's height when its lowest pane gives none.
constexpr SInt16 kReducedHeight = 155;
// The gap between two information lines.
constexpr SInt16 kLineGap = 3;

// A setting of the capability store; 0 when the store or the capability is missing.
uint32_t Cap(uint32_t id, int16_t type = -1) {
    try {
        return CCapMgr::GetCapValue(id, type);
    } catch (...) {
        // Callers cannot tell a missing setting from a stored 0, so 0 has to be an acceptable
        // default wherever Cap is used.
        return 0;
    }
}

bool IsFilmScan() {
    return Cap(ICAP_LIGHTPATH, TWTY_UINT16) == TWLP_TRANSMISSIVE;
}
// An unreadable setting reads as 0 and so counts as a scan with the user interface.
bool WithUserInterface() {
    return Cap(kCapUIOffMode, TWTY_BOOL) == 0;
}

// String list items count from 1; an index of 0 or less leaves an empty string.
void ListItem(SInt16 list, short index, unsigned char* out) {
    out[0] = 0;
    if (index > 0)
        GetIndString(out, list, index);
}

// Appends to a Pascal string, whose length byte allows 255 characters at most, and cuts what does
// not fit: with 250 characters present, only 5 of 10 more are copied.
void AppendText(unsigned char* text, const std::string& more) {
    const size_t room = 255 - text[0];
    const size_t n = std::min(room, more.size());
    std::memcpy(text + 1 + text[0], more.data(), n);
    text[0] = static_cast<unsigned char>(text[0] + n);
}

SInt16 FrameHeight(LPane* pane) {
    SDimension16 size{};
    if (pane)
        pane->GetFrameSize(size);
    return size.height;
}
SInt16 FrameTop(LPane* pane) {
    Rect r{};
    if (pane)
        pane->CalcPortFrameRect(r);
    return r.top;
}

} // namespace

const TItem<EColorMode> sColoFilmColorModeItems(sColoFilmColorModeTable,
                                                sColoFilmColorModeTableCount);

// The order matters: when InitialProgBestControl makes one line taller, it pushes down the lines
// that come after it here.
const CScanDialog::SInfoPair CScanDialog::kInfoTags[8] = {
    {'Mimg', 'Mimv'}, {'Mclr', 'Mclv'}, {'Mres', 'Mrev'}, {'Musm', 'Musv'},
    {'Mdra', 'Mdrv'}, {'Mgec', 'Mgcv'}, {'Mgeg', 'Mggv'}, {'Mlig', 'Mliv'},
};

CScanDialog::CScanDialog(LStream* inStream) : LDialogBox(inStream) {}

CScanDialog::~CScanDialog() = default;

// Only the form without the user interface is made here; the full form waits for
// SetUpFilmProgress.
void CScanDialog::FinishCreateSelf() {
    LDialogBox::FinishCreateSelf();
    if (IsFilmScan() && !WithUserInterface())
        SetUIOffFilmScanDialog();
}

// Comparing with the window found under the film number keeps the layout steps off any other
// dialog of this class.
bool CScanDialog::IsFilmScanWithUI() const {
    return IsFilmScan() && WithUserInterface() && LWindow::FindWindowByID(kFilmProgressWindowID) == this;
}

void CScanDialog::SetUIOffFilmScanDialog() {
    LWindow* film = LWindow::FindWindowByID(kFilmProgressWindowID);
    if (!film)
        return;
    LPane* bottom = film->FindPaneByID(kReducedBottom);
    // The window ends 2 pixels below the lowest pane: a top of 120 and a height of 12 give 134. A
    // missing pane measures 0 for both, which selects kReducedHeight below.
    SInt16 height = SInt16(FrameTop(bottom) + FrameHeight(bottom) + 2);
    if (!bottom || FrameTop(bottom) + FrameHeight(bottom) == 0)
        height = kReducedHeight;
    fv::ui::ResizeWindowTo(film, fv::ui::WindowSize(film).width, height);
    UUI::UpdatePort(film);
}

void CScanDialog::InitialProgressText() {
    CIop* iop = CIop::GetIop();
    // Fetched again on each refresh, because the correction and back light texts read mScanner;
    // without a scanner they fall back to their off values. The dialog does not own it.
    mScanner = iop ? iop->GetScanner() : nullptr;
    if (IsFilmScanWithUI())
        DrowProgressText();
}

void CScanDialog::DrowProgressText() {
    for (const SInfoPair& pair : kInfoTags) {
        Str255 text;
        if (GetFScanprogInfo(long(pair.text), text))
            SetFScanprogInfo(long(pair.text), text);
    }
}

bool CScanDialog::GetFScanprogInfo(long inTag, unsigned char* outText) {
    // Cleared first, so an unknown tag also leaves a valid empty string. The buffer must have room
    // for a full Str255.
    outText[0] = 0;
    const auto colorMode = EColorMode(Cap(kCapColorMode, TWTY_UINT32));
    switch (PaneIDT(inTag)) {
    case 'Mimg': {
        const unsigned long filmType = Cap(kCapFilmType, TWTY_UINT32);
        // The advanced flag chooses the list, so it must be set before the texts are filled.
        ListItem(mAdvancedMode ? kFilmTypeAdvancedList : kFilmTypeSimpleList,
                 sFilmTypeItems.GetIndex(filmType), outText);
        return true;
    }
    case 'Mclr':
        ListItem(kColorModeList, sColoFilmColorModeItems.GetIndex(colorMode), outText);
        return true;
    case 'Mres': {
        Str255 unit;
        ListItem(kResolutionUnitList, 1, unit);
        AppendText(outText, std::to_string(Cap(ICAP_XRESOLUTION, TWTY_UINT32)) + " ");
        AppendText(outText, std::string(reinterpret_cast<char*>(unit + 1), unit[0]));
        return true;
    }
    case 'Musm':
    case 'Mdra': {
        SScanParam param{};
        param.dustRemoval = kRemoveDustHigh; // none, when no scan says otherwise
        if (CIop* iop = CIop::GetIop()) {
            try {
                iop->GetScanParam(&param);
            } catch (...) {
                // A call that throws may have filled part of the structure, so the defaults are
                // restored as a whole.
                param = SScanParam{};
                param.dustRemoval = kRemoveDustHigh;
            }
        }
        if (PaneIDT(inTag) == 'Musm')
            ListItem(kOnOffList, param.unsharp != 0 ? 1 : 2, outText);
        else
            ListItem(kLevelList, sRemoveDustItems.GetIndex(ERemoveDust(param.dustRemoval)),
                     outText);
        return true;
    }
    case 'Mgec': {
        // GetGercC only decides whether a level applies; the level shown comes from kCapFading. If
        // any of the four conditions fails, the line shows the off item.
        const bool shown = mScanner && mScanner->GetGercC() && IsColorMode(colorMode) &&
                           Cap(kCapColorSetting, TWTY_UINT32) == 0;
        if (shown)
            ListItem(kLevelList, sGercCTableItems.GetIndex(EGercC(Cap(kCapFading, TWTY_UINT32))),
                     outText);
        else
            ListItem(kLevelList, kOffLevelItem, outText);
        return true;
    }
    case 'Mgeg':
        ListItem(kLevelList,
                 sGercGTableItems.GetIndex(mScanner ? mScanner->GetGercG() : kGercGOff),
                 outText);
        return true;
    case 'Mlig':
        ListItem(kLevelList,
                 sBackLightTableItems.GetIndex(mScanner ? mScanner->GetLuFex() : kBackLightOff),
                 outText);
        return true;
    default:
        return false;
    }
}

void CScanDialog::SetFScanprogInfo(long inTag, const unsigned char* inText) {
    LWindow* film = LWindow::FindWindowByID(kFilmProgressWindowID);
    if (!film)
        return;
    if (LPane* pane = film->FindPaneByID(PaneIDT(inTag)))
        pane->SetDescriptor(inText);
}

// Makes room for value texts that wrap at their pane's width, so the texts must already be set.
// Panes only grow; a text that fits leaves its line alone.
void CScanDialog::InitialProgBestControl() {
    if (!IsFilmScanWithUI())
        return;
    for (size_t i = 0; i < std::size(kInfoTags); ++i) {
        LPane* text = FindPaneByID(kInfoTags[i].text);
        LPane* line = FindPaneByID(kInfoTags[i].line);
        if (!text || !line)
            continue;
        Str255 content;
        text->GetDescriptor(content);
        SDimension16 size{};
        text->GetFrameSize(size);
        Point bounds{0, size.width};
        SInt16 baseline = 0;
        fv::appearance::MeasureText(content, kThemeSystemFont, kThemeStateActive, true, &bounds,
                                    &baseline);
        // With a pane 14 high and a text measuring 28, d is 14: the text pane and its line grow by
        // 14, the later lines move down 14 and the window gets 14 taller.
        const SInt16 d = SInt16(bounds.v - size.height);
        if (d <= 0)
            continue;
        text->ResizeFrameTo(size.width, bounds.v, true);
        SDimension16 lineSize{};
        line->GetFrameSize(lineSize);
        line->ResizeFrameTo(lineSize.width, SInt16(lineSize.height + d), true);
        for (size_t j = i + 1; j < std::size(kInfoTags); ++j)
            if (LPane* later = FindPaneByID(kInfoTags[j].line))
                later->MoveBy(0, d, true);
        fv::ui::ResizeWindowBy(this, 0, d);
    }
}

// Hides the lines that do not apply to this scan and closes the gaps. The heights removed are
// summed and taken off the window in one resize at the end.
void CScanDialog::InitialProgBestControlForm() {
    if (!IsFilmScanWithUI())
        return;
    auto pane = [this](PaneIDT id) { return FindPaneByID(id); };
    // A hidden line frees its own height plus the gap: 20 pixels become 23.
    auto h = [&](PaneIDT id) { return SInt16(FrameHeight(pane(id)) + kLineGap); };
    auto move = [&](PaneIDT id, SInt16 dv) {
        // The sign is turned round, so a positive dv moves the pane up.
        if (LPane* p = pane(id))
            p->MoveBy(0, -dv, true);
    };
    auto show = [&](PaneIDT id, bool visible) {
        if (LPane* p = pane(id))
            visible ? p->Show() : p->Hide();
    };
    SInt16 removed = 0;
    const uint32_t filmType = Cap(kCapFilmType, TWTY_UINT32);
    if (filmType == 2 || filmType == 3) {
        const SInt16 dv = h('Mdrv');
        show('Mdrv', false);
        move('Mgcv', dv);
        move('Mggv', dv);
        move('Mliv', dv);
        removed = SInt16(removed + dv);
    } else {
        show('Mdrv', true);
    }
    const auto colorMode = EColorMode(Cap(kCapColorMode, TWTY_UINT32));
    if (Cap(kCapColorSetting, TWTY_UINT32) != 0) {
        const SInt16 dv = h('Mgcv');
        show('Mgcv', false);
        move('Mggv', dv);
        removed = SInt16(removed + dv);
        show('Mliv', false);
        removed = SInt16(removed + h('Mliv'));
    } else if (IsGrayMode(colorMode)) {
        const SInt16 dv = h('Mgcv');
        show('Mgcv', false);
        move('Mggv', dv);
        move('Mliv', dv);
        removed = SInt16(removed + dv);
    } else {
        show('Mgcv', true);
        show('Mliv', true);
    }
    fv::ui::ResizeWindowBy(this, 0, SInt16(-removed));
    // Recorded while the window still has its full height, since ApplyForm returns to this height
    // when expanding.
    mExpandedSize = fv::ui::WindowSize(this);
}

// The button's user value holds the current form, and OnTransformProgDialog reads it to find the
// next one. Expanding needs mExpandedSize, so InitialProgBestControlForm must have run before.
void CScanDialog::ApplyForm(bool inExpanded) {
    LControl* button = dynamic_cast<LControl*>(FindPaneByID(kExpandButton));
    if (!button)
        return;
    button->SetUserCon(inExpanded ? 1 : 0);
    Str255 title;
    ListItem(kExpandTitleList, inExpanded ? 1 : 2, title);
    button->SetDescriptor(title);
    const SInt16 width = fv::ui::WindowSize(this).width;
    if (inExpanded)
        fv::ui::ResizeWindowTo(this, width, mExpandedSize.height);
    else if (LPane* separator = FindPaneByID(kSeparator))
        fv::ui::ResizeWindowTo(this, width, SInt16(FrameTop(separator) - 1));
}

void CScanDialog::InitialProgressForm() {
    if (!IsFilmScanWithUI())
        return;
    // The expand button and the cancel button speak to the dialog itself.
    ForEachPane([this](LPane* p) {
        // The listener check keeps a repeated setup from adding the dialog to a control twice.
        if (auto* control = dynamic_cast<LControl*>(p); control && !control->HasListener(this))
            control->AddListener(this);
    });
    if (!FindPaneByID(kExpandButton))
        return;
    ApplyForm(GetProgressState() != 0);
    UUI::UpdatePort(this);
}

void CScanDialog::OnTransformProgDialog() {
    LPane* button = FindPaneByID(kExpandButton);
    if (!button)
        return;
    // A user value of 0 means collapsed now, so the click expands. ApplyForm then updates the
    // value, and the new one is saved.
    const bool expanded = button->GetUserCon() == 0;
    ApplyForm(expanded);
    SetProgressState(button->GetUserCon());
    UUI::UpdatePort(this);
}

long CScanDialog::GetProgressState() {
    FSSpec spec{};
    // Written in the host's byte order, as raw bytes: the state never leaves this machine's
    // settings file, and older settings files hold it that way.
    int32_t state = 0;
    if (GetPrefFileSpec(spec, false) != noErr ||
        !GetResource(spec, kStateType, kStateID, &state, sizeof state)) {
        SetProgressState(0);
        return 0;
    }
    return state;
}

void CScanDialog::SetProgressState(long inState) {
    FSSpec spec{};
    if (GetPrefFileSpec(spec, true) != noErr)
        return;
    // Host byte order, raw bytes (see GetProgressState); a failed write changes nothing.
    int32_t state = int32_t(inState);
    SetResource(spec, kStateType, kStateID, &state, sizeof state);
}

void CScanDialog::ListenToMessage(MessageT inMessage, void* ioParam) {
    if (inMessage == msg_CancelScan) {
        CIop* iop = CIop::GetIop();
        // Cancelling only records the error on the scanner and leaves the window open. The stored
        // mScanner is used just when there is no CIop.
        if (CScanner* scanner = iop ? iop->GetScanner() : mScanner)
            scanner->SetScanError(userCanceledErr);
        return;
    }
    if (inMessage == msg_Expand) {
        OnTransformProgDialog();
        return;
    }
    (void)ioParam;
}

// The order is needed: the flag selects the film type list, the texts decide the line heights, and
// the full height must be known before the saved form is applied.
void CScanDialog::SetUpFilmProgress(bool inAdvancedMode) {
    SetAdvancedMode(inAdvancedMode);
    InitialProgressText();
    InitialProgBestControl();
    InitialProgBestControlForm();
    InitialProgressForm();
}

// Refreshes the values only; line heights, hidden lines and the window size stay as
// SetUpFilmProgress left them.
void CScanDialog::DrawFilmProgressText() {
    InitialProgressText();
}
