/*
 * Answers the property queries for any nonzero device object with a single text property at index
 * 0, the scanner's fixed name, without asking the device itself.
 */
#include "buttons/monitor/ScannerNamedDirectory.h"

#include "buttons/monitor/ButtonMonitor.h"
#include "toolbox/MacErrors.h"

#include <algorithm>
#include <cstring>

namespace fv::buttons {

int ScannerNamedDirectory::PropertyCount(DeviceObject device) {
    return device != 0 ? 1 : 0;
}

OSErr ScannerNamedDirectory::PropertyType(DeviceObject device, int index, OSType& type) {
    if (device == 0 || index != 0)
        return -1;
    type = 'TEXT';
    return noErr;
}

OSErr ScannerNamedDirectory::ReadProperty(DeviceObject device, int index, uint8_t* buffer,
                                          size_t size) {
    if (device == 0 || index != 0)
        return -1;
    // A short buffer gets a cut name and still noErr; a longer one keeps its old bytes after the
    // name.
    std::memcpy(buffer, kScannerDeviceName, std::min(size, sizeof kScannerDeviceName));
    return noErr;
}

} // namespace fv::buttons
