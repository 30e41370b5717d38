// The controller's side of a TWAIN memory transfer. The first strip of an image starts the
// final scan; the scan thread appends finished rows to the device's line buffer while the
// host's thread yields to it, and every strip takes rows out of that buffer. A quarter or half
// turn is rotated band by band: straight into the host's strips, which then carry tile
// offsets, or first into the rotation band file, from which whole output rows are read back.
#include "core/controller/CIop.h"

#include "classlib/LException.h"
#include "core/runtime/CThread.h"
#include "core/support/CCommonRoutine.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "core/twain/tpm.h"
#include "pipeline/buffers/CImageBuffer.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/imageops/UImage.h"
#include "pipeline/transfer/CRotateBand.h"
#include "toolbox/Events.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "twain/DSMEntryPoints.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Attachment messages of this duty.
constexpr MessageT kMsgXferStart = 10001;
constexpr MessageT kMsgImageEnd = 10003;
constexpr MessageT kMsgPendingEnd = 10004;
constexpr MessageT kMsgPendingReset = 10005;
constexpr MessageT kMsgPendingGet = 10013;
constexpr MessageT kMsgAfterStrip = 10014;

// The command that asks the host whether it wants the scan stopped.
constexpr CommandT kCmdCheckCancel = 'piCl';

// Rows read back from the band file per strip at most.
constexpr uint32_t kMaxBandReadRows = 50;
// A line-art strip of a quarter turn covers whole bytes of the output's rows.
constexpr uint32_t kBitsPerByte = 8;

// What a pending-transfer attachment fills: its first word is the count.
struct SPendingAttach {
    uint16_t count;
    uint16_t spare;
    uint32_t reserved[3];
};

uint32_t Cap(uint32_t id) {
    return CCapMgr::GetCapValue(id, kAsStored);
}

uint32_t RowBytes(uint32_t bitsPerPixel, uint64_t pixels) {
    const uint64_t bytes = (uint64_t(bitsPerPixel) * pixels + 7) / 8;
    return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

uint32_t Clamp32(uint64_t v) {
    return v > UINT32_MAX ? UINT32_MAX : uint32_t(v);
}

bool IsQuarterTurn(uint32_t rotation) {
    return rotation == 1 || rotation == 3;
}

// The image's geometry as the transfer uses it; negative fields of the record count as 0.
struct SXferImage {
    uint32_t width;
    uint32_t length;
    uint32_t bitsPerPixel;

    explicit SXferImage(const TW_IMAGEINFO& info)
        : width(uint32_t(std::max<TW_INT32>(info.ImageWidth, 0))),
          length(uint32_t(std::max<TW_INT32>(info.ImageLength, 0))),
          bitsPerPixel(uint32_t(std::max<TW_INT16>(info.BitsPerPixel, 0))) {}

    // The rows of the line buffer, turned or not, are the source lines.
    uint32_t SourceLines(uint32_t rotation) const {
        return IsQuarterTurn(rotation) ? width : length;
    }
    uint32_t SourceWidth(uint32_t rotation) const {
        return IsQuarterTurn(rotation) ? length : width;
    }
    uint32_t OutputRowBytes() const { return RowBytes(bitsPerPixel, width); }
};

// True when the transfer is for the idle timer to resume: not during the multi-frame film
// mode, whose own pages drive it.
bool IsIdleResumed() {
    return !(Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapFilmMode) == 4);
}

// The host's buffer for one strip, locked for the strip when it is a handle.
class StHostBuffer {
public:
    explicit StHostBuffer(const TW_MEMORY& memory) {
        if (memory.Flags & TWMF_HANDLE) {
            mLock.emplace(static_cast<TW_HANDLE>(memory.TheMem));
            // A handle that is known to be shorter than the length the host claims is refused.
            if (mLock->Data() &&
                (mLock->Size() == fv::twain::kUnknownBlockSize || mLock->Covers(0, memory.Length)))
                mData = mLock->Data();
        } else {
            mData = static_cast<unsigned char*>(memory.TheMem);
        }
    }
    unsigned char* Data() const { return mData; }

private:
    std::optional<fv::twain::StHandleLock> mLock;
    unsigned char* mData = nullptr;
};

void ClearStrip(TW_IMAGEMEMXFER& xfer) {
    xfer.Compression = TWCP_NONE;
    xfer.BytesPerRow = 0;
    xfer.Columns = 0;
    xfer.Rows = 0;
    xfer.XOffset = 0;
    xfer.YOffset = 0;
    xfer.BytesWritten = 0;
}

} // namespace

TW_UINT16 CIop::SetupMemXfer(TW_SETUPMEMXFER* setup) {
    TW_IMAGEINFO info{};
    const TW_UINT16 result = GetImageInfo(&info);
    if (!setup)
        return result;
    const SXferImage image(info);
    const bool quarter = IsQuarterTurn(Cap(ICAP_ORIENTATION));
    // A quarter turn is served in strips as long as the longer side.
    const uint32_t rowBytes =
        RowBytes(image.bitsPerPixel, quarter ? std::max(image.width, image.length) : image.width);
    const uint32_t sixteenRows = Clamp32(uint64_t(rowBytes) * 16);
    // A turned line-art strip covers at least a byte of the output's rows.
    const uint32_t minimum =
        Clamp32(uint64_t(rowBytes) * (quarter && image.bitsPerPixel == 1 ? kBitsPerByte : 1));
    setup->MinBufSize = std::min(minimum, sixteenRows);
    setup->Preferred = std::max(sixteenRows, setup->MinBufSize);
    setup->MaxBufSize = std::max(sixteenRows, setup->Preferred);
    if (tpm::IsPermitted(eAsk_ImageReady, nullptr) && image.bitsPerPixel == 1) {
        setup->MinBufSize = std::max<TW_UINT32>(setup->MinBufSize, 4096);
        setup->Preferred = std::max<TW_UINT32>(setup->Preferred, 65536);
        setup->MaxBufSize = std::max<TW_UINT32>(setup->MaxBufSize, 65536);
    }
    return result;
}

bool CIop::GetImageXfer() {
    if (Cap(ICAP_ORIENTATION) != 0 && tpm::IsPermitted(eAsk_ImageReady, nullptr))
        return true;
    return !tpm::IsPermitted(eAsk_Adobe, nullptr);
}

bool CIop::IsReversePixelMode(short pixelType) {
    SReversePixelAsk ask{uint16_t(pixelType), uint16_t(Cap(ICAP_PIXELFLAVOR))};
    return tpm::IsPermitted(eAsk_ReversePixel, &ask);
}

void CIop::HandlePixelFlaver(const TW_IMAGEINFO& info, TW_IMAGEMEMXFER* xfer, unsigned char* dst) {
    uint32_t bits = 0;
    switch (info.PixelType) {
    case TWPT_BW:
        bits = 1;
        break;
    case TWPT_GRAY:
        bits = info.BitsPerPixel == 16 ? 16 : 8;
        break;
    case TWPT_RGB:
        bits = info.BitsPerPixel == 48 ? 48 : 24;
        break;
    default:
        return;
    }
    UImage::DoNegaPosi(SImageParam{bits, xfer->Columns, xfer->Rows, xfer->BytesPerRow, dst});
}

bool CIop::IsScanCancel() {
    if (mScanner && mScanner->GetScanError() != 0) {
        mCancelRequested = 1;
    } else if (mCancelRequested) {
        if (mScanner)
            mScanner->SetScanError(userCanceledErr);
    } else {
        // The host's cancel check may set the flag.
        ProcessCommand(kCmdCheckCancel, &mCancelRequested);
        if (mCancelRequested && mScanner)
            mScanner->SetScanError(userCanceledErr);
    }
    return mCancelRequested != 0;
}

void CIop::DeleteRotateBand() {
    delete mRotateBand;
    mRotateBand = nullptr;
    mBandLines = 0;
}

void CIop::RestoreMainThread() {
    if (!mMainThreadSaved)
        return;
    CThread::SetMainThreadID(mSavedMainThread);
    mMainThreadSaved = 0;
}

TW_UINT16 CIop::ImageMemXfer(TW_IMAGEMEMXFER* xfer) {
    if (!xfer || !mScanner)
        return TWRC_FAILURE;
    StHostBuffer buffer(xfer->Memory);
    unsigned char* dst = buffer.Data();
    // A strip with nowhere to go is refused before anything starts.
    if (!dst && !mXferRunning)
        return TWRC_FAILURE;

    mScanner->ClearScanError();
    TW_IMAGEINFO info{};
    const TW_UINT16 infoResult = GetImageInfo(&info);
    const SXferImage image(info);
    const uint32_t rotation = Cap(ICAP_ORIENTATION);
    const bool oneRowStrips = tpm::IsPermitted(eAsk_PhotoStudio, nullptr) &&
                              info.SamplesPerPixel == 1 && image.bitsPerPixel == 16;

    if (!mXferRunning && infoResult == TWRC_SUCCESS) {
        if (image.width == 0 || image.length == 0 || image.bitsPerPixel == 0)
            return TWRC_FAILURE;
        if (tpm::GetState() == eTwainState_XferReady && !tpm::IsPermitted(eAsk_AdobeHost, nullptr))
            AppliedIdleHalt();
        TW_SETUPMEMXFER setup{};
        SetupMemXfer(&setup);
        if (xfer->Memory.Length < setup.MinBufSize)
            return TWRC_FAILURE;

        // The band file is made before the scan starts, so that an image that needs it and
        // cannot have it fails with nothing to undo.
        const bool needsBandFile = rotation != 0 && (GetImageXfer() || oneRowStrips);
        DeleteRotateBand();
        try {
            short vRefNum = 0;
            long dirID = 0;
            ThrowIfOSErr_(kFindTempFolder(&vRefNum, &dirID));
            mRotateBand = new CRotateBand(SBandRect{image.length, image.OutputRowBytes()}, rotation,
                                          vRefNum, dirID);
        } catch (...) {
            mRotateBand = nullptr;
            if (needsBandFile)
                return TWRC_FAILURE;
        }

        SetScanParameter(false, 0, nullptr);
        mSavedMainThread = CThread::GetMainThreadID();
        mMainThreadSaved = 1;
        CThread::SetMainThreadID(0);

        uint8_t showNow = 0;
        ExecuteAttachments(kMsgXferStart, &showNow);
        if (CreateProgressWindow(showNow != 0) != 0 || mScanner->Scan() != 0) {
            CloseProgressWindow();
            DeleteRotateBand();
            return TWRC_CANCEL;
        }
        mXferRunning = 1;
        mCancelRequested = 0;
        mLinesDone = 0;
        mStartPercent = -1;
        mBufferedRotation = 0;
        mBandLines = 0;
        mMinBufSize = setup.MinBufSize;
    }
    if (infoResult != TWRC_SUCCESS) {
        CloseProgressWindow();
        return TWRC_CANCEL;
    }

    ClearStrip(*xfer);
    CThread::Yield(nullptr);

    short error = noErr;
    // A host that shrinks its buffer below what the image needs could never be served.
    if (!dst || xfer->Memory.Length < mMinBufSize)
        error = paramErr;
    // The image is described afresh for every strip: one that has lost its width, length or
    // depth since the first strip cannot be served, and ends the transfer.
    if (image.width == 0 || image.length == 0 || image.bitsPerPixel == 0)
        error = paramErr;
    uint32_t total = image.length;
    if (error == noErr && rotation == 0) {
        const uint32_t rowBytes = image.OutputRowBytes();
        CImageBuffer* lines = mScanner->GetImageBuffer();
        if (lines && lines->GetRowBytes() != rowBytes) {
            // Rows of another size than the host was told cannot be handed over.
            error = paramErr;
        } else {
            unsigned long n = oneRowStrips ? 1 : xfer->Memory.Length / rowBytes;
            n = std::min<unsigned long>(n, image.length - mLinesDone);
            xfer->BytesPerRow = rowBytes;
            xfer->Columns = image.width;
            xfer->XOffset = 0;
            xfer->YOffset = mLinesDone;
            mScanner->GetImageData(n, dst);
            xfer->Rows = uint32_t(n);
            xfer->BytesWritten = rowBytes * xfer->Rows;
            mLinesDone += xfer->Rows;
        }
    } else if (error == noErr) {
        mBufferedRotation = GetImageXfer() || oneRowStrips;
        if (mBufferedRotation) {
            unsigned long done = mLinesDone;
            error = BufferdRotateImageXfer(info, *xfer, done, dst);
            mLinesDone = uint32_t(done);
        } else {
            unsigned long done = mLinesDone;
            error = RotateImageXfer(info, *xfer, done, dst);
            mLinesDone = uint32_t(done);
            total = image.SourceLines(rotation);
        }
    }
    if (error != noErr) {
        // The image can no longer be delivered whole: it ends as a failure.
        ClearStrip(*xfer);
        mScanner->SetScanError(error);
    }

    if (ExecuteAttachments(kMsgAfterStrip, nullptr) && xfer->BytesWritten != 0 &&
        IsReversePixelMode(info.PixelType))
        HandlePixelFlaver(info, xfer, dst);
    SetProgress(long(mLinesDone));

    const bool cancelled = IsScanCancel();
    if (cancelled || mLinesDone >= total)
        return EndImage(cancelled);
    return TWRC_SUCCESS;
}

TW_UINT16 CIop::EndImage(bool cancelled) {
    mScanner->WaitThreadClosed(false);
    TW_UINT16 result = TWRC_XFERDONE;
    if (cancelled) {
        if (mScanner->GetScanError() == userCanceledErr) {
            result = TWRC_CANCEL;
        } else {
            result = TWRC_FAILURE;
            SetExitDriverFlag(false);
        }
    }
    mScanner->FinishScan();
    FlushEvents(mDownMask, 0);
    mLinesDone = 0;
    mXferRunning = 0;
    mImageInfoFlag = 1;

    uint8_t closeAndSound = 1;
    const bool attachmentsAgree = ExecuteAttachments(kMsgImageEnd, &closeAndSound);
    const bool close = tpm::IsPermitted(eAsk_AdobeHost, nullptr) ? cancelled || attachmentsAgree
                                                                 : cancelled || closeAndSound == 1;
    if (close)
        CloseProgressWindow();
    if (closeAndSound == 1 && mScanner->GetScanError() == 0 && Cap(kCapSoundOn) != 0) {
        FSSpec sound{};
        if (const void* spec = CCapMgr::GetCapPtr(kCapSoundFile))
            std::memcpy(&sound, spec, sizeof sound);
        if (sound.name[0] != 0)
            PlaySound(sound);
    }
    DeleteRotateBand();
    return result;
}

void CIop::AbandonImage() {
    if (!mXferRunning)
        return;
    if (mScanner) {
        if (mScanner->GetScanError() == 0)
            mScanner->SetScanError(userCanceledErr);
        mScanner->WaitThreadClosed(false);
        mScanner->FinishScan();
        mScanner->ClearScanError();
    }
    CloseProgressWindow();
    mLinesDone = 0;
    mXferRunning = 0;
    mImageInfoFlag = 1;
    DeleteRotateBand();
}

short CIop::RotateImageXfer(const TW_IMAGEINFO& info, TW_IMAGEMEMXFER& xfer, unsigned long& lines,
                            unsigned char* dst) {
    CImageBuffer* buffer = mScanner ? mScanner->GetImageBuffer() : nullptr;
    if (!buffer)
        return noErr;
    const SXferImage image(info);
    const uint32_t rotation = Cap(ICAP_ORIENTATION);
    const bool quarter = IsQuarterTurn(rotation);
    const uint32_t sourceLines = image.SourceLines(rotation);
    const uint32_t sourceWidth = image.SourceWidth(rotation);
    const uint32_t sourceRowBytes = RowBytes(image.bitsPerPixel, sourceWidth);
    if (sourceRowBytes == 0 || buffer->GetRowBytes() != sourceRowBytes)
        return paramErr;

    const uint32_t length = xfer.Memory.Length;
    uint32_t n = length / sourceRowBytes;
    // A turned band of n lines needs ImageLength rows of n pixels; line art packs them in bytes.
    if (quarter && uint64_t(image.length) * RowBytes(image.bitsPerPixel, n) > length)
        n -= n % kBitsPerByte;
    const uint32_t done = uint32_t(std::min<unsigned long>(lines, sourceLines));
    n = std::min(n, sourceLines - done);

    buffer->LockImage();
    n = uint32_t(std::min<unsigned long>(n, buffer->GetCurrentPos()));
    if (quarter && image.bitsPerPixel == 1) {
        // Line-art tiles start and end on byte boundaries of the output's rows, except at the
        // image's edge: the ragged part goes first for a clockwise turn (it lies at the right),
        // last for the other (the last lines wait until all of them are there).
        const uint32_t rest = sourceLines - done;
        if (rest > kBitsPerByte) {
            if (n < kBitsPerByte)
                n = 0;
            else if (rotation == 1 && done == 0 && rest % kBitsPerByte != 0)
                n = rest % kBitsPerByte;
            else
                n -= n % kBitsPerByte;
        } else if (n < rest) {
            n = 0;
        }
    }

    ClearStrip(xfer);
    if (n > 0) {
        switch (rotation) {
        case 2:
            xfer.BytesPerRow = image.OutputRowBytes();
            xfer.Columns = image.width;
            xfer.XOffset = 0;
            xfer.YOffset = image.length - (done + n);
            xfer.Rows = n;
            break;
        default:
            xfer.BytesPerRow = RowBytes(image.bitsPerPixel, n);
            xfer.Columns = n;
            xfer.XOffset = rotation == 3 ? done : image.width - (done + n);
            xfer.YOffset = 0;
            xfer.Rows = image.length;
            break;
        }
        xfer.BytesWritten = xfer.BytesPerRow * xfer.Rows;
        const SImageParam source{image.bitsPerPixel, sourceWidth, n, sourceRowBytes,
                                 buffer->GetImagePtr()};
        UImage::DoRotate(source, rotation, dst);
    }
    buffer->UnlockImage();
    buffer->Seek(n);
    lines = done + n;
    return noErr;
}

short CIop::BufferdRotateImageXfer(const TW_IMAGEINFO& info, TW_IMAGEMEMXFER& xfer,
                                   unsigned long& lines, unsigned char* dst) {
    const SXferImage image(info);
    const uint32_t rotation = Cap(ICAP_ORIENTATION);
    const uint32_t sourceLines = image.SourceLines(rotation);
    if (!mRotateBand)
        return fnfErr;

    if (mBandLines < sourceLines) {
        // Collecting: the host's buffer holds one turned band on its way to the file.
        unsigned long bandLines = mBandLines;
        if (short err = RotateImageXfer(info, xfer, bandLines, dst))
            return err;
        mBandLines = uint32_t(bandLines);
        if (uint64_t(xfer.Rows) * xfer.BytesPerRow > 0) {
            if (mStartPercent < 0)
                mStartPercent = int32_t(mScanner->GetStartPercentVal());
            const int64_t start = mStartPercent;
            const int64_t quarterOfRest = (100 - start) / 4;
            mScanner->SetStartPercentVal((
                unsigned long)(start + int64_t(mBandLines) * quarterOfRest / int64_t(sourceLines)));
            if (short err = mRotateBand->Append(SBandRect{xfer.Rows, xfer.BytesPerRow}, dst))
                return err;
        }
        ClearStrip(xfer);
        lines = 0;
        return noErr;
    }

    // Reading: whole output rows, top to bottom.
    const uint32_t rowBytes = image.OutputRowBytes();
    const bool oneRowStrips = tpm::IsPermitted(eAsk_PhotoStudio, nullptr) &&
                              info.SamplesPerPixel == 1 && image.bitsPerPixel == 16;
    const uint32_t done = uint32_t(std::min<unsigned long>(lines, image.length));
    uint32_t n = oneRowStrips ? 1 : xfer.Memory.Length / rowBytes;
    n = std::min({n, kMaxBandReadRows, image.length - done});
    xfer.BytesPerRow = rowBytes;
    xfer.Columns = image.width;
    xfer.XOffset = 0;
    xfer.YOffset = done;
    if (short err = mRotateBand->Read(long(done), long(n), long(rowBytes), dst))
        return err;
    xfer.Rows = n;
    xfer.BytesWritten = rowBytes * n;
    lines = done + n;
    return noErr;
}

TW_UINT16 CIop::GetPendingXfer(TW_UINT16* count) {
    // A host that ends the transfers in the middle of an image stops it.
    AbandonImage();
    SPendingAttach record{};
    TW_UINT16 left = 0;
    if (ExecuteAttachments(kMsgPendingEnd, &record)) {
        CCapMgr::SetCapValue(CAP_XFERCOUNT, 0, kAsStored);
        mXferEnded = 1;
        sIsMultiSendMode = false;
        left = Cap(kCapAutoQuit) == 0 && Cap(kCapUIOffMode) == 0 &&
                       tpm::IsPermitted(eAsk_Adobe, nullptr)
                   ? 1
                   : 0;
    } else {
        left = record.count;
    }
    if (count)
        *count = left;
    if (IsIdleResumed())
        CanceledIdleHalt();
    RestoreMainThread();
    return 0;
}

TW_UINT16 CIop::GetPendingGet(TW_UINT16* count) {
    SPendingAttach record{};
    const TW_UINT16 pending = ExecuteAttachments(kMsgPendingGet, &record) ? 1 : record.count;
    if (count)
        *count = pending;
    return 0;
}

TW_UINT16 CIop::GetPendingReset() {
    AppliedIdleHalt();
    ScanThreadClosed();
    AbandonImage();
    ExecuteAttachments(kMsgPendingReset, nullptr);
    mXferEnded = 1;
    if (IsIdleResumed() && !tpm::IsPermitted(eAsk_AdobeHost, nullptr))
        CanceledIdleHalt();
    RestoreMainThread();
    return 0;
}
