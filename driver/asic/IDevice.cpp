/*
 * Connects the register model to a scanner, either by searching through the transport or by taking
 * a given handle, and then queries the link's features.
 */
#include "driver/asic/IDevice.h"

#include "driver/asic/ChipRegisterAccess.h"
#include "driver/usb/USBIF.h"

bool IDevice::OpenDevice(const char* path) {
    if (!USBIF_FindScanner(path))
        return false;
    GetDeviceFeatures();
    return true;
}

bool IDevice::BindDevice(void* device) {
    m_Device = device;
    GetDeviceFeatures();
    return true;
}

bool IDevice::CloseDevice() {
    return true;
}

bool IDevice::GetDeviceStatus(uint8_t* out) {
    return ReadRegister(fv::driver::kRegStatus, out);
}
