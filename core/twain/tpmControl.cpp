// The identity, user-interface, event and status triplets.
#include "core/twain/tpm.h"

#include "classlib/LException.h"
#include "core/controller/CFIop.h"
#include "core/messages/ShowMessage.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CTwException.h"
#include "core/twain/CapDescTable.h"
#include "toolbox/MacErrors.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// Errors of the controller's opening that mean no scanner answered: the driver's "device not
// found" and "device lost" (also the bridge's answer while no driver is loaded).
constexpr short kNoScannerErrors[] = {1, 155};

} // namespace

TW_UINT16 tpm::Fail(TW_UINT16 condition) {
    sTwStatus = condition;
    return TWRC_FAILURE;
}

TW_UINT16 tpm::OpenFailureCondition(short error) {
    return std::find(std::begin(kNoScannerErrors), std::end(kNoScannerErrors), error) !=
                   std::end(kNoScannerErrors)
               ? TWCC_CHECKDEVICEONLINE
               : TWCC_OPERATIONERROR;
}

TW_UINT16 tpm::IdentityOpenDs(TW_IDENTITY* origin, TW_UINT32, TW_UINT16, TW_UINT16,
                              TW_MEMREF data) {
    if (sState != eTwainState_Loaded)
        return Fail(TWCC_SEQERROR);
    if (origin)
        std::memcpy(&sAppIdentity, origin, sizeof sAppIdentity);
    else
        sAppIdentity = TW_IDENTITY{};

    short error = 0;
    TW_UINT16 condition = TWCC_SUCCESS;
    try {
        delete CIop::GetIop();
        CIop* iop = nullptr;
        try {
            iop = new CFIop(&tpm::NotifyHandler);
        } catch (const std::bad_alloc&) {
            ShowMessage(memFullErr, nullptr, 0, 1);
            Close();
            return Fail(TWCC_LOWMEMORY);
        }
        // The controller has shown its own alert for a failed opening.
        error = iop->Initialize();
        if (error != 0) {
            condition = OpenFailureCondition(error);
        } else {
            if (data)
                std::memcpy(data, &sIdentity, sizeof sIdentity);
            try {
                auto* store = new CCapMgr;
                store->MakeCapability(sCapDesc, sNumOfCapDesc);
                error = iop->SetupCapabilities();
                if (error != 0)
                    condition = TWCC_OPERATIONERROR;
            } catch (const CTwException& e) {
                condition = e.GetCondition();
                error = -1;
            } catch (const LException& e) {
                condition = TWCC_BUMMER;
                error = short(e.GetErrorCode());
                if (error == 0)
                    error = -1;
            }
        }
    } catch (...) {
        condition = TWCC_BUMMER;
        error = -1;
    }
    if (error == 0) {
        sState = eTwainState_Opened;
        return TWRC_SUCCESS;
    }
    Close();
    return Fail(condition);
}

TW_UINT16 tpm::IdentityCloseDs(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    if (sState != eTwainState_Opened)
        return Fail(TWCC_OPERATIONERROR);
    sState = eTwainState_Loaded;
    sAppIdentity = TW_IDENTITY{};
    Close();
    return TWRC_SUCCESS;
}

// The identity reaches the host through the source manager when the source opens; asked
// directly, the source declines.
TW_UINT16 tpm::IdentityGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return Fail(TWCC_OPERATIONERROR);
}

TW_UINT16 tpm::StatusGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    auto* status = static_cast<TW_STATUS*>(data);
    if (!status)
        return Fail(TWCC_BADVALUE);
    status->ConditionCode = sTwStatus;
    sTwStatus = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}

TW_UINT16 tpm::EnableSource(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}

TW_UINT16 tpm::EnableUIOnly(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}

TW_UINT16 tpm::DisableSource(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}

TW_UINT16 tpm::ProcessEvent(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}
