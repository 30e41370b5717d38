// The image section of the advanced page: the corrections (automatic tone, descreening,
// unsharp mask, dust removal, fading, grain and backlight correction, high-quality film mode)
// and the colour setting, the calibration command and the preferences. Every setting lives in
// the capability store; the preview images carry a copy of some so that they show the effect
// at once. The page makes one and hands it the controls' messages. Main thread only.
#pragma once

#include "classlib/LListener.h"
#include "core/messages/MessageCodes.h"
#include "core/runtime/BusMessages.h"
#include "core/runtime/CMessageHandler.h"
#include "toolbox/MacErrors.h"
#include "ui/advanced/image/CCalibrationRun.h"
#include "ui/advanced/image/CPrefsWindowOpener.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/prefs/SPrefsData.h"

#include <cstdint>

class CAdvHost;
class CAdvMain;
class CFImage;
class CImageView;
struct SFVEditConfirm;
class CAdvTone;
class CImage;
class CScanner;
class LPane;
class CPageAdvanced;

class CAdvImage : public LListener, public CMessageHandler, public CInfoProvider {
public:
    // Controls.
    static constexpr PaneIDT kAutoTonePopup = 'auTs';
    // The automatic-tone entries the main window puts into 'auTs': run it, reset it.
    static constexpr unsigned long kAutoToneOn = 'miON';
    static constexpr unsigned long kAutoToneOff = 'miOF';
    static constexpr PaneIDT kDescreenPopup = 'moIr';
    static constexpr PaneIDT kUnsharpPopup = 'unSh';
    static constexpr PaneIDT kRemoveDustPopup = 'reDu';
    static constexpr PaneIDT kFadingPopup = 'gerC';
    static constexpr PaneIDT kGrainPopup = 'gerG';
    static constexpr PaneIDT kBacklightPopup = 'LigH';
    static constexpr PaneIDT kHighQualityPopup = 'hiQu';
    static constexpr PaneIDT kCalibrateEveryScanPopup = 'scCa';
    static constexpr MessageT msg_Calibrate = 'caLi';
    static constexpr MessageT msg_Preferences = 'Pref';
    static constexpr MessageT msg_ApplyPreferences = 'APre';
    static constexpr PaneIDT kManualExposureBox = 'maCh';
    static constexpr PaneIDT kExposureArrows = 'maAr';
    static constexpr PaneIDT kExposureField = 'maEd';
    static constexpr MessageT msg_LockExposure = 'GEts';
    static constexpr MessageT msg_ReleaseExposure = 'ReSe';

    CAdvImage(CPageAdvanced* page, CAdvMain* panel, CAdvHost* host, CAdvTone* tone);
    ~CAdvImage() override;
    CAdvImage(const CAdvImage&) = delete;
    CAdvImage& operator=(const CAdvImage&) = delete;

    static CPageAdvanced* GetPageAdvanced() { return sPageAdvanced; }

    void Initialize();
    void ListenToMessage(MessageT message, void* param) override;
    void HandleMessage(long code, unsigned long p1, unsigned long p2) override;
    // The information lines of the corrections, while the current image is the tone owner's.
    bool GetInfo(EInfoTag tag, StringPtr label, StringPtr value, long* state, long* style,
                 long* format) override;

    // --- Corrections, by popup position -----------------------------------------------------
    void AutoToneOnorReset(long position);
    void OnFilterDescreen(long position, bool warn);
    void OnFilterUnSharp(long position, bool warn, bool redrawVisible);
    void OnRemoveDust(long position);
    void OnGercC(long position);
    void OnGercG(long position);
    void OnBackLight(long position);
    void OnHighQualityMode(long position);
    // 0 recommended, 1 colour matching, 2 none.
    void OnColorSetting(uint32_t setting);

    // --- Calibration ----------------------------------------------------------------------
    void OnCalibration();
    // The main window's idle task polls this while a run is active, and ends the run once it
    // answers false.
    bool IsCalibrating();
    bool IsCalibrationActive() const { return mCalibrating; }
    void EndCalibration();
    void OnCalibrateEveryScan(long position);

    // --- Film exposure --------------------------------------------------------------------
    void OnAutoGain(bool automatic, CImageView* view, bool livePreview, bool updateControls);
    // The manual ratio in percent; the live preview's error, or 0.
    short OnAutoGainSpin(long ratio, CImage* image, CImageView* view, bool livePreview);
    // The typed ratio; true when it was refused (outside 50 to 200).
    bool OnAutoGainEdit(bool showError);
    // Locking gives the current frame's exposure to every frame; releasing lets each frame
    // find its own again.
    void OnSaveAGData(bool lock, bool updateUI);
    // A confirmed field of the panel; false when it is not one of its own.
    bool OnConfirmDescriptor(SFVEditConfirm* confirm);

    // --- Preferences ----------------------------------------------------------------------
    void GetPrefsData(SPrefsData& data);
    void OnPreferences();
    void OnApplyPreferences(const SPrefsData& data);
    void DoSetLampOffCount();
    // Where the preferences window comes from (the main window's); none: the button does
    // nothing.
    void SetPrefsWindowOpener(CPrefsWindowOpener* opener) { mPrefsOpener = opener; }

private:
    LPane* FindPane(PaneIDT id) const;
    void SetPopupValue(PaneIDT id, long position);
    long PopupValue(PaneIDT id) const;
    static uint32_t Cap(uint32_t id);
    static void PutCap(uint32_t id, uint32_t value);
    static bool ProgramStarted();
    static void RepostMessage(long code, unsigned long p2 = 0);
    void UpdateInfo(uint32_t tag);
    void UpdateControls();
    CScanner* Scanner() const;
    CImageView* CurrentView() const;
    CFImage* FilmImageOf(CImageView* view) const;
    void SetRatioText(long ratio);
    // The preview images 1...n of the main window.
    template <class F>
    void ForEachImage(F f);

    static CPageAdvanced* sPageAdvanced;

    CPageAdvanced* mPage;
    CAdvMain* mPanel;
    CAdvHost* mHost;
    CAdvTone* mTone;
    CPrefsWindowOpener* mPrefsOpener = nullptr;
    CCalibrationRun mCalibration;
    // The dialog that says a calibration runs (layout 206, or 207 for a CCD sensor).
    LWindow* mCalibrationDialog = nullptr;
    bool mCalibrating = false;
    short mSetupError = 0;
    uint32_t mThumbnailSizeType = 0;
    bool mListening = true;
};
