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
#include "core/runtime/CMessageHandler.h"
#include "core/types/TRect.h"
#include "toolbox/CarbonEvents.h"
#include "toolbox/MacTypes.h"
#include "twain/TWAIN.h"

#include <cstdint>
#include <memory>

struct FSSpec;
struct GammaInfo;
struct SScanFlow;
class CMultiMode;
class COrvikParam;
class CRotateBand;
class CScanner;
class LTimerTask;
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

    // ---- User interface and host events (CIopInterface.cpp) ----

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
    // Forces the defaults of every setting the host did not negotiate; -128 when the user
    // declines the warning about a very large image, else 0.
    virtual short SetUIOffCapabilities();
    // The user tone curve from brightness and contrast, then the download of every gamma and
    // masking table to the device; 0 or the error (already shown).
    virtual short SetUIOffScanGamma();
    virtual short MakeUIOffGammaInfo(GammaInfo& info, unsigned char preview);
    virtual short SetDownloadGammaAndMasking(GammaInfo& info);
    // Selects the scan-flow row of the store's settings and answers it (null without a table
    // or a row).
    SScanFlow* SetUIOffScanFlow(bool preview);
    // Device actions of capabilities set without the user interface: forced calibration
    // (0x841B) and the interface mode (0x8421); -1 when nothing was done.
    short DoUIOffDeviceProcessing(uint16_t capabilityId, void* value);
    // Whether dust removal may stay on with the store's settings: the setting, its descreen
    // partner, and a flag that forces validity.
    bool IsValidRemoveDust(unsigned char setting, unsigned char descreen, unsigned char force,
                           unsigned char);
    // What the scan without the user interface asks of the host table, the user and the tone
    // settings; tests and hosts without those pieces replace them.
    virtual bool IsUIOffAskMode(int32_t mode);
    virtual long AskUIOffLargeImage();
    virtual void GetUIOffMonitorGamma(double values[4]);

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

    // ---- Fields of the memory transfer ----

    // ---- Fields of scanning without the user interface ----
    // The store behind mUIOffUserGamma: one table of 65536 entries.
    std::unique_ptr<uint16_t[]> mUIOffUserGammaStore;
    // The masking table handed to the device.
    uint16_t mDownloadMasking[27] = {};

    // ---- Fields of progress ----

private:
    static CIop* sIop;
};
