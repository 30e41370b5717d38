// The image and transfer triplets: they test and move the TWAIN state and leave the work to
// the scan controller, or, for the image layout, to the ICAP_FRAMES capability.
#include "classlib/LException.h"
#include "core/controller/CIop.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CTwException.h"
#include "core/twain/tpm.h"
#include "twain/DSMEntryPoints.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <new>

namespace {

constexpr uint32_t kCapColorMode = 0x8001;
constexpr uint32_t kCapUIOff = 0x800A;
constexpr uint32_t kGray16Mode = 2;
constexpr TW_UINT32 kLayoutContainerSize = 20;
// The controller's answer when there is none.
constexpr TW_UINT16 kNoController = TW_UINT16(-1);

// What a failed whole-image transfer's error tells the host.
TW_UINT16 ConditionOfError(ExceptionCode code) {
    switch (code) {
    case memFullErr:
        return TWCC_LOWMEMORY;
    case err_NilPointer: // a file format the source does not write
        return TWCC_BADVALUE;
    case dskFulErr:
    case ioErr:
    case wPrErr:
    case vLckdErr:
    case permErr:
    case wrPermErr:
    case fnfErr:
    case dirNFErr:
    case nsvErr:
    case bdNamErr:
    case dupFNErr:
        return TWCC_FILEWRITEERROR;
    default:
        return TWCC_OPERATIONERROR;
    }
}

// The container of a capability record, freed with the scope. The record is packed, so its
// handle is read where it lies rather than bound to a reference.
class StContainer {
public:
    explicit StContainer(TW_CAPABILITY& cap) : mCap(cap) {}
    ~StContainer() {
        if (TW_HANDLE handle = mCap.hContainer)
            fv::twain::DSM_MemFree(handle);
        mCap.hContainer = nullptr;
    }
    StContainer(const StContainer&) = delete;
    StContainer& operator=(const StContainer&) = delete;

private:
    TW_CAPABILITY& mCap;
};

} // namespace

void tpm::LiftUiLess() {
    if (sIsUiLess && sState <= eTwainState_Enabled)
        sState = eTwainState_XferReady;
}

TW_UINT16 tpm::RefuseState() {
    sTwStatus = TWCC_SEQERROR;
    return sState == eTwainState_Cancelled ? TWRC_CANCEL : TWRC_FAILURE;
}

TW_UINT16 tpm::SetupMemGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
    if (!setup)
        return Fail(TWCC_BADVALUE);
    LiftUiLess();
    setup->MinBufSize = 4096;
    setup->MaxBufSize = 65536;
    setup->Preferred = 65536;
    switch (sState) {
    case eTwainState_Opened:
        return TWRC_SUCCESS;
    case eTwainState_Enabled:
    case eTwainState_XferReady: {
        CIop* iop = CIop::GetIop();
        if (!iop)
            return Fail(TWCC_SEQERROR);
        const TW_UINT16 result = iop->SetupMemXfer(setup);
        if (result == TWRC_FAILURE)
            sTwStatus = TWCC_OPERATIONERROR;
        return result;
    }
    case eTwainState_Cancelled:
        // The sizes are answered; the condition tells the host it asked out of turn.
        sTwStatus = TWCC_SEQERROR;
        return TWRC_SUCCESS;
    default:
        return Fail(TWCC_SEQERROR);
    }
}

TW_UINT16 tpm::PendingGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    auto* pending = static_cast<TW_PENDINGXFERS*>(data);
    CIop* iop = CIop::GetIop();
    TW_UINT16 count = 0;
    const TW_UINT16 error = iop ? iop->GetPendingGet(&count) : kNoController;
    if (error != 0)
        return Fail(TWCC_SEQERROR);
    if (pending)
        pending->Count = count;
    return TWRC_SUCCESS;
}

TW_UINT16 tpm::PendingEndXfer(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    auto* pending = static_cast<TW_PENDINGXFERS*>(data);
    if (!pending)
        return Fail(TWCC_BADVALUE);
    LiftUiLess();
    pending->Count = 0;
    TW_UINT16 answer = TWRC_FAILURE;
    if (sState > eTwainState_Enabled) {
        CIop* iop = CIop::GetIop();
        if ((iop ? iop->GetPendingXfer(&pending->Count) : kNoController) != 0)
            sState = eTwainState_Failed;
        else
            answer = TWRC_SUCCESS;
    }
    if (sState != eTwainState_XferReady && sState != eTwainState_Transferring) {
        answer = RefuseState();
        pending->Count = 0;
    }
    if (CCapMgr::GetCapValue(CAP_XFERCOUNT, -1) == 0 || answer != TWRC_SUCCESS)
        sState = eTwainState_Enabled;
    return answer;
}

TW_UINT16 tpm::PendingReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    // Only an enabled source has transfers to drop; an opened one must stay closable.
    if (sState < eTwainState_Enabled)
        return Fail(TWCC_SEQERROR);
    if (auto* pending = static_cast<TW_PENDINGXFERS*>(data))
        pending->Count = 0;
    CIop* iop = CIop::GetIop();
    const TW_UINT16 error = iop ? iop->GetPendingReset() : kNoController;
    sState = eTwainState_Enabled;
    if (error != 0)
        return Fail(TWCC_SEQERROR);
    return TWRC_SUCCESS;
}

TW_UINT16 tpm::ImageInfoGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    auto* info = static_cast<TW_IMAGEINFO*>(data);
    if (!info)
        return Fail(TWCC_BADVALUE);
    LiftUiLess();
    TW_UINT16 answer = TWRC_FAILURE;
    CIop* iop = CIop::GetIop();
    if (sState == eTwainState_XferReady && iop) {
        answer = iop->GetImageInfo(info);
        if (answer == TWRC_FAILURE)
            sTwStatus = TWCC_OPERATIONERROR;
    } else {
        answer = RefuseState();
    }
    // Apple's TWAIN bridge cannot take 16-bit gray from the flatbed without the user
    // interface: the image is cancelled.
    if (CCapMgr::GetCapMgr() && CCapMgr::GetCapValue(kCapUIOff, -1) != 0 &&
        CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1) == 0 &&
        CCapMgr::GetCapValue(kCapColorMode, -1) == kGray16Mode &&
        !IsPermitted(eAsk_NotTWAINBridge, nullptr)) {
        sState = eTwainState_Cancelled;
        answer = TWRC_CANCEL;
    }
    return answer;
}

TW_UINT16 tpm::ImageMemXferGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    auto* xfer = static_cast<TW_IMAGEMEMXFER*>(data);
    if (!xfer)
        return Fail(TWCC_BADVALUE);
    LiftUiLess();
    TW_UINT16 answer = TWRC_SUCCESS;
    const bool transferring = sState == eTwainState_XferReady || sState == eTwainState_Transferring;
    if (transferring) {
        CIop* iop = CIop::GetIop();
        if (!iop)
            return Fail(TWCC_SEQERROR);
        answer = iop->ImageMemXfer(xfer);
        // Some hosts take an empty strip for the end of the image.
        if (IsPermitted(eAsk_NoEmptyStrip, nullptr))
            while (answer == TWRC_SUCCESS && xfer->Rows == 0)
                answer = iop->ImageMemXfer(xfer);
        if (answer == TWRC_CANCEL) {
            sState = eTwainState_Cancelled;
        } else if (answer == TWRC_FAILURE) {
            sState = eTwainState_Failed;
            sTwStatus = TWCC_OPERATIONERROR;
        }
    }
    if (answer != TWRC_SUCCESS)
        return answer;
    return transferring ? TWRC_SUCCESS : RefuseState();
}

// The whole-image transfers: the controller runs the image and answers a TWAIN code; what it
// throws (no memory, a format it does not write, a file it cannot write) is a failure the host
// hears of with its condition, never an exception through the entry.
TW_UINT16 tpm::WholeImageXfer(const std::function<TW_UINT16()>& transfer) {
    TW_UINT16 answer = TWRC_FAILURE;
    TW_UINT16 condition = TWCC_OPERATIONERROR;
    try {
        answer = transfer();
    } catch (const CTwException& e) {
        answer = e.GetResult();
        condition = e.GetCondition();
    } catch (const LException& e) {
        condition = ConditionOfError(e.GetErrorCode());
    } catch (const std::bad_alloc&) {
        condition = TWCC_LOWMEMORY;
    } catch (...) {
        condition = TWCC_BUMMER;
    }
    if (answer == TWRC_CANCEL) {
        sState = eTwainState_Cancelled;
    } else if (answer == TWRC_FAILURE) {
        sState = eTwainState_Failed;
        sTwStatus = condition;
    }
    return answer;
}

TW_UINT16 tpm::ImageNativeXferGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    CIop* iop = CIop::GetIop();
    if (iop)
        iop->DelImagePctTmpFile();
    LiftUiLess();
    TW_UINT16 answer = TWRC_FAILURE;
    if (sState != eTwainState_XferReady)
        answer = RefuseState();
    else if (!data)
        answer = Fail(TWCC_BADVALUE);
    else if (!iop)
        answer = Fail(TWCC_SEQERROR);
    else
        answer = WholeImageXfer(
            [iop, data] { return iop->ImageNativeXfer(static_cast<TW_HANDLE*>(data)); });
    if (iop)
        iop->DelImagePctTmpFile();
    return answer;
}

// The file is described by the source's own record. A standard host passes none here (it names
// the file with DAT_SETUPFILEXFER, which this source does not serve): it is told so and
// nothing is written.
TW_UINT16 tpm::ImageFileXferGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    LiftUiLess();
    if (sState != eTwainState_XferReady)
        return RefuseState();
    auto* setup = static_cast<TW_SETUPFILEXFER2*>(data);
    if (!setup || !setup->FileName)
        return Fail(TWCC_BADPROTOCOL);
    CIop* iop = CIop::GetIop();
    if (!iop)
        return Fail(TWCC_SEQERROR);
    return WholeImageXfer([iop, setup] { return iop->ImageFileXfer(setup); });
}

TW_UINT16 tpm::AnswerImageLayout(TW_MEMREF data) {
    auto* layout = static_cast<TW_IMAGELAYOUT*>(data);
    if (!layout)
        return Fail(TWCC_BADVALUE);
    TW_CAPABILITY cap{ICAP_FRAMES, TWON_ONEVALUE, nullptr};
    StContainer owned(cap);
    CCapMgr::GetCapability(ICAP_FRAMES, true)->GetItem(&cap);
    fv::twain::StHandleLock lock(cap.hContainer);
    constexpr uint64_t kItem = offsetof(TW_ONEVALUE, Item);
    if (!lock.Data() ||
        (lock.Size() != fv::twain::kUnknownBlockSize && !lock.Covers(kItem, sizeof(TW_FRAME))))
        return Fail(TWCC_BUMMER);
    std::memcpy(&layout->Frame, lock.Data() + kItem, sizeof(TW_FRAME));
    layout->DocumentNumber = 1;
    layout->PageNumber = 1;
    layout->FrameNumber = 1;
    return TWRC_SUCCESS;
}

TW_UINT16 tpm::ImageLayoutGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    if (sState < eTwainState_Opened || sState > eTwainState_XferReady)
        return Fail(TWCC_SEQERROR);
    return AnswerImageLayout(data);
}

// The default layout is the current frame.
TW_UINT16 tpm::ImageLayoutGetDefault(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16,
                                     TW_MEMREF data) {
    if (sState < eTwainState_Opened || sState > eTwainState_XferReady)
        return Fail(TWCC_SEQERROR);
    return AnswerImageLayout(data);
}

// Nothing is reset: the current frame is answered.
TW_UINT16 tpm::ImageLayoutReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    if (sState != eTwainState_Opened)
        return Fail(TWCC_SEQERROR);
    return AnswerImageLayout(data);
}

// The frame becomes ICAP_FRAMES as the host had set it; the document, page and frame numbers
// are not kept.
TW_UINT16 tpm::ImageLayoutSet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    if (sState != eTwainState_Opened)
        return Fail(TWCC_SEQERROR);
    const auto* layout = static_cast<const TW_IMAGELAYOUT*>(data);
    if (!layout)
        return Fail(TWCC_BADVALUE);
    TW_CAPABILITY cap{ICAP_FRAMES, TWON_ONEVALUE, fv::twain::DSM_MemAllocate(kLayoutContainerSize)};
    if (!cap.hContainer)
        return Fail(TWCC_LOWMEMORY);
    StContainer owned(cap);
    {
        fv::twain::StHandleLock lock(cap.hContainer);
        if (!lock.Data())
            return Fail(TWCC_LOWMEMORY);
        const TW_UINT16 type = TWTY_FRAME;
        std::memcpy(lock.Data() + offsetof(TW_ONEVALUE, ItemType), &type, sizeof type);
        std::memcpy(lock.Data() + offsetof(TW_ONEVALUE, Item), &layout->Frame, sizeof(TW_FRAME));
    }
    try {
        CCapability* frames = CCapMgr::GetCapability(ICAP_FRAMES, true);
        frames->SetItem(&cap);
        frames->SetApplicationSettingFlag(1);
    } catch (const CTwException& e) {
        sTwStatus = e.GetCondition();
        return e.GetResult();
    }
    return TWRC_SUCCESS;
}
