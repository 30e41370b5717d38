/*
 * Runs a final scan as steps that throw on failure; RunScan turns the exception into a code and
 * hands it to End, which runs either way. mScanInfo holds the device geometry during the spool
 * copy; Prepare then replaces it with the chain's working geometry and keeps the former in
 * mReadInfo. GetImageData supplies rows from the spool file or the device according to mSpoolFlag.
 * The device's scan error doubles as the cancel signal, polled between chunks, bands and appended
 * rows.
 */
#include "pipeline/threads/CScanThread.h"

#include "classlib/LException.h"
#include "core/messages/MessageCodes.h"
#include "core/messages/ShowMessage.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/StBundleRes.h"
#include "pipeline/buffers/CImageBuffer.h"
#include "pipeline/color/ColorMatching.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/processing/CBandFile.h"
#include "toolbox/Files.h"
#include "toolbox/Folders.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/Timer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// The host hears of a cancel only between its strips, which wait for the thread's turn to
// end: turns of 3 ticks (50 ms) keep a cancel prompt on a real-time scanner, where the longer
// turns of the cooperative scheduler's habit would add half a second to it.
constexpr UInt32 kYieldTicks = 3;

uint32_t Clamp32(double value) {
    // The negated test also catches NaN, whose conversion to an integer would be undefined.
    // Fractions are cut: 2549.9 becomes 2549.
    if (!(value > 0))
        return 0;
    return value >= 4294967295.0 ? UINT32_MAX : uint32_t(value);
}

// Frees a block of kNewPtr at the end of the scope.
struct StPtrBlock {
    char* block = nullptr;
    ~StPtrBlock() { kDisposePtr(block); }
};

} // namespace

CScanThread::CScanThread(CScanner* scanner, unsigned long options, unsigned long stackSize)
    : CThread(options, stackSize), mScanner(scanner) {}

CScanThread::~CScanThread() {
    FreeBufferMemory();
}

Boolean CScanThread::ExecuteAttachments(MessageT message, void* parameter) {
    return LAttachable::ExecuteAttachments(message, parameter);
}

void* CScanThread::Run() {
    for (;;) {
        RunScan();
        Suspend();
    }
}

short CScanThread::ApplyAbort(short error, const SScanAttachParam& record) {
    return error == 0 && record.abort ? OSErr(userCanceledErr) : error;
}

// The object serves many scans, so the counters restart here. A throw skips the remaining steps,
// and anything other than an LException becomes -1. The result is read back from the device after
// End, so an abort asked for at the end message is included.
short CScanThread::RunScan() {
    mSpoolFlag = false;
    mProgress = 0;
    mProgressStep = 0;
    mRowsDelivered = 0;
    short error = 0;
    try {
        Start();
        SetGeometry();
        Spool();
        Prepare();
        Passes();
    } catch (const LException& e) {
        error = short(e.GetErrorCode());
    } catch (...) {
        error = -1;
    }
    End(error);
    return mScanner->GetScanError();
}

void CScanThread::Start() {
    StCurResAndSetFVResFile resFile;
    SScanAttachParam record{};
    short error = 0;
    if (ExecuteAttachments(msg_ScanStart, &record)) {
        StStopMainThread stopMain(CThread::GetMainThreadID());
        error = mScanner->StartScan();
    } else {
        error = record.result;
    }
    mStartAbort = record.abort;
    error = ApplyAbort(error, record);
    if (error != 0)
        Throw_(error);
}

void CScanThread::SetGeometry() {
    SScanInfo info{};
    mScanner->GetScanInfo(&info);
    mScanInfo = SImageInfo{};
    mScanInfo.xResolution = info.xResolution;
    mScanInfo.yResolution = info.yResolution;
    mScanInfo.width = Clamp32(info.width);
    mScanInfo.height = Clamp32(info.height);
    SetImageInfo(info.scanClass, info.scanBits, mScanInfo);

    const TRect<double>& area = mScanner->GetOutputArea();
    mOutputInfo = SImageInfo{};
    mOutputInfo.xResolution = mScanner->GetRequestedXResolution();
    mOutputInfo.yResolution = mScanner->GetRequestedYResolution();
    mOutputInfo.width = Clamp32(area.Width());
    mOutputInfo.height = Clamp32(area.Height());
    // Copied while only size and resolution are set; the two calls below then give both the same
    // output class and differ only in depth.
    mFinalInfo = mOutputInfo;
    SetImageInfo(mScanner->GetOutputClass(), info.scanBits, mOutputInfo);
    SetImageInfo(mScanner->GetOutputClass(), mScanner->GetOutputBits(), mFinalInfo);
}

void CScanThread::Spool() {
    // When an attachment takes this over, mSpoolFlag stays false and GetImageData reads the bands
    // from the device instead of the file.
    if (!ExecuteAttachments(msg_ScanSpool, nullptr))
        return;
    mSpoolFlag = true;
    short error = ReadImage(mScanInfo);
    // The device is finished before the error is looked at, so a failed copy releases it too; from
    // here on the rows come from the spool file.
    mScanner->FinishScan();
    if (error == 0 && mStartAbort)
        error = userCanceledErr;
    if (error != 0)
        Throw_(error);
}

void CScanThread::Prepare() {
    // Must come before mScanInfo is overwritten below: the first pass still reads rows laid out in
    // the device geometry.
    mReadInfo = mScanInfo;
    SFinalChainSettings settings = MakeSettings();
    if (short err = TempFolder(settings.tempFolder))
        Throw_(err);
    mChain = std::make_unique<CFinalChain>(*this, settings);
    if (short err = mChain->Prepare(mScanInfo, mOutputInfo, mFinalInfo))
        Throw_(err);
    mScanInfo = mChain->GetScanInfo();
}

void CScanThread::Passes() {
    SImageInfo readInfo = mReadInfo;
    // The value works as two bits: 1 scales the rows that were read, 2 delivers the result. 3 does
    // both in a single pass; a two-pass chain runs 1 and then 2, whose input has the output
    // geometry.
    unsigned long pass = 3;
    if (mChain->TakesTwoPasses()) {
        pass = 1;
        mProgress = double(mScanner->GetStartPercentVal());
        // The first pass takes half of what the spool copy left. If the last percentage sent was
        // 45, the step is 27.5; ten bands add 2.75 each and the pass ends at 72.5.
        mProgressStep = (100.0 - mProgress) / 2.0;
    }
    for (;;) {
        if (pass == 2)
            readInfo = mOutputInfo;
        unsigned long bandLines = std::min<unsigned long>(CalcBandPixel(), readInfo.height);
        unsigned long remaining = readInfo.height;
        unsigned long firstLine = 0;
        unsigned long bandIndex = 0;
        // Rounded up so that a partial last band counts: 1000 rows in bands of 64 give 15 full
        // bands and one of 40, so 16.
        const unsigned long bandCount =
            bandLines == 0 ? 0 : readInfo.height / bandLines + (readInfo.height % bandLines ? 1 : 0);
        while (remaining != 0) {
            StCurResAndSetFVResFile resFile;
            if (CheckAbort())
                Throw_(mScanner->GetScanError());
            if (short err = mChain->MakeFinalImage(readInfo, bandLines, firstLine))
                Throw_(err);
            // A band of no rows would leave `remaining` unchanged and the loop would never end.
            if (bandLines == 0)
                Throw_(eofErr);
            firstLine += bandLines;
            remaining -= bandLines;
            if (pass & 1)
                if (short err = mChain->Scale(readInfo, mScanInfo, mChain->GetPreResampler()))
                    Throw_(err);
            SScanAttachParam record{};
            short err = 0;
            // If an attachment answers false, the chain's correction is skipped for this band; its
            // abort flag is still honoured below.
            if (ExecuteAttachments(msg_ScanProcessBand, &record)) {
                if (record.Flags() != 0)
                    err = mChain->MultiDescreenAndScale(bandCount, bandIndex, record.Flags());
                else
                    err = mChain->DoFinalImageProcessing(bandCount, bandIndex, pass);
            }
            err = ApplyAbort(err, record);
            if (err != 0)
                Throw_(err);
            if (pass & 2) {
                if (short setErr = SetImage())
                    Throw_(setErr);
            } else {
                // Nothing is delivered in this pass, so the yield and the cancel check that
                // SetImage makes while appending have to be made here.
                mProgress += mProgressStep / double(bandCount);
                SendPercentVal(Clamp32(mProgress));
                CThread::Yield(nullptr);
                if (CheckAbort())
                    Throw_(mScanner->GetScanError());
            }
            ++bandIndex;
        }
        if (pass & 2)
            break;
        pass = 2;
    }
    // Rows the chain did not make would leave the host waiting for an image that never
    // completes: a short image is an error, never a finished one.
    if (mRowsDelivered < mFinalInfo.height)
        Throw_(kGeneralErr);
}

void CScanThread::End(short error) {
    StCurResAndSetFVResFile resFile;
    SScanAttachParam record{};
    // Attachments hear of the end even after a failure, and may throw themselves. Such an error
    // counts only when nothing failed earlier, so the first cause is the one reported.
    try {
        ExecuteAttachments(msg_ScanEnd, &record);
    } catch (const LException& e) {
        if (error == 0)
            error = short(e.GetErrorCode());
    } catch (...) {
        if (error == 0)
            error = -1;
    }
    error = ApplyAbort(error, record);
    mScanner->SetScanError(error);
    mScanner->FinishScan();
    FreeBufferMemory();
    mSpoolFlag = false;
}

short CScanThread::TempFolder(std::string& folder) const {
    short vRefNum = 0;
    long dirID = 0;
    if (short err = kFindTempFolder(&vRefNum, &dirID))
        return err;
    // Without a controller there is no chosen folder: the system's folder for temporary files
    // serves, never the root of the disk.
    if (dirID == 0)
        return fv::folders::FindFolderPath(kOnSystemDisk, kTemporaryFolderType, false, folder);
    return fv::files::PathForDirID(int32_t(dirID), folder);
}

short CScanThread::ReadImage(const SImageInfo& info) {
    short error = 0;
    StPtrBlock chunk;
    try {
        const unsigned long chunkLines =
            (unsigned long)std::max<long>(1, mScanner->GetBandPixel(false));
        unsigned long remaining = info.height;
        unsigned long linesDone = 0;
        UInt32 nextYield = 0;
        // Multiplied in 64 bits and compared with LONG_MAX before narrowing, so an oversized chunk
        // is refused rather than wrapped to a small block.
        const uint64_t chunkBytes = uint64_t(info.rowBytes) * chunkLines;
        chunk.block = chunkBytes <= uint64_t(LONG_MAX) ? kNewPtr(long(chunkBytes)) : nullptr;
        // A refused size never reaches kNewPtr, so MemError may hold no error; memFullErr then
        // stands in, because throwing 0 would end up below as success.
        if (!chunk.block)
            Throw_(MemError() != noErr ? MemError() : OSErr(memFullErr));

        std::string folder;
        if (short err = TempFolder(folder))
            Throw_(err);
        mSpool = std::make_unique<CBandFile>();
        if (OSErr err = mSpool->Create(folder, CFinalChain::sFVTempFileName))
            Throw_(err);

        // Read once before the loop, because SendPercentVal writes this same device value. The
        // copy takes half of what is left: from 10 the span is 45, so 500 of 1000 lines report 45
        // * 500 / 1000 + 10 = 32 in integer arithmetic.
        const unsigned long start = mScanner->GetStartPercentVal();
        const unsigned long span = (100 - start) >> 1;
        while (remaining != 0) {
            if (TickCount() >= nextYield) {
                CThread::Yield(nullptr);
                nextYield = TickCount() + kYieldTicks;
            }
            {
                StCurResAndSetFVResFile resFile;
                if (CheckAbort())
                    Throw_(mScanner->GetScanError());
            }
            SendPercentVal(span * linesDone / info.height + start);
            const unsigned long n = std::min(remaining, chunkLines);
            SScanAttachParam record{};
            record.count = uint32_t(n);
            record.rowBytes = info.rowBytes;
            record.buffer = reinterpret_cast<unsigned char*>(chunk.block);
            short err = 0;
            if (ExecuteAttachments(msg_ScanReadChunk, &record)) {
                StStopMainThread stopMain(CThread::GetMainThreadID());
                err = mScanner->ContinueScan(long(n), reinterpret_cast<unsigned char*>(chunk.block));
            }
            err = ApplyAbort(err, record);
            if (err != 0)
                Throw_(err);
            if (OSErr writeErr = mSpool->Write(chunk.block, uint64_t(n) * info.rowBytes))
                Throw_(writeErr);
            remaining -= n;
            linesDone += n;
        }
        // Writing left the position at the end of the file; the bands are read from its beginning.
        if (OSErr err = mSpool->Rewind())
            Throw_(err);
    } catch (const LException& e) {
        error = short(e.GetErrorCode());
    } catch (...) {
        error = -1;
    }
    if (error != 0) {
        mScanner->SetScanError(error);
        if (error == dskFulErr || error == dirFulErr)
            ShowMessage(error, nullptr, 0, 1);
        DeleteSpool();
    }
    return error;
}

// No position is passed to either source: each call continues where the last one stopped, so bands
// must be asked for in order and only once.
short CScanThread::GetImageData(unsigned long lines, unsigned char* buffer,
                                unsigned long rowBytes) {
    SScanAttachParam record{};
    record.count = uint32_t(lines);
    record.rowBytes = uint32_t(rowBytes);
    record.buffer = buffer;
    short err = 0;
    if (ExecuteAttachments(msg_ScanReadBand, &record)) {
        if (mSpoolFlag) {
            // A short or failed read would hand stale rows on as image rows.
            err = mSpool ? mSpool->Read(buffer, uint64_t(lines) * rowBytes) : short(fnOpnErr);
        } else {
            StStopMainThread stopMain(CThread::GetMainThreadID());
            err = mScanner->ContinueScan(long(lines), buffer);
        }
    }
    return ApplyAbort(err, record);
}

short CScanThread::SetImage() {
    FImage* image = mChain ? mChain->GetFinalImage() : nullptr;
    if (!image)
        return kGeneralErr;
    // Capped to what the host still expects: with 1000 rows in the final image and 980 delivered,
    // a band of 64 hands over 20 and later bands none.
    unsigned long rows = image->GetHeight();
    // Rows the resampler made beyond the image's height are not the host's.
    if (mRowsDelivered + rows > mFinalInfo.height)
        rows = mFinalInfo.height > mRowsDelivered ? mFinalInfo.height - mRowsDelivered : 0;
    const uint32_t rowBytes = image->GetRowBytes();
    unsigned char* data = image->GetImage();
    CImageBuffer* buffer = mScanner->GetImageBuffer();
    const uint32_t bufferRowBytes = buffer ? buffer->GetRowBytes() : rowBytes;
    if (rows != 0 && rowBytes != bufferRowBytes) {
        // The working rows may be wider than the delivered ones (a resampler's rows of a
        // deeper format); the host gets the delivered width only.
        if (rowBytes < bufferRowBytes)
            return kGeneralErr;
        const size_t size = size_t(rows) * bufferRowBytes;
        // The scratch block only grows and is kept for later bands. After a failed allocation the
        // size goes back to 0 with the pointer, so the next call cannot take the block for usable.
        if (mRowScratchSize < size) {
            mRowScratch.reset(new (std::nothrow) unsigned char[size]);
            mRowScratchSize = mRowScratch ? size : 0;
            if (!mRowScratch)
                return memFullErr;
        }
        for (unsigned long y = 0; y < rows; ++y)
            std::memcpy(mRowScratch.get() + y * bufferRowBytes, data + y * rowBytes,
                        bufferRowBytes);
        data = mRowScratch.get();
    }
    unsigned long done = 0;
    UInt32 nextYield = 0;
    while (done < rows) {
        unsigned long n = rows - done;
        // `done` advances by n as the call leaves it: if 64 rows are offered and n comes back as
        // 40, the next round offers 24 from row 40. The cancel check sits inside the loop so that
        // a host that stops taking rows cannot hold the thread here.
        mScanner->AppendImageData(data + done * bufferRowBytes, &n);
        if (CheckAbort())
            return mScanner->GetScanError();
        if (TickCount() >= nextYield) {
            CThread::Yield(nullptr);
            nextYield = TickCount() + kYieldTicks;
        }
        done += n;
    }
    mRowsDelivered += rows;
    return 0;
}

uint32_t CScanThread::CalcBandPixel() const {
    return CFinalChain::CalcBandPixel(mScanInfo.rowBytes);
}

uint32_t CScanThread::GetDescreenScaleRatio() const {
    SScanInfo info{};
    mScanner->GetScanInfo(&info);
    long inX = 0, inY = 0, outX = 0, outY = 0;
    CScanner::GetInputDescreenResolution(info.film, long(mScanner->GetRequestedXResolution()),
                                         inX, inY);
    CScanner::GetOutputDescreenResolution(info.film, long(mScanner->GetRequestedXResolution()),
                                          outX, outY);
    // A table without a row for the request leaves the image unreduced.
    const uint32_t rx = outX > 0 ? uint32_t(inX / outX) : 1;
    const uint32_t ry = outY > 0 ? uint32_t(inY / outY) : 1;
    // Reductions of 3 across and 2 down pack as 0x00020003.
    return (rx & 0xFFFF) | (ry & 0xFFFF) << 16;
}

bool CScanThread::CheckAbort() const {
    return mScanner->GetScanError() != 0;
}

// The device keeps one percentage that is both the progress shown and the starting point the next
// phase reads back.
void CScanThread::SendPercentVal(unsigned long percent) {
    mScanner->SetStartPercentVal(percent);
}

// Runs from End and again from the destructor; the second call finds both pointers already empty.
void CScanThread::FreeBufferMemory() {
    DeleteSpool();
    if (mChain)
        mChain->FreeBufferMemory();
    mChain.reset();
}

SFinalChainSettings CScanThread::MakeSettings() const {
    SFinalChainSettings s;
    unsigned char name[264] = {};
    mScanner->GetDeviceName(name);
    s.deviceName = reinterpret_cast<const char*>(name);
    const CScanFlow* flow = CScanFlow::GetScanFlow();
    if (flow && flow->GetCurrent())
        s.row = *flow->GetCurrent();
    s.colorSetting = mScanner->GetColorSetting();
    s.dustRemoval = mScanner->GetDeraSetting();
    s.descreen = mScanner->GetDescreenSetting() != 0;
    if (s.descreen) {
        const uint32_t ratio = GetDescreenScaleRatio();
        // The integer quotient is 0 when the input resolution is below the output one; it is
        // raised to 1, meaning no reduction.
        s.descreenX = uint16_t(std::max<uint32_t>(1, ratio & 0xFFFF));
        s.descreenY = uint16_t(std::max<uint32_t>(1, ratio >> 16));
    }
    s.unsharp = mScanner->GetUnsharpSetting() != 0;
    s.grainLevel = uint16_t(mScanner->GetGercG());
    s.fadingRecord = static_cast<const unsigned char*>(mScanner->GetGercC());
    s.backlightLevel = uint16_t(mScanner->GetLuFex());
    s.threshold = mScanner->GetThresholdSetting();
    s.negaPosi = mScanner->GetNegaPosiMode() != 0;
    s.mirror = mScanner->GetMirrorSetting() != 0;
    s.monitorGamma = mScanner->GetMonitorGamma();
    s.softMasking = mScanner->GetSoftMasking();
    uint16_t* user[3] = {};
    uint16_t* stad[3] = {};
    mScanner->GetUserGamma(&user[0], &user[1], &user[2]);
    mScanner->GetSTADGamma(&stad[0], &stad[1], &stad[2]);
    for (int c = 0; c < 3; ++c) {
        s.userGamma[c] = user[c];
        s.stadGamma[c] = stad[c];
    }
    // These four come from this object's setters, not the scanner. Prepare reads them once per
    // scan, so a later change waits for the next scan.
    s.filmMode = mFilmMode;
    s.filmParameter = mFilmParameter;
    s.documentType = mDocumentType;
    s.usmRmsFlag = mUSMRmsFlag;
    return s;
}

// The status of cmm_Open is not passed on, so a result of 0 does not tell the caller that a colour
// world was opened.
short CScanThread::OpenColorWorld(CMWorldRef* world) {
    *world = nullptr;
    // A failure leaves the scan unmatched, as a missing profile does.
    cmm_Open(mScanner->GetCMProf(kInputProfile, 1), mScanner->GetCMProf(kOutputProfile, 0), world);
    return 0;
}

// mSpoolFlag is left as it is: a spooled scan that asks for rows after this gets fnOpnErr from
// GetImageData.
void CScanThread::DeleteSpool() {
    if (mSpool)
        mSpool->Delete();
    mSpool.reset();
}

void CScanThread::Yield() {
    CThread::Yield(nullptr);
}

short CScanThread::GetScanError() {
    return mScanner->GetScanError();
}

// An error set through here also stops the scan, since CheckAbort sees it at the next poll.
void CScanThread::SetScanError(short error) {
    mScanner->SetScanError(error);
}
