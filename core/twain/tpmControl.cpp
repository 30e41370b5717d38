// The identity, user-interface, event and status triplets.
#include "core/twain/tpm.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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

TW_UINT16 tpm::IdentityOpenDs(TW_IDENTITY* origin, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    if (sState != eTwainState_Loaded)
        return Fail(TWCC_SEQERROR);
    if (origin)
        std::memcpy(&sAppIdentity, origin, sizeof sAppIdentity);
    else
        sAppIdentity = TW_IDENTITY{};
    // Opening needs a scan controller that finds the scanner through the driver plug-in, and
    // none can be made yet: the source fails to open, says why, and lets go of what loading
    // it took before the manager unloads it.
    Close();
    return Fail(TWCC_OPERATIONERROR);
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
