// A device list of one: the scanner the driver's transport reaches. It stands in for device
// notifications until they exist on this system; the driver's own search then tells whether
// the scanner answers.
#pragma once

#include "buttons/monitor/ScannerNamedDirectory.h"

namespace fv::buttons {

class ReachableScannerDirectory : public ScannerNamedDirectory {
public:
    static constexpr DeviceObject kTheScanner = 1;

    OSErr RegisterNotification() override { return 0; }
    std::vector<DeviceObject> Devices() override { return {kTheScanner}; }
};

} // namespace fv::buttons
