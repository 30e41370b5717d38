// The image and transfer triplets: they test and move the TWAIN state and leave the work to
// the scan controller, or, for the image layout, to the ICAP_FRAMES capability.
#include "classlib/LException.h"
#include "core/controller/CIop.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CTwException.h"
#include "core/twain/PrivateCaps.h"
#include "core/twain/ResolutionUnits.h"
#include "core/twain/ScanArea.h"
#include "core/twain/UTwHelper.h"
#include "core/twain/tpm.h"
#include "twain/DSMEntryPoints.h"

#include "core/support/CCommonRoutine.h"
#include "toolbox/Files.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <string>

namespace {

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

bool tpm::sMemXferUnderWay = false;

TW_UINT16 tpm::RefuseState() {
    sTwStatus = TWCC_SEQERROR;
    return sState == eTwainState_Cancelled ? TWRC_CANCEL : TWRC_FAILURE;
}

TW_UINT16 tpm::SetupMemGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
    if (!setup)
        return Fail(TWCC_BADVALUE);
    setup->MinBufSize = 4096;
    setup->MaxBufSize = 65536;
    setup->Preferred = 65536;
    switch (sState) {
    case eTwainState_Opened:
    case eTwainState_Enabled:
        // Before an image is ready the sizes are the ones any strip fits.
        return TWRC_SUCCESS;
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
    pending->Count = 0;
    // A transfer is pending from MSG_XFERREADY on, whatever became of its attempts (states 8
    // and 9 are a cancelled or failed attempt): the host can always end it.
    if (sState < eTwainState_XferReady)
        return Fail(TWCC_SEQERROR);
    sMemXferUnderWay = false;
    CIop* iop = CIop::GetIop();
    TW_UINT16 count = 0;
    if ((iop ? iop->GetPendingXfer(&count) : kNoController) != 0) {
        sState = eTwainState_Enabled;
        return Fail(TWCC_OPERATIONERROR);
    }
    pending->Count = count;
    // The next image, if any, is ready at once; after the last the source is enabled again.
    sState = CCapMgr::GetCapValue(CAP_XFERCOUNT, -1) == 0 || count == 0 ? eTwainState_Enabled
                                                                         : eTwainState_XferReady;
    return TWRC_SUCCESS;
}

TW_UINT16 tpm::PendingReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    // Pending transfers are dropped before one of them starts, or after an attempt failed or
    // was cancelled; a transfer under way or delivered is ended with MSG_ENDXFER.
    if (sState < eTwainState_XferReady || sState == eTwainState_Transferring)
        return Fail(TWCC_SEQERROR);
    sMemXferUnderWay = false;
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
    TW_UINT16 answer = TWRC_FAILURE;
    CIop* iop = CIop::GetIop();
    if ((sState == eTwainState_XferReady || sState == eTwainState_Transferring) && iop) {
        answer = iop->GetImageInfo(info);
        if (answer == TWRC_FAILURE)
            sTwStatus = TWCC_OPERATIONERROR;
        // The resolutions count pixels per unit of ICAP_UNITS, as the host set them.
        if (answer != TWRC_FAILURE && fv::twain::resolutionunits::Converts(ICAP_XRESOLUTION)) {
            info->XResolution = UTwHelper::FloatToFix32(
                fv::twain::resolutionunits::ToUnit(UTwHelper::Fix32ToFloat(info->XResolution)));
            info->YResolution = UTwHelper::FloatToFix32(
                fv::twain::resolutionunits::ToUnit(UTwHelper::Fix32ToFloat(info->YResolution)));
        }
    } else {
        answer = RefuseState();
    }
    // Apple's TWAIN bridge cannot take 16-bit gray from the flatbed without the user
    // interface: the image is cancelled.
    if (CCapMgr::GetCapMgr() && CCapMgr::GetCapValue(kCapUIOffMode, -1) != 0 &&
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
    TW_UINT16 answer = TWRC_SUCCESS;
    // A memory transfer starts on an image ready for it, and goes on while it is under way;
    // after an image delivered whole the host must end the transfer first.
    const bool transferring = sState == eTwainState_XferReady ||
                              (sState == eTwainState_Transferring && sMemXferUnderWay);
    if (transferring) {
        CIop* iop = CIop::GetIop();
        if (!iop)
            return Fail(TWCC_SEQERROR);
        // A buffer the image's strips do not fit is refused as it stands; the transfer goes
        // on, and the host may ask again with a buffer of the size DAT_SETUPMEMXFER gave.
        TW_SETUPMEMXFER setup{};
        iop->SetupMemXfer(&setup);
        if (!xfer->Memory.TheMem || xfer->Memory.Length < setup.MinBufSize)
            return Fail(TWCC_BADVALUE);
        answer = iop->ImageMemXfer(xfer);
        // A strip answered with success carries rows: hosts take an empty one for the end of
        // the image (or divide by its rows). While rows are on their way (a turned image is
        // gathered whole first), the source asks again.
        while (answer == TWRC_SUCCESS && xfer->Rows == 0)
            answer = iop->ImageMemXfer(xfer);
        sMemXferUnderWay = answer == TWRC_SUCCESS;
        if (answer == TWRC_SUCCESS || answer == TWRC_XFERDONE) {
            sState = eTwainState_Transferring;
        } else if (answer == TWRC_CANCEL) {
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
    if (answer == TWRC_XFERDONE) {
        sState = eTwainState_Transferring;
    } else if (answer == TWRC_CANCEL) {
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

// A standard host passes no data: the file is the one DAT_SETUPFILEXFER named, in the format
// it named. Our own host may describe the file with the source's private record instead.
TW_UINT16 tpm::ImageFileXferGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    if (sState != eTwainState_XferReady)
        return RefuseState();
    CIop* iop = CIop::GetIop();
    if (!iop)
        return Fail(TWCC_SEQERROR);
    auto* setup = static_cast<TW_SETUPFILEXFER2*>(data);
    if (!setup) {
        if (sFileXfer.FileName[0] == 0)
            DefaultFileXfer(sFileXfer);
        const std::string path(sFileXfer.FileName, strnlen(sFileXfer.FileName,
                                                            sizeof sFileXfer.FileName));
        const TW_UINT16 format = sFileXfer.Format;
        return WholeImageXfer([iop, path, format] { return iop->ImageFileXfer(path, format); });
    }
    if (!setup->FileName)
        return Fail(TWCC_BADVALUE);
    return WholeImageXfer([iop, setup] { return iop->ImageFileXfer(setup); });
}

TW_SETUPFILEXFER tpm::sFileXfer = {};

void tpm::DefaultFileXfer(TW_SETUPFILEXFER& setup) {
    setup = TW_SETUPFILEXFER{};
    setup.Format = TW_UINT16(CCapMgr::GetCapMgr()
                                 ? CCapMgr::GetCapDefaultValue(ICAP_IMAGEFILEFORMAT, TWTY_UINT16)
                                 : TWFF_TIFF);
    short vRefNum = 0;
    long dirID = 0;
    std::string folder;
    if (kFindTempFolder(&vRefNum, &dirID) == noErr) {
        FSSpec spec{};
        Str255 none{};
        if (FSMakeFSSpec(vRefNum, int32_t(dirID), none, &spec) == noErr)
            fv::files::SpecToPath(spec, folder);
    }
    const std::string path = (folder.empty() ? std::string() : folder + "/") + "TWAIN.TMP";
    std::memcpy(setup.FileName, path.data(), std::min(path.size(), sizeof setup.FileName - 1));
}

// The file's name and format are kept while the source is open; the format is
// ICAP_IMAGEFILEFORMAT's.
TW_UINT16 tpm::SetupFileGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    if (sState < eTwainState_Opened || sState > eTwainState_XferReady)
        return Fail(TWCC_SEQERROR);
    auto* setup = static_cast<TW_SETUPFILEXFER*>(data);
    if (!setup)
        return Fail(TWCC_BADVALUE);
    if (sFileXfer.FileName[0] == 0)
        DefaultFileXfer(sFileXfer);
    *setup = sFileXfer;
    return TWRC_SUCCESS;
}

TW_UINT16 tpm::SetupFileGetDefault(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16,
                                   TW_MEMREF data) {
    if (sState < eTwainState_Opened || sState > eTwainState_XferReady)
        return Fail(TWCC_SEQERROR);
    auto* setup = static_cast<TW_SETUPFILEXFER*>(data);
    if (!setup)
        return Fail(TWCC_BADVALUE);
    DefaultFileXfer(*setup);
    return TWRC_SUCCESS;
}

// A format the source does not write, or a name that is no file's, is refused here rather
// than after the scan.
TW_UINT16 tpm::SetupFileSet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    if (sState < eTwainState_Opened || sState > eTwainState_XferReady)
        return Fail(TWCC_SEQERROR);
    const auto* setup = static_cast<const TW_SETUPFILEXFER*>(data);
    if (!setup)
        return Fail(TWCC_BADVALUE);
    const size_t length = strnlen(setup->FileName, sizeof setup->FileName);
    if (length == 0 || length == sizeof setup->FileName || setup->FileName[length - 1] == '/')
        return Fail(TWCC_BADVALUE);
    if (setup->Format != TWFF_TIFF && setup->Format != TWFF_PICT)
        return Fail(TWCC_BADVALUE);
    try {
        CCapMgr::SetCapValue(ICAP_IMAGEFILEFORMAT, setup->Format, TWTY_UINT16);
    } catch (const CTwException& e) {
        sTwStatus = e.GetCondition();
        return e.GetResult();
    }
    sFileXfer = TW_SETUPFILEXFER{};
    std::memcpy(sFileXfer.FileName, setup->FileName, length);
    sFileXfer.Format = setup->Format;
    sFileXfer.VRefNum = setup->VRefNum;
    return TWRC_SUCCESS;
}

TW_UINT16 tpm::SetupFileReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    if (sState != eTwainState_Opened)
        return Fail(TWCC_SEQERROR);
    auto* setup = static_cast<TW_SETUPFILEXFER*>(data);
    if (!setup)
        return Fail(TWCC_BADVALUE);
    DefaultFileXfer(sFileXfer);
    CCapMgr::SetCapValue(ICAP_IMAGEFILEFORMAT, sFileXfer.Format, TWTY_UINT16);
    *setup = sFileXfer;
    return TWRC_SUCCESS;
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

// The default layout is the whole of the largest area at the current resolutions.
TW_UINT16 tpm::ImageLayoutGetDefault(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16,
                                     TW_MEMREF data) {
    if (sState < eTwainState_Opened || sState > eTwainState_XferReady)
        return Fail(TWCC_SEQERROR);
    StDefaultScanArea defaultArea;
    return AnswerImageLayout(data);
}

// The frame goes back to the default and is answered.
TW_UINT16 tpm::ImageLayoutReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    if (sState != eTwainState_Opened)
        return Fail(TWCC_SEQERROR);
    if (!data)
        return Fail(TWCC_BADVALUE);
    SetDefaultScanArea();
    if (CCapability* frames = CCapMgr::GetCapability(ICAP_FRAMES, false))
        frames->SetApplicationSettingFlag(0);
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
