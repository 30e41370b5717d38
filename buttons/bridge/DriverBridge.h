// The monitor's way to the scanner: the driver plug-in loaded through the plug-in service, its
// driver interface, and the seven driver functions the monitor calls. Each call is made once;
// a failing call answers the driver's status byte.
#pragma once

#include "buttons/bridge/DriverPort.h"
#include "driver/plugin/DriverInterface.h"

#include "cf/CFPlugIn.h"

#include <cstdint>
#include <string>
#include <utility>

namespace fv::buttons {

class DriverBridge : public DriverPort {
public:
    // `path`: the plug-in bundle.
    explicit DriverBridge(std::string path) : path_(std::move(path)) {}
    ~DriverBridge() override { DriverBridge::unload_plugin(); }
    DriverBridge(const DriverBridge&) = delete;
    DriverBridge& operator=(const DriverBridge&) = delete;

    // Loads the plug-in bundle and obtains the driver interface from its factory: 0 on
    // success, -1 (or the query's nonzero result) on failure, with nothing left loaded.
    int load_plugin() override;
    // Releases the driver interface and the plug-in; harmless when nothing is loaded.
    void unload_plugin() override;
    bool loaded() const { return lld_plugin_ != nullptr; }

    uint8_t exec_FindScannerEx(const char* transportPath) override;
    uint8_t exec_InitializeDriver() override;
    uint8_t exec_TerminateDriver() override;
    uint8_t exec_InitializeScanner() override;
    uint8_t exec_InitialButton(BUTTONINFO* info) override;
    uint8_t exec_ReadPushButton(READBUTTONINDEX* index) override;

private:
    template <class F, class... A>
    uint8_t Call(F PlugInInterfaceTable::*slot, A... args);

    std::string path_;
    CFPlugInRef lld_plugin_ = nullptr;
    PlugInHeaderInterface* lld_ = nullptr;
};

} // namespace fv::buttons
