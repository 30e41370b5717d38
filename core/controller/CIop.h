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

struct FSSpec;
struct GammaInfo;
class CImage;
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
    // What the controller's attachments receive with 10006 and 10007: a copy of the built
    // record, which an attachment that answers false may have replaced, and the actual x and y
    // resolutions the device should take (0: the device works them out itself).
    struct SScanParamAttach {
        void* record;
        uint32_t xActual;
        uint32_t yActual;
        uint32_t spare;
    };
    // The host's image: 0 success, 1 failure, 3 cancel (the record is filled for 0 and 3).
    virtual TW_UINT16 GetImageInfo(TW_IMAGEINFO* info);
    // Builds the record of a preview (at `resolution`, over `area`) or of the final scan (from
    // the capabilities), offers it to the attachments and hands it to the device.
    virtual void SetScanParameter(bool preview, unsigned long resolution,
                                  const TRect<double>* area);
    virtual void GetPrevParam(void* record, unsigned long resolution, const TRect<double>& area);
    virtual void GetScanParam(void* record);
    // The class and bits of what the device delivers and of what the host receives.
    virtual void GetCommonScanParam(void* record);
    // The preview image object for the current settings; null on any failure.
    virtual CImage* CreateNewImage(const Rect& bounds, long resolution, long rotation);
    // The size in pixels of the image the host receives.
    void GetMaxScanSize(uint32_t* width, uint32_t* length);
    uint32_t GetMaxScanWidth();
    // The lines the progress counts: the rows of the image, or for a quarter turn served
    // straight from the line buffer, the source lines.
    uint32_t GetMaxScanLength();
    // The resolution the scan is sampled at before the output scale applies.
    uint32_t GetInputResolution();
    // Whether the host needs the image's width aligned and the attachments let it happen.
    bool IsWidthAlignmentWanted();

    // ---- Memory transfer and pending transfers (CIopMemXfer.cpp) ----
    // The buffer sizes the host should offer, then the result of GetImageInfo.
    TW_UINT16 SetupMemXfer(TW_SETUPMEMXFER* setup);
    // One strip: TWRC_SUCCESS while rows remain, TWRC_XFERDONE with the last, TWRC_CANCEL or
    // TWRC_FAILURE when the image ends otherwise.
    virtual TW_UINT16 ImageMemXfer(TW_IMAGEMEMXFER* xfer);
    virtual TW_UINT16 GetPendingGet(TW_UINT16* count);
    virtual TW_UINT16 GetPendingXfer(TW_UINT16* count);
    virtual TW_UINT16 GetPendingReset();
    // True when a rotated image is collected in the band file before it is served.
    bool GetImageXfer();
    // True when the host wants the strips' pixel values inverted.
    bool IsReversePixelMode(short pixelType);
    void HandlePixelFlaver(const TW_IMAGEINFO& info, TW_IMAGEMEMXFER* xfer, unsigned char* dst);
    // True once the user, the host or the device has stopped the scan.
    bool IsScanCancel();
    // The two ways of serving a rotated image (see CIopMemXfer.cpp); `lines` counts the source
    // lines consumed so far. 0, or the error that makes the image unusable.
    short RotateImageXfer(const TW_IMAGEINFO& info, TW_IMAGEMEMXFER& xfer, unsigned long& lines,
                          unsigned char* dst);
    short BufferdRotateImageXfer(const TW_IMAGEINFO& info, TW_IMAGEMEMXFER& xfer,
                                 unsigned long& lines, unsigned char* dst);
    // Removes the rotation band file, if there is one.
    void DeleteRotateBand();

protected:
    // The end of an image, whether complete or stopped: TWRC_XFERDONE, TWRC_CANCEL or
    // TWRC_FAILURE.
    TW_UINT16 EndImage(bool cancelled);
    // Stops an image that is under way without delivering it, leaving the controller ready for
    // the next one.
    void AbandonImage();
    void RestoreMainThread();

public:
    // ---- Operations of other duties that the scan parameters and the transfer call ----
    // (CIopXferNeeds.cpp holds stand-ins until their own files define them.)
    static short AppliedIdleHalt();
    static short CanceledIdleHalt();
    unsigned short CheckScanErr();
    void ScanThreadClosed();
    virtual short CreateProgressWindow(bool showNow);
    virtual void CloseProgressWindow();
    virtual void PlaySound(const FSSpec& file);
    virtual bool IsValidRemoveDust(unsigned char setting, unsigned char descreen,
                                   unsigned char force, unsigned char unused);
    virtual short SetUIOffScanGamma();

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

    // ---- Fields of the memory transfer ----
    // Rows delivered in this image (source lines for a quarter turn served straight).
    uint32_t mLinesDone = 0;
    // Source lines already rotated into the band file.
    uint32_t mBandLines = 0;
    uint8_t mBufferedRotation = 0;
    // The progress reached before the transfer began; -1 until read.
    int32_t mStartPercent = -1;
    // The main thread before the host's thread took over for the transfer.
    uint32_t mSavedMainThread = 0;
    // Whether the first strip replaced the main thread, so that only then it is put back.
    uint8_t mMainThreadSaved = 0;
    // The smallest host buffer the image can be served through.
    uint32_t mMinBufSize = 0;

    // ---- Fields of scanning without the user interface ----

    // ---- Fields of progress ----

private:
    static CIop* sIop;
};
