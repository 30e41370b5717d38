/*
 * Runs the multi-photo wizard: it loads the capabilities into mData, mirrors each choice back into
 * them and tells listeners with msg_Wizard. FinishCreateSelf finds the panes and the scanner, so
 * it has to precede InitializeSetting. Clicks arrive in ListenToMessage, and a new source passes
 * through OnMultiImageSource, which reruns the resolution and then the descreen handler. Start
 * hides the window and posts a message, and HandleMessage then carries out the run and judges its
 * scan error in two steps.
 */
#include "ui/simple/multi/CMultiWizardWindow.h"

#include "classlib/LControl.h"
#include "classlib/LException.h"
#include "classlib/LPopupButton.h"
#include "classlib/URegistrar.h"
#include "core/controller/CIop.h"
#include "core/controller/CScanProgressLink.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/Controls.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "ui/framework/CBalloon.h"
#include "ui/framework/UIGuards.h"
#include "ui/framework/UUI.h"
#include "ui/simple/CMultiMode.h"
#include "ui/simple/multi/MultiCaps.h"
#include "ui/simple/multi/MultiItemTables.h"

#include <cstdio>
#include <iterator>
#include <cstring>

using namespace multicaps;

namespace {

constexpr CommandT kCmdStart = 'MlSn';
// Entry 1 is the caption for the flatbed and entry 2 the one for film.
constexpr SInt16 kWizardTexts = 17071;
constexpr SInt16 kResolutionUnit = 17008;
// The scanner's default resolutions of the wizard's buttons: 75, 150, 300 dpi on the flatbed,
// 150 and 300 dpi on film.
constexpr uint32_t kMode75 = 12, kMode150 = 13, kMode300 = 14;
constexpr uint32_t kModeFilmDisplay = 15, kModeFilmPrint = 16;
constexpr uint16_t kCharEnter = 3, kCharReturn = 13, kCharEscape = 27, kCharPeriod = '.';

constexpr int16_t kHelpTexts = 17072;
// The help tags of the wizard's choices.
const SBalloonTip sBalloonMulti[] = {
    {'Mudb', kHelpTexts, 1}, {'mRs1', kHelpTexts, 2}, {'mRs2', kHelpTexts, 2},
    {'mRs3', kHelpTexts, 2}, {'mMag', kHelpTexts, 3}, {'mMlp', kHelpTexts, 4},
    {'mMDi', kHelpTexts, 5},
};

void RegisterWizardClasses() {
    URegistrar::RegisterClass<CMultiWizardWindow>();
}

// The value is of no interest; its initialiser runs at program start and hands over the
// registration function without a call from elsewhere.
const bool sAdded = [] {
    fv::ui::AddClassRegistration(&RegisterWizardClasses);
    return true;
}();

} // namespace

CMultiWizardWindow::CMultiWizardWindow(LStream* inStream) : CFVWindow(inStream) {}

CMultiWizardWindow::~CMultiWizardWindow() {
    CloseBalloonHelp(mBalloon);
}

// The panes can be looked up only once the base class has built the window. Optional panes that
// are absent are skipped, but the source pop-up, Start and Exit are required, which is why
// InitializeSetting may use the pop-up without a test.
void CMultiWizardWindow::FinishCreateSelf() {
    CFVWindow::FinishCreateSelf();
    for (PaneIDT id : {kSourcePopup, kRes75, kRes150, kRes300, kFilmDisplay, kFilmPrint, kDescreen,
                       kStart, kExit})
        if (auto* control = dynamic_cast<LBroadcaster*>(FindPaneByID(id)))
            control->AddListener(this);
    // A layout without the panes the wizard works with cannot make the window.
    if (!dynamic_cast<LPopupButton*>(FindPaneByID(kSourcePopup)) || !Control(kStart) ||
        !Control(kExit))
        throw LException(paramErr);
    if (!mBalloon)
        mBalloon = SetBalloonHelp(this, const_cast<SBalloonTip*>(sBalloonMulti),
                                  short(std::size(sBalloonMulti)), nullptr);
    // Stays null without a controller, so each later use of mScanner tests it first.
    if (CIop* iop = CIop::GetIop())
        mScanner = iop->GetScanner();
}

LControl* CMultiWizardWindow::Control(PaneIDT id) {
    return dynamic_cast<LControl*>(FindPaneByID(id));
}

// Setting a value can make the control broadcast. Both callers therefore hold a StStopListener, or
// the change would come back through ListenToMessage.
void CMultiWizardWindow::SetButton(PaneIDT id, bool on) {
    if (LControl* control = Control(id))
        control->SetValue(on ? 1 : 0);
}

// Zero stands for a mode without a usable resolution; OnMultiDescreen relies on this to tell
// whether 300 dpi exists.
uint32_t CMultiWizardWindow::Resolution(uint32_t mode) {
    const long dpi = CScanner::GetDPI(EDefaultResMode(mode), 0);
    return dpi > 0 ? uint32_t(dpi) : 0;
}

void CMultiWizardWindow::InitializeSetting() {
    if (const short err = CMultiMode::DoCheckNecessaryFile()) {
        ShowMessage(err, nullptr, false, true);
        CIop::SetExitDriverFlag(false);
        return;
    }
    // These copies are the starting point for OnMultiImageSource, which keeps the film type when a
    // flatbed entry is chosen.
    mData.param.lightPath = Cap(ICAP_LIGHTPATH);
    mData.param.colorMode = Cap(kCapColorMode);
    mData.param.filmType = Cap(kCapFilmType);

    mFilmOffered = mScanner && mScanner->IsEnableFAU() &&
                   CScanner::GetDeviceType(kDeviceTypeFilmHolderOnly) == 0;
    auto* popup = dynamic_cast<LPopupButton*>(FindPaneByID(kSourcePopup));
    if (!mFilmOffered) {
        // A film setting left from earlier would select an entry that is removed just below, so it
        // becomes flatbed colour first.
        if (mData.param.lightPath != 0) {
            mData.param.lightPath = 0;
            mData.param.colorMode = kColor8Mode;
        }
        // Without the film adapter the film entries (after the flatbed's) are not offered.
        MenuRef menu = popup->GetMacMenuH();
        // Removes from the end, so the remaining numbers do not shift: a menu of five entries
        // loses 5, then 4, and keeps the three flatbed modes. A menu already shortened is left as
        // it is.
        while (menu && CountMenuItems(menu) > sMultiColorModeTableCount)
            DeleteMenuItem(menu, CountMenuItems(menu));
        popup->MenuChanged();
    }
    // Film type 1 gives 4 + 2 - 1 = 5, and flatbed gray gives 1 + 2 - 1 = 2. A colour mode missing
    // from the table gives -1, which becomes entry 1, flatbed colour.
    short item = MultiSourceItem(mData.param.lightPath, EColorMode(mData.param.colorMode),
                                 mData.param.filmType);
    if (item < 1)
        item = 1;

    // The flatbed buttons show the scanner's resolutions.
    Str255 unit;
    unit[0] = 0;
    GetIndString(unit, kResolutionUnit, 1);
    const PaneIDT buttons[3] = {kRes75, kRes150, kRes300};
    const uint32_t modes[3] = {kMode75, kMode150, kMode300};
    for (int i = 0; i < 3; ++i) {
        LControl* button = Control(buttons[i]);
        if (!button)
            continue;
        char title[64];
        // The unit is a Pascal string without a closing zero, so its length byte limits what is
        // printed. The result is at most 63 characters, which fits the length byte of the Pascal
        // string built next.
        std::snprintf(title, sizeof title, "%u %.*s", Resolution(modes[i]), int(unit[0]),
                      reinterpret_cast<const char*>(unit + 1));
        Str255 text;
        text[0] = static_cast<unsigned char>(std::strlen(title));
        std::memcpy(text + 1, title, text[0]);
        button->SetDescriptor(text);
    }
    // Without apply the controls are set but the lamp is not switched and no listener is told.
    OnMultiImageSource(item, false);
}

void CMultiWizardWindow::OnMultiImageSource(long item, bool apply) {
    // Without this, setting the pop-up below could re-enter this method as though the user had
    // chosen the entry.
    StStopListener quiet(this);
    unsigned long lightPath = 0, filmType = mData.param.filmType;
    EColorMode mode = EColorMode(mData.param.colorMode);
    // The entry is decoded into locals, so a refused one leaves mData and the pop-up setting
    // untouched.
    if (!MultiSourceSettings(short(item), lightPath, mode, filmType) ||
        (lightPath == 1 && !mFilmOffered))
        return;
    if (auto* popup = dynamic_cast<LPopupButton*>(FindPaneByID(kSourcePopup)))
        popup->SetValue(SInt32(item));
    // Has to be stored before OnMultiResolution and OnMultiDescreen run, since both branch on
    // mData.param rather than on an argument.
    mData.param.lightPath = uint32_t(lightPath);
    mData.param.colorMode = uint32_t(mode);
    mData.param.filmType = uint32_t(filmType);
    const bool film = lightPath == 1;

    if (apply) {
        if (mScanner) {
            // The lamp comes before the broadcast: if it fails, the method returns and listeners
            // are not told of the new source.
            if (const short err = mScanner->ChangeTheLamp(film, filmType, true)) {
                ShowMessage(err, nullptr, false, true);
                CIop::SetExitDriverFlag(false);
                return;
            }
        }
        // Listeners get a pointer to mData, so the flag is raised just for this call. Left set, it
        // would make the later Start or Exit broadcast look like another change of source.
        mData.sourceChanged = 1;
        BroadcastMessage(msg_Wizard, &mData);
        mData.sourceChanged = 0;
    }

    if (film) {
        // Any stored value other than the display resolution selects print, and OnMultiResolution
        // writes that choice back to the capability.
        OnMultiResolution(Cap(kCapFilmMultiResolution) == Resolution(kModeFilmDisplay)
                              ? kFilmDisplay
                              : kFilmPrint);
    } else {
        const uint32_t chosen = Cap(kCapMultiPhotoResolution);
        // A stored value that matches neither 75 nor 150 falls to the 300 button: 200 dpi, for
        // instance, is replaced by the 300 mode's resolution.
        OnMultiResolution(chosen == Resolution(kMode75)    ? kRes75
                          : chosen == Resolution(kMode150) ? kRes150
                                                           : kRes300);
    }
    // Runs after the resolution is set, because descreening may have to lower a 300 dpi choice to
    // 150.
    OnMultiDescreen(Cap(kCapMultiPhotoDescreen) != 0);

    if (LPane* caption = FindPaneByID(kCaption)) {
        Str255 text;
        text[0] = 0;
        GetIndString(text, kWizardTexts, film ? 2 : 1);
        caption->SetDescriptor(text);
    }
    if (LPane* flatbed = FindPaneByID(kFlatbedGroup))
        film ? flatbed->Hide() : flatbed->Show();
    if (LPane* filmGroup = FindPaneByID(kFilmGroup))
        film ? filmGroup->Show() : filmGroup->Hide();
    UpdatePort();
}

// Writes the capability first and then sets every button of the group, so exactly one is on
// whatever their earlier state. On film, any button but kFilmDisplay counts as print.
void CMultiWizardWindow::OnMultiResolution(PaneIDT button) {
    StStopListener quiet(this);
    if (mData.param.lightPath == 1) {
        const bool display = button == kFilmDisplay;
        SetCap(kCapFilmMultiResolution, Resolution(display ? kModeFilmDisplay : kModeFilmPrint));
        SetButton(kFilmDisplay, display);
        SetButton(kFilmPrint, !display);
        return;
    }
    // On the flatbed a button of another group falls back to 150 dpi.
    const PaneIDT chosen = (button == kRes75 || button == kRes150 || button == kRes300)
                               ? button
                               : kRes150;
    const uint32_t mode = chosen == kRes75 ? kMode75 : chosen == kRes150 ? kMode150 : kMode300;
    SetCap(kCapMultiPhotoResolution, Resolution(mode));
    SetButton(kRes75, chosen == kRes75);
    SetButton(kRes150, chosen == kRes150);
    SetButton(kRes300, chosen == kRes300);
}

void CMultiWizardWindow::OnMultiDescreen(long on) {
    StStopListener quiet(this);
    LControl* descreen = Control(kDescreen);
    LControl* res300 = Control(kRes300);
    const bool has300 = Resolution(kMode300) != 0;
    if (mData.param.lightPath == 1 || mData.param.colorMode == kBlackWhiteMode) {
        // Nothing to descreen: the box is off and disabled, the setting itself is kept.
        if (descreen) {
            descreen->SetValue(0);
            descreen->Disable();
        }
        // The limit imposed by descreening does not apply here, so 300 dpi is selectable again if
        // the scanner has it.
        if (res300 && has300)
            res300->Enable();
        return;
    }
    SetCap(kCapMultiPhotoDescreen, on ? 1 : 0);
    if (descreen) {
        descreen->Enable();
        descreen->SetValue(on ? 1 : 0);
    }
    if (!res300 || !has300)
        return;
    if (on) {
        // Descreening scans at 150 dpi at most.
        const bool was300 = res300->GetValue() != 0;
        // With 300 selected, the choice moves to 150 in both the buttons and the capability; 75 or
        // 150 stays as chosen. Turning descreening off later enables the button but does not
        // select 300 again.
        res300->Disable();
        if (was300) {
            SetButton(kRes300, false);
            SetButton(kRes150, true);
            SetCap(kCapMultiPhotoResolution, Resolution(kMode150));
        }
    } else {
        res300->Enable();
    }
}

// Messages are matched against pane IDs, so a resolution button's message can be passed on
// directly as its ID. A null param counts as value 0.
void CMultiWizardWindow::ListenToMessage(MessageT message, void* param) {
    const long value = param ? *static_cast<const SInt32*>(param) : 0;
    switch (message) {
    case kStart:
        OnMultiStart();
        break;
    case kExit:
        OnMultiExit();
        break;
    case kSourcePopup:
        OnMultiImageSource(value, true);
        break;
    case kDescreen:
        OnMultiDescreen(value);
        break;
    case kRes75:
    case kRes150:
    case kRes300:
    case kFilmDisplay:
    case kFilmPrint:
        // A radio button broadcasts when it is turned on, and when another turns it off.
        if (value != 0)
            OnMultiResolution(message);
        break;
    default:
        break;
    }
}

void CMultiWizardWindow::OnMultiStart() {
    // HandleMessage reads the scan error after the run, so an error left by an earlier scan must
    // be gone by then.
    if (mScanner)
        mScanner->ClearScanError();
    DoReflectOnUI();
    if (CMessageSender::HasCurrentSender())
        CMessageSender::GetCurrentSender()->PostMessage(nullptr, kMsgMultiPhotoRun, 0, 0, 0);
}

void CMultiWizardWindow::OnMultiExit() {
    // Set before DoReflectOnUI, as listeners read it from the broadcast data to tell Exit from
    // Start, where it is still 0.
    mData.exit = 1;
    DoReflectOnUI();
    DoClose();
}

void CMultiWizardWindow::DoReflectOnUI() {
    Hide();
    BroadcastMessage(msg_Wizard, &mData);
}

// The run and its outcome are separate messages: the first sends the start command and posts the
// second, which looks at the scan error. No error closes the window, and cancelling brings it
// back.
void CMultiWizardWindow::HandleMessage(long code, unsigned long, unsigned long) {
    if (code == kMsgMultiPhotoRun) {
        ProcessCommand(kCmdStart, nullptr);
        if (CMessageSender::HasCurrentSender())
            CMessageSender::GetCurrentSender()->PostMessage(nullptr, kMsgMultiPhotoRunEnded, 0, 0,
                                                            0);
    } else if (code == kMsgMultiPhotoRunEnded) {
        const short error = mScanner ? mScanner->GetScanError() : 0;
        if (error == userCanceledErr) {
            // With this capability at 0, IsMultiPhotoActive is false and both attachments leave
            // their hosts to the default handling.
            SetCap(kCapMultiPhotoMode, 0);
            Show();
        } else if (error != 0) {
            CIop::SetExitDriverFlag(false);
        } else {
            DoClose();
        }
    }
}

Boolean CMultiWizardWindow::HandleKeyPress(const EventRecord& event) {
    // Keys are taken over only while this window is in front; otherwise the base class gets them.
    if (UUI::FrontWindow() == GetMacWindow()) {
        const uint16_t ch = uint16_t(event.message & charCodeMask);
        // A period without the Command key is no shortcut and goes on to the base class.
        const bool commandPeriod = ch == kCharPeriod && (event.modifiers & cmdKey) != 0;
        PaneIDT target = 0;
        if (ch == kCharReturn || ch == kCharEnter)
            target = kStart;
        else if (ch == kCharEscape || commandPeriod)
            target = kExit;
        if (target != 0) {
            // A simulated click takes the same path as the mouse, through the button's broadcast
            // to ListenToMessage. The key counts as handled even if the button cannot be found.
            if (LControl* button = Control(target))
                button->SimulateHotSpotClick(kControlButtonPart);
            return true;
        }
    }
    return CFVWindow::HandleKeyPress(event);
}
