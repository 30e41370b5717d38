// Handlers that reach the device: the forced calibration and the interface mode through the
// controller, the film adapter test of the light path, and the feeder the scanner lacks.
#include "core/twain/CapHandlers.h"

#include "core/controller/CIop.h"
#include "core/controller/StBMInit.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CTwException.h"
#include "core/twain/ScanArea.h"
#include "pipeline/device/CDevScanner.h"
#include "pipeline/device/SScanParam.h"

namespace {

// A device action of the controller; a failure, or no controller, means the device is not
// there to act.
void DeviceAction(uint16_t id, void* value) {
    CIop* iop = CIop::GetIop();
    ThrowIfTwNot_(iop != nullptr && iop->DoUIOffDeviceProcessing(id, value) == 0, TWRC_FAILURE,
                  TWCC_CHECKDEVICEONLINE);
}

// Whether the film adapter is there, asked with the scanner borrowed from the button monitor.
bool FilmAdapterConnected() {
    unsigned char released = 0;
    StBMInit borrow(&released);
    return released != 0 && CDevScanner::FAUConnectedMode();
}

} // namespace

bool HandleDoCalibration(EMsg msg, TW_CAPABILITY*, CCapability* object) {
    if (msg == kMsgAfterSet && object->GetCurrentValue() != 0) {
        uint32_t value = object->GetCurrentValue();
        DeviceAction(kCapDoCalibration, &value);
    }
    return false;
}

bool HandleHighSpeedIf(EMsg msg, TW_CAPABILITY*, CCapability* object) {
    if (msg == kMsgBeforeGet) {
        EInterfaceMode mode = kInterfaceUSB11;
        DeviceAction(kCapHighSpeedIf, &mode);
        object->SetCurrentValue(mode == kInterfaceUSB20 ? 1 : 0);
    }
    return false;
}

bool HandleDoseNotSupport(EMsg msg, TW_CAPABILITY* cap, CCapability*) {
    if (msg != kMsgBeforeSet)
        return false;
    ThrowIfTwNot_(cap->ConType == TWON_ONEVALUE || cap->ConType == TWON_ENUMERATION,
                  TWRC_FAILURE, TWCC_CAPBADOPERATION);
    CCapability::StHostContainer host(cap);
    const TW_UINT16 type = host.ItemType();
    uint32_t value = 0;
    if (cap->ConType == TWON_ONEVALUE) {
        CCapability::CopyItem(host.Bytes(offsetof(TW_ONEVALUE, Item), sizeof(uint32_t)), value,
                              type, true);
    } else {
        const uint32_t count = host.U32At(offsetof(TW_ENUMERATION, NumItems));
        const uint32_t index = host.U32At(offsetof(TW_ENUMERATION, CurrentIndex));
        // The object refuses an index outside the list itself.
        if (index >= count)
            return false;
        const uint32_t size = CCapability::GetCapSize(type);
        const uint8_t* items = host.Items(offsetof(TW_ENUMERATION, ItemList), count, size);
        CCapability::CopyItem(items + uint64_t(index) * size, value, type, false);
    }
    ThrowIfTwNot_(value == 0, TWRC_FAILURE, TWCC_BADVALUE);
    return false;
}

bool HandleLightPath(EMsg msg, TW_CAPABILITY*, CCapability* object) {
    if (msg != kMsgAfterSet)
        return false;
    if (object->GetCurrentValue() == TWLP_TRANSMISSIVE)
        ThrowIfTwNot_(FilmAdapterConnected(), TWRC_FAILURE, TWCC_BADVALUE);
    SetDefaultScanArea();
    return false;
}
