/*
 * Lets the user edit a private copy of the preferences record and hands it to listeners on
 * closing. FinishCreateSelf makes the pages and connects the controls, which must happen before
 * Setup copies the record into mPrefs and fills them. Clicks then arrive in ListenToMessage, and
 * OK and Cancel go through OnClosePrefsWindow to the close command. AttemptClose reads the
 * controls back after an OK and broadcasts the record only when a closing flag is set.
 */
#include "ui/prefs/CPrefsWindow.h"

#include "classlib/LControl.h"
#include "classlib/LDialogBox.h"
#include "classlib/LException.h"
#include "classlib/LMultiPanelView.h"
#include "classlib/LPopupButton.h"
#include "classlib/UKeyFilters.h"
#include "core/messages/CDefaultCommandKeyAttachment.h"
#include "core/types/EColorMode.h"
#include "pipeline/device/CScannerTables.h"
#include "toolbox/Controls.h"
#include "toolbox/Resources.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CTestScanDlog.h"
#include "ui/framework/UDeferredClose.h"
#include "ui/framework/UIGuards.h"
#include "ui/framework/UUI.h"
#include "ui/framework/UUIKeyFilters.h"
#include "ui/prefs/CSoundSelectionWindow.h"

#include <cstring>
#include <iterator>

namespace {

constexpr MessageT msg_ColorRecommended = 'CSRe';
constexpr MessageT msg_ColorSync = 'CSCS';
constexpr MessageT msg_ColorNone = 'NoCl';

constexpr SInt16 kTabNames = 17002;
// String items in tab order: the third tab takes item 10 and the fourth item 9.
constexpr SInt16 kTabNameItems[] = {7, 8, 10, 9};
constexpr UInt16 kPeriod = '.';

// Bits of the available-tools word.
enum : unsigned long {
    kToolColorRecommended = 1,
    kToolColorSync = 2,
    kToolProfiles = 4,
    kToolColorNone = 8,
    kToolAutoTone = 32,
    kToolSilentMode = 64,
};

// Ties one tool bit to the panes it enables. Unused places in `panes` are 0, which
// UpdateControlSelf skips.
struct SToolControls {
    unsigned long bit;
    PaneIDT panes[3];
};
constexpr SToolControls kToolControls[] = {
    {kToolColorRecommended, {CPrefsWindow::kColorRecommended}},
    {kToolColorSync, {CPrefsWindow::kColorSync}},
    {kToolProfiles,
     {CPrefsWindow::kSourceCaption, CPrefsWindow::kTargetCaption, CPrefsWindow::kProfileOption}},
    {kToolColorNone, {CPrefsWindow::kColorNone}},
    {kToolAutoTone, {CPrefsWindow::kAutoTone}},
    {kToolSilentMode, {CPrefsWindow::kSilentMode}},
};

// The second 'OfEd' row stays as it always was: the first one is the one shown.
const SBalloonTip sBalloonPref[] = {
    {'aCoD', 16107, 1},  {'aPTA', 16107, 3},  {'aPTC', 16107, 4},  {'aPTN', 16107, 5},
    {'aATA', 16107, 6},  {'aAuQ', 16107, 7},  {'auTo', 16107, 8},  {'Test', 16106, 9},
    {'TmpF', 16107, 11}, {'TmpB', 16107, 11}, {'OfEd', 16107, 13}, {'OfSp', 16107, 14},
    {'pBit', 16107, 15}, {'aSou', 16107, 17}, {'aTar', 16107, 18}, {'aMni', 16107, 19},
    {'NoCl', 16107, 20}, {'aCSR', 16107, 21}, {'aCSC', 16107, 22}, {'aCRO', 16107, 23},
    {'aNON', 16107, 24}, {'SiCk', 16107, 25}, {'BigB', 16107, 26}, {'MedB', 16107, 27},
    {'SmaB', 16107, 28}, {'PlyM', 16108, 1},  {'PlyB', 16108, 2},  {'FinS', 16108, 3},
    {'FinB', 16108, 4},  {'OfEd', 16106, 12},
};
static_assert(std::size(sBalloonPref) == 30);

// A stored choice of three: values outside 0 to 2 become the fallback.
uint32_t OneOfThree(uint32_t value, uint32_t fallback) {
    // The value is unsigned, so a stored negative number arrives as a huge one and also becomes
    // the fallback.
    return value <= 2 ? value : fallback;
}

} // namespace

CPrefsWindow::CPrefsWindow(LStream* inStream) : CFVWindow(inStream) {}

CPrefsWindow::~CPrefsWindow() {
    CloseBalloonHelp(mBalloon);
    // A window deleted without AttemptClose still gives its pop-ups their menus back, so
    // that they go with the pop-ups.
    DoChangeCSMenu(true, true);
}

// Throws when the tabs, a page or the sound pane is missing, so that later code can use mSoundPane
// without a check.
void CPrefsWindow::FinishCreateSelf() {
    CFVWindow::FinishCreateSelf();
    auto* tabs = dynamic_cast<CFVTabsControl*>(FindPaneByID(kTabs));
    auto* pages = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPages));
    if (!tabs || !pages)
        throw LException(err_NilPointer);

    tabs->AddListener(this);
    tabs->AddListener(pages);
    tabs->SetMaxValue(4);
    // Tab numbers start at 1, the array of names at 0.
    for (SInt16 tab = 1; tab <= 4; ++tab) {
        ControlTabInfoRec info{};
        GetIndString(info.name, kTabNames, kTabNameItems[tab - 1]);
        tabs->GetImp()->SetDataTag(tab, 'tabi', sizeof info, &info);
    }

    // Every page is made now, so that Setup reaches all controls; the first one shows.
    for (UInt16 n = pages->GetPanelCount(); n >= 1; --n) {
        // Counting down is what leaves page 1 as the last one switched to.
        pages->SwitchToPanel(n, false);
        if (!pages->GetPanel(n))
            throw LException(err_NilPointer);
    }
    // Panes are looked up by id, so this has to follow the loop that makes the pages holding them.
    for (PaneIDT id : {kOK, kCancel, kNoUIScan, kAutoTone, kQuitAfterScan, k16Bit, kProfileOption,
                       kSilentMode, kColorRecommended, kColorSync, kColorNone, kFolderButton,
                       kTestButton, kFolderPath, kLampOffField, kLampOffArrows})
        UUI::AddListener(this, id, this);
    if (auto* minutes = dynamic_cast<CFVEditText*>(FindPaneByID(kLampOffField)))
        minutes->SetKeyFilter(&UKeyFilters::IntegerField);
    if (auto* folder = dynamic_cast<CFVEditText*>(FindPaneByID(kFolderPath)))
        folder->SetKeyFilter(&UUIKeyFilters::PrintingCharField);

    // The profile pop-ups' menus are parked and given back by the window, never disposed of
    // by a switch.
    for (PaneIDT id : {kSourceMenu, kTargetMenu})
        if (auto* popup = dynamic_cast<LPopupButton*>(FindPaneByID(id)))
            popup->SetMacMenuH(popup->GetMacMenuH(), false);

    auto* soundPages = dynamic_cast<LMultiPanelView*>(FindPaneByID(kSoundPages));
    if (!soundPages)
        throw LException(err_NilPointer);
    soundPages->SwitchToPanel(1, false);
    // The sound pane sits in a panel view of its own and has to be switched to before it can be
    // fetched. It listens to its own controls; the window doesn't hear them here.
    mSoundPane = dynamic_cast<CSoundSelectionWindow*>(soundPages->GetPanel(1));
    if (!mSoundPane)
        throw LException(err_NilPointer);
    for (PaneIDT id : {CSoundSelectionWindow::kPlayAtEnd, CSoundSelectionWindow::kChooseButton})
        UUI::AddListener(mSoundPane, id, mSoundPane);
}

// The index counts places in the list. A pane that isn't found still uses up its place, so the
// radios after it keep their numbers.
void CPrefsWindow::SetRadios(std::initializer_list<PaneIDT> inRadios, size_t inOn) {
    size_t n = 0;
    for (PaneIDT id : inRadios)
        if (auto* radio = dynamic_cast<LControl*>(FindPaneByID(id)))
            radio->SetValue(n++ == inOn ? 1 : 0);
        else
            ++n;
}

// A missing pane or one that isn't a control counts as off.
bool CPrefsWindow::IsOn(PaneIDT inPane) {
    auto* control = dynamic_cast<LControl*>(FindPaneByID(inPane));
    return control && control->GetValue() != 0;
}

void CPrefsWindow::Setup(const SPrefsData& inRecord) {
    // Setting values makes controls broadcast; the window stays deaf until this object goes out of
    // scope, so filling the page doesn't set off the click handlers.
    StStopListener quiet(this);
    mPrefs = inRecord;
    // Flags from an earlier closing must not come back with this record; AttemptClose sets them
    // anew.
    mPrefs.closingFlags = 0;
    mSoundPane->Setup(mPrefs);

    // The help is made once; a further Setup keeps the existing one.
    if (!mBalloon)
        mBalloon = SetBalloonHelp(this, const_cast<SBalloonTip*>(sBalloonPref),
                                  short(std::size(sBalloonPref)), this);

    // Lamp-off and the scan without user interface exclude each other here. The box is forced off
    // and disabled, while the stored option stays in mPrefs untouched.
    if (mPrefs.lampOffSupported) {
        UUI::SetValue(this, kNoUIScan, 0);
        UUI::Disable(this, kNoUIScan);
    } else {
        UUI::SetValue(this, kNoUIScan, mPrefs.noUIScanOption ? 1 : 0);
    }

    mPrefs.previewAtStart = OneOfThree(mPrefs.previewAtStart, 1);
    SetRadios({kPreviewAuto, kPreviewCurrent, kPreviewNone}, mPrefs.previewAtStart);
    mPrefs.colorSetting = OneOfThree(mPrefs.colorSetting, kColorSettingRecommended);
    SetRadios({kColorRecommended, kColorSync, kColorNone}, mPrefs.colorSetting);

    // GetAvailableTools reads the colour setting from mPrefs, so this must follow its correction
    // above.
    unsigned long tools = 0;
    GetAvailableTools(&tools);
    UpdateControlSelf(&tools);

    UUI::SetValue(this, kProfileOption, mPrefs.profileOption ? 1 : 0);
    UUI::SetValue(this, kAutoTone, mPrefs.autoTone ? 1 : 0);
    mPrefs.cropFrame = OneOfThree(mPrefs.cropFrame, 0);
    SetRadios({kCropAuto, kCropFrame, kCropNone}, mPrefs.cropFrame);
    UUI::SetValue(this, kQuitAfterScan, mPrefs.quitAfterScan ? 1 : 0);

    if (mPrefs.lampOffSupported) {
        UUI::Enable(this, kLampOffGroup);
        SetLampOffFieldValue(long(mPrefs.lampOffMinutes));
        UUI::SetValue(this, kLampOffArrows, 0);
    } else {
        UUI::Disable(this, kLampOffGroup);
    }

    // The folder is edited in mFolder and reaches the record only in ReadControlsBack.
    mFolder = mPrefs.tempFolder;
    DrowFullPathName(mFolder);

    UUI::SetValue(this, k16Bit, mPrefs.output16Bit ? 1 : 0);
    UUI::Enable(this, k16Bit, mPrefs.output16BitSupported ? 1 : 0);

    if (!mPrefs.silentModeSupported) {
        UUI::SetValue(this, kSilentMode, 0);
        UUI::Disable(this, kSilentMode);
    } else {
        UUI::SetValue(this, kSilentMode, mPrefs.silentMode ? 1 : 0);
        // Reading the box back turns a stored nonzero value into exactly 1.
        mPrefs.silentMode = IsOn(kSilentMode) ? 1 : 0;
        UUI::Enable(this, kSilentMode);
    }

    mPrefs.thumbnailSize = OneOfThree(mPrefs.thumbnailSize, 1);
    SetRadios({kThumbBig, kThumbMedium, kThumbSmall}, mPrefs.thumbnailSize);
}

// Starts with every bit set and removes what the mode, colour setting and device rule out. Black
// and white without film zoom loses bits 2, 8 and 32 but keeps 1, the recommended setting.
void CPrefsWindow::GetAvailableTools(unsigned long* outTools) {
    unsigned long tools = ~0ul;
    const auto mode = EColorMode(mPrefs.colorMode);
    // The profile panes need both a colour mode and the ColorSync setting.
    if (!(IsColorMode(mode) && mPrefs.colorSetting == kColorSettingColorSync))
        tools &= ~kToolProfiles;
    // Film zoom is tested first because it withdraws all three colour choices whatever the mode
    // is.
    if (mPrefs.filmZoom) {
        tools &= ~(kToolColorRecommended | kToolColorSync | kToolColorNone | kToolProfiles);
    } else if (mode == kBlackWhiteMode || (mPrefs.filmSource && IsGrayMode(mode))) {
        tools &= ~(kToolColorSync | kToolColorNone);
    } else if (IsGrayMode(mode)) {
        tools &= ~kToolColorSync;
    }
    // Automatic tone goes only with the recommended setting, and not in black and white.
    if (mPrefs.colorSetting != kColorSettingRecommended || mode == kBlackWhiteMode)
        tools &= ~kToolAutoTone;
    if (!mPrefs.silentModeSupported)
        tools &= ~kToolSilentMode;
    *outTools = tools;
}

void CPrefsWindow::UpdateControlSelf(unsigned long* inTools) {
    for (const SToolControls& group : kToolControls)
        for (PaneIDT id : group.panes)
            if (id && FindPaneByID(id))
                UUI::Enable(this, id, (*inTools & group.bit) ? 1 : 0);
}

// Most buttons and boxes use their pane id as message, while the colour radios have message
// constants of their own. A message without a parameter counts as value 0.
void CPrefsWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
    const SInt32 value = ioParam ? *static_cast<SInt32*>(ioParam) : 0;
    switch (inMessage) {
    // Here the parameter is a confirm record rather than a control value, so `value` isn't used.
    case CFVEditText::msg_Confirm:
        OnConfirmDescriptor(static_cast<SFVEditConfirm*>(ioParam));
        break;
    case kSilentMode:
        OnSilentMode(value);
        break;
    case kTestButton:
        OnTestScanner();
        break;
    case kFolderButton:
        OnTempFileSaveButton();
        break;
    case kLampOffArrows:
        OnLampOffSpin(value);
        break;
    case kTabs:
        SetPrefsTarget(static_cast<unsigned long>(value));
        CheckColorSync(static_cast<unsigned long>(value));
        break;
    case msg_OK:
    case msg_Cancel:
        OnClosePrefsWindow(inMessage == msg_OK);
        break;
    // A radio speaks when it goes on and when it goes off: only the one going on counts.
    case msg_ColorRecommended:
        if (value)
            OnColorSetting(kColorSettingRecommended, true);
        break;
    case msg_ColorSync:
        if (value)
            OnColorSetting(kColorSettingColorSync, true);
        break;
    case msg_ColorNone:
        if (value)
            OnColorSetting(kColorSettingNone, true);
        break;
    default:
        break;
    }
}

// Lets other code choose a colour setting by message, with the setting in param1; it takes the
// same route as a click on a radio.
void CPrefsWindow::HandleMessage(long code, unsigned long param1, unsigned long) {
    if (code == kColorPageMessage)
        OnColorSetting(EColorSetting(param1), true);
}

// Return and Enter stand for OK, Escape and Command-period for Cancel, but only while this window
// is in front; other keys go to the base class.
Boolean CPrefsWindow::HandleKeyPress(const EventRecord& inKeyEvent) {
    if (UUI::FrontWindow() == GetMacWindow()) {
        const UInt16 ch = UInt16(inKeyEvent.message & charCodeMask);
        PaneIDT button = 0;
        if (ch == char_Enter || ch == char_Return)
            button = kOK;
        else if (ch == char_Escape || (ch == kPeriod && (inKeyEvent.modifiers & cmdKey)))
            button = kCancel;
        if (button) {
            // A simulated click sends the key down the same path as the mouse, through the
            // button's message. The key counts as handled even if the button isn't found.
            if (auto* control = dynamic_cast<LControl*>(FindPaneByID(button)))
                control->SimulateHotSpotClick(kControlButtonPart);
            return true;
        }
    }
    return CFVWindow::HandleKeyPress(inKeyEvent);
}

// The lamp-off panes and kNoUIScan get opposite answers from the same device value, and panes not
// listed get true.
bool CPrefsWindow::GetIgnoreBalloonByPaneID(long paneID) {
    const bool lampOffByte = CScannerTables::GetDeviceType(EDeviceType(2)) != 0;
    const bool highBitDepth = CScannerTables::GetDeviceType(kDeviceTypeHighBitDepth) != 0;
    switch (paneID) {
    case kSilentMode:
    case kLampOffField:
    case kLampOffArrows:
        return lampOffByte;
    case kNoUIScan:
        return !lampOffByte;
    case k16Bit:
        return highBitDepth;
    default:
        return true;
    }
}

void CPrefsWindow::OnClosePrefsWindow(bool inOK) {
    if (inOK) {
        // A corrected lamp-off time keeps the window open: the user sees the time it became.
        // Without lamp-off the field is not the user's to correct.
        if (mPrefs.lampOffSupported && OnLampOffEdit())
            return;
        // The flag has to be set before the close command runs, because AttemptClose decides by it
        // whether to read the controls and broadcast.
        mCloseFlags |= kPrefsClosedWithOK;
    }
    ProcessCommand(cmd_Close);
}

// The field's answer goes back to the sender in `result`; for other fields it stays as it came.
void CPrefsWindow::OnConfirmDescriptor(SFVEditConfirm* ioConfirm) {
    if (!ioConfirm || !ioConfirm->field)
        return;
    switch (ioConfirm->field->GetPaneID()) {
    case kLampOffField:
        ioConfirm->result = OnLampOffEdit();
        break;
    case kFolderPath:
        ioConfirm->result = OnReferToEdit();
        break;
    default:
        break;
    }
}

// A click needs no action, as ReadControlsBack picks up the box's state.
void CPrefsWindow::OnSilentMode(long) {}

void CPrefsWindow::SetPrefsTarget(unsigned long inTab) {
    auto* pages = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPages));
    // Only the last page, whose number equals the panel count, moves the typing focus to the
    // lamp-off field.
    if (pages && inTab == pages->GetPanelCount())
        UUI::SwitchTarget(this, kLampOffField);
}

void CPrefsWindow::OnTestScanner() {
    LWindow* made = LWindow::CreateWindow(CTestScanDlog::kWindowID, nullptr);
    auto* dialog = dynamic_cast<CTestScanDlog*>(made);
    if (!dialog) {
        // The window may exist and still be of another class, so it is deleted; deleting null does
        // nothing.
        delete made;
        return;
    }
    SetWindowKind(dialog->GetMacWindow(), kFVWindowKind);
    dialog->SetUpTestScanDlg();
    dialog->AddAttachment(new CDefaultCommandKeyAttachment(msg_KeyPress, true));
    dialog->AddListener(this);
    dialog->Show();
}

void CPrefsWindow::ReadControlsBack() {
    // With lamp-off supported, Setup has forced this box off, so reading it would overwrite the
    // stored option.
    if (!mPrefs.lampOffSupported)
        mPrefs.noUIScanOption = IsOn(kNoUIScan) ? 1 : 0;
    // When no radio reports on, the result is 1, the same fallback Setup uses; the crop radios
    // fall back to 0 and the thumbnail radios to 1 likewise.
    mPrefs.previewAtStart = IsOn(kPreviewAuto) ? 0 : IsOn(kPreviewNone) ? 2 : 1;
    mPrefs.colorSetting = IsOn(kColorSync) ? 1 : IsOn(kColorNone) ? 2 : 0;
    mPrefs.profileOption = IsOn(kProfileOption) ? 1 : 0;
    mPrefs.cropFrame = IsOn(kCropFrame) ? 1 : IsOn(kCropNone) ? 2 : 0;
    mPrefs.autoTone = IsOn(kAutoTone) ? 1 : 0;
    mPrefs.quitAfterScan = IsOn(kQuitAfterScan) ? 1 : 0;
    mPrefs.tempFolder = mFolder;
    if (mPrefs.lampOffSupported) {
        // Corrects the field before its value is read. The result is ignored because the window is
        // already closing.
        OnLampOffEdit();
        mPrefs.lampOffMinutes = uint32_t(LampOffFieldValue());
    }
    mPrefs.silentMode = IsOn(kSilentMode) ? 1 : 0;
    mPrefs.output16Bit = IsOn(k16Bit) ? 1 : 0;
    ReadProfilesBack();
    mSoundPane->GetSoundData(mPrefs);
    // Taken from the box after GetSoundData, so the box has the last word on this field.
    mPrefs.soundOn = UUI::GetValue(mSoundPane, CSoundSelectionWindow::kPlayAtEnd) != 0 ? 1 : 0;
    mPrefs.thumbnailSize = IsOn(kThumbBig) ? 0 : IsOn(kThumbSmall) ? 2 : 1;
}

// mClosing turns away further calls while the window waits for its deferred deletion. It is reset
// when an attachment refuses the close, so that a later attempt can go through.
void CPrefsWindow::AttemptClose() {
    if (mClosing)
        return;
    // Without a flag, as after a plain Cancel, listeners hear nothing and the edits are dropped
    // with the window.
    if (mCloseFlags != 0) {
        mPrefs.closingFlags = mCloseFlags;
        if (mCloseFlags & kPrefsClosedWithOK)
            ReadControlsBack();
        Hide();
        // Listeners get a pointer to the window's own record, which goes away with the window, so
        // they must copy what they want to keep.
        BroadcastMessage(msg_Applied, &mPrefs);
    }
    mClosing = true;
    CloseBalloonHelp(mBalloon);
    // Cleared so that the destructor doesn't pass on help that has already been closed.
    mBalloon = nullptr;
    DoChangeCSMenu(true, true);
    // Deleted at the next turn: the button or key that brought us here is still running.
    if (ExecuteAttachments(cmd_Close, this))
        fv::ui::CloseWindowLater(this);
    else
        mClosing = false;
}
