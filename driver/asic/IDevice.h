// The register model's device side: finding and opening the scanner.
#pragma once

#include "driver/usb/UsbScan.h"

#include <cstdint>

class IDevice : public virtual UsbScan {
public:
    // Finds and opens the scanner through the transport bundle at `path`, then learns the link.
    bool OpenDevice(const char* path);
    // Keeps `device` and learns the link; always true.
    bool BindDevice(void* device);
    bool CloseDevice();
    // Reads the chip status register 0x41.
    bool GetDeviceStatus(uint8_t* out);
};
