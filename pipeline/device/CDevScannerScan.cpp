// The scanning side of the driver-backed device.
#include "pipeline/device/CDevScanner.h"

#include "classlib/LException.h"
#include "core/messages/CAbortDialog.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CThread.h"
#include "core/support/CCommonRoutine.h"
#include "imaging/filters/ParamFile.h"
#include "imaging/regions/FBCheck.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/device/StGammaTable.h"
#include "pipeline/imageops/UImage.h"
#include "pipeline/processing/CFilter.h"
#include "classlib/LWindow.h"
#include "toolbox/Clock.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Timer.h"
#include "ui/framework/CFVWindow.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

using fv::filters::GetDwordIntel;

namespace {

constexpr PaneIDT kAutoDetectTextPane = 'auTo';
// How long the caller waits for an event between two looks at a running calibration.
constexpr EventTimeout kCalibrationEventWait = 10 * kEventDurationMillisecond;
constexpr short kAutoDetectTextList = 17062;

// One row of the band filter table: the kernel of a kind of original at a resolution pair.
struct SFilterRow {
    // A row with 0 here is passed over by the search.
    uint32_t enabled;
    uint32_t kind; // 1 flatbed, 2 film, 3 film of type 1 or 3
    uint32_t xResolution;
    uint32_t yResolution;
    FilterParam param;
};

// The eight neighbours weigh 1 each and the centre 6, 14 in all.
constexpr FilterParam kSmoothing = {3, 3, {{1, 1, 1}, {1, 6, 1}, {1, 1, 1}}};

// Both resolutions must match a row exactly: 2400 by 4800 is filtered, 4800 by 4800 is not.
constexpr SFilterRow sFilterParam[] = {
    {1, 1, 2400, 2400, kSmoothing}, {1, 1, 2400, 4800, kSmoothing},
    {1, 2, 2400, 2400, kSmoothing}, {1, 2, 2400, 4800, kSmoothing},
    {1, 3, 2400, 2400, kSmoothing}, {1, 3, 2400, 4800, kSmoothing},
};


} // namespace

void CDevScanner::ReportStep(short step) {
    if (!mScanCallback)
        return;
    // Starts at 0 so that a callback which leaves the flag alone lets the scan go on.
    unsigned char cancel = 0;
    mScanCallback(step, mScanCallbackUser, &cancel);
    if (cancel)
        Throw_(userCanceledErr);
}

// Sends the mode again and again until the driver stops answering that it is warming up. Other
// statuses end the loop at once and are judged by MustPass.
void CDevScanner::WarmUpLamp(tagTPUParameter& mode, bool reportSteps) {
    uint8_t status = exec_SetTPUMode(&mode);
    const UInt32 first = TickCount();
    if (reportSteps && status == kWarmingUp)
        ReportPhase(kScanPhaseWarmingUp);
    while (status == kWarmingUp) {
        Delay(kWarmUpPollTicks, nullptr);
        // The scan dialog's cancel sets the scan's error from the main thread.
        if (GetScanError() == userCanceledErr)
            Throw_(userCanceledErr);
        status = exec_SetTPUMode(&mode);
        // The unsigned difference stays right when the tick counter wraps. Leaving at the limit
        // keeps the last status, so a lamp that is still warming up is raised as an error by
        // MustPass.
        if (TickCount() - first >= kWarmUpLimitTicks)
            break;
        if (reportSteps && status == kWarmingUp)
            ReportStep(1);
    }
    MustPass(status);
}

// Takes the driver from idle to a running scan: lamp, masking, gamma, scan parameters, calibration
// if due, then the start. ContinueScan can read lines once this has returned 0. A raise at any
// step, a user's cancel among them, ends in the handler, which finishes the scan and leaves the
// code as the scan's error. SetScanParam must have filled mScanInfo before.
short CDevScanner::BasicScan(unsigned char calibrate) {
    try {
        const SScanFlow* row = CScanFlow::Get(SFlowHeader{0, 0, kFlowColor24});
        CScanner::PrepareScan(true);

        tagTPUParameter mode{};
        // MakeTPUParam keeps byte 0 of this answer, so the driver is asked before the record is
        // built.
        MustPass(exec_GetTPUMode(&mode));
        ReportStep(0);
        MakeTPUParam(mode);
        WarmUpLamp(mode, true);
        ReportStep(1);

        if (row && row->masking != 0) {
            uint16_t masking[kMaskingEntries] = {};
            if (calibrate) {
                const uint8_t negative = mScanInfo.filmType == 1 || mScanInfo.filmType == 3 ? 0 : 1;
                UImage::GetDownloadMaskingData(mScanInfo.film ? 1 : 0, negative,
                                               mScanInfo.scanClass, false, masking);
            } else {
                UImage::MakeLinearMasking(masking);
            }
            unsigned short record[kMaskingEntries] = {};
            // MakeMaskParam reads the masking through this pointer. It is set back to null right
            // after, because the array belongs to this block and the pointer would outlive it.
            SetDownloadMasking(masking);
            MakeMaskParam(record);
            SetDownloadMasking(nullptr);
            MustPass(exec_SetMaskingTable(reinterpret_cast<uint8_t*>(record)));
            ReportStep(3);
        }

        {
            StGammaTable gamma;
            gamma.Fill(nullptr);
            // Class 0 takes one table on channel 0; every other class, gray included, sends the
            // same table to channels 1 to 3.
            if (mScanInfo.scanClass == 0) {
                MustPass(exec_SetSecondGamma(gamma.Bytes(), 0, kGammaBytes));
            } else {
                for (uint8_t channel = 1; channel <= 3; ++channel)
                    MustPass(exec_SetSecondGamma(gamma.Bytes(), channel, kGammaBytes));
            }
            ReportStep(5);
        }

        SCANPARAMETER parameters{};
        MakeScanParam(parameters);
        MustPass(exec_SetScanParameter(&parameters));
        ReportStep(6);

        // The driver can ask for a calibration itself, even when neither the caller nor the
        // setting wants one.
        uint8_t needed = 0;
        MustPass(exec_GetCalibrationStatus(&needed));
        ReportStep(7);
        if (calibrate || mCalibrateEveryScan || needed) {
            unsigned short target = 0, kind = 0, value = 0;
            // The first word of the request is the x resolution, which selects the class to
            // calibrate. A flatbed scan at 300 gives target 0, kind 3 and value 300.
            GetDoCalibPram(kCalibResolutionClass, &target, &kind, &value,
                           fv::filters::GetWordIntel(parameters.bytes));
            // The device and the lock stay null here; DoCalibrationForScanFlow fills them in.
            SExeCalibParam record{nullptr, nullptr, target, kind, value};
            ReportPhase(kScanPhaseCalibrating);
            const short calibrated = DoCalibrationForScanFlow(record);
            if (calibrated != 0)
                Throw_(calibrated);
            ReportStep(8);
        }

        tagDataStatus data{};
        MustPass(exec_GetDataStatus(&data));
        ReportStep(9);
        MustPass(exec_StartScan());
        ReportPhase(kScanPhaseScanning);
        ReportStep(10);
        uint32_t bytesPerLine = 0, lines = 0;
        ReadDataStatus(data, bytesPerLine, lines);
        // Sets the row size and line count from the driver's own figures, and opens the band
        // filter where one applies. It has to happen before the first band is read.
        const short reset = ResetImageInfo(bytesPerLine, lines);
        if (reset != 0)
            Throw_(reset);
    } catch (const LException& e) {
        // The error is set after the clean-up, so that it is the last one stored when it is
        // returned.
        FinishScan();
        SetScanError(short(e.GetErrorCode()));
    }
    // Not simply 0 on the normal path: a cancel set from another thread meanwhile is returned as
    // well.
    return GetScanError();
}

namespace {

// What the calling thread and the calibration worker share: the record, and whether the
// worker has finished (set by the worker last, read by the caller's poll).
struct CalibrationRun {
    SExeCalibParam* record;
    std::atomic<bool> keeping{false}; // the worker keeps the time
    std::atomic<bool> finished{false};
};

} // namespace

// Runs the calibration on a worker thread so that this thread can go on serving window events, and
// returns only when the worker has ended. The result travels through the scan's error, not through
// the thread's return value.
short CDevScanner::DoCalibrationForScanFlow(SExeCalibParam& record) {
    pthread_mutex_t lock;
    record.device = this;
    // The lock lives in this call's frame, so record.lock must not be used after the return.
    record.lock = &lock;
    short status = 0;
    if (pthread_mutex_init(&lock, nullptr) != 0) {
        SetScanError(kGeneralErr);
        return GetScanError();
    }
    // The caller knows the worker has started before it polls: the worker reports its end
    // through this flag, which exists before the thread does, and the caller joins it.
    CalibrationRun run{&record};
    pthread_t worker;
    const bool started =
        pthread_create(&worker, nullptr,
                       [](void* arg) -> void* {
                           auto* r = static_cast<CalibrationRun*>(arg);
                           {
                               // On simulated time the driver's waits move the clock, and
                               // the caller's pauses while it serves events follow them.
                               fv::clock::ScopedTimeKeeper keeper;
                               r->keeping.store(true, std::memory_order_release);
                               ExecuteCalibration(r->record);
                               // Told while still keeping the time: once the worker lets go,
                               // the caller's polls would move the clock on their own.
                               r->finished.store(true, std::memory_order_release);
                           }
                           return nullptr;
                       },
                       &run) == 0;
    if (!started) {
        status = kGeneralErr;
    } else {
        // Until the worker keeps the time, a pause here would move the clock on its own.
        while (!run.keeping.load(std::memory_order_acquire) &&
               !run.finished.load(std::memory_order_acquire))
            std::this_thread::yield();
        Delay(30, nullptr);
        // CancelDriverWaits is asked again on each round until it reports true, and then no more.
        bool cancelPassed = false;
        while (!run.finished.load(std::memory_order_acquire)) {
            // A calibration runs for seconds: its end is seen within the wait, an event (the
            // window's Cancel among them) at once; waking every millisecond only cost CPU.
            CFVWindow::ProcessEvent(kCalibrationEventWait);
            // A cancel that came while no driver operation was under way (the worker between
            // its look at the scan's error and the driver's call) goes to the driver once its
            // operation runs.
            if (!cancelPassed && GetScanError() == userCanceledErr)
                cancelPassed = CancelDriverWaits();
        }
        // The worker uses the run record and the lock, both in this frame, so it must have ended
        // before either goes away.
        pthread_join(worker, nullptr);
    }
    pthread_mutex_destroy(&lock);
    // Only a thread that could not be started is recorded here; a failed calibration was already
    // stored by ExecuteCalibration.
    if (status != 0)
        SetScanError(status);
    return GetScanError();
}

// Body of the worker: runs one driver calibration and leaves a failure as the device's scan error.
// The returned pointer is always null and tells nothing.
void* CDevScanner::ExecuteCalibration(void* param) {
    auto* record = static_cast<SExeCalibParam*>(param);
    short status = 0;
    if (!record || !record->device || !record->lock) {
        status = kGeneralErr;
    } else {
        // A scan that already has an error, such as an early cancel, is not calibrated at all.
        status = record->device->GetScanError();
        if (status == 0) {
            if (pthread_mutex_lock(record->lock) != 0) {
                status = kGeneralErr;
            } else {
                status = exec_DoCalibration(uint8_t(record->target), uint8_t(record->kind),
                                            record->value);
                pthread_mutex_unlock(record->lock);
                // A driver status of 162 passes here just as it does in MustPass.
                if (status == 162)
                    status = 0;
            }
        }
    }
    // A cancel the user asked for stays the scan's error: the driver's own "cancelled" that
    // it brings about is no fault to show.
    if (status != 0 && record && record->device &&
        record->device->GetScanError() != userCanceledErr)
        record->device->SetScanError(status);
    return nullptr;
}

// The calibration of all classes, run on the calling thread and without step reports. For visible
// film it sends target 1, kind 2 and value 0. It needs an open driver, and it switches and warms
// the lamp first.
short CDevScanner::DoCalibration() {
    try {
        tagTPUParameter mode{};
        MustPass(exec_GetTPUMode(&mode));
        MakeTPUParam(mode);
        WarmUpLamp(mode, false);
        unsigned short target = 0, kind = 0, value = 0;
        GetDoCalibPram(kCalibAllClasses, &target, &kind, &value, -1);
        MustPass(exec_DoCalibration(uint8_t(target), uint8_t(kind), value));
        return 0;
    } catch (const LException& e) {
        return short(e.GetErrorCode());
    }
}

short CDevScanner::ChangeTheLamp(bool film, unsigned long filmType, unsigned char checkOnly) {
    StDisableCommandRetry noRetry;
    try {
        tagTPUParameter mode{};
        MustPass(exec_GetTPUMode(&mode));
        // Only film needs the adapter; a change to the flatbed lamp goes ahead without one.
        if (film && mode.bytes[0] == 0)
            Throw_(kNoFilmAdapter);
        // A mere check ends before mScanInfo or the lamp is changed.
        if (checkOnly)
            return 0;
        // MakeTPUParam takes film, pass and film type from mScanInfo, so these are set before it
        // is called.
        mScanInfo.film = film ? 1 : 0;
        mScanInfo.infraredPass = 0;
        mScanInfo.filmType = uint32_t(filmType);
        MakeTPUParam(mode);
        // Only starts the change. The status is not looked at, since busy or warming up is a
        // normal answer here; WarmUpTheLamp does the waiting.
        exec_SetTPUMode(&mode);
        return 0;
    } catch (const LException& e) {
        FinishScan();
        return short(e.GetErrorCode());
    }
}

short CDevScanner::WarmUpTheLamp() {
    StDisableCommandRetry noRetry;
    try {
        tagTPUParameter mode{};
        MustPass(exec_GetTPUMode(&mode));
        MakeTPUParam(mode);
        // The driver answers busy while the carriage goes to the new lamp's place, then
        // warming up until the lamp is steady.
        uint8_t status = exec_SetTPUMode(&mode);
        const UInt32 first = TickCount();
        // Unlike WarmUpLamp, this also waits while the driver is busy, and it neither reports
        // steps nor looks for a cancel.
        while (status == kWarmingUp || status == kLLDStatusBusy) {
            // At the limit the loop ends with the waiting status still set, and MustPass raises
            // it.
            if (TickCount() - first >= kWarmUpLimitTicks)
                break;
            Delay(kWarmUpPollTicks, nullptr);
            status = exec_SetTPUMode(&mode);
        }
        MustPass(status);
        return 0;
    } catch (const LException& e) {
        return short(e.GetErrorCode());
    }
}

// Delivers the next band. Near the end it reads only what is left: with a height of 1000, 980
// lines read and 50 asked for, 20 are read. The filter still gets the full 50 as its goal, so that
// it can hand out rows it has held back.
short CDevScanner::ContinueScan(long lines, unsigned char* dst) {
    if (GetScanError() != 0)
        return GetScanError();
    long n = lines;
    const double height = mScanInfo.height;
    if (double(mLinesRead) + double(lines) > height)
        n = std::max<long>(0, long(height - double(mLinesRead)));
    // With no lines left the driver is not called, but the filter below still runs and can empty
    // itself.
    short status = n > 0 ? ReadScan(n, dst) : 0;
    if (status == 0)
        status = DoFilterApply(n, dst, lines);
    return status;
}

// `dst` must hold `lines` rows of mScanInfo.rowBytes. Statuses 162 and 164 count as success; any
// other failure is shown here, so callers only pass it on.
short CDevScanner::ReadScan(long lines, unsigned char* dst) {
    uint8_t done = 0;
    short status = exec_ReadScan(&done, dst, uint32_t(lines) * mScanInfo.rowBytes);
    if (status == 164 || status == 162)
        status = 0;
    if (status != 0)
        ShowMessage(status, nullptr, 0, 1);
    mLinesRead += uint32_t(lines);
    return status;
}

// Opens the filter for the current scan, if the table has one. Finding none is no error: mFilter
// stays null and DoFilterApply leaves the bands as they are.
short CDevScanner::DoFilterOpen() {
    DoFilterClose();
    uint32_t kind = 1;
    if (mScanInfo.film)
        kind = mScanInfo.filmType == 1 || mScanInfo.filmType == 3 ? 3 : 2;
    const SFilterRow* row = nullptr;
    for (const SFilterRow& r : sFilterParam) {
        if (r.enabled && r.kind == kind && r.xResolution == mScanInfo.xResolution &&
            r.yResolution == mScanInfo.yResolution) {
            row = &r;
            break;
        }
    }
    if (!row || mScanInfo.scanClass == 0)
        return 0;
    // The non-throwing form turns a lack of memory into a status, which this method's callers
    // expect.
    mFilter = new (std::nothrow) CFilter;
    if (!mFilter)
        return memFullErr;
    const uint32_t channels = mScanInfo.scanClass == 1 ? 1 : 3;
    // Three channels at 48 bits give 2 bytes a sample and 6 a pixel; 24 bits give 1 and 3. Gray at
    // 16 bits gives 2 and 2.
    const uint32_t bytesPerSample = (mScanInfo.scanBits / channels) / 8;
    const uint32_t bytesPerPixel = channels * (bytesPerSample == 2 ? 2 : 1);
    // A negative size becomes 0, because casting a negative double to an unsigned type is
    // undefined.
    const double width = mScanInfo.width > 0 ? mScanInfo.width : 0;
    const double height = mScanInfo.height > 0 ? mScanInfo.height : 0;
    // The kernel is passed by address; the table is static, so it outlives the filter.
    SFilterImageInfo info{mScanInfo.rowBytes, uint32_t(width), uint32_t(height), bytesPerPixel,
                          &row->param};
    return mFilter->Initialize(info);
}

// Filters a band in place and tries to fill it to `wanted` rows, for which `dst` must have room.
// The filter may keep a row back, so the output can lag behind the input and is topped up with
// further lines.
short CDevScanner::DoFilterApply(long lines, unsigned char* dst, long wanted) {
    if (!mFilter)
        return 0;
    const uint32_t rowBytes = mScanInfo.rowBytes;
    short status = 0;
    long out = 0;
    // Feeds the row at `row` to the filter in place; a row given back moves to the next
    // output position.
    auto feed = [&](unsigned char* row) {
        // The filter sets the count to tell whether it gave a row back; only a count of 1 produces
        // output.
        unsigned long count = 1;
        status = mFilter->DoExecuteFilter(row, &count);
        if (status == 0 && count == 1) {
            unsigned char* target = dst + size_t(out) * rowBytes;
            // Output never runs ahead of input, so the move cannot overwrite a row still to be
            // fed. If row 0 gives nothing back, the result of row 1 moves to place 0.
            if (target != row)
                std::memmove(target, row, rowBytes);
            ++out;
        }
    };
    for (long i = 0; i < lines && status == 0; ++i)
        feed(dst + size_t(i) * rowBytes);
    // If 16 rows went in and 15 came out, one more line is read into place 15 and fed. This
    // repeats until the band is full, the filter runs dry or a step fails.
    while (status == 0 && out < wanted) {
        unsigned char* next = dst + size_t(out) * rowBytes;
        const long before = out;
        if (double(mLinesRead) < mScanInfo.height) {
            // Calls ReadScan directly, which also counts the line in mLinesRead, so the next
            // ContinueScan starts after it.
            status = ReadScan(1, next);
            if (status == 0)
                feed(next);
        } else {
            feed(next);
            // A filter that holds nothing more gives nothing back: the scan is done.
            if (status == 0 && out == before)
                break;
        }
    }
    return status;
}

void CDevScanner::DoFilterClose() {
    delete mFilter;
    // Null marks the filter as absent for DoFilterApply and lets this method be called again
    // without deleting twice.
    mFilter = nullptr;
}

void CDevScanner::FinishScan() {
    // During a multi-scan item the driver's scan is not stopped here, and no data is fetched.
    if (mScanning && !mMultiScanItem) {
        exec_StopScan();
        if (mScanInfo.film == 1 && mPreview) {
            tagsAgParameter ag{};
            // If the query fails, the values of the preceding film preview stay in place.
            if (exec_GetAGData(&ag) == 0) {
                for (uint32_t i = 0; i < kAGDataWords; ++i)
                    mUploadAGData[i] = GetDwordIntel(ag.bytes + 4 * i);
            }
        }
    }
    DoFilterClose();
    // The base class comes last, after its scan state has been used in the tests above.
    CScanner::FinishScan();
}

// Scans one area in a single band: sets up the request, starts the scan, reads every line and
// finishes. `dst` must hold all rows of the area, which is given in pixels at `resolution`.
short CDevScanner::GetBasicImage(unsigned char* dst, const TRect<uint32_t>& area, long resolution,
                                 unsigned char calibrate, EColorMode colorMode) {
    StStopMainThread stopMain(CThread::GetMainThreadID());
    SScanParam request{};
    request.xResolution = request.yResolution = float(resolution);
    request.area = TRect<double>(area);
    const bool gray = IsGrayMode(colorMode);
    request.scanClass = request.outputClass = gray ? 1 : 2;
    request.scanBits = request.outputBits = gray ? 8 : 24;
    // 3 switches dust removal off, as in GetActualResolution.
    request.dustRemoval = 3;
    request.threshold = 128;
    request.calibrateEveryScan = calibrate ? 1 : 0;
    // BasicScan builds its driver records from the stored settings, so they are set first.
    SetScanParam(&request, true, 0, 0);
    short status = BasicScan(calibrate);
    if (status != 0)
        return status;
    status = ContinueScan(long(area.Height()), dst);
    if (status != 0)
        return status;
    FinishScan();
    return 0;
}

void CDevScanner::AutoDetectAbortCheck(short step, void* dialog, unsigned char* cancel) {
    // Step -1 never cancels. With no dialog the flag stays as ReportStep set it, at 0.
    if (dialog && cancel && step != -1)
        *cancel = static_cast<CAbortDialog*>(dialog)->IsAbort() ? 1 : 0;
}

// Checks the flatbed by scanning a planned area and giving the image to the check library. Returns
// 2 when the check answers 1, 1 when it answers 0, and 0 for any other answer or after an error,
// which is shown.
long CDevScanner::AutoDetectImage() {
    try {
        unsigned long resolution = (unsigned long)GetDPI(kDefaultResPreview, 0);
        // Set before GetPreScanDPI, which would otherwise follow its film rules. For the flatbed,
        // a default of 200 becomes 300.
        mScanInfo.film = 0;
        GetPreScanDPI(resolution, -1, 0);
        unsigned char name[300] = {};
        GetDeviceName(name);
        const uint32_t input[4] = {uint32_t(resolution), mBasicXResolution, mFlatbedWidth,
                                   mFlatbedHeight};
        SFBcheckScanArea plan{};
        if (int err = FBCheckCalcScanArea(reinterpret_cast<const char*>(name), input, &plan))
            Throw_(err);
        const uint32_t x = plan.pixels[0], y = plan.pixels[1];
        const uint32_t width = plan.pixels[2], height = plan.pixels[3];
        const TRect<uint32_t> area(x, y, x + width, y + height);
        const uint32_t bytesPerPixel = plan.colorMode == 3 ? 3 : 1;
        // The first factor is widened so that the whole product is computed as size_t. An area of
        // 850 by 1170 in colour takes 2983500 bytes.
        const size_t bytes = size_t(width) * bytesPerPixel * height;
        // The owner frees the block with kDisposePtr on every way out, raised errors included.
        std::unique_ptr<char, void (*)(char*)> buffer(kNewPtr(long(bytes)), kDisposePtr);
        if (!buffer) {
            // An allocation can fail with no error recorded; memFullErr then stands in, so that 0
            // is never raised.
            const OSErr err = MemError();
            Throw_(err != noErr ? err : OSErr(memFullErr));
        }
        short dialogError = 0;
        CAbortDialog dialog(kAbortDialog, &dialogError, 1, kAbortPane, 0);
        if (dialogError != 0)
            Throw_(dialogError);
        if (LWindow* window = dialog.GetWindow()) {
            if (LPane* text = window->FindPaneByID(kAutoDetectTextPane)) {
                Str255 line{};
                GetIndString(line, kAutoDetectTextList, 1);
                text->SetDescriptor(line);
            }
        }
        // The callback gets the address of a local dialog, so it must be removed before the dialog
        // goes out of scope.
        SetScanCallbackProc(AutoDetectAbortCheck, &dialog);
        const short scanned = GetBasicImage(reinterpret_cast<unsigned char*>(buffer.get()), area,
                                            long(resolution), 0,
                                            plan.colorMode == 3 ? kColor8Mode : kGray8Mode);
        SetScanCallbackProc(nullptr, nullptr);
        if (scanned != 0)
            Throw_(scanned);
        // The rows are described as packed, with no padding: 850 pixels in colour make 2550 bytes.
        const SFBcheckImage image{width, width * bytesPerPixel, height, uint32_t(resolution),
                                  plan.colorMode, reinterpret_cast<const uint8_t*>(buffer.get())};
        uint16_t result = 0;
        if (int err = FBCheckExecute(reinterpret_cast<const char*>(name), &image, &result))
            Throw_(err);
        return result == 1 ? 2 : result == 0 ? 1 : 0;
    } catch (const LException& e) {
        // An error raised while the callback was still set skips the removal above, so it is
        // removed here too.
        SetScanCallbackProc(nullptr, nullptr);
        ShowMessage(short(e.GetErrorCode()), nullptr, 0, 1);
        return 0;
    }
}
