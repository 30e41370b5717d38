#include "core/twain/tpm.h"

#include "classlib/StCurResFile.h"
#include "core/twain/CCapMgr.h"
#include "core/controller/CIop.h"
#include "core/twain/CTwException.h"
#include "core/support/StBundleRes.h"
#include "toolbox/Resources.h"
#include "toolbox/Threads.h"
#include "twain/DSMEntryPoints.h"

#include <algorithm>
#include <cstring>
#include <iterator>

ETwainState tpm::sState = eTwainState_NotLoaded;
TW_UINT16 tpm::sTwStatus = TWCC_SUCCESS;
TW_UINT16 tpm::sTwMessage = 0xFFFF;
TW_IDENTITY tpm::sIdentity = {};
TW_IDENTITY tpm::sAppIdentity = {};
short tpm::sResRefNum = kResFileNotOpened;
short tpm::sAppResRefNum = kResFileNotOpened;
TwProgressProc tpm::sProgressProc = nullptr;
TwCheckCancelProc tpm::sCheckCancelProc = nullptr;
TwDefaultEventProc tpm::sDefaultEventProc = nullptr;
TwStatusProc tpm::sStatusProc = nullptr;

// Stored in this order; Open sorts it for the search in Dispatch.
tpm::STripletRow tpm::sTripletTable[36] = {
    {DG_CONTROL, DAT_CAPABILITY, MSG_GET, &tpm::CapabilityGet},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &tpm::CapabilityGetCurrent},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETDEFAULT, &tpm::CapabilityGetDefault},
    {DG_CONTROL, DAT_CAPABILITY, MSG_RESET, &tpm::CapabilityReset},
    {DG_CONTROL, DAT_CAPABILITY, MSG_SET, &tpm::CapabilitySet},
    {DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, &tpm::CapabilityResetAll},
    {DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, &tpm::CapabilityQuerySupport},
    {DG_CONTROL, DAT_XFERGROUP, MSG_GET, &tpm::XferGroupGet},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &tpm::SetupFileGet},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETDEFAULT, &tpm::SetupFileGetDefault},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &tpm::SetupFileSet},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_RESET, &tpm::SetupFileReset},
    {DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &tpm::ProcessEvent},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &tpm::PendingEndXfer},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &tpm::PendingGet},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &tpm::PendingReset},
    {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &tpm::SetupMemGet},
    {DG_CONTROL, DAT_STATUS, MSG_GET, &tpm::StatusGet},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &tpm::DisableSource},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &tpm::EnableSource},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &tpm::EnableUIOnly},
    {DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &tpm::ImageInfoGet},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &tpm::ImageLayoutGet},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, &tpm::ImageLayoutGetDefault},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &tpm::ImageLayoutReset},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &tpm::ImageLayoutSet},
    {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &tpm::ImageMemXferGet},
    {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &tpm::ImageNativeXferGet},
    {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, &tpm::ImageFileXferGet},
    {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &tpm::IdentityCloseDs},
    {DG_CONTROL, DAT_IDENTITY, MSG_GET, &tpm::IdentityGet},
    {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &tpm::IdentityOpenDs},
    {DG_CONTROL, 0x8001, 0x8001, &tpm::SetProgress},
    {DG_CONTROL, 0x8001, 0x8002, &tpm::CheckCancel},
    {DG_CONTROL, 0x8001, 0x8003, &tpm::SetDefaultEventProc},
    {DG_CONTROL, 0x8001, 0x8004, &tpm::SetStatusProc},
};

extern "C" const STPMTable sTPM = {&tpm::Open, &tpm::Close, &tpm::Dispatch, &tpm::Idle};

TW_UINT16 tpm::sQueued[4] = {};
int tpm::sQueuedCount = 0;
bool tpm::sCloseRequested = false;

namespace {

// The framework's bundle resources from Open to Close. Nothing closes them at the process's
// end: by then the bundle registry they go back to may be gone.
StBundleRes* sBundleRes = nullptr;

constexpr size_t kTripletKeySize = sizeof(TW_UINT32) + 2 * sizeof(TW_UINT16);

} // namespace

bool tpm::TripletLess(const STripletRow& a, const STripletRow& b) {
    return std::memcmp(&a, &b, kTripletKeySize) < 0;
}

short tpm::Open(const TW_IDENTITY& identity) {
    // The thread that opens the source runs it (the source's own thread, under a manager): it
    // is the application thread its cooperative threads (the scan, the preview) yield back to.
    TakeApplicationThreadRole();
    sAppResRefNum = CurResFile();
    StCurResFile saveResFile;
    if (!sBundleRes) {
        // Without its resources the source still answers the host; whatever needs them
        // reports its own failure.
        try {
            sBundleRes = new StBundleRes(FVFrameworkBundleID());
        } catch (...) {
        }
        sResRefNum = StBundleRes::GetBundleRes(nullptr);
    }
    std::memcpy(&sIdentity, &identity, sizeof sIdentity);
    std::sort(std::begin(sTripletTable), std::end(sTripletTable), TripletLess);
    sState = eTwainState_Loaded;
    return 0;
}

short tpm::Close() {
    StCurResFile saveResFile(sResRefNum);
    delete CCapMgr::GetCapMgr();
    if (CIop* iop = CIop::GetIop()) {
        iop->CloseDriver();
        delete iop;
    }
    sResRefNum = kResFileNotOpened;
    sAppResRefNum = kResFileNotOpened;
    sMemXferUnderWay = false;
    sFileXfer = TW_SETUPFILEXFER{};
    // A closed source tells its host nothing more.
    sQueuedCount = 0;
    sCloseRequested = false;
    delete sBundleRes;
    sBundleRes = nullptr;
    return 0;
}

TW_UINT16 tpm::Dispatch(TW_IDENTITY* origin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                        TW_MEMREF data) {
    try {
        if (IsPermitted(eAsk_FireworksMX, nullptr) && CurResFile() == sResRefNum &&
            sAppResRefNum != kResFileNotOpened)
            UseResFile(sAppResRefNum);
        StCurResFile saveResFile(sResRefNum);

        STripletRow key{DG, DAT, MSG, nullptr};
        const STripletRow* begin = std::begin(sTripletTable);
        const STripletRow* end = std::end(sTripletTable);
        const STripletRow* row = std::lower_bound(begin, end, key, TripletLess);
        TW_UINT16 result = TWRC_FAILURE;
        if (row != end && !TripletLess(key, *row))
            result = row->handler(origin, DG, DAT, MSG, data);
        else
            sTwStatus = TWCC_BADPROTOCOL;

        if (IsPermitted(eAsk_YondeKoko, nullptr) && sResRefNum != kResFileNotOpened)
            InsertResourceFile(sResRefNum, kRsrcChainBelowApplicationMap);
        return result;
    } catch (const CTwException& e) {
        sTwStatus = e.GetCondition();
        return e.GetResult();
    } catch (...) {
        // Handlers answer their own failures; whatever else escapes one is a failure of the
        // source that the host must not see as anything but that.
        sTwStatus = TWCC_BUMMER;
        return TWRC_FAILURE;
    }
}

// A TWAIN 2 source tells its host through the manager, addressed to the host's identity:
// DG_CONTROL / DAT_NULL with the message. The manager's answer changes nothing here.
void tpm::SendCallback(TW_UINT16 message) {
    fv::twain::DSM_Entry(&sIdentity, &sAppIdentity, DG_CONTROL, DAT_NULL, message, nullptr);
}

void tpm::QueueNotification(TW_UINT16 message) {
    if (message == MSG_CLOSEDSREQ || message == MSG_CLOSEDSOK) {
        // The window closes once: however many ways its closing is reported, the host is
        // asked once.
        if (sCloseRequested)
            return;
        sCloseRequested = true;
    }
    if (sQueuedCount < int(std::size(sQueued)))
        sQueued[sQueuedCount++] = message;
}

void tpm::SendNotifications() {
    // A host may answer from its callback, sending triplets (even closing the source) before
    // the callback returns: each message leaves the queue before it is sent.
    while (sQueuedCount > 0) {
        const TW_UINT16 message = sQueued[0];
        std::copy(sQueued + 1, sQueued + sQueuedCount, sQueued);
        --sQueuedCount;
        SendCallback(message);
    }
}

bool tpm::Idle() {
    try {
        CIop* iop = CIop::GetIop();
        const bool window = sState >= eTwainState_Enabled && iop &&
                            iop->GetState() == kProgramState_UIOpen;
        if (window) {
            StCurResFile saveResFile(sResRefNum);
            iop->ProcessNextEvent(nullptr);
        }
        SendNotifications();
        CIop* after = CIop::GetIop();
        return sQueuedCount > 0 || (sState >= eTwainState_Enabled && after &&
                                    after->GetState() == kProgramState_UIOpen);
    } catch (...) {
        // The idle work must never take the source's thread down.
        return false;
    }
}

void tpm::NotifyHandler(unsigned long code, void* param) {
    switch (code) {
    case 'SCAN':
        sTwMessage = MSG_XFERREADY;
        sState = eTwainState_XferReady;
        QueueNotification(MSG_XFERREADY);
        break;
    case 'CLOK':
        sTwMessage = MSG_CLOSEDSOK;
        QueueNotification(MSG_CLOSEDSOK);
        break;
    case 'CLOS': {
        sTwMessage = MSG_CLOSEDSREQ;
        if (param) {
            SCloseRecord record;
            std::memcpy(&record, param, sizeof record);
            if (record.xferUnderWay != 0 || record.multiSendMode != 0) {
                const bool cancelled = record.scanError == 0 || record.scanError == -128;
                sState = cancelled ? eTwainState_Cancelled : eTwainState_Failed;
                break;
            }
        }
        QueueNotification(MSG_CLOSEDSREQ);
        break;
    }
    case 'PROG':
        if (sProgressProc && param) {
            SProgressRecord record;
            std::memcpy(&record, param, sizeof record);
            sProgressProc(record.done, record.total);
        }
        break;
    case 'STAT':
        if (sStatusProc && param) {
            SStatusRecord record;
            std::memcpy(&record, param, sizeof record);
            sStatusProc(record.phase);
        }
        break;
    case 'CNCL':
        if (sCheckCancelProc)
            sCheckCancelProc(static_cast<uint8_t*>(param));
        break;
    case 'DEVT':
        if (sDefaultEventProc)
            sDefaultEventProc(static_cast<EventRecord*>(param));
        break;
    default:
        break;
    }
}

void tpm::GetAppIdentity(TW_IDENTITY& out) {
    std::memcpy(&out, &sAppIdentity, sizeof out);
}

void tpm::SetAppIdentity(const TW_IDENTITY& identity) {
    std::memcpy(&sAppIdentity, &identity, sizeof sAppIdentity);
}

TW_UINT16 tpm::SetProgress(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    sProgressProc = reinterpret_cast<TwProgressProc>(data);
    return TWRC_SUCCESS;
}

TW_UINT16 tpm::CheckCancel(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    sCheckCancelProc = reinterpret_cast<TwCheckCancelProc>(data);
    return TWRC_SUCCESS;
}

TW_UINT16 tpm::SetDefaultEventProc(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    sDefaultEventProc = reinterpret_cast<TwDefaultEventProc>(data);
    return TWRC_SUCCESS;
}

TW_UINT16 tpm::SetStatusProc(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    sStatusProc = reinterpret_cast<TwStatusProc>(data);
    return TWRC_SUCCESS;
}

TW_UINT16 tpm::RefuseUnopened() {
    return Fail(TWCC_SEQERROR);
}
