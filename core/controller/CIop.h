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
//   CIopNativeXfer.cpp    native and file transfers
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
#include <memory>
#include <string>

struct FSSpec;
struct GammaInfo;
class CIconDB;
class CImage;
class CImageExporter;
struct SScanFlow;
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
    // The icon families the registry holds: the folded and unfolded part, and those the tone
    // windows take (slider thumb, level handles, eyedroppers and their labels).
    static constexpr SInt32 kIconIDs[] = {30100, 30200, 20108, 20109, 20110, 20111,
                                          20112, 20113, 20114, 30000, 30001, 30002,
                                          30003, 30010, 30020, 30030, 30040, 30050};
    void RegisterIcons();
    void SetRegisterClass();
    void ExitDriver();
    void CloseDriver();
    static void SetExitDriverFlag(bool multiSend);
    bool IsValidDescreen(unsigned char setting, unsigned char force);
    kEProgramState GetState() const { return mProgramState; }
    // The host enabled the user interface for its settings only (no image is transferred).
    void SetSettingsOnly(bool on) { mSettingsOnly = on; }
    bool IsSettingsOnly() const { return mSettingsOnly; }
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
    virtual void PlaySound(const FSSpec& file);
    // Whether the platform window belongs to the data source (a window of the class library).
    static bool IsFVWindow(WindowRef window);

    // ---- Capabilities and profiles (CIopSetup.cpp; the block itself in SettingsFile.cpp) ----
    virtual short SetupCapabilities();
    virtual short SetDefaultCapabilities();
    virtual short SetCurrentProfile();
    // Writes the language record into the settings file's resource fork.
    bool SaveLocalizeInfoRes();
    // Whether dust removal applies to the current settings: `setting` asks for it, `force`
    // makes it valid whatever the setting.
    bool IsValidRemoveDust(unsigned char setting, unsigned char, unsigned char force,
                           unsigned char);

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
    virtual unsigned long GetMaxScanLength();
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
    // ---- Native and file transfers (CIopNativeXfer.cpp) ----
    // The whole image as a picture in the file the record names (a length-prefixed name in
    // the folder of VRefNum and parID): TWRC_XFERDONE, TWRC_FAILURE for more than 8 bits a
    // sample, else the code of the image information or of the memory transfer. Throws for
    // no record, no memory, a format other than TWFF_PICT and a file that cannot be written
    // (the partial file is removed).
    virtual TW_UINT16 ImageFileXfer(TW_SETUPFILEXFER2* setup);
    // The same for a standard host, the file named by its path: TWFF_TIFF (any depth) or
    // TWFF_PICT (at most 8 bits a sample); a missing folder throws dirNFErr.
    TW_UINT16 ImageFileXfer(const std::string& path, TW_UINT16 format);
    // The whole image as a TIFF file in a handle of the source manager's memory, stored
    // through `image` and the host's from then on: TWRC_XFERDONE, else the failing code.
    // The temporary file it goes through is gone afterwards, whatever the outcome.
    virtual TW_UINT16 ImageNativeXfer(TW_HANDLE* image);
    // Removes the native transfer's temporary file if there is one of ours; a busy file is
    // tried again every second for ten seconds, then the user is told.
    void DelImagePctTmpFile();

protected:
    // Runs a whole memory transfer into a strip buffer of the preferred (else the largest,
    // else the smallest) size and hands its rows to `exporter`, writing `target`.
    TW_UINT16 ExportImage(CImageExporter& exporter, const FSSpec& target,
                          const TW_IMAGEINFO& info);
    // The whole image into `target` in `format`, as the two file transfers write it.
    TW_UINT16 ExportImageFile(const FSSpec& target, TW_UINT16 format);

public:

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
    virtual short DoUIOffDeviceProcessing(uint16_t capabilityId, void* value);
    // What the scan without the user interface asks of the host table, the user and the tone
    // settings; tests and hosts without those pieces replace them.
    virtual bool IsUIOffAskMode(int32_t mode);
    virtual long AskUIOffLargeImage();
    virtual void GetUIOffMonitorGamma(double values[4]);

    // ---- Scan progress (CIopProgress.cpp) ----
    // The lines delivered so far, as a percentage after the start percent the device has
    // already used up: the host hears it ('PROG') when it draws the progress itself
    // (CAP_INDICATORS 0), the progress window shows it otherwise.
    virtual void SetProgress(long done);
    // The layout of the progress window: 200 (the film controller answers its own).
    virtual short GetScanDlog();
    // The progress window's id: GetScanDlog, unless an attachment answers message 10008 with
    // another.
    short GetProgressWindowID();
    // Opens the progress window (or tells the host the progress starts): 0. Without a
    // display, or when the window cannot be made, the scan goes on without it and the progress
    // goes to the host's progress procedure. Hidden (showNow false), it waits for the device's
    // preparation.
    virtual short CreateProgressWindow(bool showNow);
    // The device's step callback while the window waits hidden (windowId carries its id): the
    // first step after the lamp's warm-up shows it. The cancel byte is not touched.
    static void ShowProgressFunc(short step, void* windowId, unsigned char* cancel);
    virtual void CloseProgressWindow();
    // The film progress dialog's texts and its layout.
    void InitialProgTextSetting();
    void InitializelProgSetting();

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
    bool mSettingsOnly = false;
    CScanner* mScanner = nullptr;
    // The controller's icon registry (30100, 30200), owned.
    CIconDB* mIconDB = nullptr;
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

    // ---- Fields of the scan progress ----
    // The progress window is not there (no display, or it could not be made): this image's
    // progress goes to the host's progress procedure as if the host drew it.
    uint8_t mProgressWithoutWindow = 0;

    // The driver-data list of the scanner found (16060, or 16061 for the second
    // configuration), and whether its item names a file in a folder.
    static SInt16 DriverFilesList();
    static bool FileInFolder(short vRefNum, long dirID, SInt16 listID, SInt16 item);
    static bool FileInPrefDriverFolder(SInt16 listID, SInt16 item);
    static bool FileInProfilesFolder(SInt16 listID, SInt16 item);
    // What the destructor undoes, also when construction fails half way.
    void Teardown();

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
    // The store behind mUIOffUserGamma: one table of 65536 entries.
    std::unique_ptr<uint16_t[]> mUIOffUserGammaStore;
    // The masking table handed to the device.
    uint16_t mDownloadMasking[27] = {};
    // The parameter store's gamma tables handed to the device, copied (three tables of 65536
    // entries): the device keeps them for the whole scan, longer than the store keeps a file.
    std::unique_ptr<uint16_t[]> mUIOffTableGammaStore;

    // ---- Fields of progress ----

private:
    static CIop* sIop;
};
