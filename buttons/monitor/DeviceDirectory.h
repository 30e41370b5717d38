// The device list the monitor searches and the notifications of devices that come and go.
// Each device object shows a list of typed properties; the monitor recognises its scanner by
// the name property.
#pragma once

#include "toolbox/MacTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace fv::buttons {

// A device object of the list; 0 is none.
using DeviceObject = uintptr_t;

constexpr OSErr kReplyNotArrived = -1718; // errAEReplyNotArrived: read again

// A device that came or went since the last look.
struct DeviceChange {
    enum Kind { kAdded, kRemoved } kind;
    DeviceObject device;
};

class DeviceDirectory {
public:
    virtual ~DeviceDirectory() = default;
    // Registers for device-added and device-removed notifications; 0 on success.
    virtual OSErr RegisterNotification() = 0;
    // The objects of the device list, in order.
    virtual std::vector<DeviceObject> Devices() = 0;
    virtual int PropertyCount(DeviceObject device) = 0;
    // The type of property `index` ('TEXT', 'ui32', ...); nonzero when it cannot be read.
    virtual OSErr PropertyType(DeviceObject device, int index, OSType& type) = 0;
    // Reads property `index` into `buffer` (at most `size` bytes); kReplyNotArrived asks the
    // caller to read again.
    virtual OSErr ReadProperty(DeviceObject device, int index, uint8_t* buffer, size_t size) = 0;
    // The arrivals and removals noticed since the last call, in order; the monitor's thread
    // takes them between two ticks. Only after RegisterNotification succeeded.
    virtual std::vector<DeviceChange> TakeChanges() { return {}; }

    // Called (on the directory's own thread) each time it notices an arrival or a removal, so
    // that a monitor resting while no scanner is there hears of it at once. Set before
    // RegisterNotification.
    void SetWake(std::function<void()> wake) { wake_ = std::move(wake); }

protected:
    void Wake() const {
        if (wake_)
            wake_();
    }

private:
    std::function<void()> wake_;
};

} // namespace fv::buttons
