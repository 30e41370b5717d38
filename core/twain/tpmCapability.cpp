// The capability triplets: each runs one operation of the capability the host names.
#include "core/twain/CCapMgr.h"
#include "core/twain/CTwException.h"
#include "core/twain/HostPaperSizes.h"
#include "core/twain/ResolutionUnits.h"
#include "core/twain/ScanArea.h"
#include "core/twain/tpm.h"

namespace {

namespace papersizes = fv::twain::papersizes;
namespace resolutionunits = fv::twain::resolutionunits;

bool IsPaperSizes(const CCapability& c) {
    return c.GetCapID() == ICAP_SUPPORTEDSIZES;
}

// A container answered to the host, in the host's units where they differ from the store's.
void InHostUnits(const CCapability& c, TW_CAPABILITY* cap) {
    if (resolutionunits::Converts(TW_UINT16(c.GetCapID())))
        resolutionunits::ToHost(cap);
}

// The capability a host names: one the source does not have is unsupported, as TWAIN 2 hosts
// expect to hear.
CCapability& HostsCapability(TW_UINT16 id) {
    CCapability* capability = CCapMgr::GetCapability(id, false);
    ThrowIfTwNot_(capability != nullptr, TWRC_FAILURE, TWCC_CAPUNSUPPORTED);
    return *capability;
}

// Resets one capability: the frame goes back to the whole of the largest area, the others to
// their default values.
void ResetCapability(CCapability& capability) {
    if (capability.GetCapID() == ICAP_FRAMES) {
        SetDefaultScanArea();
        capability.SetApplicationSettingFlag(0);
        return;
    }
    capability.ResetItem();
}

} // namespace

template <class Operation>
TW_UINT16 tpm::CapabilityOperation(TW_MEMREF data, ECapAccess access, Operation operation) {
    try {
        auto* cap = static_cast<TW_CAPABILITY*>(data);
        ThrowIfTwNot_(cap != nullptr, TWRC_FAILURE, TWCC_BADVALUE);
        // The store lives while the source is open; the manager sends capability triplets to
        // open sources only.
        ThrowIfTwNot_(CCapMgr::GetCapMgr() != nullptr, TWRC_FAILURE, TWCC_SEQERROR);
        // Changes are taken before the source is enabled, whatever capability they name (one
        // host may set some capabilities later).
        uint32_t id = cap->Cap;
        ThrowIfTwNot_(access == eCapRead || sState == eTwainState_Opened ||
                          (access == eCapSet && IsPermitted(eAsk_SetOutsideState4, &id)),
                      TWRC_FAILURE, TWCC_SEQERROR);
        operation(HostsCapability(cap->Cap), cap);
        return TWRC_SUCCESS;
    } catch (const CTwException& e) {
        sTwStatus = e.GetCondition();
        return e.GetResult();
    }
}

TW_UINT16 tpm::CapabilityGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    return CapabilityOperation(data, eCapRead, [](CCapability& c, TW_CAPABILITY* cap) {
        if (IsPaperSizes(c))
            papersizes::Get(cap);
        else
            c.GetItem(cap);
        InHostUnits(c, cap);
    });
}

TW_UINT16 tpm::CapabilityGetCurrent(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    return CapabilityOperation(data, eCapRead, [](CCapability& c, TW_CAPABILITY* cap) {
        if (IsPaperSizes(c))
            papersizes::GetCurrent(cap);
        else
            c.GetCurrentItem(cap);
        InHostUnits(c, cap);
    });
}

// The default frame is the whole of the largest area.
TW_UINT16 tpm::CapabilityGetDefault(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    return CapabilityOperation(data, eCapRead, [](CCapability& c, TW_CAPABILITY* cap) {
        if (c.GetCapID() == ICAP_FRAMES) {
            StDefaultScanArea defaultArea;
            c.GetDefaultItem(cap);
        } else if (IsPaperSizes(c)) {
            papersizes::GetDefault(cap);
        } else {
            c.GetDefaultItem(cap);
        }
        InHostUnits(c, cap);
    });
}

// The current value goes back to the default; the host gets the capability as it now is.
TW_UINT16 tpm::CapabilityReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    return CapabilityOperation(data, eCapReset, [](CCapability& c, TW_CAPABILITY* cap) {
        if (IsPaperSizes(c)) {
            papersizes::Reset();
            papersizes::Get(cap);
            return;
        }
        ResetCapability(c);
        c.GetItem(cap);
        InHostUnits(c, cap);
    });
}

// Every capability the host may change goes back to its default. Nothing is handed back.
TW_UINT16 tpm::CapabilityResetAll(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    if (sState != eTwainState_Opened)
        return Fail(TWCC_SEQERROR);
    CCapMgr* store = CCapMgr::GetCapMgr();
    if (!store)
        return Fail(TWCC_SEQERROR);
    bool allReset = true;
    for (ArrayIndexT i = CCapMgr::index_First; i <= ArrayIndexT(store->GetCount()); ++i) {
        CCapability& capability = *(*store)[i];
        if (capability.GetSupportedOperations() & TWQC_RESET) {
            try {
                ResetCapability(capability);
            } catch (const CTwException&) {
                allReset = false;
            }
        }
    }
    // The frame follows the resolutions and the light path just reset.
    SetDefaultScanArea();
    return allReset ? TWRC_SUCCESS : Fail(TWCC_BUMMER);
}

TW_UINT16 tpm::CapabilityQuerySupport(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16,
                                      TW_MEMREF data) {
    return CapabilityOperation(data, eCapRead, [](CCapability& c, TW_CAPABILITY* cap) {
        CCapability::GiveOneValue(cap, TWTY_INT32, uint32_t(c.GetSupportedOperations()));
    });
}

TW_UINT16 tpm::CapabilitySet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    return CapabilityOperation(data, eCapSet, [](CCapability& c, TW_CAPABILITY* cap) {
        if (IsPaperSizes(c)) {
            papersizes::Set(cap);
        } else if (resolutionunits::Converts(TW_UINT16(c.GetCapID()))) {
            resolutionunits::StInchContainer inches(cap);
            c.SetItem(inches.Capability());
        } else {
            c.SetItem(cap);
        }
        c.SetApplicationSettingFlag(1);
    });
}

// The source transfers images only.
TW_UINT16 tpm::XferGroupGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    if (sState < eTwainState_Opened)
        return Fail(TWCC_SEQERROR);
    auto* group = static_cast<TW_UINT32*>(data);
    if (!group)
        return Fail(TWCC_BADVALUE);
    *group = DG_IMAGE;
    return TWRC_SUCCESS;
}
