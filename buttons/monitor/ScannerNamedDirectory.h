// A device list whose every device is the scanner: each object shows one property, its name,
// as the real scanner's is, so that the monitor's name check recognises it. The lists differ
// only in how they find their devices and hear of changes.
#pragma once

#include "buttons/monitor/DeviceDirectory.h"

namespace fv::buttons {

class ScannerNamedDirectory : public DeviceDirectory {
public:
    int PropertyCount(DeviceObject device) override;
    OSErr PropertyType(DeviceObject device, int index, OSType& type) override;
    OSErr ReadProperty(DeviceObject device, int index, uint8_t* buffer, size_t size) override;
};

} // namespace fv::buttons
