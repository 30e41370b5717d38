/*
 * Loads the driver plug-in from the bundle at path_ and forwards scanner and button requests to
 * its function table. load_plugin has to succeed before the exec_ methods reach a driver; they all
 * go through Call, which turns a slot's result into a status byte. The plug-in and its interface
 * are held together and given up by unload_plugin.
 */
#include "buttons/bridge/DriverBridge.h"

#include "driver/plugin/DriverUUIDs.h"

#include "cf/CFURL.h"

#include <cstring>

namespace fv::buttons {

// Starts by unloading, so a repeated call replaces the earlier plug-in. Returns 0 on success.
int DriverBridge::load_plugin() {
    unload_plugin();
    const std::string& path = path_;
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.c_str()), CFIndex(path.size()),
        true);
    if (!url)
        return -1;
    lld_plugin_ = CFPlugInCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    if (!lld_plugin_)
        return -1;
    auto* instance = static_cast<IUnknownVTbl**>(CFPlugInInstanceCreate(
        kCFAllocatorDefault, driver::DriverFactoryUUID(), driver::DriverPlugInTypeUUID()));
    if (!instance) {
        unload_plugin();
        return -1;
    }
    LPVOID out = nullptr;
    HRESULT result = (*instance)->QueryInterface(instance, driver::kDriverInterfaceUUIDBytes, &out);
    (*instance)->Release(instance);
    lld_ = static_cast<PlugInHeaderInterface*>(out);
    // A nonzero result is handed to the caller as it is; a zero result without an interface
    // becomes -1.
    if (result != 0 || !lld_) {
        unload_plugin();
        return result != 0 ? int(result) : -1;
    }
    return 0;
}

void DriverBridge::unload_plugin() {
    if (lld_) {
        (*lld_)->Release(&lld_);
        lld_ = nullptr;
    }
    // The plug-in goes after the interface, whose functions live in the plug-in's code.
    if (lld_plugin_) {
        CFRelease(lld_plugin_);
        lld_plugin_ = nullptr;
    }
}

// Returns 0 when the slot reports success; otherwise a second call fetches the scanner's status.
template <class F, class... A>
uint8_t DriverBridge::Call(F PlugInInterfaceTable::*slot, A... args) {
    uint8_t status = 0;
    if (!lld_)
        return 1; // no driver: as when no scanner answers
    if (!((*lld_)->*slot)(args...))
        (*lld_)->GetScannerStatus(&status);
    return status;
}

uint8_t DriverBridge::exec_FindScannerEx(const char* transportPath) {
    return Call(&PlugInInterfaceTable::FindScannerEx, transportPath);
}
uint8_t DriverBridge::exec_InitializeDriver() {
    return Call(&PlugInInterfaceTable::InitializeDriver);
}
uint8_t DriverBridge::exec_TerminateDriver() {
    return Call(&PlugInInterfaceTable::TerminateDriver);
}
uint8_t DriverBridge::exec_InitializeScanner() {
    return Call(&PlugInInterfaceTable::InitializeScanner);
}
uint8_t DriverBridge::exec_InitialButton(BUTTONINFO* info) {
    return Call(&PlugInInterfaceTable::InitialButton, info);
}
uint8_t DriverBridge::exec_ReadPushButton(READBUTTONINDEX* index) {
    return Call(&PlugInInterfaceTable::ReadPushButton, index);
}

} // namespace fv::buttons
