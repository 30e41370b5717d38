/*
 * Ties the popups and boxes for image corrections to the scanner capabilities, the previews and
 * the info window. ListenToMessage passes a control's new position to a handler, which looks up
 * the value in the popup's table, stores it as a capability, sets the popup and refreshes the
 * display; some handlers also change the previews and post a message about it. Initialize runs the
 * same handlers with the values the capabilities already hold. Auto tone instead goes through the
 * message queue and comes back in HandleMessage. mListening keeps popups set by code from calling
 * the handlers again.
 */
#include "ui/advanced/image/CAdvImage.h"

#include "classlib/LControl.h"
#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/twain/CCapEnum.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "film/CFImage.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/image/CImage.h"
#include "twain/TWAIN.h"
#include "ui/advanced/main/CAdvHost.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/framework/UUI.h"
#include "ui/main/tables/PopupItemTables.h"
#include "ui/tone/owner/CAdvTone.h"

namespace {

// The popup position of a value in a table; 0 when absent.
template <class T>
long PositionOf(const TItem<T>& table, uint32_t value) {
    return std::max<long>(0, table.GetIndex(T(value)));
}

// The gate at the top of the popup handlers: on false, value stays as it was and they return
// before anything is stored or shown.
template <class T>
bool ValueAt(const TItem<T>& table, long position, uint32_t& value) {
    if (!table.IsValidIndex(short(position)))
        return false;
    value = uint32_t(table.GetValue(short(position)));
    return true;
}

// The default threshold as a whole number: negative gives 0.
uint32_t DefaultThreshold() {
    if (!CCapMgr::GetCapability(ICAP_THRESHOLD, false))
        return 0;
    // Read as unsigned and reinterpreted: 0xFFFFFFFF becomes -1 and so gives 0.
    const int32_t value = int32_t(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_UINT32));
    return value < 0 ? 0u : uint32_t(value);
}

} // namespace

// Set by the constructor and cleared by the destructor, so it follows the latest panel and
// supports one at a time.
CPageAdvanced* CAdvImage::sPageAdvanced = nullptr;

CAdvImage::CAdvImage(CPageAdvanced* page, CAdvMain* panel, CAdvHost* host, CAdvTone* tone)
    : mPage(page), mPanel(panel), mHost(host), mTone(tone) {
    sPageAdvanced = page;
}

CAdvImage::~CAdvImage() {
    // A run still going is waited for: its thread must not outlive the panel.
    if (mCalibrating)
        mCalibration.End();
    sPageAdvanced = nullptr;
}

LPane* CAdvImage::FindPane(PaneIDT id) const {
    return mPage ? mPage->FindPaneByID(id) : nullptr;
}

// Setting a control's value makes it broadcast, which would come back through ListenToMessage and
// run the handler again. The old flag is restored rather than set to true, so that a call made
// while listening is already off leaves it off.
void CAdvImage::SetPopupValue(PaneIDT id, long position) {
    LPane* pane = FindPane(id);
    if (!pane || position < 1)
        return;
    const bool listening = mListening;
    mListening = false;
    pane->SetValue(SInt32(position));
    mListening = listening;
}

long CAdvImage::PopupValue(PaneIDT id) const {
    LPane* pane = FindPane(id);
    return pane ? pane->GetValue() : 0;
}

uint32_t CAdvImage::Cap(uint32_t id) {
    return CCapMgr::GetCapability(id, false) ? CCapMgr::GetCapValue(id, TWTY_UINT32) : 0;
}

void CAdvImage::PutCap(uint32_t id, uint32_t value) {
    if (CCapMgr::GetCapability(id, false))
        CCapMgr::SetCapValue(id, value, TWTY_UINT32);
}

// The handlers ask this before they warn or announce changed images, so they stay quiet while the
// state is 0.
bool CAdvImage::ProgramStarted() {
    CIop* iop = CIop::GetIop();
    return iop && iop->GetState() != 0;
}

// Removing the waiting copy first means that several changes in a row leave one message, with the
// p2 of the last.
void CAdvImage::RepostMessage(long code, unsigned long p2) {
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    bus->RemoveMessage(code, 0);
    bus->PostMessage(nullptr, code, 0, p2, 0);
}

void CAdvImage::UpdateInfo(uint32_t tag) {
    if (CInfoWindow* info = CInfoWindow::GetInfoWindow())
        info->UpdateInfo(EInfoTag(tag));
}

void CAdvImage::UpdateControls() {
    if (mHost)
        mHost->UpdateControls();
}

CScanner* CAdvImage::Scanner() const {
    return mHost ? mHost->GetScanner() : nullptr;
}

// Images count from 1 and empty slots are skipped. The count is read once before the loop, so f
// must not add or remove images.
template <class F>
void CAdvImage::ForEachImage(F f) {
    if (!mHost)
        return;
    for (long i = 1, n = mHost->GetImageCount(); i <= n; ++i)
        if (CImage* image = mHost->GetImage(i))
            f(image);
}

void CAdvImage::Initialize() {
    OnFilterDescreen(PositionOf(sOnOffItems, Cap(kCapDescreen)), true);
    OnFilterUnSharp(PositionOf(sOnOffItems, Cap(kCapUnsharp)), true, false);
    OnRemoveDust(PositionOf(sRemoveDustItems, Cap(kCapDustRemoval)));
    // Takes the value itself, not a popup position. The setting equals the stored one here, so the
    // tone isn't reset, yet each preview still gets the default threshold.
    OnColorSetting(Cap(kCapColorSetting));
    OnCalibrateEveryScan(PositionOf(sOnOffItems, Cap(kCapCalibrateEveryScan)));
    OnAutoGain(Cap(kCapExposureMode) != 0, nullptr, false, false);
    OnSaveAGData(Cap(kCapFixedExposure) != 0, false);
    OnHighQualityMode(PositionOf(sOnOffItems, Cap(kCapHighQuality)));
    DoSetLampOffCount();
    OnGercC(PositionOf(sGercCTableItems, Cap(kCapFading)));
    OnGercG(PositionOf(sGercGTableItems, Cap(kCapGrain)));
    OnBackLight(PositionOf(sBackLightTableItems, Cap(kCapBacklight)));
    if (CInfoWindow* info = CInfoWindow::GetInfoWindow())
        info->AddInfoProvider(this);
}

void CAdvImage::ListenToMessage(MessageT message, void* param) {
    if (!mListening)
        return;
    // Read before the message is known, so a param that isn't null must point to at least four
    // readable bytes. For the messages that carry a structure the number is meaningless and goes
    // unused.
    const long value = param ? *static_cast<SInt32*>(param) : 0;
    switch (message) {
    case kAutoTonePopup:
        // Queued rather than run here, so the popup finishes its own handling first; HandleMessage
        // then gets the position as p1.
        CMessageSender::GetCurrentSender()->PostMessage(nullptr, kMsgAutoTone,
                                                        (unsigned long)value, 0, 0);
        break;
    case kDescreenPopup:
        OnFilterDescreen(value, true);
        break;
    case kUnsharpPopup:
        OnFilterUnSharp(value, true, false);
        break;
    case kRemoveDustPopup:
        OnRemoveDust(value);
        break;
    case kFadingPopup:
        OnGercC(value);
        break;
    case kGrainPopup:
        OnGercG(value);
        break;
    case kBacklightPopup:
        OnBackLight(value);
        break;
    case kHighQualityPopup:
        OnHighQualityMode(value);
        break;
    case msg_Calibrate:
        OnCalibration();
        break;
    case kCalibrateEveryScanPopup:
        OnCalibrateEveryScan(value);
        break;
    case msg_Preferences:
        OnPreferences();
        break;
    case msg_ApplyPreferences:
        if (param)
            OnApplyPreferences(*static_cast<const SPrefsData*>(param));
        break;
    case kManualExposureBox:
        // The box stands for manual exposure, so its 0 asks for automatic.
        OnAutoGain(value == 0, nullptr, true, true);
        break;
    case kExposureArrows:
        OnAutoGainSpin(value, nullptr, nullptr, true);
        break;
    case msg_LockExposure:
        OnSaveAGData(true, true);
        break;
    case msg_ReleaseExposure:
        OnSaveAGData(false, true);
        break;
    case CFVEditText::msg_Confirm:
        OnConfirmDescriptor(static_cast<SFVEditConfirm*>(param));
        break;
    default:
        break;
    }
}

void CAdvImage::HandleMessage(long code, unsigned long p1, unsigned long) {
    switch (code) {
    case kMsgLampOffCount:
        DoSetLampOffCount();
        break;
    case kMsgAutoTone:
        AutoToneOnorReset(long(p1));
        break;
    default:
        break;
    }
}

// --- Corrections ----------------------------------------------------------------------------

void CAdvImage::AutoToneOnorReset(long position) {
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    // The main window builds the menu for the image in force, so an entry's place says
    // nothing: its reference value says run ('miON') or reset ('miOF'); others do nothing.
    LPane* popup = FindPane(kAutoTonePopup);
    const unsigned long item = popup ? UUI::GetMenuItemRefCon(popup, position) : 0;
    if (mTone && mHost && (item == kAutoToneOn || item == kAutoToneOff)) {
        mTone->SetTargetImage(nullptr, nullptr);
        if (item == kAutoToneOn)
            mTone->OnAutoTone();
        else
            mTone->OnAutoToneReset();
    }
    UpdateInfo('AuTO');
    UpdateControls();
}

void CAdvImage::OnFilterDescreen(long position, bool warn) {
    uint32_t value = 0;
    if (!ValueAt(sOnOffItems, position, value))
        return;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    const long on = PositionOf(sOnOffItems, 1);
    // A click has changed the descreen popup before this runs, so a call from code while that
    // popup still shows off gives no warning. The warning only informs; the value is stored either
    // way.
    if (warn && value == 1 && PopupValue(kUnsharpPopup) == on && PopupValue(kDescreenPopup) == on &&
        ProgramStarted())
        ShowMessage(kDescreenWithUnsharp, nullptr, 0, 0);
    PutCap(kCapDescreen, value);
    SetPopupValue(kDescreenPopup, position);
    UpdateInfo('Dust');
    UpdateInfo('Desc');
    UpdateControls();
}

void CAdvImage::OnFilterUnSharp(long position, bool warn, bool redrawVisible) {
    uint32_t value = 0;
    if (!ValueAt(sOnOffItems, position, value))
        return;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    if (warn && value == 1 && PopupValue(kDescreenPopup) == PositionOf(sOnOffItems, 1) &&
        ProgramStarted())
        ShowMessage(kDescreenWithUnsharp, nullptr, 0, 0);
    PutCap(kCapUnsharp, value);
    SetPopupValue(kUnsharpPopup, position);
    UpdateInfo('Unsh');
    UpdateControls();
    bool changed = false;
    ForEachImage([&](CImage* image) {
        // Only previews whose flag differs are touched, so choosing the same value again posts no
        // message.
        if (image->GetUnsharp() != (value != 0)) {
            image->SetUnsharp(value != 0, false);
            changed = true;
        }
    });
    if (ProgramStarted() && changed) {
        // A waiting kMsgImageChanged is taken out so that the change is announced once, by the
        // message posted next. Its p2 is set only if the caller asked for a redraw and the main
        // window is visible.
        CMessageSender::GetCurrentSender()->RemoveMessage(kMsgImageChanged, 0);
        RepostMessage(kMsgImageChangedAgain,
                      redrawVisible && mHost && mHost->IsMainWindowVisible());
    }
}

void CAdvImage::OnRemoveDust(long position) {
    uint32_t value = 0;
    if (!ValueAt(sRemoveDustItems, position, value))
        return;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    PutCap(kCapDustRemoval, value);
    SetPopupValue(kRemoveDustPopup, position);
    // The popup keeps a position and the panel's choice object the value; both are set here so
    // that they agree.
    if (mPanel)
        mPanel->RemoveDustChoice().SetCurrent(value);
    UpdateInfo('Dust');
    UpdateInfo('Desc');
    UpdateControls();
}

void CAdvImage::OnGercC(long position) {
    uint32_t value = 0;
    if (!ValueAt(sGercCTableItems, position, value))
        return;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    PutCap(kCapFading, value);
    SetPopupValue(kFadingPopup, position);
    if (mPanel)
        mPanel->GercCChoice().SetCurrent(value);
    UpdateInfo('grcC');
    UpdateControls();
    bool changed = false;
    ForEachImage([&](CImage* image) {
        if (uint32_t(image->GetGERCC()) != value) {
            image->SetGERCC(EGercC(value), false, 1);
            changed = true;
        }
    });
    if (changed && ProgramStarted())
        RepostMessage(kMsgImageChanged);
}

// Unlike OnGercC this touches no preview and posts no message; the capability and the panel's
// choice carry the value.
void CAdvImage::OnGercG(long position) {
    uint32_t value = 0;
    if (!ValueAt(sGercGTableItems, position, value))
        return;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    PutCap(kCapGrain, value);
    SetPopupValue(kGrainPopup, position);
    if (mPanel)
        mPanel->GercGChoice().SetCurrent(value);
    UpdateInfo('grcG');
    UpdateControls();
}

void CAdvImage::OnBackLight(long position) {
    uint32_t value = 0;
    if (!ValueAt(sBackLightTableItems, position, value))
        return;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    SetPopupValue(kBacklightPopup, position);
    PutCap(kCapBacklight, value);
    if (mPanel)
        mPanel->BackLightChoice().SetCurrent(value);
    UpdateInfo('LIGh');
    // Only the current image takes the new value, and the comparison keeps a repeated choice from
    // posting the message again.
    CImage* image = mHost ? mHost->GetCurrentImage() : nullptr;
    if (image && uint32_t(image->GetLuFex()) != value) {
        image->SetLuFexImage(EBackLight(value), false, 1);
        image->SetImageState(0x80000000, 0);
        CMessageSender::GetCurrentSender()->PostMessage(nullptr, kMsgBacklightChanged, 0, 0, 0);
    }
}

void CAdvImage::OnHighQualityMode(long position) {
    uint32_t value = 0;
    if (!ValueAt(sOnOffItems, position, value))
        return;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    // Only a value the scanner offers is taken.
    if (auto* choices = dynamic_cast<CCapEnum*>(CCapMgr::GetCapability(kCapHighQuality, false))) {
        bool offered = false;
        for (ArrayIndexT i = 1; i <= ArrayIndexT(choices->GetCount()); ++i) {
            uint32_t item = 0;
            if (choices->FetchItemAt(i, &item))
                offered = offered || item == value;
        }
        if (offered) {
            SetPopupValue(kHighQualityPopup, position);
            // The capability and the mode held by CFImage change together or not at all.
            PutCap(kCapHighQuality, value);
            CFImage::SetHQMode(value != 0);
        }
    }
    UpdateInfo('HihQ');
    UpdateControls();
}

void CAdvImage::OnColorSetting(uint32_t setting) {
    // Must be read before PutCap, or the test for a change below would compare the setting with
    // itself.
    const uint32_t old = Cap(kCapColorSetting);
    PutCap(kCapColorSetting, setting);
    const uint32_t threshold = DefaultThreshold();
    CImage* current = mHost ? mHost->GetCurrentImage() : nullptr;
    // Towards the recommended setting or none, the tone of the previews starts afresh.
    if (setting != old && (setting == 0 || setting == 2) && mTone) {
        // Light path 1 is TWAIN's transmissive one, for film. With thumbnails each preview becomes
        // the tone target in turn, so that each gets its own reset; the current image is made the
        // target again afterwards, or later tone work would stay on the last thumbnail.
        const bool thumbnails = Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0;
        if (thumbnails && current) {
            ForEachImage([&](CImage* image) {
                image->ResetStadError();
                mTone->SetTargetImage(image, nullptr);
                mTone->ToneAllReset();
                mTone->OnAutoToneReset();
            });
            mTone->SetTargetImage(current, nullptr);
        } else {
            if (current)
                current->ResetStadError();
            // The capability and the threshold window are reset in this branch only; the previews
            // themselves get the default further down in both.
            PutCap(ICAP_THRESHOLD, threshold);
            if (mHost)
                mHost->SetThresholdWindowValue(threshold);
            mTone->ToneAllReset();
            mTone->OnAutoToneReset();
        }
    }
    // Without a scanner both profiles stay null, and the images are handed null.
    CScanner* scanner = Scanner();
    const SCMMProfInfo* source = scanner ? scanner->GetCMProf(kInputProfile, true) : nullptr;
    const SCMMProfInfo* target = scanner ? scanner->GetCMProf(kOutputProfile, true) : nullptr;
    ForEachImage([&](CImage* image) {
        image->SetColorSetting(EColorSetting(setting), false, source, target);
        image->SetThreshold(threshold, false);
    });
    if (ProgramStarted()) {
        if (mHost && mHost->HoldsImage())
            CMessageSender::GetCurrentSender()->PostMessage(nullptr, kMsgImageChanged, 0, 0, 0);
        UpdateInfo('ColS');
        UpdateInfo('grcC');
        UpdateInfo('LIGh');
        UpdateControls();
    }
}
