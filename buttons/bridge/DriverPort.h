// What the monitor asks of the driver: load and unload it, and the seven calls it makes. Each
// call answers 0 for success, otherwise the driver's status byte.
#pragma once

#include "driver/plugin/DriverAPIRecords.h"

#include <cstdint>

namespace fv::buttons {

class DriverPort {
public:
    virtual ~DriverPort() = default;
    // 0 on success; nothing stays loaded on failure.
    virtual int load_plugin() = 0;
    // Harmless when nothing is loaded.
    virtual void unload_plugin() = 0;
    virtual uint8_t exec_FindScannerEx(const char* transportPath) = 0;
    virtual uint8_t exec_InitializeDriver() = 0;
    virtual uint8_t exec_TerminateDriver() = 0;
    virtual uint8_t exec_InitializeScanner() = 0;
    virtual uint8_t exec_InitialButton(BUTTONINFO* info) = 0;
    virtual uint8_t exec_ReadPushButton(READBUTTONINDEX* index) = 0;
};

} // namespace fv::buttons
