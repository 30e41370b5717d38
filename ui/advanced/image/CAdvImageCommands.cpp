// The calibration command, the every-scan calibration setting and the preferences bridge of
// the image panel.
#include "core/twain/PrivateCaps.h"
#include "toolbox/MacErrors.h"
#include "ui/advanced/image/CAdvImage.h"

#include "classlib/LPane.h"
#include "classlib/LWindow.h"
#include "core/support/StBundleRes.h"
#include "toolbox/MacWindows.h"
#include "ui/framework/CFVWindow.h"
#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/twain/CCapMgr.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/CScannerTables.h"
#include "twain/TWAIN.h"
#include "ui/advanced/main/CAdvHost.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/main/output/COutputSizeSettings.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/tables/PopupItemTables.h"

#include <cstring>

namespace {

// The dialogs shown while a calibration runs.
constexpr ResIDT kCalibratingLayout = 206;
// This layout is chosen in OnCalibration when the scanner reports a CCD sensor; every other device
// gets kCalibratingLayout.
constexpr ResIDT kCalibratingCCDLayout = 207;

} // namespace

// --- Calibration ----------------------------------------------------------------------------

void CAdvImage::OnCalibration() {
    // A second call is refused until EndCalibration has cleared mCalibrating, even if the thread
    // has already finished its work.
    if (mCalibrating || !mHost)
        return;
    // A calibration discards the preview: ask first when there is one.
    if (mHost->HoldsImage() && ShowMessage(kConfirmCalibration, nullptr, 0, 0) == 0)
        return;
    // The crop and its proportions are read before ResetPreviewArea below, because afterwards the
    // view no longer describes what the user had selected. Without a view, w and h stay 0.
    CImageView* view = mHost->GetPreviewView();
    double w = 0, h = 0;
    if (view && mPanel) {
        TRect<double> crop;
        view->GetCropRect(crop);
        mPanel->SetSavedCrop(crop);
        view->GetDimensionsRatio(w, h);
    }
    mHost->ResetPreviewArea(true, true, Cap(kCapCropPreference) != 1);
    if (mPanel)
        mPanel->SetUnitsFlag(0xFF000008);
    if (Cap(ICAP_LIGHTPATH) == 1 && mPanel)
        mPanel->ResetSavedCrop();
    mHost->GetOutputSettings().ResetOutputSizeItem(false, false, false, false);
    // Flatbed only, with crop preference 1 and no fixed ratio: the proportions setting follows the
    // crop read above. A ratio of 3 by 2 passes 1, while no view leaves 0 and 0 and passes 0.
    if (Cap(kCapCropPreference) == 1 && Cap(ICAP_LIGHTPATH) == 0 && !mHost->IsRatioFixedMode() &&
        mPanel)
        mPanel->OnKeepProportions(w != 0 || h != 0 ? 1 : 0, true, nullptr);
    UpdateControls();

    // An error left from an earlier scan would make the thread return it instead of calibrating,
    // so it is cleared before the start. The lambda holds a copy of the scanner pointer, so the
    // scanner must outlive the run; EndCalibration joins the thread.
    CScanner* scanner = Scanner();
    if (scanner)
        scanner->SetScanError(0);
    // The thread reads the device's pending error and calibrates only without one.
    const bool started = mCalibration.Start([scanner]() -> short {
        if (!scanner)
            return 0;
        const short pending = scanner->GetScanError();
        return pending != 0 ? pending : scanner->DoCalibration();
    });
    if (!started) {
        // EndCalibration reports this error only if the run itself gives none, so the user gets a
        // message whatever the reason for the refusal.
        mSetupError = kGeneralErr;
        EndCalibration();
        return;
    }
    // The dialog covers the page while the thread works; without it the run ends at once.
    try {
        // The guard lives only inside the try block, so the resource file it selects is in force
        // just for building the window from its layout.
        StCurResAndSetFVResFile resFile;
        const ResIDT layout = CScanner::GetDeviceType(kDeviceTypeCCD) ? kCalibratingCCDLayout
                                                                      : kCalibratingLayout;
        mCalibrationDialog = LWindow::CreateWindow(layout, nullptr);
    } catch (...) {
        mCalibrationDialog = nullptr;
    }
    if (!mCalibrationDialog) {
        // The thread is already running here. EndCalibration waits for it to finish and then
        // reports memFullErr, unless the calibration returned an error of its own.
        mSetupError = memFullErr;
        mCalibrating = true;
        EndCalibration();
        return;
    }
    SetWindowKind(mCalibrationDialog->GetMacWindow(), CFVWindow::kFVWindowKind);
    mCalibrationDialog->Show();
    mCalibrationDialog->Select();
    mCalibrationDialog->UpdatePort();
    // Set only once the dialog is up: IsCalibrating needs this flag as well as a running thread,
    // so a poll before this point answers false.
    mCalibrating = true;
    mHost->SetCalibrating(true);
}

bool CAdvImage::IsCalibrating() {
    // Answers false both when no run is active and when the thread has finished but EndCalibration
    // has not been called yet; IsCalibrationActive tells the two apart.
    return mCalibrating && mCalibration.IsCalibrating();
}

void CAdvImage::EndCalibration() {
    // End joins the thread, so this blocks if the work is still going on. The dialog is removed
    // only afterwards and therefore covers the page for the whole run.
    short e = mCalibration.End();
    if (mCalibrationDialog) {
        mCalibrationDialog->Hide();
        delete mCalibrationDialog;
        mCalibrationDialog = nullptr;
    }
    // The calibration's own error wins over a setup error. If the calibration returns 0 but the
    // dialog could not be made, e becomes memFullErr. The setup error is then cleared so that it
    // cannot leak into the next run.
    if (e == 0)
        e = mSetupError;
    mSetupError = 0;
    mCalibrating = false;
    if (mHost)
        mHost->SetCalibrating(false);
    // The error is stored in the scanner as well as shown, so that later code asking for the scan
    // error finds it.
    if (CScanner* scanner = Scanner(); scanner && e != 0)
        scanner->SetScanError(e);
    if (e != 0) {
        ShowMessage(e, nullptr, 0, 0);
        CIop::SetExitDriverFlag(false);
    }
}

void CAdvImage::OnCalibrateEveryScan(long position) {
    // A position outside the on/off table leaves the capability, the popup and the information
    // line as they were.
    if (!sOnOffItems.IsValidIndex(short(position)))
        return;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    PutCap(kCapCalibrateEveryScan, uint32_t(sOnOffItems.GetValue(short(position))));
    SetPopupValue(kCalibrateEveryScanPopup, position);
    UpdateInfo('Cali');
    UpdateControls();
}

// --- Preferences --------------------------------------------------------------------------

namespace {

// The source profile the preferences speak of follows the source in use: the flatbed's, or on
// film the negative or the positive film's by the film type (0 and 2 are negatives).
uint32_t SourceProfileCap(uint32_t lightPath, uint32_t filmType) {
    if (lightPath != 1)
        return kCapInputProfileFlatbed;
    // Film types 1 and 3, and any unknown value, take the positive profile.
    return filmType == 0 || filmType == 2 ? kCapInputProfileNegative : kCapInputProfilePositive;
}

void ReadProfile(uint32_t id, SCMMProfInfo& into) {
    // With no stored profile the target keeps what it held, which in GetPrefsData is the default
    // value set at its start.
    if (const auto* stored = static_cast<const SCMMProfInfo*>(CCapMgr::GetCapPtr(id)))
        into = *stored;
}

// A profile the window handed back is stored only when it names one.
bool WriteProfile(uint32_t id, const SCMMProfInfo& profile) {
    if (profile.fileName[0] == 0)
        return false;
    const auto* stored = static_cast<const SCMMProfInfo*>(CCapMgr::GetCapPtr(id));
    // The whole structure is compared, so a profile with the same file name but another differing
    // field still counts as a change. The return value tells OnApplyPreferences whether the
    // profiles must be set again.
    if (stored && std::memcmp(stored, &profile, sizeof profile) == 0)
        return false;
    CCapMgr::SetCapPtr(id, &profile);
    return true;
}

} // namespace

void CAdvImage::GetPrefsData(SPrefsData& d) {
    // Starting from defaults matters because the profiles, the folder and the sound file are
    // filled in only when the store has them.
    d = SPrefsData{};
    d.filmSource = Cap(ICAP_LIGHTPATH) == 1;
    d.filmType = Cap(kCapFilmType);
    d.colorMode = Cap(kCapColorMode);
    d.noUIScanOption = uint8_t(Cap(kCapColorDocument));
    d.previewAtStart = Cap(kCapPreviewAtStart);
    d.autoTone = uint8_t(Cap(kCapAutoTone));
    d.quitAfterScan = uint8_t(Cap(kCapAutoQuit));
    d.cropFrame = Cap(kCapCropPreference);
    d.option801E = uint8_t(Cap(kCapWhiteFrame));
    d.lampOffMinutes = Cap(kCapLampOffCount);
    d.lampOffSupported = CScanner::GetDeviceType(EDeviceType(1)) != 0;
    d.output16Bit =
        CScanner::GetDeviceType(EDeviceType(4)) != 0 ? uint8_t(Cap(kCapApplyHighBits)) : 0;
    d.soundOn = uint8_t(Cap(kCapSoundOn));
    d.output16BitSupported = CScanner::GetDeviceType(EDeviceType(4)) != 0;
    d.silentModeSupported = CScanner::GetDeviceType(EDeviceType(5)) != 0;
    d.colorSetting = Cap(kCapColorSetting);
    d.profileOption = uint8_t(Cap(kCapMatchToMonitor));
    ReadProfile(SourceProfileCap(Cap(ICAP_LIGHTPATH), d.filmType), d.sourceProfile);
    ReadProfile(kCapOutputProfile, d.targetProfile);
    // Film zoom needs the film light path, thumbnail view off and the host in zoom mode. It
    // withdraws the 16-bit choice below, but output16Bit keeps its stored value.
    d.filmZoom =
        Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) == 0 && mHost && mHost->IsZoomMode();
    if (d.filmZoom)
        d.output16BitSupported = 0;
    d.fadingCorrection = Cap(kCapFading) != 0;
    d.silentMode = CScanner::GetDeviceType(EDeviceType(5)) != 0 ? uint8_t(Cap(kCapSilentMode)) : 0;
    d.thumbnailSize = Cap(kCapThumbnailSize);
    mThumbnailSizeType = d.thumbnailSize;
    // The folder for temporary files and the sound file as stored: without them the window
    // shows an all-zero specification, which names the root folder.
    if (CIop* iop = CIop::GetIop())
        iop->GetFolderMdata(nullptr, nullptr);
    if (const void* folder = CCapMgr::GetCapPtr(kCapTempFolder))
        std::memcpy(&d.tempFolder, folder, sizeof d.tempFolder);
    if (const void* sound = CCapMgr::GetCapPtr(kCapSoundFile))
        std::memcpy(&d.soundFile, sound, sizeof d.soundFile);
}

void CAdvImage::OnPreferences() {
    if (!mPrefsOpener)
        return;
    SPrefsData data;
    GetPrefsData(data);
    mPrefsOpener->OpenPrefsWindow(data, this);
}

void CAdvImage::OnApplyPreferences(const SPrefsData& d) {
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    // A window closed otherwise than with OK changes nothing.
    if ((d.closingFlags & kPrefsClosedWithOK) == 0)
        return;
    PutCap(kCapColorDocument, d.noUIScanOption);
    PutCap(kCapPreviewAtStart, d.previewAtStart);
    PutCap(kCapSilentMode, d.silentMode);
    PutCap(kCapThumbnailSize, d.thumbnailSize);
    UpdateInfo('SiCK');
    // The comparison comes before the store, as it would otherwise never see a difference. A
    // changed bit depth rebuilds the colour menu; if the current mode then has no position in it
    // (index below 1), the first entry is selected.
    if (Cap(kCapApplyHighBits) != d.output16Bit) {
        PutCap(kCapApplyHighBits, d.output16Bit);
        if (mPanel) {
            mPanel->DoAdjustColorMenu(true);
            if (mPanel->GetColorModeItems().GetIndex(EColorMode(Cap(kCapColorMode))) < 1)
                mPanel->OnColorMode(1, true, false);
        }
        UpdateControls();
    }
    // Read here, while the store still holds the old setting; the new one is handed to
    // OnColorSetting further down.
    const bool changed = Cap(kCapColorSetting) != d.colorSetting;
    // The chosen profiles and option reach the scan: the device's profiles are set again when
    // any of them changed, as for a change of the colour setting.
    bool profiles = Cap(kCapMatchToMonitor) != d.profileOption;
    PutCap(kCapMatchToMonitor, d.profileOption);
    // The |= operator evaluates both sides, so each profile is written even if an earlier one has
    // already changed.
    profiles |=
        WriteProfile(SourceProfileCap(Cap(ICAP_LIGHTPATH), Cap(kCapFilmType)), d.sourceProfile);
    profiles |= WriteProfile(kCapOutputProfile, d.targetProfile);
    // Skipped when the colour setting changed too, because that branch sets the current profile
    // itself and the work would be done twice.
    if (profiles && !changed)
        if (CIop* iop = CIop::GetIop())
            iop->SetCurrentProfile();
    const bool autoToneChanged = Cap(kCapAutoTone) != d.autoTone;
    PutCap(kCapAutoTone, d.autoTone);
    // Automatic tone is applied again here only while the colour setting stays at 0, recommended.
    // A changed setting goes through OnColorSetting instead. Views without an image are passed
    // over.
    if (autoToneChanged && !changed && d.colorSetting == 0 && mPanel && mHost) {
        for (long i = 1, n = mHost->GetImageViewCount(); i <= n; ++i)
            if (CImageView* view = mHost->GetIndImageView(i); view && view->GetImage())
                mPanel->ApplyStadProcessing(d.autoTone == 0, view, true, false);
        UpdateControls();
    }
    PutCap(kCapAutoQuit, d.quitAfterScan);
    PutCap(kCapCropPreference, d.cropFrame);
    PutCap(kCapWhiteFrame, d.option801E);
    CCapMgr::SetCapPtr(kCapTempFolder, &d.tempFolder);
    if (changed) {
        if (CIop* iop = CIop::GetIop())
            iop->SetCurrentProfile();
        OnColorSetting(d.colorSetting);
    }
    if (CScanner::GetDeviceType(kDeviceTypeCCD) != 0) {
        // The minutes are stored before the message is posted, since DoSetLampOffCount takes them
        // from the capability and not from the message.
        PutCap(kCapLampOffCount, d.lampOffMinutes);
        CMessageSender::GetCurrentSender()->PostMessage(nullptr, kMsgLampOffCount, 0, 0, 0);
    }
    CCapMgr::SetCapPtr(kCapSoundFile, &d.soundFile);
    PutCap(kCapSoundOn, d.soundOn);
}

void CAdvImage::DoSetLampOffCount() {
    CScanner* scanner = Scanner();
    // A failure is not shown to the user here; it only clears the exit-driver flag.
    if (scanner && scanner->SetLampOffCount(long(Cap(kCapLampOffCount))) != 0)
        CIop::SetExitDriverFlag(false);
}
