// A device list of one: the scanner the driver's transport reaches. It stands in for device
// notifications until they exist on this system; the driver's own search then tells whether
// the scanner answers.
#pragma once

#include "buttons/monitor/ButtonMonitor.h"

#include <cstring>

namespace fv::buttons {

class ReachableScannerDirectory : public DeviceDirectory {
public:
    static constexpr DeviceObject kTheScanner = 1;

    OSErr RegisterNotification() override { return 0; }
    std::vector<DeviceObject> Devices() override { return {kTheScanner}; }
    int PropertyCount(DeviceObject device) override { return device == kTheScanner ? 1 : 0; }
    OSErr PropertyType(DeviceObject, int, OSType& type) override {
        type = 'TEXT';
        return 0;
    }
    OSErr ReadProperty(DeviceObject, int, uint8_t* buffer, size_t size) override {
        std::memcpy(buffer, kScannerDeviceName, std::min(size, sizeof kScannerDeviceName));
        return 0;
    }
};

} // namespace fv::buttons
