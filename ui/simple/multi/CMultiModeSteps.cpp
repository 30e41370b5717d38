// The multi-photo mode's step machine, its answers to the host's pending-transfer requests, the
// capabilities it keeps across a run and its progress display.
#include "core/controller/ControllerCommands.h"
#include "core/support/StringLists.h"
#include "ui/simple/CMultiMode.h"

#include "classlib/LControl.h"
#include "classlib/LException.h"
#include "classlib/LStaticText.h"
#include "classlib/LWindow.h"
#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/messages/ShowMessage.h"
#include "core/params/ToneDataFiles.h"
#include "core/support/CCommonRoutine.h"
#include "core/twain/tpm.h"
#include "imaging/regions/CMultiCropThread.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/threads/CScanThread.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "ui/main/window/SMultiCropCommand.h"
#include "ui/simple/multi/CMultipleAttachment.h"
#include "ui/simple/multi/MultiCaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

using namespace multicaps;

namespace {

constexpr CommandT kCmdStart = 'MlSn';
constexpr SInt16 kProgressTexts = 17051;
constexpr PaneIDT kProgressBar = 'Prog';
constexpr PaneIDT kProgressCaption = 'MuTx';
// The required-file bits of the three settings files of the photo search.
constexpr unsigned long kMultiCropFileBit = 0x10000;
constexpr unsigned long kThresholdFileBit = 0x40000;
constexpr unsigned long kBinalizeFileBit = 0x80000;

// The number of integer conversions in a format, or -1 when it holds anything else but "%%".
int IntegerConversions(const std::string& format) {
    // Each percent sign must open either "%d" or "%%". A width or another type, as in "%5d" or
    // "%s", gives -1, so "%d of %d" counts 2 and "100%%" counts 0.
    int count = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        // A lone percent sign at the very end is an incomplete conversion and rejects the whole
        // format.
        if (i + 1 >= format.size())
            return -1;
        const char next = format[i + 1];
        if (next == '%') {
            ++i;
        } else if (next == 'd') {
            ++count;
            ++i;
        } else {
            return -1;
        }
    }
    return count;
}

// The first attachment of a host, before which the mode's own go.
LAttachment* FirstOf(const LAttachable& host) {
    const TArray<LAttachment*>& list = host.GetAttachments();
    // The list counts from 1, so the first attachment is list[1]. An empty host gives null, and
    // there is then nothing to go before.
    return list.GetCount() > 0 ? list[1] : nullptr;
}

void ToPascal(const std::string& text, Str255 out) {
    // A Pascal string keeps its length in one byte, so longer text is cut at 255 bytes, which with
    // the length byte fills the Str255 exactly.
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(out + 1, text.data(), n);
}

SChosenFrame ChosenFrame(CImage* image, const double (&monitorGamma)[4]) {
    SChosenFrame frame;
    frame.image = image;
    std::copy(std::begin(monitorGamma), std::end(monitorGamma), std::begin(frame.monitorGamma));
    return frame;
}

} // namespace

CMultiMode::CMultiMode() {
    // The area resolution starts at the scanner's default preview resolution. The fallback to 75
    // keeps it from being zero until SetMultiCropParam brings the resolution the areas were drawn
    // at.
    mAreaResolution = uint32_t(CScanner::GetDPI(kDefaultResPreview, 0));
    if (mAreaResolution == 0)
        mAreaResolution = 75;
}

CMultiMode::~CMultiMode() {
    // The periodical is stopped before the buffers and the worker go. The capability block is
    // freed separately because FreeBuffer runs between runs and leaves that block in place.
    StopRepeating();
    FreeBuffer();
    FreeCapDataBuff();
}

short CMultiMode::Initialize() {
    short err = 0;
    try {
        CIop* iop = CIop::GetIop();
        ThrowIfNil_(iop);
        mScanner = iop->GetScanner();
        ThrowIfNil_(mScanner);
        // Commands the mode issues ('Scan') reach the controller.
        SetSuperCommander(iop);
        // A scanner without a scan thread is accepted and simply gets no scan attachment, whereas
        // a missing controller or scanner fails the initialization.
        if (CScanThread* thread = mScanner->GetScanThread()) {
            auto* scan = new CMultipleScanAttachment(*this);
            thread->AddAttachment(scan, FirstOf(*thread), true);
        }
        mAttachment = new CMultipleAttachment(*this);
        iop->AddAttachment(mAttachment, FirstOf(*iop), true);
        // The returned code is turned into an exception here, so a failed allocation leaves
        // through the same catch and message as the other failures.
        ThrowIfError_(AllocateCapDataBuff());
    } catch (const LException& e) {
        err = short(e.GetErrorCode());
    } catch (...) {
        // Any exception that is not an LException carries no code of its own and is reported as a
        // lack of memory.
        err = memFullErr;
    }
    if (err != 0)
        ShowMessage(err, nullptr, false, true);
    return err;
}

Boolean CMultiMode::ObeyCommand(CommandT command, void* param) {
    if (command == kCmdStart) {
        DoMultipleMode(kStepStart, nullptr);
        return true;
    }
    return LCommander::ObeyCommand(command, param);
}

void CMultiMode::ListenToMessage(MessageT message, void* param) {
    if (message == kMultiCropPictureMessage && param)
        SetCorrectSlantImage(static_cast<const SMCImageInfo*>(param), true);
}

void CMultiMode::SpendTime(const EventRecord&) {
    // Stops the periodical on a scanner error or once the worker is done. RunSlantCorrection waits
    // on IsRepeating, so this is what ends its loop.
    if ((mScanner && mScanner->GetScanError() != 0) || IsFinishMultiThread())
        StopRepeating();
}

// Copies the areas one by one, so the caller's record and list need not outlive the call. A null
// record changes nothing, while a record without areas leaves the list empty.
void CMultiMode::SetMultiCropParam(const SMultiCropParam* param) {
    if (!param)
        return;
    mAreaResolution = param->resolution;
    mAreas.RemoveAllItemsAfter(0);
    if (param->areas)
        for (ArrayIndexT i = 1; i <= ArrayIndexT(param->areas->GetCount()); ++i)
            mAreas.AddItem((*param->areas)[i]);
    mSelfAdjust = param->selfAdjust;
    // Areas are counted from 1, and 0 means that none is current, which is how FreeBuffer leaves
    // it.
    mCurrentArea = 1;
}

short CMultiMode::ScanError() const {
    return mScanner ? mScanner->GetScanError() : 0;
}

void CMultiMode::SetScanErrorOnce(short code) {
    // The first error wins: a code already in the scanner is kept, so a later, more general
    // failure can't hide the cause.
    if (mScanner && mScanner->GetScanError() == 0)
        mScanner->SetScanError(code);
}

// ---- Derived states --------------------------------------------------------------------------

bool CMultiMode::IsMultiPreScanning() const {
    // The mode bits pile up during a run, so kPreScan may still be set while the slant is
    // corrected. The kSlant bit therefore has to be tested first.
    if (mMode & kSlant)
        return false;
    // Run kind 0 counts the preview pass as its prescan. Run kind 1, started from the main
    // window's areas, has kAreaScan tested instead.
    return mRunKind == 0 ? (mMode & kPreScan) != 0 : (mMode & kAreaScan) != 0;
}

bool CMultiMode::IsMultiScanEnd() const {
    return IsTransferImage() && mCurrentArea == GetMaxBlockNum();
}

bool CMultiMode::IsCloseProgress() const {
    if (Cap(ICAP_LIGHTPATH) == 1)
        return IsTransferImage() || IsMultiPreScanning();
    return IsTransferImage();
}

bool CMultiMode::IsFinishMultiThread() const {
    // A worker that does not exist counts as finished, so nothing waits for a thread that was
    // never made or has been deleted.
    return !mWorker || mWorker->GetState() == 1;
}

// ---- The step dispatcher ---------------------------------------------------------------------

void CMultiMode::DoMultipleMode(unsigned short code, void* param) {
    // The steps call back into this dispatcher to move on, so a run nests: start calls prescan,
    // which calls block selection, before the first call returns. Code after such a call runs when
    // the later steps have already changed the state, which is why the handlers end with it.
    switch (code) {
    case kStepStart:
        OnStartMultiScan();
        break;
    case kStepPreScan:
        OnMultiPreScan();
        break;
    case kStepBlockSelection:
        OnBlockSelection();
        break;
    case kStepAreaScan:
        OnMultiScan();
        break;
    case kStepCorrectSlant:
        OnCorrectSlant();
        break;
    case kStepTransfer:
        OnTransferImage();
        break;
    case kStepCancel:
        OnCancelMultiScan();
        break;
    case kStepExit:
        OnExitMultiScan();
        break;
    case kStepMultiCrop:
        OnMultiCropScan(param);
        break;
    case kStepReserved:
        OnMultiScanReserved();
        break;
    default:
        // 0x1009 is the film variant's; 0x100A to 0x100F and the rest mean nothing here.
        break;
    }
}

void CMultiMode::OnStartMultiScan() {
    // Only a run with the user interface starts from a clean state here. Without it, the transfer
    // count and whatever is already set up stay as they are.
    if (!IsUIOff()) {
        iopcaps::SetXferCount(-1);
        DoResetMultiMode();
    }
    // The plain assignment drops the bits of an earlier run. Later steps add theirs with
    // SetMultiMode.
    mMode = kRunStarted;
    if (IsUIOff())
        mMode |= kNoUIRun;
    // The capabilities are saved before the prescan step begins to change them, so that the end of
    // the run can put them back.
    GetSavedCapabilities();
    const short err = CheckNecessaryFiles();
    if (err != 0) {
        if (mScanner)
            mScanner->SetScanError(err);
        ShowMessage(err, nullptr, false, true);
        MultiExitDriver();
        return;
    }
    DoMultipleMode(kStepPreScan, nullptr);
}

void CMultiMode::OnMultiPreScan() {
    SetMultiMode(kPreScan, true);
    SetCap(kCapMultiPhotoMode, 1);
    const short err = DoMultiScan();
    if (err == 0) {
        DoMultipleMode(kStepBlockSelection, nullptr);
        return;
    }
    SetScanErrorOnce(err);
    // A cancel can arrive as the TWAIN code or as the Mac error, and both lead to the cancel step.
    // Other errors go straight to MultiExitDriver.
    if (err == TWRC_CANCEL || err == userCanceledErr) {
        SetCap(kCapMultiPhotoMode, 0);
        DoMultipleMode(kStepCancel, nullptr);
    } else {
        MultiExitDriver();
    }
}

void CMultiMode::OnMultiScan() {
    SetMultiMode(kAreaScan, true);
    SetCap(kCapMultiPhotoMode, 1);
    const short err = DoMultiScan();
    // The window is closed before the result is looked at, so success, cancel and failure all
    // leave without it.
    if (CIop* iop = CIop::GetIop())
        iop->CloseProgressWindow();
    if (err != 0) {
        // The scanner's own error is asked as well as the result, since a user's cancel may be
        // recorded there while the scan returns another code.
        if (ScanError() == userCanceledErr || err == TWRC_CANCEL || err == userCanceledErr) {
            SetScanErrorOnce(userCanceledErr);
            DoMultipleMode(kStepExit, nullptr);
        } else {
            SetScanErrorOnce(err);
            MultiExitDriver();
        }
        return;
    }
    // Without a user interface the run goes straight on to the slant correction. With one it parks
    // in the reserved step, and the next MultiScanStart or DoEventAction picks it up through the
    // kReserved bit.
    DoMultipleMode(IsUIOff() ? kStepCorrectSlant : kStepReserved, nullptr);
}

void CMultiMode::OnCorrectSlant() {
    SetMultiMode(kSlant, true);
    mCorrected = 0;
    short err = 0;
    try {
        CIop* iop = CIop::GetIop();
        // A progress window that is still open is reused and set back to zero. Otherwise the
        // indicators are switched on first and then the window is created.
        if (LWindow::FindWindowByID(kProgressDialogID)) {
            InitializeProgressWindow(true);
        } else {
            MultiCreateProgress();
            if (iop)
                iop->CreateProgressWindow(true);
        }
        err = RunSlantCorrection();
        // The correction may return success while the scanner has recorded an error, so both must
        // be clear before the transfer step.
        if (err == 0)
            err = ScanError();
    } catch (const LException& e) {
        err = short(e.GetErrorCode());
        ShowMessage(err, nullptr, false, true);
    } catch (...) {
        err = memFullErr;
        ShowMessage(err, nullptr, false, true);
    }
    // The image block is released on success and failure alike, before the next step or the exit.
    ReplaceImageBuffer(nullptr);
    if (err != 0) {
        SetScanErrorOnce(err);
        MultiExitDriver();
        return;
    }
    DoMultipleMode(kStepTransfer, nullptr);
}

short CMultiMode::RunSlantCorrection() {
    short err = CreateAndStartThread();
    if (err != 0)
        return err;
    // The worker runs while the controller's idle pass yields to it; the periodical stops
    // once it is done or the scanner reports an error.
    CIop* iop = CIop::GetIop();
    // This wait keeps the call synchronous while the worker gets its time from the controller's
    // idle pass, or from a plain yield when there is no controller. SpendTime is called by hand in
    // each round, so the end condition is checked even if the idle pass does not reach it.
    while (IsRepeating()) {
        if (iop)
            iop->Idle(nullptr);
        else
            CThread::Yield(nullptr);
        EventRecord event{};
        SpendTime(event);
    }
    return ScanError();
}

void CMultiMode::OnTransferImage() {
    SetMultiMode(kTransfer, true);
    SetCap(kCapMultiPhotoMode, 1);
    const short err = SetScanCapability();
    if (err != 0) {
        // Unlike SetScanErrorOnce, this overwrites an earlier error, so the cancel test that
        // follows sees the code just returned.
        if (mScanner)
            mScanner->SetScanError(err);
        if (ScanError() == userCanceledErr) {
            if (CIop* iop = CIop::GetIop())
                iop->CloseProgressWindow();
            tpm::SetState(eTwainState_Cancelled);
            DoMultipleMode(kStepCancel, nullptr);
        } else {
            MultiExitDriver();
        }
        return;
    }
    if (IsApplyProcessCommand()) {
        // The count is set to the current area before the command is sent. IsApplyProcessCommand
        // refuses a positive count equal to the current area, so the same area is not asked for
        // twice.
        iopcaps::SetXferCount(int16_t(mCurrentArea));
        ProcessCommand(kCmdScan, nullptr);
    }
}

void CMultiMode::OnCancelMultiScan() {
    // A run started with the user interface only gives back its buffers and settings and records
    // the cancel, leaving the driver open. Other runs go through the exit step, which decides
    // about closing.
    if (!IsUIOff() && (mMode & kRunStarted)) {
        FreeBuffer();
        PutSavedCapabilities();
        SetScanErrorOnce(userCanceledErr);
        return;
    }
    DoMultipleMode(kStepExit, nullptr);
}

void CMultiMode::OnExitMultiScan() {
    FreeBuffer();
    PutSavedCapabilities();
    mCorrected = 0;
    mRunKind = 0;
    if (!IsRequireCloseDriver()) {
        ShowUIWindow();
        SetCap(kCapMultiPhotoMode, 0);
    } else {
        MultiExitDriver();
    }
}

void CMultiMode::OnMultiCropScan(void* param) {
    // Once the host has been told that an image is ready, the run it was told of is the one it
    // transfers: the source may announce an image only from the enabled state, and starting
    // the run afresh would hand the host the frames again while it is fetching them. A second
    // Scan while the frames are being prepared or transferred is therefore ignored.
    const ETwainState state = tpm::GetState();
    // This test must come before the record is looked at, because DoResetMultiMode further down
    // would free the areas of the run in progress and set the state back to enabled.
    if (state == eTwainState_XferReady || state == eTwainState_Transferring)
        return;
    // The film frames checked in the reduced window or in the main window's thumbnails are the
    // film mode's to scan, cut from the preview they came with.
    if (const auto* chosen =
            TakeMultiCropRecord<SMultiCropReduced>(param, kMultiCropFromReduced)) {
        // Frames without an image are skipped, and when none is left no scan is started. The gamma
        // values are copied into each entry, so the list does not lean on the record for them.
        std::vector<SChosenFrame> images;
        for (ArrayIndexT n = 1; chosen->frames && n <= ArrayIndexT(chosen->frames->GetCount()); ++n)
            if (const SMultiCropFrame& frame = (*chosen->frames)[n]; frame.image)
                images.push_back(ChosenFrame(frame.image, frame.monitorGamma));
        if (!images.empty())
            StartChosenFrames(images, chosen->preview, false);
        return;
    }
    if (const auto* chosen =
            TakeMultiCropRecord<SThumbnailScanParam>(param, kMultiCropFromFilm)) {
        // The same selection for the thumbnails' record, whose frames are a plain range instead of
        // a list counted from 1. The last argument tells StartChosenFrames which of the two
        // windows they came from.
        std::vector<SChosenFrame> images;
        if (chosen->frames)
            for (const SThumbnailScanFrame& frame : *chosen->frames)
                if (frame.image)
                    images.push_back(ChosenFrame(frame.image, frame.monitorGamma));
        if (!images.empty())
            StartChosenFrames(images, chosen->preview, true);
        return;
    }
    // Only the scanning window's own record is taken; another sender's record (or none) starts
    // no run, since there would be no frames to scan.
    const auto* record =
        TakeMultiCropRecord<SMultiCropMainWindow>(param, kMultiCropFromMainWindow);
    if (!record || !record->polygons || record->polygons->GetCount() == 0)
        return;
    iopcaps::SetXferCount(-1);
    // The reset comes first because it clears the run kind, the saved flag and the area list.
    // Setting the run kind, saving the capabilities or copying the areas before it would be
    // undone.
    DoResetMultiMode();
    mRunKind = 1;
    GetSavedCapabilities();
    mMode = 0;
    // The record lives only on the stack, which is enough because SetMultiCropParam copies the
    // areas into the mode's own list.
    const SMultiCropParam crop{record->previewDpi, record->polygons, record->skipAdjust};
    SetMultiCropParam(&crop);
    GotoScan(false);
}

void CMultiMode::OnMultiScanReserved() {
    SetCap(kCapMultiPhotoMode, 1);
    SetMultiMode(kReserved, true);
}

void CMultiMode::DoResetMultiMode() {
    FreeBuffer();
    // Dropping the flag does not restore anything. It forgets the earlier snapshot, so the next
    // GetSavedCapabilities takes a new one from the present values.
    mCapsSaved = 0;
    mCorrected = 0;
    mRunKind = 0;
    SetCap(kCapMultiPhotoMode, 0);
    // Back in the enabled state, the guard at the top of OnMultiCropScan lets a new run begin.
    tpm::SetState(eTwainState_Enabled);
}

// ---- What the attachments ask ----------------------------------------------------------------

bool CMultiMode::MultiScanStart() {
    // The result is false whenever the mode has started a scan or a step itself, and true when
    // none of its states applies. Clearing the mode here uses up the pending answer, so one answer
    // starts one scan.
    if (mMode & kPendingAnswered) {
        mMode = 0;
        // MultiGetPendingXfer has put the capabilities back after the previous area, so they are
        // saved again before the next one changes them.
        GetSavedCapabilities();
        GotoScan(true);
        return false;
    }
    if (IsUIOff() && mMode == 0) {
        DoMultipleMode(kStepStart, nullptr);
        return false;
    }
    if (mMode & kReserved) {
        GotoScan(true);
        return false;
    }
    return true;
}

void CMultiMode::DoEventAction(const EventRecord* event) {
    if (!event || !IsApplyProcessCommand())
        return;
    // Without a current area the count is 1, since a count of 0 would pass the test in
    // IsApplyProcessCommand again and repeat the command.
    const int16_t count = int16_t(mCurrentArea == 0 ? 1 : mCurrentArea);
    if ((mMode & kPendingAnswered) || (IsUIOff() && !(mMode & kNoUIRun)) ||
        (mMode & kReserved)) {
        iopcaps::SetXferCount(count);
        ProcessCommand(kCmdScan, nullptr);
    }
}

bool CMultiMode::IsApplyProcessCommand() const {
    // A count of zero or less means that no area has been asked for yet. After that the command
    // goes out only when the current area has moved on: with count 1 and area 2 it is allowed,
    // with count 2 and area 2 it is not.
    const int32_t count = iopcaps::GetXferCount();
    if (count <= 0)
        return true;
    return mCurrentArea != 0 && int32_t(mCurrentArea) != count &&
           !tpm::IsPermitted(eAsk_NotAdobeNorImageCapture, nullptr);
}

bool CMultiMode::MultiGetPendingXfer(unsigned short* count) {
    SetMultiMode(kPendingAnswered, true);
    PutSavedCapabilities();
    mCorrected = 0;
    // Whether more areas follow is decided before the step forward. With 3 areas and area 1 just
    // done, more is true, the current area becomes 2 and the count is 3 - 2 + 1 = 2. After area 3
    // more is false, and the run is cleared.
    const bool more = mCurrentArea < GetMaxBlockNum();
    ++mCurrentArea;
    CIop* iop = CIop::GetIop();
    // The controller knows whether the user cancelled. Without it, any scanner error ends the run.
    const bool cancelled = iop ? iop->IsScanCancel() : ScanError() != 0;
    if (more && !cancelled) {
        if (count)
            *count = static_cast<unsigned short>(GetMaxBlockNum() - mCurrentArea + 1);
        return false;
    }
    // The question about closing reads the current area, so it has to be asked before FreeBuffer
    // sets that to 0.
    if (cancelled && IsRequireCloseDriver())
        MultiExitDriver();
    SetCap(kCapMultiPhotoMode, 0);
    mRunKind = 0;
    FreeBuffer();
    return true;
}

short CMultiMode::MultiGetPendingGet(unsigned short* count) const {
    // The current area is included in the count: at area 2 of 3 the answer is 2. Nothing moves
    // forward here, so it may be asked repeatedly.
    if (count)
        *count = static_cast<unsigned short>(GetMaxBlockNum() - mCurrentArea + 1);
    return 0;
}

void CMultiMode::MultiGetPendingReset() {
    PutSavedCapabilities();
    SetCap(kCapMultiPhotoMode, 0);
    mRunKind = 0;
    FreeBuffer();
    mCorrected = 0;
}

bool CMultiMode::IsRequireCloseDriver() const {
    if (tpm::IsPermitted(eAsk_YondeKoko, nullptr))
        return false;
    const short error = ScanError();
    if (error == 0 && mCurrentArea == GetMaxBlockNum())
        return true;
    // After a cancel with the user interface, the driver closes only from the second area on; a
    // cancel during the first one returns to the window.
    if (error == userCanceledErr)
        return IsUIOff() || mCurrentArea >= 2;
    if (error == 0)
        return tpm::IsPermitted(eAsk_Toolbox, nullptr);
    // Errors other than a user's cancel require closing.
    return true;
}

void CMultiMode::MultiExitDriver() {
    CIop::SetExitDriverFlag(iopcaps::GetXferCount() > 0);
}

void CMultiMode::ShowUIWindow() {
    if (IsUIOff())
        return;
    CIop* iop = CIop::GetIop();
    if (!iop)
        return;
    if (LWindow* main = LWindow::FindWindowByID(iop->GetMainUIWindowID())) {
        main->Enable();
        main->Show();
        main->Activate();
    }
}

// ---- Saved capabilities ----------------------------------------------------------------------

short CMultiMode::AllocateCapDataBuff() {
    FreeCapDataBuff();
    CIop* iop = CIop::GetIop();
    // The 8 extra bytes hold two 32-bit values, orientation and mirror, which are stored behind
    // the controller's block.
    const unsigned long size = (iop ? iop->GetFVCapDataSize() : 0) + 8;
    mSavedCaps = reinterpret_cast<unsigned char*>(kNewPtr(long(size)));
    if (!mSavedCaps)
        return memFullErr;
    std::memset(mSavedCaps, 0, size);
    mSavedCapsSize = uint32_t(size);
    return 0;
}

void CMultiMode::FreeCapDataBuff() {
    kDisposePtr(reinterpret_cast<char*>(mSavedCaps));
    mSavedCaps = nullptr;
    mSavedCapsSize = 0;
    mCapsSaved = 0;
}

void CMultiMode::GetSavedCapabilities() {
    CIop* iop = CIop::GetIop();
    // The flag keeps a second call from overwriting the user's values with those the run has
    // already changed.
    if (mCapsSaved || !mSavedCaps || !iop)
        return;
    // The size is asked again and compared with the allocation, because the block was made in
    // Initialize and must still have room for the controller's data and the 8 bytes of the tail.
    const uint32_t blockSize = uint32_t(iop->GetFVCapDataSize());
    if (blockSize + 8 > mSavedCapsSize)
        return;
    if (!iop->SaveCapabilitiesSelf(mSavedCaps))
        return;
    const uint32_t tail[2] = {Cap(ICAP_ORIENTATION), Cap(kCapMirror)};
    std::memcpy(mSavedCaps + blockSize, tail, sizeof tail);
    mCapsSaved = 1;
}

void CMultiMode::PutSavedCapabilities() {
    CIop* iop = CIop::GetIop();
    if (!mCapsSaved || !mSavedCaps || !iop)
        return;
    // The tone kind chosen during the run outlives the restore: it is read before the block is
    // loaded, which may replace it, and written back afterwards.
    const uint32_t keep = Cap(kToneKind);
    iop->LoadCapabilitiesSelf(mSavedCaps);
    uint32_t tail[2];
    std::memcpy(tail, mSavedCaps + iop->GetFVCapDataSize(), sizeof tail);
    SetCap(ICAP_ORIENTATION, tail[0]);
    SetCap(kCapMirror, tail[1]);
    SetCap(kToneKind, keep);
    // Each snapshot is restored once. Further calls do nothing until GetSavedCapabilities takes a
    // new one, so the several ways out of a run may all call this.
    mCapsSaved = 0;
}

// ---- Progress --------------------------------------------------------------------------------

void CMultiMode::MultiCreateProgress() {
    if (IsProgressOpen())
        return;
    // The old indicator setting goes in the upper 16 bits and the 1 below marks the progress as
    // open, so the value is nonzero even if the indicators were off. An old setting of 1 gives
    // 0x10001, and MultiCloseProgress shifts it back down.
    mProgress = (Cap(CAP_INDICATORS) << 16) | 1;
    SetCap(CAP_INDICATORS, 1);
    // No percentage from an ordinary range is -1, so the first report is passed on even when it is
    // 0.
    mLastProgress = -1;
}

void CMultiMode::MultiCloseProgress() {
    if (!IsProgressOpen())
        return;
    SetCap(CAP_INDICATORS, mProgress >> 16);
    mProgress = 0;
}

void CMultiMode::MultiSetProgress(long done, long total, long start, long end) {
    // By default the work fills 0 to 50 percent: 30 of 120 lines give 0 + 30 * 50 / 120 = 12. With
    // start 50 and end 100 the same work gives 62, because the division drops the fraction.
    const long from = start == -1 ? 0 : start;
    const long span = end == -1 ? 50 : end - start;
    // An empty run has nothing done yet.
    const long percent = total == 0 ? from : from + done * span / total;
    // Repeated reports of the same whole percentage stop here, which spares the controller a
    // redraw for each line.
    if (percent == mLastProgress)
        return;
    if (mScanner)
        mScanner->SetStartPercentVal((unsigned long)percent);
    if (CIop* iop = CIop::GetIop())
        iop->SetProgress(0);
    mLastProgress = percent;
}

void CMultiMode::InitializeProgressWindow(bool reset) {
    LWindow* window = LWindow::FindWindowByID(kProgressDialogID);
    if (!window)
        return;
    if (reset) {
        if (auto* bar = dynamic_cast<LControl*>(window->FindPaneByID(kProgressBar))) {
            bar->SetMaxValue(100);
            bar->SetMinValue(0);
            bar->SetValue(0);
        }
        if (mScanner)
            mScanner->SetStartPercentVal(0);
    }
    if (LPane* caption = window->FindPaneByID(kProgressCaption)) {
        Str255 text;
        GetProgressText(text);
        caption->SetDescriptor(text);
        caption->Refresh();
    }
}

void CMultiMode::GetProgressText(Str255 text) const {
    text[0] = 0;
    // The length byte is cleared before the call, so a string that isn't filled in reads as empty
    // and FormatProgressText falls back to its own format.
    auto item = [](SInt16 index) {
        Str255 s;
        s[0] = 0;
        GetIndString(s, kProgressTexts, index);
        return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    };
    if (IsMultiPreScanning()) {
        ToPascal(item(1), text);
        return;
    }
    const int areas = int(GetMaxBlockNum());
    const int current = int(mCurrentArea);
    // The two texts take different arguments: item 3 the current area and the total, item 2 the
    // total, the current area and the total again. Changing a resource string means keeping its
    // number of conversions in step.
    const std::string format = item(mRunKind == 1 ? 3 : 2);
    if (mRunKind == 1) {
        const int values[2] = {current, areas};
        FormatProgressText(format.c_str(), 2, values, text);
    } else {
        const int values[3] = {areas, current, areas};
        FormatProgressText(format.c_str(), 3, values, text);
    }
}

void CMultiMode::FormatProgressText(const char* format, int count, const int* values,
                                    Str255 text) {
    char out[256];
    // The format comes from a resource: it is used only with exactly the conversions the
    // arguments fill, and never beyond the caption's length.
    if (format && IntegerConversions(format) == count && (count == 2 || count == 3)) {
        if (count == 2)
            std::snprintf(out, sizeof out, format, values[0], values[1]);
        else
            std::snprintf(out, sizeof out, format, values[0], values[1], values[2]);
    } else {
        // The fallback shows the last two values, which are the current area and the total in both
        // argument lists: 5, 2, 5 becomes "2 / 5".
        std::snprintf(out, sizeof out, "%d / %d", count >= 2 ? values[count - 2] : 0,
                      count >= 1 ? values[count - 1] : 0);
    }
    ToPascal(out, text);
}

short CMultiMode::DoCheckNecessaryFile() {
    CIop* iop = CIop::GetIop();
    if (!iop)
        return fnfErr;
    auto name = [](SInt16 index, Str255 out) { GetIndString(out, kAnalysisFilesList, index); };
    {
        Str255 file;
        name(6, file);
        short vRefNum = 0;
        long dirID = 0;
        // If the preferences folder can't be found, the file's existence entry is left as it was,
        // since nothing could be looked up.
        if (kFindPrefDriverFolder(&vRefNum, &dirID, true) == noErr) {
            FSSpec spec{};
            const bool present = FSMakeFSSpec(vRefNum, dirID, file, &spec) == noErr;
            iop->SetFileExistence(kMultiCropFileBit, present, file);
        }
    }
    {
        Str255 file;
        name(3, file);
        // The data is read only to learn whether the file can be loaded, and is then dropped.
        STHRESHOLD_DATA data{};
        iop->SetFileExistence(kThresholdFileBit, GetFileThreshold(data) == noErr, file);
    }
    {
        Str255 file;
        name(5, file);
        SBinalizeThrData data{};
        iop->SetFileExistence(kBinalizeFileBit, GetBinalizeData(data) == noErr, file);
    }
    return iop->ExistTheFile(kMultiCropFileBit | kThresholdFileBit | kBinalizeFileBit) ? 0
                                                                                        : fnfErr;
}

// Gives back what belongs to one run. It leaves the mode bits, the run kind and the saved
// capabilities alone, so callers can still restore the settings afterwards and must reset the
// others themselves.
void CMultiMode::FreeBuffer() {
    ReplaceImageBuffer(nullptr);
    kDisposePtr(reinterpret_cast<char*>(mUserGamma));
    // The pointers are cleared as the blocks go, because this runs on several ways out and again
    // in the destructor, and a block must not be disposed of twice.
    mUserGamma = nullptr;
    kDisposePtr(reinterpret_cast<char*>(mStadTables));
    mStadTables = nullptr;
    MultiDeleteFile(kMultiScanFile, true);
    MultiDeleteFile(kMultiCorrectedFile, true);
    if (CIop* iop = CIop::GetIop())
        iop->CloseProgressWindow();
    if (mWorker) {
        // The periodical that watches the worker is stopped before the thread is deleted, and the
        // pointer is cleared so that IsFinishMultiThread answers true from then on.
        StopRepeating();
        mWorker->DeleteThread();
        mWorker = nullptr;
    }
    mScanWidth = mScanHeight = mCorrectedWidth = mCorrectedHeight = 0;
    mProgress = 0;
    mAreas.RemoveAllItemsAfter(0);
    mCurrentArea = 0;
    mSelfAdjust = 0;
}

// The mode takes ownership of the new block and disposes of the old one first, so the block passed
// in must not be the one already held. Passing null just releases the buffer.
void CMultiMode::ReplaceImageBuffer(unsigned char* block) {
    kDisposePtr(reinterpret_cast<char*>(mImageBuffer));
    mImageBuffer = block;
}
