/*
 * Keeps the state of one scanner and the parts of a scan that do not depend on the device.
 * SetScanParam turns a request into the output area and the geometry in mScanInfo; Preview or Scan
 * then wakes a worker thread, and StartPreview, StartScan or StartMultiScan prepares the run and
 * allocates its buffer from that state. Rows enter the image buffer through AppendImageData and
 * leave through GetImageData. mScanError is the shared signal: a nonzero value ends a writer's
 * wait for room, so the starting methods clear it first.
 */
#include "pipeline/device/CScanner.h"

#include "classlib/LException.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CThread.h"
#include "core/support/CCommonRoutine.h"
#include "core/types/UGeometry.h"
#include "pipeline/buffers/CImageBuffer.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/device/DriverBridge.h"
#include "pipeline/threads/CPreviewThread.h"
#include "pipeline/threads/CScanThread.h"
#include "toolbox/MacErrors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

bool CScanner::sIs2ndScannerSelected = false;

namespace {

constexpr unsigned long kWorkerStackBytes = 0x40000;
constexpr unsigned long kWorkerOptions = 5; // created suspended, created if needed
// Upper bound for the image buffer, 2 MB; CreateImageBuffer divides it by the row size to get a
// line count.
constexpr uint32_t kLineBufferBytes = 0x200000;

// Widths are clamped to the unsigned 32-bit range before they are truncated.
uint32_t TruncWidth(double width) {
    // Written as a negation so that NaN also ends up as 0, along with zero and negative widths.
    // Converting an out-of-range double to an integer is undefined, hence both limits.
    if (!(width > 0))
        return 0;
    return width >= 4294967295.0 ? UINT32_MAX : uint32_t(width);
}

// The line-art threshold when the scan flow converts to black and white itself: a setting of
// 0 to 127 is spread over 0 to 141, a larger one over 142 to 255.
uint8_t SpreadThreshold(uint32_t t) {
    // Integer division rounds down: 64 gives 71, 127 gives 140, 128 gives 142 and 255 stays 255.
    // The caller masks the setting to 8 bits, which keeps the result within a byte.
    return uint8_t(t <= 127 ? 142 * t / 128 : 113 * t / 127 + 29);
}

} // namespace

CScanner::CScanner() = default;

// Frees the two buffers and ends both workers. The preview image and the gamma tables are pointers
// handed in from outside and are left alone.
CScanner::~CScanner() {
    kDisposePtr(reinterpret_cast<char*>(mPreviewBuffer));
    mPreviewBuffer = nullptr;
    if (mPreviewThread)
        mPreviewThread->DeleteThread();
    mPreviewThread = nullptr;
    delete mImageBuffer;
    mImageBuffer = nullptr;
    if (mScanThread)
        mScanThread->DeleteThread();
    mScanThread = nullptr;
}

// Bytes in one row without padding. For a width of 850, class 0 packs eight pixels to a byte and
// rounds up to 107, class 1 at 16 bits gives 1700, and class 2 at 48 bits gives 5100. An unknown
// class gives 0.
uint32_t CScanner::RowBytesFor(uint8_t scanClass, uint8_t bits, uint32_t width) {
    switch (scanClass) {
    case 0:
        return (width + 7) / 8;
    case 1:
        return width * (bits / 8);
    case 2:
        return width * (bits / 24) * 3;
    default:
        return 0;
    }
}

short CScanner::Initialize() {
    // Enabling the source again makes fresh workers; the ones of the last time go first.
    if (mPreviewThread)
        mPreviewThread->DeleteThread();
    // Cleared before the new threads are made, so that a constructor that throws leaves null here
    // and not a pointer to a deleted thread.
    mPreviewThread = nullptr;
    if (mScanThread)
        mScanThread->DeleteThread();
    mScanThread = nullptr;
    try {
        mPreviewThread = new CPreviewThread(this, kWorkerOptions, kWorkerStackBytes);
        mScanThread = new CScanThread(this, kWorkerOptions, kWorkerStackBytes);
    } catch (const LException& e) {
        return short(e.GetErrorCode());
    } catch (...) {
        return -108;
    }
    return 0;
}

short CScanner::Preview() {
    // Reset before the worker wakes, so that it does not start with the error or line count of the
    // last run. The return value is 0 even without a worker; failures of the run show up in
    // mScanError.
    mScanError = 0;
    mPreviewLineCount = 0;
    if (mPreviewThread)
        mPreviewThread->Resume();
    return 0;
}

short CScanner::Scan() {
    mScanError = 0;
    mPreviewLineCount = 0;
    if (mScanThread)
        mScanThread->Resume();
    return 0;
}

// The buffer stays the property of this object, and the next StartPreview disposes of it, so a
// caller must not keep the pointer across previews.
unsigned char* CScanner::GetPreviewImage(short* lines) {
    if (lines)
        *lines = short(mPreviewLineCount);
    return mPreviewBuffer;
}

long CScanner::GetPreviewImage(CImage** image) {
    if (image)
        *image = mPreviewImage;
    return mPreviewLineCount;
}

// The image is borrowed, not owned. The line count restarts because it describes the image set
// before.
void CScanner::SetPreviewImage(CImage* image) {
    mPreviewImage = image;
    mPreviewLineCount = 0;
}

void CScanner::GetImageData(unsigned long& rows, unsigned char* dst) {
    // Without a buffer the caller is told of zero rows and dst is not written.
    if (!mImageBuffer) {
        rows = 0;
        return;
    }
    mImageBuffer->Read(dst, rows);
}

// Resets the run's state and has no way to fail. Device classes add their own sequence in
// overrides, as CFV101 does after calling this.
short CScanner::PrepareScan(bool preview) {
    mScanning = true;
    mPreview = preview;
    mLinesRead = 0;
    mPreviewLineCount = 0;
    mScanError = 0;
    return 0;
}

// Drops the scan callback, so it has to be set again for the next scan. The error, the image
// buffer and the phase callback stay, which lets the outcome still be read afterwards.
void CScanner::FinishScan() {
    mScanning = false;
    mMultiScanItem = false;
    mScanCallback = nullptr;
    mScanCallbackUser = nullptr;
}

void CScanner::GetDeviceName(unsigned char* name) {
    // The bound is the size of mDeviceName plus 8, so the caller's buffer must hold that many
    // bytes for the name, the trailing spaces and the terminator.
    std::snprintf(reinterpret_cast<char*>(name), sizeof mDeviceName + 8, "%s       ", mDeviceName);
}

void CScanner::GetScanInfo(SScanInfo* info) {
    *info = mScanInfo;
}

void CScanner::SetScanInfo(SScanInfo* info) {
    mScanInfo = *info;
}

short CScanner::StartPreview(bool preview) {
    short status = PrepareScan(preview);
    if (status != 0)
        return status;
    kDisposePtr(reinterpret_cast<char*>(mPreviewBuffer));
    mPreviewBuffer = nullptr;
    // The product is formed in double because width times height could overflow an integer; the
    // range check then guards the conversion to long. An empty area allocates nothing and is
    // reported with the same -108 as a failed allocation.
    const double bytes = double(GetImageWidthBytes()) * mOutputArea.Height();
    if (bytes > 0 && bytes < double(LONG_MAX))
        mPreviewBuffer = reinterpret_cast<unsigned char*>(kNewPtr(long(bytes)));
    if (!mPreviewBuffer) {
        ShowMessage(-108, nullptr, 0, 1);
        mScanError = -108;
        return -108;
    }
    return 0;
}

// Deletes the old buffer first, so two are not held at once and a failed creation leaves null. The
// result is mScanError itself, so an error set earlier or by another thread is returned even when
// the allocation succeeds.
short CScanner::RemakeImageBuffer() {
    delete mImageBuffer;
    mImageBuffer = nullptr;
    try {
        CreateImageBuffer();
    } catch (const LException& e) {
        mScanError = short(e.GetErrorCode());
    } catch (...) {
        mScanError = -108;
    }
    return mScanError;
}

short CScanner::StartScan() {
    short status = PrepareScan(false);
    if (status != 0)
        return status;
    return RemakeImageBuffer();
}

short CScanner::StartMultiScan() {
    // Names the base version explicitly, so a device class's own sequence does not run here,
    // unlike in StartScan. The item flag is set afterwards and FinishScan clears it.
    short status = CScanner::PrepareScan(false);
    if (status != 0)
        return status;
    mMultiScanItem = true;
    return RemakeImageBuffer();
}

void CScanner::GetBookScanArea(unsigned long* resolution, TRect<uint32_t>* area) {
    *resolution = 75;
    *area = TRect<uint32_t>(0, 0, 5104, 7016);
}

void CScanner::GetFilmScanArea(unsigned long* resolution, TRect<uint32_t>* area) {
    *resolution = 75;
    *area = TRect<uint32_t>(0, 0, 2952, 2830);
}

void CScanner::GetActualResolution(const SScanParam& request, unsigned long& x, unsigned long& y,
                                   bool) {
    // Answers the request unchanged, with negative values turned into 0 before they could wrap to
    // huge unsigned numbers.
    x = request.xResolution > 0 ? (unsigned long)(request.xResolution) : 0;
    y = request.yResolution > 0 ? (unsigned long)(request.yResolution) : 0;
}

// The untyped pointer must refer to an SScanParam. Output values keep the requested resolution,
// while mScanInfo is expressed in the resolution the device will use. If x or y is 0,
// GetActualResolution chooses both.
void CScanner::SetScanParam(void* untyped, bool preview, unsigned long x, unsigned long y) {
    const SScanParam& request = *static_cast<const SScanParam*>(untyped);
    const CScanFlow* flow = CScanFlow::GetScanFlow();
    const SScanFlow* row = flow ? flow->GetCurrent() : nullptr;

    mRequestedXResolution = request.xResolution > 0 ? uint32_t(request.xResolution) : 0;
    mRequestedYResolution = request.yResolution > 0 ? uint32_t(request.yResolution) : 0;
    mOutputArea = request.area;
    mRotation = request.rotation;
    mOutputClass = request.outputClass;
    mOutputBits = request.outputBits;
    mDescreen = request.descreen;
    mUnsharp = request.unsharp;
    mDeraSetting = uint16_t(request.dustRemoval);
    mMirror = request.mirror;
    mColorSetting = uint16_t(request.colorSetting);
    mThresholdSetting = request.threshold;
    mColorVariant = request.colorVariant;
    mNegative = request.negative;
    mCalibrateEveryScan = request.calibrateEveryScan;
    mSpareRequestByte = request.spare;
    mOptionByte = request.deviceOption;
    mScanInfo.film = request.film;
    mScanInfo.filmType = request.filmType;
    mScanInfo.infraredPass = request.infraredPass != 0;

    unsigned long actualX = x;
    unsigned long actualY = y;
    if (x == 0 || y == 0)
        GetActualResolution(request, actualX, actualY, preview);
    mScanInfo.xResolution = uint32_t(actualX);
    mScanInfo.yResolution = uint32_t(actualY);

    const double fromX = request.xResolution;
    const double fromY = request.yResolution;
    mScanInfo.left = ConvertRes_(request.area.left, fromX, double(actualX));
    mScanInfo.top = ConvertRes_(request.area.top, fromY, double(actualY));
    mScanInfo.width = ConvertRes_(request.area.Width(), fromX, double(actualX));
    mScanInfo.height = ConvertRes_(request.area.Height(), fromY, double(actualY));

    mScanInfo.scanClass = request.scanClass;
    const uint32_t width = TruncWidth(mScanInfo.width);
    switch (mScanInfo.scanClass) {
    case 0:
        mScanInfo.scanBits = request.scanBits;
        // Rounds up to whole bytes and widens the scan to match: 850 pixels need 107 bytes, so the
        // width becomes 856.
        mScanInfo.rowBytes = (width + 7) / 8;
        mScanInfo.width = double(mScanInfo.rowBytes) * 8;
        // The spread applies just when the current flow row has toBlackWhite equal to 2; with
        // another value or no row the setting is used as it is.
        mScanInfo.threshold = row && row->toBlackWhite == 2 ? SpreadThreshold(mThresholdSetting & 0xFF)
                                                             : uint8_t(mThresholdSetting & 0xFF);
        break;
    case 1:
    case 2:
        mScanInfo.scanBits = request.scanBits;
        mScanInfo.rowBytes = RowBytesFor(mScanInfo.scanClass, mScanInfo.scanBits, width);
        mScanInfo.threshold = 128;
        break;
    default:
        break;
    }
}

// Replaces the geometry but relies on the class and bit depth left by an earlier SetScanParam. The
// arithmetic is in double, so a depth that is not a whole number of bytes counts in full: 100
// pixels of class 1 at 12 bits give 150 bytes.
void CScanner::SetMultiScanParam(unsigned long x, unsigned long y, unsigned long width,
                                 unsigned long height, unsigned long requested) {
    mScanInfo.xResolution = uint32_t(x);
    mScanInfo.yResolution = uint32_t(y);
    mRequestedXResolution = mRequestedYResolution = uint32_t(requested);
    mScanInfo.left = mScanInfo.top = 0;
    mScanInfo.width = double(width);
    mScanInfo.height = double(height);
    const double w = double(width);
    const double bits = mScanInfo.scanBits;
    switch (mScanInfo.scanClass) {
    case 0:
        mScanInfo.rowBytes = uint32_t((w + 7) / 8);
        break;
    case 1:
        mScanInfo.rowBytes = uint32_t(w * (bits / 8));
        break;
    case 2:
        mScanInfo.rowBytes = uint32_t(w * 3 * (bits / 24));
        break;
    default:
        break;
    }
}

// Works the width back from the row size: 107 bytes of class 0 give 856 pixels, and 5100 bytes of
// class 2 at 48 bits give 850. Bytes that do not fill a pixel are dropped by the division. A depth
// too small for its class would divide by zero, so the old width is then kept.
short CScanner::ResetImageInfo(unsigned long rowBytes, unsigned long lines) {
    mScanInfo.rowBytes = uint32_t(rowBytes);
    mScanInfo.height = double(lines);
    const uint32_t bits = mScanInfo.scanBits;
    switch (mScanInfo.scanClass) {
    case 0:
        mScanInfo.width = double(uint32_t(rowBytes) * 8);
        break;
    case 1:
        if (bits / 8)
            mScanInfo.width = double(uint32_t(rowBytes) / (bits / 8));
        break;
    case 2:
        if (bits / 24)
            mScanInfo.width = double(uint32_t(rowBytes) / 3 / (bits / 24));
        break;
    default:
        break;
    }
    return 0;
}

unsigned long CScanner::GetImageWidthBytes() const {
    return RowBytesFor(mOutputClass, mOutputBits, TruncWidth(mOutputArea.Width()));
}

void CScanner::CreateImageBuffer() {
    const uint32_t w = TruncWidth(mOutputArea.Width());
    uint32_t bytesPerPixel = 1;
    if (mOutputClass == 1)
        bytesPerPixel = mOutputBits <= 8 ? 1 : 2;
    else if (mOutputClass == 2)
        bytesPerPixel = mOutputBits <= 24 ? 3 : 6;
    const uint32_t rowBytes = mOutputClass == 0 ? (w + 7) / 8 : w * bytesPerPixel;
    // An area less than a pixel wide has no rows to hold; the buffer is then left out.
    if (rowBytes == 0)
        Throw_(paramErr);
    // Holds the whole area if it fits in the limit, otherwise as many full rows as do: at 850
    // pixels of 24 bits a row takes 2550 bytes, so at most 822 lines.
    const uint32_t lines =
        std::min<uint32_t>(TruncWidth(mOutputArea.Height()), kLineBufferBytes / rowBytes);
    mImageBuffer = new CImageBuffer(long(rowBytes), long(lines));
}

// Tries until the buffer takes the row, yielding in between so that a reader can make room.
// Returns false once the row is stored and true when the scan error ended the wait. The error is
// checked after a failed try, so a row that fits is still accepted.
bool CScanner::AppendImageData(unsigned char* row) {
    for (;;) {
        if (mImageBuffer && mImageBuffer->Append(row))
            return false;
        CThread::Yield(nullptr);
        if (mScanError != 0)
            return true;
    }
}

bool CScanner::AppendImageData(unsigned char* rows, unsigned long* count) {
    for (;;) {
        if (mImageBuffer && mImageBuffer->Append(rows, count))
            return false;
        CThread::Yield(nullptr);
        if (mScanError != 0)
            return true;
    }
}

// Polls the worker's state and yields to that thread so it can run to its end. Returns at once if
// there is no worker or it has already stopped.
void CScanner::WaitThreadClosed(bool preview) {
    CThread* thread = preview ? static_cast<CThread*>(mPreviewThread)
                              : static_cast<CThread*>(mScanThread);
    if (!thread)
        return;
    while (thread->GetState() != kStoppedThreadState)
        CThread::Yield(thread);
}

void CScanner::GetDriverInfo(unsigned char* version, unsigned char* connection) const {
    // Copies the full fixed size of both fields, so the caller's buffers must be at least that
    // large.
    std::memcpy(version, mDriverInfo1, sizeof mDriverInfo1);
    std::memcpy(connection, mDriverInfo2, sizeof mDriverInfo2);
}

// A null profile leaves the stored one in place. The flag belongs to the output profile and is
// ignored for the input profile.
void CScanner::SetCMProf(EProfileType type, const SCMMProfInfo* profile, unsigned char flag) {
    if (!profile)
        return;
    if (type == kInputProfile) {
        mInputProfile = *profile;
    } else if (type == kOutputProfile) {
        mOutputProfile = *profile;
        mOutputProfileFlag = flag;
    }
}

// Answers a pointer to the stored profile, whose contents change with the next SetCMProf. The
// output profile is withheld as null when its flag is set and the caller asked to skip flagged
// ones.
const SCMMProfInfo* CScanner::GetCMProf(EProfileType type, unsigned char skipWhenFlagged) const {
    if (type == kInputProfile)
        return &mInputProfile;
    if (type == kOutputProfile)
        return mOutputProfileFlag != 0 && skipWhenFlagged ? nullptr : &mOutputProfile;
    return nullptr;
}

void CScanner::SetDownload1stGamma(uint16_t* r, uint16_t* g, uint16_t* b) {
    mDownload1stGamma[0] = r, mDownload1stGamma[1] = g, mDownload1stGamma[2] = b;
}

// Stores the pointers without copying, so the tables must stay alive until the scan has been
// prepared; CFV101::PrepareScan reads them.
void CScanner::SetDownload2ndGamma(uint16_t* r, uint16_t* g, uint16_t* b) {
    mDownload2ndGamma[0] = r, mDownload2ndGamma[1] = g, mDownload2ndGamma[2] = b;
}

void CScanner::GetDownload2ndGamma(uint16_t** r, uint16_t** g, uint16_t** b) const {
    *r = mDownload2ndGamma[0], *g = mDownload2ndGamma[1], *b = mDownload2ndGamma[2];
}

void CScanner::SetUserGamma(uint16_t* r, uint16_t* g, uint16_t* b) {
    mUserGamma[0] = r, mUserGamma[1] = g, mUserGamma[2] = b;
}

void CScanner::GetUserGamma(uint16_t** r, uint16_t** g, uint16_t** b) const {
    *r = mUserGamma[0], *g = mUserGamma[1], *b = mUserGamma[2];
}

void CScanner::SetSTADGamma(uint16_t* r, uint16_t* g, uint16_t* b) {
    mSTADGamma[0] = r, mSTADGamma[1] = g, mSTADGamma[2] = b;
}

void CScanner::GetSTADGamma(uint16_t** r, uint16_t** g, uint16_t** b) const {
    *r = mSTADGamma[0], *g = mSTADGamma[1], *b = mSTADGamma[2];
}

void CScanner::SetScanCallbackProc(ScanCallbackProc proc, void* user) {
    mScanCallback = proc;
    mScanCallbackUser = user;
}

void CScanner::SetScanError(short code) {
    // Stored before the driver's waits are cancelled, so that code woken by the cancel already
    // finds the reason in the scan error.
    mScanError = code;
    if (code == userCanceledErr)
        CancelDriverWaits();
}

void CScanner::SetScanPhaseProc(ScanPhaseProc proc, void* user) {
    mScanPhase = proc;
    mScanPhaseUser = user;
}

// Calls the callback directly on the reporting thread, and does nothing when none is set.
void CScanner::ReportPhase(uint32_t phase) const {
    if (mScanPhase)
        mScanPhase(phase, mScanPhaseUser);
}
