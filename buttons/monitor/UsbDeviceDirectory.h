// The device list of real scanners on the USB buses: the attached devices with the scanner's
// ids, each a device object (its bus and address) named as the scanner is, and libusb's hotplug
// arrivals and departures as notifications. Where libusb offers no hotplug, the list is
// compared with the last one every second instead.
#pragma once

#include "buttons/monitor/ScannerNamedDirectory.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

struct libusb_context;
struct libusb_device;

namespace fv::buttons {

class UsbDeviceDirectory : public ScannerNamedDirectory {
public:
    UsbDeviceDirectory(uint16_t vendorId, uint16_t productId);
    ~UsbDeviceDirectory() override;
    UsbDeviceDirectory(const UsbDeviceDirectory&) = delete;
    UsbDeviceDirectory& operator=(const UsbDeviceDirectory&) = delete;

    OSErr RegisterNotification() override;
    std::vector<DeviceObject> Devices() override;
    std::vector<DeviceChange> TakeChanges() override;

    // The object of a device: its bus number and address, never 0.
    static DeviceObject ObjectOf(uint8_t bus, uint8_t address);
    // libusb's hotplug callback (on the watcher's thread).
    static int OnHotplug(libusb_context* context, libusb_device* device, int event, void* self);

private:
    void Watch();
    std::set<DeviceObject> List();
    void Record(DeviceChange change);

    const uint16_t vendorId_, productId_;
    libusb_context* context_ = nullptr;
    int hotplugHandle_ = 0;
    bool hotplug_ = false;
    std::mutex lock_;
    std::set<DeviceObject> known_;
    std::deque<DeviceChange> changes_;
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};

} // namespace fv::buttons
