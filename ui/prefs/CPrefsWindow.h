// The preferences window. It edits a working copy of the preferences record and never writes a
// capability itself: OK collects the controls into the copy and broadcasts it ('APre') to its
// opener (the advanced page), which applies it; Cancel, the close box and Command-W close it
// without a word.
//
// How the opener uses it:
//   auto* w = dynamic_cast<CPrefsWindow*>(LWindow::CreateWindow(CPrefsWindow::kLayoutID, top));
//   w->AddListener(opener);   // hears msg_Applied with an SPrefsData* on OK
//   w->Setup(record);
//   w->Show();
// OnClosePrefsWindow(true) is OK, OnClosePrefsWindow(false) Cancel; both end in AttemptClose,
// which closes and deletes the window (unless OK finds a lamp-off time it had to correct: the
// window then stays open showing the corrected time).
//
// The temporary-file folder, the colour-matching controls and the lamp-off field are parts of
// this class, each in a file of its own; the scan-end sound pane is a view of its own
// (CSoundSelectionWindow).
#pragma once

#include "classlib/LBroadcaster.h"
#include "classlib/LListener.h"
#include "core/runtime/CMessageHandler.h"
#include "pipeline/color/ColorMatching.h"
#include "toolbox/Files.h"
#include "ui/framework/CBalloon.h"
#include "ui/framework/CFVWindow.h"
#include "ui/prefs/SPrefsData.h"

#include <cstdint>
#include <vector>

class CBalloon;
class CSoundSelectionWindow;
struct SFVEditConfirm;

enum EColorSetting : uint32_t {
    kColorSettingRecommended = 0,
    kColorSettingColorSync = 1,
    kColorSettingNone = 2,
};

class CPrefsWindow : public CFVWindow,
                     public LBroadcaster,
                     public LListener,
                     public CMessageHandler,
                     public CBalloonHandler {
public:
    static constexpr ClassIDT class_ID = 'preW';
    static constexpr ResIDT kLayoutID = 133;
    // Broadcast on OK with a pointer to the window's SPrefsData.
    static constexpr MessageT msg_Applied = 'APre';
    // The message-bus code that fills the profile menus once the colour page shows.
    static constexpr long kColorPageMessage = 3000;

    // Panes.
    static constexpr PaneIDT kTabs = 4000;
    static constexpr PaneIDT kPages = 4001;
    static constexpr PaneIDT kSoundPages = 4002;
    static constexpr PaneIDT kOK = 'pfOK';
    static constexpr PaneIDT kCancel = 'pfCL';
    static constexpr PaneIDT kNoUIScan = 'aCoD';
    static constexpr PaneIDT kAutoTone = 'aATA';
    static constexpr PaneIDT kQuitAfterScan = 'aAuQ';
    static constexpr PaneIDT k16Bit = 'pBit';
    static constexpr PaneIDT kProfileOption = 'aMni';
    static constexpr PaneIDT kSilentMode = 'SiCk';
    static constexpr PaneIDT kPreviewAuto = 'aPTA';
    static constexpr PaneIDT kPreviewCurrent = 'aPTC';
    static constexpr PaneIDT kPreviewNone = 'aPTN';
    static constexpr PaneIDT kCropAuto = 'auTo';
    static constexpr PaneIDT kCropFrame = 'aCRO';
    static constexpr PaneIDT kCropNone = 'aNON';
    static constexpr PaneIDT kThumbBig = 'BigB';
    static constexpr PaneIDT kThumbMedium = 'MedB';
    static constexpr PaneIDT kThumbSmall = 'SmaB';
    static constexpr PaneIDT kColorRecommended = 'aCSR';
    static constexpr PaneIDT kColorSync = 'aCSC';
    static constexpr PaneIDT kColorNone = 'NoCl';
    static constexpr PaneIDT kSourceMenu = 'aSou';
    static constexpr PaneIDT kTargetMenu = 'aTar';
    static constexpr PaneIDT kSourceCaption = 'SouT';
    static constexpr PaneIDT kTargetCaption = 'TarT';
    static constexpr PaneIDT kFolderPath = 'TmpF';
    static constexpr PaneIDT kFolderButton = 'TmpB';
    static constexpr PaneIDT kLampOffGroup = 'vaOf';
    static constexpr PaneIDT kLampOffField = 'OfEd';
    static constexpr PaneIDT kLampOffArrows = 'OfSp';
    static constexpr PaneIDT kTestButton = 'Test';

    // The lamp-off time: multiples of 4 minutes from 4 to 56.
    static constexpr long kLampOffMinimum = 4;
    static constexpr long kLampOffMaximum = 56;
    static constexpr long kLampOffStep = 4;
    static constexpr UInt32 kLampOffArrowDelay = 20;

    // The name the folder write test starts its file's name with.
    static constexpr char kCheckFileName[] = "~FVCheck.tmp";

    explicit CPrefsWindow(LStream* inStream);
    ~CPrefsWindow() override;

    void Setup(const SPrefsData& inRecord);
    const SPrefsData& GetPrefsData() const { return mPrefs; }

    void AttemptClose() override;
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void HandleMessage(long code, unsigned long param1, unsigned long param2) override;
    bool GetIgnoreBalloonByPaneID(long paneID) override;

    virtual OSErr LoadDefultPrefsFolder(FSSpec* outSpec);
    virtual void GetAvailableTools(unsigned long* outTools);
    virtual void UpdateControlSelf(unsigned long* inTools);

    // OK (true) or Cancel (false).
    void OnClosePrefsWindow(bool inOK);
    void OnConfirmDescriptor(SFVEditConfirm* ioConfirm);
    void OnTestScanner();
    void OnSilentMode(long inValue);
    void SetPrefsTarget(unsigned long inTab);

    // --- The temporary-file folder ---
    // The write test of a folder: 0 when a file can be created, written and removed in it,
    // else the error of the step that failed. Nothing in the folder but its own test file is
    // touched.
    static OSErr CheckFolderAccess(const FSSpec& inFolder);
    void DrowFullPathName(FSSpec inFolder);
    void OnTempFileSaveButton();
    // True when the typed path was refused.
    bool OnReferToEdit();
    // Creates the missing folders of a '/'-separated path below the directory; outSpec then
    // names the path's last folder.
    OSErr MakeDir(short inVRefNum, long inDirID, const char* inPath, FSSpec* outSpec);
    const FSSpec& GetFolder() const { return mFolder; }
    // The chooser's answer for the folder it offers: a regular, writable folder.
    static bool TempFileFilter(const std::string& inPath, bool inIsFolder);

    // --- Colour matching ---
    void OnColorSetting(EColorSetting inSetting, unsigned char inUpdate);
    void CheckColorSync(unsigned long inTab);
    void DoChangeCSMenu(unsigned char inOn, bool inRestore);
    CMError SetupProfileMenuList(const SCMMProfInfo& inSource, const SCMMProfInfo& inTarget);
    bool AreMenusBuilt() const { return mMenusBuilt; }
    const std::vector<SCMMProfInfo>& GetSourceProfiles() const { return mSourceProfiles; }
    const std::vector<SCMMProfInfo>& GetTargetProfiles() const { return mTargetProfiles; }

    // --- The lamp-off time ---
    // True when the field's text had to be changed.
    bool OnLampOffEdit();
    void OnLampOffSpin(long inDirection);

    CSoundSelectionWindow* GetSoundPane() const { return mSoundPane; }

protected:
    void FinishCreateSelf() override;

private:
    void ReadControlsBack();
    void ReadProfilesBack();
    long LampOffFieldValue();
    void SetLampOffFieldValue(long inValue);
    void LampOffRangeMessage();
    void SetRadios(std::initializer_list<PaneIDT> inRadios, size_t inOn);
    bool IsOn(PaneIDT inPane);
    void SetProfileMenuPass(PaneIDT inMenu, std::vector<SCMMProfInfo>& ioProfiles,
                            const SCMMProfInfo& inWanted, bool inSource, CMError& ioError);
    void ShowPreviousFolder();

    SPrefsData mPrefs{};
    uint32_t mCloseFlags = 0;
    CBalloon* mBalloon = nullptr;
    FSSpec mFolder{};
    bool mMenusBuilt = false;
    uint32_t mParkedItems = 0;
    std::vector<SCMMProfInfo> mSourceProfiles;
    std::vector<SCMMProfInfo> mTargetProfiles;
    // The real menus of the profile pop-ups while they show the empty menu (kept here rather
    // than in the panes' 32-bit user constants, which cannot hold a pointer).
    MenuRef mParkedSourceMenu = nullptr;
    MenuRef mParkedTargetMenu = nullptr;
    CSoundSelectionWindow* mSoundPane = nullptr;
    bool mClosing = false;
};
