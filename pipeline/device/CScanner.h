// The scanner device as the rest of the data source sees it: the scan state taken from one scan
// request, the two workers that read previews and final scans, the preview buffer and the line
// buffer through which a final scan reaches the host, and the gamma, masking, correction and
// colour-profile settings the final-image processing reads. The device operations are virtual:
// the driver-backed device implements them and the model class refines them.
#pragma once

#include "pipeline/device/CScannerTables.h"
#include "pipeline/device/SScanParam.h"

#include "core/types/EColorMode.h"
#include "core/types/TRect.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class CPreviewThread;
class CScanThread;
class CImageBuffer;
class CImage;

// The device-side geometry and format of the current scan, exchanged whole (15 words).
struct SScanInfo {
    double left;
    double top;
    double width;
    double height; // device pixels at the actual resolution
    uint32_t xResolution;
    uint32_t yResolution;
    uint8_t scanClass; // 0 line art, 1 gray, 2 colour
    uint8_t scanBits;
    uint8_t spare1[2];
    uint32_t rowBytes;
    uint8_t threshold;
    uint8_t film; // the film adapter's light path is in use
    uint8_t spare2[2];
    uint32_t filmType;
    uint8_t infraredPass; // this scan is the infrared pass of dust removal
    uint8_t spare3[3];
};
static_assert(offsetof(SScanInfo, infraredPass) == 14 * 4); // fifteen words, then padding

using ScanCallbackProc = void (*)(short step, void* user, unsigned char* cancel);

// What the scanner is busy with before the image's lines come, for a host that draws the
// progress itself and tells its user: the lamp warming up, the calibration, then the scan.
enum EScanPhase : uint32_t {
    kScanPhaseScanning = 0,
    kScanPhaseWarmingUp = 1,
    kScanPhaseCalibrating = 2,
};
using ScanPhaseProc = void (*)(uint32_t phase, void* user);

class CScanner : public CScannerTables {
public:
    CScanner();
    virtual ~CScanner();
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    virtual bool Find(bool second) { (void)second; return false; }
    // Why the last Find failed, as the driver's status: 1 no scanner answered, 188 the
    // scanner is held by another program.
    virtual short FindFailure() const { return 1; }
    // Makes the two workers; 0, the class library's error code, or -108.
    virtual short Initialize();
    virtual short Preview();
    virtual short Scan();
    virtual unsigned char* GetPreviewImage(short* lines);
    virtual long GetPreviewImage(CImage** image);
    virtual void GetImageData(unsigned long& rows, unsigned char* dst);
    virtual unsigned char GetNegaPosiMode() { return mNegative; }
    virtual short PrepareScan(bool preview);
    virtual short ContinueScan(long lines, unsigned char* dst) { (void)lines, (void)dst; return 0; }
    virtual void FinishScan();
    virtual void GetBasicResolution(short& x, short& y) { x = y = 600; }
    virtual void GetPreScanDPI(unsigned long& resolution, signed char thumbnail,
                               unsigned char capped) { (void)thumbnail, (void)capped; resolution = 75; }
    // A cancel (-128) also ends the driver's wait for the scanner under way, from any thread.
    virtual void SetScanError(short code);
    virtual short GetScanError() const { return mScanError; }
    virtual void ClearScanError() { mScanError = 0; }
    virtual long GetBandPixel(bool preview) { return preview ? 10 : 1; }
    virtual void SetStartPercentVal(unsigned long value) { mStartPercent = uint32_t(value); }
    virtual unsigned long GetStartPercentVal() { return mStartPercent; }
    virtual short DoTestScanner() { return 0; }
    virtual short SetLampOffCount(long minutes) { (void)minutes; return 0; }
    virtual short DoCalibration() { return 0; }
    // The device name followed by seven blanks.
    virtual void GetDeviceName(unsigned char* name);
    virtual void CloseDriver() {}
    virtual bool IsEnableFAU() { return mFilmAdapterAvailable; }
    virtual void GetScanInfo(SScanInfo* info);
    virtual void SetScanInfo(SScanInfo* info);
    virtual short StartPreview(bool preview);
    virtual short StartScan();
    virtual void GetUploadAGData(void*) {}
    virtual void GetDownloadAGData(void*) {}
    virtual void SetDownloadAGData(void*) {}
    virtual short ChangeTheLamp(bool film, unsigned long filmType, unsigned char checkOnly) {
        (void)film, (void)filmType, (void)checkOnly;
        return 0;
    }
    // Waits until the lamp of the light path in force has warmed up; 0 or the failure.
    virtual short WarmUpTheLamp() { return 0; }
    virtual void GetBookScanArea(unsigned long* resolution, TRect<uint32_t>* area);
    virtual void GetFilmScanArea(unsigned long* resolution, TRect<uint32_t>* area);
    virtual void SetFilmScanArea(TRect<uint32_t>& area) = 0;
    virtual long ExamineFilmRotate(CImage*) { return 0; }
    virtual long AutoDetectImage() { return 0; }
    virtual short GetBasicImage(unsigned char* dst, const TRect<uint32_t>& area, long resolution,
                                unsigned char calibrate, EColorMode mode) {
        (void)dst, (void)area, (void)resolution, (void)calibrate, (void)mode;
        return 0;
    }
    virtual short GetInterfaceMode(EInterfaceMode& mode) { mode = kInterfaceUSB11; return 0; }
    virtual short DoForcedCalibration() { return 0; }
    virtual uint64_t GetStartTrest() { return 0; }
    virtual void GetActualResolution(const SScanParam& request, unsigned long& x,
                                     unsigned long& y, bool preview);
    // Offer rows to the line buffer, yielding while it is full; true when the scan was
    // stopped meanwhile (the rows are then not added).
    virtual bool AppendImageData(unsigned char* row);
    virtual bool AppendImageData(unsigned char* rows, unsigned long* count);
    virtual short ResetImageInfo(unsigned long rowBytes, unsigned long lines);

    void SetScanParam(void* request, bool preview, unsigned long x, unsigned long y);
    void SetMultiScanParam(unsigned long x, unsigned long y, unsigned long width,
                           unsigned long height, unsigned long requested);
    short StartMultiScan();
    void CreateImageBuffer();
    unsigned long GetImageWidthBytes() const;
    void WaitThreadClosed(bool preview);
    void GetDriverInfo(unsigned char* version, unsigned char* connection) const;
    bool IsNecessityBMInit() const { return true; }
    void SetCMProf(EProfileType type, const SCMMProfInfo* profile, unsigned char outputFlag);
    const SCMMProfInfo* GetCMProf(EProfileType type, unsigned char skipWhenFlagged) const;

    void SetDownload1stGamma(uint16_t* r, uint16_t* g, uint16_t* b);
    void SetDownload2ndGamma(uint16_t* r, uint16_t* g, uint16_t* b);
    void GetDownload2ndGamma(uint16_t** r, uint16_t** g, uint16_t** b) const;
    void SetUserGamma(uint16_t* r, uint16_t* g, uint16_t* b);
    void GetUserGamma(uint16_t** r, uint16_t** g, uint16_t** b) const;
    void SetSTADGamma(uint16_t* r, uint16_t* g, uint16_t* b);
    void GetSTADGamma(uint16_t** r, uint16_t** g, uint16_t** b) const;
    void SetSoftMasking(SMasking* masking) { mSoftMasking = masking; }
    SMasking* GetSoftMasking() const { return mSoftMasking; }
    void SetDownloadMasking(uint16_t* table) { mDownloadMasking = table; }
    void SetGercC(void* record) { mGercC = record; }
    void* GetGercC() const { return mGercC; }
    void SetGercG(EGercG level) { mGercG = level; }
    EGercG GetGercG() const { return mGercG; }
    void SetLuFex(EBackLight level) { mLuFex = level; }
    EBackLight GetLuFex() const { return mLuFex; }
    void SetMonitorGamma(double gamma) { mMonitorGamma = gamma; }
    double GetMonitorGamma() const { return mMonitorGamma; }
    void SetPreviewImage(CImage* image);
    void SetThumbnailMode(bool on) { mThumbnailMode = on; }
    void SetScanCallbackProc(ScanCallbackProc proc, void* user);
    // Who hears the phases (EScanPhase) of a scan's start; null: nobody.
    void SetScanPhaseProc(ScanPhaseProc proc, void* user);
    // Tells the phase's listener, when there is one, that the phase begins.
    void ReportPhase(uint32_t phase) const;

    bool IsScanMode() const { return mScanning; }
    bool IsPreScan() const { return mPreview; }
    CScanThread* GetScanThread() const { return mScanThread; }
    CPreviewThread* GetPreviewThread() const { return mPreviewThread; }
    CImageBuffer* GetImageBuffer() const { return mImageBuffer; }
    bool IsFAUMode() const { return mScanInfo.film != 0; }
    uint16_t GetDeraSetting() const { return mDeraSetting; }
    uint16_t GetColorSetting() const { return mColorSetting; }
    // The preview buffer's rows that are ready (the preview thread counts them).
    void SetPreviewLineCount(long lines) { mPreviewLineCount = int32_t(lines); }
    unsigned long GetLinesRead() const { return mLinesRead; }

    // What the scan thread reads of the request of the final scan.
    const TRect<double>& GetOutputArea() const { return mOutputArea; }
    uint32_t GetRequestedXResolution() const { return mRequestedXResolution; }
    uint32_t GetRequestedYResolution() const { return mRequestedYResolution; }
    uint8_t GetOutputClass() const { return mOutputClass; }
    uint8_t GetOutputBits() const { return mOutputBits; }
    uint16_t GetDescreenSetting() const { return mDescreen; }
    uint16_t GetUnsharpSetting() const { return mUnsharp; }
    uint16_t GetMirrorSetting() const { return mMirror; }
    uint16_t GetThresholdSetting() const { return mThresholdSetting; }

    // Selects the second scanner's configuration (its own string lists of names).
    static void Set2ndDeviceMode(bool second) { sIs2ndScannerSelected = second; }
    static bool Is2ndScanner() { return sIs2ndScannerSelected; }

protected:
    // A new line buffer for the scan; a failure becomes the scan error, which it returns.
    short RemakeImageBuffer();
    // Rows of `width` pixels in the scan class's format.
    static uint32_t RowBytesFor(uint8_t scanClass, uint8_t bits, uint32_t width);

    // Set by any thread (a cancel arrives while the calibration thread runs), so atomic.
    std::atomic<short> mScanError{0};
    bool mScanning = false;
    bool mPreview = false;
    bool mMultiScanItem = false;
    uint32_t mStartPercent = 0;
    SScanInfo mScanInfo{};
    uint32_t mRequestedXResolution = 0;
    uint32_t mRequestedYResolution = 0;
    TRect<double> mOutputArea;
    uint16_t mRotation = 0;
    uint8_t mOutputClass = 0;
    uint8_t mOutputBits = 0;
    unsigned char* mPreviewBuffer = nullptr;
    uint32_t mLinesRead = 0;
    int32_t mPreviewLineCount = 0;
    CPreviewThread* mPreviewThread = nullptr;
    CScanThread* mScanThread = nullptr;
    CImageBuffer* mImageBuffer = nullptr;
    CImage* mPreviewImage = nullptr;
    uint16_t mDescreen = 0;
    uint16_t mUnsharp = 0;
    uint16_t mDeraSetting = 0;
    uint16_t mMirror = 0;
    uint16_t mColorSetting = 0;
    uint16_t mThresholdSetting = 0;
    void* mGercC = nullptr;
    EGercG mGercG = kGercGOff;
    EBackLight mLuFex = kBackLightOff;
    uint8_t mColorVariant = 0;
    uint8_t mNegative = 0;
    uint8_t mCalibrateEveryScan = 0;
    uint8_t mSpareRequestByte = 0;
    uint8_t mOptionByte = 0;
    double mMonitorGamma = 0;
    uint16_t* mDownload1stGamma[3] = {};
    uint16_t* mDownload2ndGamma[3] = {};
    uint16_t* mUserGamma[3] = {};
    uint16_t* mSTADGamma[3] = {};
    SMasking* mSoftMasking = nullptr;
    uint16_t* mDownloadMasking = nullptr;
    bool mFilmAdapterAvailable = false;
    bool mThumbnailMode = false;
    ScanCallbackProc mScanCallback = nullptr;
    void* mScanCallbackUser = nullptr;
    ScanPhaseProc mScanPhase = nullptr;
    void* mScanPhaseUser = nullptr;
    char mDeviceName[256] = {};
    SCMMProfInfo mInputProfile{};
    SCMMProfInfo mOutputProfile{};
    uint8_t mOutputProfileFlag = 1;
    char mDriverInfo1[256] = {};
    char mDriverInfo2[256] = {};

private:
    static bool sIs2ndScannerSelected;
};
