// The multi-photo mode: several photos on the glass scanned in one pass and handed to the host
// one after the other, each as an image of its own. The controller makes the object while
// enabling and deletes it while disabling.
//
// A run is a step machine driven by DoMultipleMode: a scan of the glass (or of the rectangle
// around the frames the user drew) into a temporary file, the search for the photos in it,
// then per photo its straightening out of that scan, its capabilities and its transfer through
// the controller's ordinary memory transfer. While capability 0x8414 is on, two attachments
// (on the controller and on the scan thread) serve the host's requests from the mode's photos
// and files instead of a plain scan.
//
// Its duties live in one file each under ui/simple/multi/:
//   CMultiModeSteps.cpp    the step machine, pending transfers, saved capabilities, progress
//   CMultiModeScan.cpp     the temporary files, the scans and each scan's and photo's settings
//   CMultiModeAreas.cpp    finding the photos, the 75 dpi reduction, straightening, tone
//   CMultipleAttachment.*  the two attachments
// and the card test in CMultiMode.cpp beside this header.
#pragma once

#include "classlib/LCommander.h"
#include "classlib/LListener.h"
#include "classlib/LPeriodical.h"
#include "classlib/TArray.h"
#include "core/types/EColorMode.h"
#include "core/types/SPoly.h"
#include "core/types/TRect.h"
#include "toolbox/MacTypes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CBandFile;
class CImage;
class CMultiCropThread;
class CMultipleAttachment;
class CScanner;
struct GammaInfo;
struct SMCImageInfo;
struct SScanFlow;
struct tagSTAD_IMAGE_INFO;

// The record of the main window's multi-crop scan: the frames' resolution, the frames, and
// whether the straightening only cuts them out (1) or also trims their borders.
struct SMultiCropParam {
    uint32_t resolution;
    const TArray<SPoly>* areas;
    uint8_t selfAdjust;
};

// One film frame a window chose to scan: its thumbnail image (the window keeps it) and the
// monitor gammas of its tone settings.
struct SChosenFrame {
    CImage* image = nullptr;
    double monitorGamma[4] = {};
};

// The two temporary files of a run.
enum EMultiFileType : int32_t {
    kMultiScanFile = 1,      // the rows of the last scan of the glass or of the frames
    kMultiCorrectedFile = 2, // the straightened picture of the current photo
};

class CMultiMode : public LCommander, public LPeriodical, public LListener {
public:
    // The mode word's bits.
    enum : uint32_t {
        kRunStarted = 0x1,
        kPreScan = 0x2,
        kDetection = 0x4,
        kAreaScan = 0x8,
        kSlant = 0x10,
        kTransfer = 0x20,
        kPendingAnswered = 0x40,
        kNoUIRun = 0x100,
        kOwnProgress = 0x200,
        kReserved = 0x400,
        kSearched = 0x800,
    };
    // The steps of DoMultipleMode.
    enum : unsigned short {
        kStepStart = 0x1000,
        kStepPreScan = 0x1001,
        kStepBlockSelection = 0x1002,
        kStepAreaScan = 0x1003,
        kStepCorrectSlant = 0x1004,
        kStepTransfer = 0x1005,
        kStepCancel = 0x1006,
        kStepExit = 0x1007,
        kStepMultiCrop = 0x1008,
        kStepIndexImage = 0x1009,
        kStepReserved = 0x1010,
    };
    static constexpr short kProgressDialogID = 203;

    CMultiMode();
    ~CMultiMode() override;
    CMultiMode(const CMultiMode&) = delete;
    CMultiMode& operator=(const CMultiMode&) = delete;

    // ---- Life and commands (CMultiModeSteps.cpp) ----
    // Takes the scanner, attaches the two attachments and makes the saved-capability buffer;
    // 0 or the error (already shown).
    virtual short Initialize();
    // 'MlSn' (the wizard's Start) begins a run.
    Boolean ObeyCommand(CommandT command, void* param = nullptr) override;
    // 'MCdi' from the straightening worker: the picture of the current photo.
    void ListenToMessage(MessageT message, void* param) override;
    // While the worker straightens: stops repeating once it is done or the scanner failed.
    void SpendTime(const EventRecord& event) override;

    // Runs one step (and whatever steps follow it).
    virtual void DoMultipleMode(unsigned short code, void* param);
    void GotoScan(bool slant) { DoMultipleMode(slant ? kStepCorrectSlant : kStepAreaScan, nullptr); }
    void SetMultiCropParam(const SMultiCropParam* param);
    // The frames a film window chose (thumbnail images cut from `preview`, in scan order), each
    // to be one image; `fromMainWindow` when the scanning window sent them (not the reduced
    // film window); false when this mode does not scan chosen film frames.
    virtual bool StartChosenFrames(const std::vector<SChosenFrame>& frames, CImage* preview,
                                   bool fromMainWindow) {
        (void)frames, (void)preview, (void)fromMainWindow;
        return false;
    }

    // ---- What the attachments ask (CMultiModeSteps.cpp) ----
    // The host's first image information of a transfer: true when nothing was started.
    bool MultiScanStart();
    // Every idle pass while the mode is on: issues the next 'Scan' when one is due.
    void DoEventAction(const EventRecord* event);
    bool IsApplyProcessCommand() const;
    // The host ended an image: true when the controller answers the count itself.
    virtual bool MultiGetPendingXfer(unsigned short* count);
    short MultiGetPendingGet(unsigned short* count) const;
    void MultiGetPendingReset();
    bool IsRequireCloseDriver() const;
    void MultiExitDriver();
    void ShowUIWindow();
    // 10006 and 10007: the scan parameters of a preview and of a final scan.
    void MultiGetPrevParam(void* param);
    virtual void MultiGetScanParam(void* param);
    // 10001: opens the mode's progress while scanning, else gives the device the photo's
    // size; *flag becomes 1 while a photo is delivered, else 0.
    virtual void DoScanInitialize(unsigned char* flag);
    virtual void SetDisableMainUI() {}
    virtual void SetEnableMainUI(bool lastImage) { (void)lastImage; }
    // Whether the attachments serve the current light path (the film variant serves its own).
    virtual bool IsAttachmentsActive() const { return true; }

    // ---- Mode word and derived states ----
    uint32_t GetModeWord() const { return mMode; }
    void SetMultiMode(uint32_t bits, bool on) { mMode = on ? (mMode | bits) : (mMode & ~bits); }
    bool DoneMultiMode(uint32_t bits) const { return (mMode & bits) == bits; }
    bool IsAllResetMultiMode() const { return mMode == 0; }
    virtual bool IsScanning() const { return (mMode & (kSlant | kTransfer)) == 0; }
    bool IsRmSlanting() const { return (mMode & kSlant) && !(mMode & kTransfer); }
    virtual bool IsTransferImage() const { return DoneMultiMode(kSlant | kTransfer); }
    bool IsMultiPreScanning() const;
    bool IsMultiScanEnd() const;
    virtual bool IsCloseProgress() const;
    virtual bool IsFinishMultiThread() const;
    uint32_t GetMaxBlockNum() const { return uint32_t(mAreas.GetCount()); }
    uint32_t& GetCurrentNum() { return mCurrentArea; }
    const TArray<SPoly>& GetAreas() const { return mAreas; }
    uint8_t GetRunKind() const { return mRunKind; }
    bool GetSelfAdjust() const { return mSelfAdjust != 0; }
    bool IsCorrectedImage() const { return mCorrected != 0; }
    uint32_t GetXResolution() const { return mXResolution; }
    uint32_t GetYResolution() const { return mYResolution; }
    uint32_t GetRequestedResolution() const { return mRequestedResolution; }
    uint32_t GetAreaResolution() const { return mAreaResolution; }
    void GetScanSize(uint32_t& width, uint32_t& height) const { width = mScanWidth, height = mScanHeight; }
    void GetCorrectedSize(uint32_t& width, uint32_t& height) const {
        width = mCorrectedWidth, height = mCorrectedHeight;
    }
    bool IsProgressOpen() const { return (mProgress & 0xFFFF) != 0; }

    // ---- Saved capabilities and progress (CMultiModeSteps.cpp) ----
    void GetSavedCapabilities();
    virtual void PutSavedCapabilities();
    short AllocateCapDataBuff();
    void FreeCapDataBuff();
    bool HasSavedCapabilities() const { return mCapsSaved != 0; }
    void MultiCreateProgress();
    virtual void MultiCloseProgress();
    void MultiSetProgress(long done, long total, long start, long end);
    virtual void InitializeProgressWindow(bool reset);
    // The caption of the progress dialog, a length-prefixed text.
    virtual void GetProgressText(Str255 text) const;
    // A caption from a format of the resources: formatted only when it holds exactly
    // `count` integer conversions (and "%%"), never beyond 255 bytes; otherwise "a / b" of
    // the last two numbers.
    static void FormatProgressText(const char* format, int count, const int* values, Str255 text);
    virtual short GetMultiScanDlog() const { return kProgressDialogID; }
    // The three settings files of the photo search are there: 0, else -43.
    static short DoCheckNecessaryFile();

    // Ends the run's buffers, files, worker, progress and photos.
    void FreeBuffer();
    void AllResetMultiMode() { mMode = 0; }
    void DoResetMultiMode();

    // ---- Files, scans and settings (CMultiModeScan.cpp) ----
    // Creates (or with create false reopens) a file for reading and writing: 0 or the error.
    short MultiCreateFile(EMultiFileType type, bool create);
    void MultiDeleteFile(EMultiFileType type, bool remove);
    short MultiWriteFile(EMultiFileType type, uint64_t bytes, const void* buffer);
    short MultiReadFile(EMultiFileType type, uint64_t count, uint64_t size, void* buffer);
    short MultiRewindFile(EMultiFileType type);
    // Whether a file of the type exists on disk (for the end-of-run checks).
    bool IsFileCreated(EMultiFileType type) const;
    std::string FilePath(EMultiFileType type) const;
    short GetFileImage(EMultiFileType type);
    short OpenFileImage();
    virtual short ReadFileImage(uint32_t lines, uint32_t rowBytes, unsigned char* buffer);
    void DeleteFileImage(bool remove);
    virtual bool IsReadFileImage() const { return IsTransferImage(); }
    virtual bool IsImageProcessing(unsigned char* flags) const;
    // The scan of the current rectangle into the scan image file.
    virtual short DoMultiScan();
    short SetScanCapability();
    short SetScanCapabilities();
    virtual short SetImageCaps(TRect<uint32_t>* area, unsigned char* gamma);
    void GetMultiScanRes(uint32_t& x, uint32_t& y, uint32_t& requested);
    virtual void GetMultiScanArea(TRect<uint32_t>& area, uint32_t* width, uint32_t* height);
    virtual uint32_t GetMultiCropResolution(CImage* image) const;
    virtual uint32_t GetMultiWizardResolution() const;
    virtual short MakeMultiGammaInfo(GammaInfo& info, bool preview);
    uint16_t* GetDefaultUserGamma(bool preview);
    const SScanFlow* SetMultiScanFlow(bool preview) const;
    EColorMode GetScanColorMode() const;
    virtual CImage* CreateNewImage(const Rect& bounds, long resolution, long rotation);
    void ResetScanSize();
    // Bytes of one row of `width` pixels in `mode`.
    static uint32_t RowBytes(EColorMode mode, uint32_t width);
    unsigned char* GetImageBuffer() const { return mImageBuffer; }

    // ---- Finding, straightening and tone (CMultiModeAreas.cpp) ----
    void OnBlockSelection();
    void OnSearchOnImage();
    // 1 when the document on the glass is a card (a dark strip 0.2 inch from the left edge,
    // 1 to 10 inches down, in every channel), 0 for photographs. `pixels` hold width × height
    // pixels of the colour mode, rows `rowBytes` apart (0: packed). With an area (the image's
    // place on the glass) the strip is cut to it; the strip is always cut to the image.
    static unsigned char CardPhotoDistinction(EColorMode mode, unsigned long xResolution,
                                              unsigned long yResolution, unsigned long width,
                                              unsigned long height, const unsigned char* pixels,
                                              unsigned char threshold, const Rect* area,
                                              unsigned long rowBytes = 0);
    // The scan image at 75 dpi into the image buffer.
    short DoScale75DPI(unsigned long* resolution, unsigned long* width, unsigned long* height);
    virtual CMultiCropThread* CreateMultiThread();
    short CreateAndStartThread();
    virtual short SetMultiImageInfo();
    short MakeMCImageInfo(SMCImageInfo& info);
    short SetCorrectSlantImage(const SMCImageInfo* info, bool mark);
    short GetStadGamma(unsigned short* type);
    short GetDocType(unsigned short* type);
    // The document type of an image's area (empty: the whole image) as the tone library
    // recognises it, for a flatbed document or a photo; 0 on any failure.
    uint16_t GetDocumentType(CImage* image, bool flatbedDocument, short resolution,
                             const Rect& area, SScanFlow* row);
    uint16_t* GetAutoToneTables() const { return mStadTables; }

protected:
    // ---- The steps (CMultiModeSteps.cpp) ----
    void OnStartMultiScan();
    void OnMultiPreScan();
    void OnMultiScan();
    void OnCorrectSlant();
    void OnTransferImage();
    void OnCancelMultiScan();
    void OnExitMultiScan();
    void OnMultiCropScan(void* param);
    void OnMultiScanReserved();
    // What the straightening step waits on; a test may stand in for the worker.
    virtual short RunSlantCorrection();
    // The search of step 0x1002 in a stand-alone form: fills the photos and answers the code.
    virtual short FindAreas(bool& search);
    // The photo search on the scan: the photos into the areas, their number into count.
    virtual short SearchOnImage(const SMCImageInfo& info, bool single, unsigned long& count);
    // The check of the search's settings files at the start of a run.
    virtual short CheckNecessaryFiles() { return DoCheckNecessaryFile(); }

    short ScanError() const;
    void SetScanErrorOnce(short code);
    // The current photo's picture as the final scan delivers it (gray, widened, masked as the
    // scan-flow row says), rows padded to whole words, in the image buffer.
    short GetStadImage(EColorMode& mode, uint32_t& rowBytes);
    // What runs with the tone library's inputs at hand: the picture's description, the
    // scanner's name and the parameter file.
    using ToneLibraryStep = std::function<short(tagSTAD_IMAGE_INFO& info, const char* device,
                                                const void* param, uint32_t size)>;
    // The document recognition shared by the photo's tone, its type and the check for a
    // document on the glass: reads the parameter file (its failure is answered) and the
    // scanner's name; a picture the library cannot recognise gives type 0. `then` runs after.
    short RecognizeDocument(tagSTAD_IMAGE_INFO& info, const unsigned char* pixels,
                            unsigned short& type, const ToneLibraryStep& then = {});
    // The current photo's picture recognised; `then` runs with the library's inputs.
    short RecognizeStadImage(unsigned short& type, const ToneLibraryStep& then);
    // A scan at 75 dpi in the image buffer holds one document (text, or nothing recognised)
    // rather than photos.
    bool IsDocumentOnGlass(EColorMode mode, unsigned long resolution, unsigned long width,
                           unsigned long height);

    CScanner* mScanner = nullptr;
    uint8_t mCapsSaved = 0;
    uint8_t mCorrected = 0;
    uint32_t mAreaResolution = 75;
    unsigned char* mImageBuffer = nullptr;
    uint32_t mScanWidth = 0, mScanHeight = 0;
    uint32_t mCorrectedWidth = 0, mCorrectedHeight = 0;
    uint32_t mCurrentArea = 0;
    uint32_t mMode = 0;
    unsigned char* mSavedCaps = nullptr;
    uint32_t mSavedCapsSize = 0;
    uint8_t mRunKind = 0;
    uint32_t mXResolution = 300, mYResolution = 300, mRequestedResolution = 300;
    uint32_t mProgress = 0;
    uint16_t* mUserGamma = nullptr;
    uint16_t* mStadTables = nullptr;
    CMultipleAttachment* mAttachment = nullptr;
    long mLastProgress = -1;
    TArray<SPoly> mAreas;
    CMultiCropThread* mWorker = nullptr;
    uint8_t mSelfAdjust = 0;
    // How long a scan may give no rows before it counts as stopped.
    std::chrono::milliseconds mStallLimit{60000};

private:
    void ReplaceImageBuffer(unsigned char* block);
    std::unique_ptr<CBandFile> mFiles[2];
    bool mCreated[2] = {false, false};
};
