// The identity, user-interface, event and status triplets.
#include "core/tpm.h"

#include <cstring>

TW_UINT16 tpm::IdentityOpenDs(TW_IDENTITY* origin, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    if (sState != eTwainState_Loaded)
        return TWRC_FAILURE;
    if (origin)
        std::memcpy(&sAppIdentity, origin, sizeof sAppIdentity);
    else
        sAppIdentity = TW_IDENTITY{};
    // Opening needs a scan controller that finds the scanner through the driver plug-in, and
    // none can be made here: the source fails to open as when the scanner is not found, and
    // lets go of what loading it took.
    Close();
    return TWRC_FAILURE;
}

TW_UINT16 tpm::IdentityCloseDs(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    if (sState != eTwainState_Opened) {
        sTwStatus = TWCC_OPERATIONERROR;
        return TWRC_FAILURE;
    }
    sState = eTwainState_Loaded;
    sAppIdentity = TW_IDENTITY{};
    Close();
    return TWRC_SUCCESS;
}

// The identity reaches the host through the source manager when the source opens.
TW_UINT16 tpm::IdentityGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return TWRC_FAILURE;
}

TW_UINT16 tpm::StatusGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    auto* status = static_cast<TW_STATUS*>(data);
    if (!status) {
        sTwStatus = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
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
