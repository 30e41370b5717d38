// The capability triplets: each runs one operation of the capability the host names.
#include "core/twain/CCapMgr.h"
#include "core/twain/CTwException.h"
#include "core/twain/tpm.h"

template <class Operation>
TW_UINT16 tpm::CapabilityOperation(TW_MEMREF data, Operation operation) {
    try {
        auto* cap = static_cast<TW_CAPABILITY*>(data);
        ThrowIfTwNot_(cap != nullptr, TWRC_FAILURE, TWCC_BADVALUE);
        // The store lives while the source is open; the manager sends capability triplets to
        // open sources only.
        ThrowIfTwNot_(CCapMgr::GetCapMgr() != nullptr, TWRC_FAILURE, TWCC_SEQERROR);
        operation(*CCapMgr::GetCapability(cap->Cap, true), cap);
        return TWRC_SUCCESS;
    } catch (const CTwException& e) {
        sTwStatus = e.GetCondition();
        return e.GetResult();
    }
}

TW_UINT16 tpm::CapabilityGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    return CapabilityOperation(data, [](CCapability& c, TW_CAPABILITY* cap) { c.GetItem(cap); });
}

TW_UINT16 tpm::CapabilityGetCurrent(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    return CapabilityOperation(data,
                               [](CCapability& c, TW_CAPABILITY* cap) { c.GetCurrentItem(cap); });
}

TW_UINT16 tpm::CapabilityGetDefault(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    return CapabilityOperation(data,
                               [](CCapability& c, TW_CAPABILITY* cap) { c.GetDefaultItem(cap); });
}

// Answers the default; the current value stays.
TW_UINT16 tpm::CapabilityReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    return CapabilityOperation(data, [](CCapability& c, TW_CAPABILITY* cap) {
        ThrowIfTwNot_(sState == eTwainState_Opened, TWRC_FAILURE, TWCC_SEQERROR);
        c.GetDefaultItem(cap);
    });
}

TW_UINT16 tpm::CapabilitySet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    return CapabilityOperation(data, [](CCapability& c, TW_CAPABILITY* cap) {
        uint32_t id = cap->Cap;
        ThrowIfTwNot_(sState == eTwainState_Opened || IsPermitted(eAsk_SetOutsideState4, &id),
                      TWRC_FAILURE, TWCC_SEQERROR);
        c.SetItem(cap);
        c.SetApplicationSettingFlag(1);
    });
}
