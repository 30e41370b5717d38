/*
 * Connects the controller and the scan thread to CMultiMode while multi-photo mode is active. Both
 * attachments first allow the host's own handling, return at once if the mode is off, and
 * otherwise pass the message to the mode and decide whether the host may still act. The
 * controller's attachment deals with image, pending-transfer and progress requests. The scan
 * thread's attachment replaces device reading with a file, but only while the mode reports that it
 * is reading one.
 */
#include "ui/simple/multi/CMultipleAttachment.h"

#include "classlib/LException.h"
#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "core/params/ToneDataFiles.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/SScanParam.h"
#include "pipeline/threads/CScanThread.h"
#include "ui/simple/CMultiMode.h"
#include "ui/simple/multi/MultiCaps.h"

#include <algorithm>
#include <cstdint>

namespace {

// The controller's messages.
enum : MessageT {
    kImageInfo = 10000,
    kXferStart = 10001,
    kImageEnd = 10003,
    kPendingEnd = 10004,
    kPendingReset = 10005,
    kPreviewParam = 10006,
    // The scan thread's kGammaRequest has the same number; the two do not clash because separate
    // attachments receive them.
    kFinalParam = 10007,
    kProgressID = 10008,
    kProgressMade = 10009,
    kIdle = 10010,
    kFilmInfo = 10011,
    kPendingGet = 10013,
    kAfterStrip = 10014,
    kHostSize = 10016,
    kAny10017 = 10017,
};

// The scan thread's gamma request.
constexpr MessageT kGammaRequest = 10007;

// Laid over the sender's record through a cast, so the order and sizes of the fields must match
// what the sender passes.
struct SGammaRequest {
    uint32_t entries;
    unsigned short* tables[3];
};

} // namespace

bool IsMultiPhotoActive(const CMultiMode& mode) {
    return multicaps::Cap(kCapMultiPhotoMode) != 0 && mode.IsAttachmentsActive();
}

void CMultipleAttachment::ExecuteSelf(MessageT message, void* param) {
    // The flag outlasts a message, so it is reset here; otherwise a false from the previous
    // message would also suppress the host for this one.
    SetExecuteHost(true);
    if (!IsMultiPhotoActive(mMode))
        return;
    try {
        switch (message) {
        case kImageInfo:
            if (!mMode.MultiScanStart())
                SetExecuteHost(false);
            break;
        case kXferStart:
            mMode.DoScanInitialize(static_cast<unsigned char*>(param));
            mMode.SetDisableMainUI();
            break;
        case kImageEnd: {
            // Asked before the progress and main window are changed, since the answer goes both to
            // the caller's byte and to SetEnableMainUI. The host runs afterwards only when the
            // progress is to be closed.
            const bool last = mMode.IsMultiScanEnd();
            if (param)
                *static_cast<uint8_t*>(param) = last ? 1 : 0;
            const bool close = mMode.IsCloseProgress();
            if (close)
                mMode.MultiCloseProgress();
            mMode.SetEnableMainUI(last);
            SetExecuteHost(close);
            break;
        }
        case kPendingEnd: {
            const bool own = mMode.MultiGetPendingXfer(static_cast<unsigned short*>(param));
            SetExecuteHost(own);
            break;
        }
        case kPendingReset:
            mMode.MultiGetPendingReset();
            break;
        case kPreviewParam:
            mMode.MultiGetPrevParam(param);
            SetExecuteHost(false);
            break;
        case kFinalParam:
            mMode.MultiGetScanParam(param);
            SetExecuteHost(false);
            break;
        case kProgressID:
            // With kOwnProgress set, neither the ID is written nor the host stopped, so the
            // default handling supplies the progress.
            if (!(mMode.GetModeWord() & CMultiMode::kOwnProgress)) {
                if (param)
                    *static_cast<uint16_t*>(param) = uint16_t(mMode.GetMultiScanDlog());
                SetExecuteHost(false);
            }
            break;
        case kProgressMade:
            mMode.InitializeProgressWindow(param && *static_cast<uint8_t*>(param) != 0);
            SetExecuteHost(false);
            break;
        case kIdle:
            mMode.DoEventAction(static_cast<const EventRecord*>(param));
            SetExecuteHost(false);
            break;
        case kFilmInfo:
        case kPendingGet:
        case kAny10017:
            // Of these three messages only kPendingGet has an answer to fill in; for the others it
            // is enough to stop the host.
            if (message == kPendingGet)
                mMode.MultiGetPendingGet(static_cast<unsigned short*>(param));
            SetExecuteHost(false);
            break;
        case kAfterStrip:
        case kHostSize:
            SetExecuteHost(mMode.IsTransferImage());
            break;
        default:
            break;
        }
    } catch (const LException& e) {
        // The exception ends here instead of passing through the message dispatch. The host is
        // allowed to run again, whatever the interrupted case had decided.
        ShowMessage(short(e.GetErrorCode()), nullptr, false, true);
        SetExecuteHost(true);
    }
}

void CMultipleScanAttachment::ExecuteSelf(MessageT message, void* param) {
    SetExecuteHost(true);
    if (!IsMultiPhotoActive(mMode))
        return;
    // Start, spool, read and end are taken over only while this is true; otherwise the thread goes
    // on with its default handling.
    const bool reading = mMode.IsReadFileImage();
    auto* record = static_cast<SScanAttachParam*>(param);
    short err = 0;
    switch (message) {
    case msg_ScanStart:
        if (reading) {
            SetExecuteHost(false);
            CScanner* scanner = CIop::GetIop() ? CIop::GetIop()->GetScanner() : nullptr;
            err = scanner ? scanner->StartMultiScan() : short(-1);
            if (record)
                record->result = err;
        }
        break;
    case msg_ScanSpool:
        if (reading) {
            SetExecuteHost(false);
            err = mMode.OpenFileImage();
        }
        break;
    case msg_ScanReadBand:
        if (reading) {
            SetExecuteHost(false);
            CScanner* scanner = CIop::GetIop() ? CIop::GetIop()->GetScanner() : nullptr;
            // A band is read only while the scanner reports no error. With an error pending the
            // record's abort flag stops the thread, and no message appears because err stays 0.
            if (record && scanner && scanner->GetScanError() == 0) {
                err = mMode.ReadFileImage(record->count, record->rowBytes, record->buffer);
            } else if (record) {
                record->abort = true;
            }
        }
        break;
    case msg_ScanProcessBand:
        // Runs for device and file images alike. The mode receives the address of the record's
        // flags and so can change them, and the host still processes the band.
        if (record)
            mMode.IsImageProcessing(&record->Flags());
        break;
    case msg_ScanEnd:
        if (reading)
            mMode.DeleteFileImage(true);
        break;
    case kGammaRequest: {
        auto* request = static_cast<SGammaRequest*>(param);
        // Up to three tables are filled with the same curve, using 1.0 / 1.8, about 0.556; null
        // entries are skipped. The host is stopped even if there is no request record.
        if (request)
            for (unsigned short* table : request->tables)
                if (table)
                    Create_GammaTable(table, long(request->entries), 65536, 1.0 / 1.8);
        SetExecuteHost(false);
        break;
    }
    default:
        break;
    }
    if (err != 0) {
        ShowMessage(err, nullptr, false, true);
        // Only a band record has a stop flag; the start's record is the thread's own.
        if (message == msg_ScanReadBand && record)
            record->abort = true;
        if (message == msg_ScanStart && record)
            record->result = err;
    }
}
