// The scan controller: one per opened data source, reached by every other part of the data
// source through GetIop(). It owns the device object and everything the source needs between
// opening and closing, and is the top of the commander chain, so window commands that nobody
// handles reach it and become notifications to the host.
//
// Its duties live in one source file each:
//   CIop.cpp              construction, opening check, closing
//   CIopEnable.cpp        enabling, disabling, idle, events and alerts
//   CIopInterface.cpp     user interface and host events
//   CIopSetup.cpp         default capabilities, profiles
//   SettingsFile.cpp      the settings file's capability block
//   CIopScanParam.cpp     scan parameters and image information
//   CIopMemXfer.cpp       memory transfer and pending transfers
//   CIopUIOff.cpp         scanning without the user interface
//   CIopProgress.cpp      scan progress
//   StBMInit.cpp          the button-monitor handshake
#pragma once

#include "classlib/LCommander.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/LTimerTask.h"
#include "classlib/TEventHandler.h"
#include "core/runtime/CMessageHandler.h"
#include "core/types/TRect.h"
#include "toolbox/CarbonEvents.h"
#include "toolbox/MacTypes.h"
#include "toolbox/MacWindows.h"
#include "twain/TWAIN.h"

#include <cstdint>

struct FSSpec;
struct GammaInfo;
class CMultiMode;
class COrvikParam;
class CRotateBand;
class CScanner;
class LAttachment;
class StBMInit;
class StDisableErr;

// Where the user interface stands: 0 after construction and at the start of enabling, 1 once
// the main window is open, 2 once it is closed or when showing it failed.
enum kEProgramState : int32_t {
    kProgramState_Initial = 0,
    kProgramState_UIOpen = 1,
    kProgramState_UIClosed = 2,
};

class CIop : public LCommander, public LEventDispatcher, public CMessageHandler {
public:
    using NotifyProc = void (*)(unsigned long code, void* data);

    explicit CIop(NotifyProc notify = nullptr);
    ~CIop() override;
    CIop(const CIop&) = delete;
    CIop& operator=(const CIop&) = delete;

    static CIop* GetIop() { return sIop; }

    // ---- Construction, opening and closing (CIop.cpp) ----
    virtual short Initialize();
    virtual void SetRegisterUIClass();
    virtual CMultiMode* CreateMultiObject();
    virtual short CheckFileExistence();
    virtual short CheckSubFileExistence();
    virtual void BuildScannerParam();
    bool Check2ndScannerMode();
    void SetFileExistence(unsigned long bits, bool exists, const unsigned char* name);
    bool ExistTheFile(unsigned long bits) const;
    void RegisterIcons();
    void SetRegisterClass();
    void ExitDriver();
    void CloseDriver();
    static void SetExitDriverFlag(bool multiSend);
    bool IsValidDescreen(unsigned char setting, unsigned char force);
    kEProgramState GetState() const { return mProgramState; }
    void SetState(kEProgramState state) { mProgramState = state; }
    CScanner* GetScanner() const { return mScanner; }
    CMultiMode* GetMultiMode() const { return mMultiMode; }
    void* GetDownloadFirstGammaBuffer() const { return mFirstGamma; }
    void* GetUIOffUserGammaBuffer() const { return mUIOffUserGamma; }

    // ---- Enabling, idle and events (CIopEnable.cpp) ----
    virtual short Enable();
    virtual void Disable();
    virtual short GetMainUIWindowID();
    virtual void Idle(LTimerTask* task);
    void HandleMessage(long code, unsigned long param1, unsigned long param2) override;
    virtual void InstallEventHandlers();
    virtual void RemoveEventHandlers();
    virtual OSStatus DoSuspend(EventHandlerCallRef handler, EventRef event);
    virtual OSStatus DoResume(EventHandlerCallRef handler, EventRef event);
    virtual OSStatus DoKeyDown(EventHandlerCallRef handler, EventRef event);
    virtual OSStatus HandleShowMessage(EventHandlerCallRef handler, EventRef event);
    Boolean ObeyCommand(CommandT command, void* param = nullptr) override;
    // The cursor follows the mouse while the controller is on duty.
    virtual OSStatus DoMouseMoved(EventHandlerCallRef handler, EventRef event);
    // Shows one alert: a fatal one (param 0xFFFFFFFF) also becomes the device's scan error
    // when none is pending and makes the source ask to be closed.
    void ShowAlert(unsigned long code, unsigned long param);
    // The device's last scan error as a TWAIN return code: 0, TWRC_CANCEL or TWRC_FAILURE.
    unsigned short CheckScanErr();
    // Stops a running scan thread (as a cancel, unless an error already stops it) and waits.
    void ScanThreadClosed();
    // Without a user interface and not the film scan that uses the reduced window.
    bool IsRealUIOffScanMode();
    // A source without a user interface starts its scan from the idle task.
    void ProcessNextSelfEvent(EventRecord* event);
    // Halt and restart the idle timer around a transfer; the platform's result, 0 when they
    // did nothing.
    static OSStatus AppliedIdleHalt();
    static OSStatus CanceledIdleHalt();
    bool IsIdleHalted() const { return mIdleHalted; }
    // The edit field that was the target when the application was deactivated.
    static LCommander* sTempTarget;

    // ---- User interface and host events (CIopInterface.cpp) ----
    virtual bool OpenUserInterface();
    virtual short ShowUserInterface();
    virtual void CloseUserInterface();
    void CloseFVWindow();
    virtual void SaveUIFile();
    void CreateAppModalWindowGroup();
    void DisposeAppModalWindowGroup();
    WindowGroupRef GetAppModalWindowGroup() const { return mAppModalGroup; }
    // Whether an event of the host's loop belongs to the data source; may turn a click into a
    // host window behind the source's front window into a null event.
    virtual bool IsDsEvent(EventRecord* event);
    virtual void ProcessNextEvent(EventRecord* event);
    // One pass of the classic event loop while a modal progress display runs.
    void GetWaitNextevent();
    // Plays the scan-end sound to its end, keeping the windows live meanwhile.
    void PlaySound(const FSSpec& file);
    // Whether the platform window belongs to the data source (a window of the class library).
    static bool IsFVWindow(WindowRef window);

    // ---- Capabilities and profiles (CIopSetup.cpp; the block itself in SettingsFile.cpp) ----
    virtual short SetupCapabilities();
    virtual short SetDefaultCapabilities();
    virtual short SetCurrentProfile();

    // The folder for temporary files: volume and directory id in the non-null outputs.
    virtual short GetFolderMdata(short* vRefNum, long* dirID);
    // The capability block of the settings file (SettingsFile.cpp): its size, reading and
    // writing it, filling it from the capability store and back, and its byte order.
    virtual unsigned long GetFVCapDataSize();
    bool LoadCapabilities();
    bool SaveCapabilities();
    virtual bool LoadCapabilitiesSelf(const void* block);
    virtual bool SaveCapabilitiesSelf(void* block);
    virtual void LoadCapSwapBigToHost(void* block);
    virtual void SaveCapSwapHostToBig(void* block);
    // Applies a block in host order all or nothing: false, with the store as it was, when the
    // block is not applied or a capability refuses one of its values.
    bool ApplyWhole(const void* block);
    // The driver preferences folder itself, as a specification with an empty name.
    short LoadDefultPrefsFolder(FSSpec* spec);

    // ---- Scan parameters and image information (CIopScanParam.cpp) ----
    virtual TW_UINT16 GetImageInfo(TW_IMAGEINFO* info);
    virtual short SetScanParameter(unsigned char preview, unsigned long resolution,
                                   const TRect<double>* area);
    virtual short GetPrevParam(void* record, unsigned long resolution, const TRect<double>& area);
    virtual short GetScanParam(void* record);
    virtual short CreateNewImage(const Rect& bounds, long xResolution, long yResolution);
    virtual short GetCommonScanParam(void* record);

    // ---- Memory transfer and pending transfers (CIopMemXfer.cpp) ----
    virtual TW_UINT16 ImageMemXfer(TW_IMAGEMEMXFER* xfer);
    virtual TW_UINT16 GetPendingGet(TW_UINT16* count);
    virtual TW_UINT16 GetPendingXfer(TW_UINT16* count);
    virtual TW_UINT16 GetPendingReset();

    // ---- Scanning without the user interface (CIopUIOff.cpp) ----
    virtual short MakeUIOffGammaInfo(GammaInfo& info, unsigned char preview);
    virtual short SetDownloadGammaAndMasking(GammaInfo& info);

    // ---- Scan progress (CIopProgress.cpp) ----
    virtual void SetProgress(long done);
    virtual void* GetScanDlog();

    // ---- The button monitor (StBMInit.cpp) ----
    // Asks every running monitor to let go of the scanner; true when each one found agreed,
    // or when none runs.
    static bool SendConnectAppleEvent();
    // Tells every running monitor it may take the scanner back.
    static void SendDisconnectAppleEvent();
    // Set when the user closed the main window: the next give-back says so.
    static bool sUICloseFlag;
    static void SetUICloseFlag(bool closed) { sUICloseFlag = closed; }

    // The data source wants to be closed; the idle task acts on it.
    static bool sExitDriverFlag;
    // The multi-send mode, written only by SetExitDriverFlag.
    static bool sIsMultiSendMode;

protected:
    // ---- Fields of construction, opening and closing ----
    kEProgramState mProgramState = kProgramState_Initial;
    CScanner* mScanner = nullptr;
    CMultiMode* mMultiMode = nullptr;
    NotifyProc mNotify = nullptr;
    uint8_t mXferRunning = 0;
    uint8_t mCancelRequested = 0;
    uint8_t mImageInfoFlag = 1;
    uint32_t mRequiredFiles = 0;
    uint8_t mXferEnded = 0;
    void* mUIOffUserGamma = nullptr;
    void* mFirstGamma = nullptr;
    void* mSecondGamma = nullptr;
    StBMInit* mBMInit = nullptr;
    StDisableErr* mDisableErr = nullptr;
    COrvikParam* mOrvikParam = nullptr;
    CRotateBand* mRotateBand = nullptr;
    unsigned long mOpeningThread = 0;
    uint32_t mPendingAlertCode = 0;
    uint32_t mPendingAlertParam = 0;

    // ---- Fields of enabling, idle and events ----
    TEventHandler<CIop> mMouseMovedHandler;
    TEventHandler<CIop> mKeyDownHandler;
    TEventHandler<CIop> mKeyRepeatHandler;
    TEventHandler<CIop> mDeactivateHandler;
    TEventHandler<CIop> mActivateHandler;
    TEventHandler<CIop> mShowMessageHandler;
    TTimerTask<CIop> mIdleTimer{this, &CIop::Idle};
    bool mIdleHalted = false;
    // The edit-confirmation attachment of message 810, owned by the controller.
    LAttachment* mEditConfirm = nullptr;
    // Holds the host's movable-modal windows while the main window is open.
    WindowGroupRef mAppModalGroup = nullptr;

    // ---- Fields of the memory transfer ----

    // ---- Fields of scanning without the user interface ----

    // ---- Fields of progress ----

private:
    static CIop* sIop;
};
