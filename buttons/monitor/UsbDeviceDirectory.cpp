/*
 * Keeps the set of attached matching devices and a queue of changes to it, filled by a watcher
 * thread and emptied by TakeChanges. RegisterNotification opens libusb, takes the starting set and
 * starts the thread. The thread either handles libusb's events, which call OnHotplug, or compares
 * device lists; both ways end in Record, which updates set and queue together under lock_.
 */
#include "buttons/monitor/UsbDeviceDirectory.h"

#include "buttons/monitor/ButtonMonitor.h"

#include "toolbox/MacErrors.h"

#include <chrono>
#include <libusb.h>

namespace fv::buttons {
namespace {

// How long the watcher handles libusb's events (or waits between two lists) before it looks
// whether it is to stop.
constexpr int kSliceMillis = 200;
constexpr int kListEveryMillis = 1000;

// Gives libusb the calling convention and enum type it expects; the class takes the event as an
// int, so its header needs no libusb include.
int LIBUSB_CALL Hotplug(libusb_context* context, libusb_device* device, libusb_hotplug_event event,
                        void* self) {
    return UsbDeviceDirectory::OnHotplug(context, device, int(event), self);
}

} // namespace

UsbDeviceDirectory::UsbDeviceDirectory(uint16_t vendorId, uint16_t productId)
    : vendorId_(vendorId), productId_(productId) {}

UsbDeviceDirectory::~UsbDeviceDirectory() {
    // The order matters: the flag lets the watcher's loop end, join waits for that, and only then
    // may the context go, because the thread uses it until its last pass.
    stop_ = true;
    if (hotplug_)
        libusb_hotplug_deregister_callback(context_, hotplugHandle_);
    if (watcher_.joinable())
        watcher_.join();
    if (context_)
        libusb_exit(context_);
}

DeviceObject UsbDeviceDirectory::ObjectOf(uint8_t bus, uint8_t address) {
    // Bus 1, address 4 gives 256 + 4 + 1 = 261. Without the added 1, bus 0 with address 0 would
    // give 0, which the property methods take for no device.
    return (DeviceObject(bus) << 8 | address) + 1;
}

std::set<DeviceObject> UsbDeviceDirectory::List() {
    std::set<DeviceObject> found;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &list);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) == LIBUSB_SUCCESS &&
            descriptor.idVendor == vendorId_ && descriptor.idProduct == productId_)
            found.insert(
                ObjectOf(libusb_get_bus_number(list[i]), libusb_get_device_address(list[i])));
    }
    // A negative count is an error with no list to free. The 1 also drops the list's reference to
    // each device, which is fine as only object numbers are kept.
    if (count >= 0)
        libusb_free_device_list(list, 1);
    return found;
}

void UsbDeviceDirectory::Record(DeviceChange change) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Only a real change is queued: an arrival already in the set, or a departure of a device
        // not in it, ends here without a wake.
        const bool known = known_.count(change.device) != 0;
        if (change.kind == DeviceChange::kAdded && !known)
            known_.insert(change.device);
        else if (change.kind == DeviceChange::kRemoved && known)
            known_.erase(change.device);
        else
            return;
        changes_.push_back(change);
    }
    // Called after lock_ is released: the mutex is not recursive, so a Wake that came back to
    // TakeChanges on this thread would otherwise deadlock.
    Wake();
}

int UsbDeviceDirectory::OnHotplug(libusb_context*, libusb_device* device, int event, void* self) {
    auto* directory = static_cast<UsbDeviceDirectory*>(self);
    const DeviceObject object =
        ObjectOf(libusb_get_bus_number(device), libusb_get_device_address(device));
    directory->Record({event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED ? DeviceChange::kAdded
                                                                    : DeviceChange::kRemoved,
                       object});
    return 0; // stay registered
}

OSErr UsbDeviceDirectory::RegisterNotification() {
    if (watcher_.joinable())
        return noErr;
    if (!context_ && libusb_init(&context_) != LIBUSB_SUCCESS) {
        context_ = nullptr;
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Devices present at the start go into the set without a queued change; the caller learns
        // of them from Devices.
        known_ = List();
    }
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        hotplug_ =
            libusb_hotplug_register_callback(
                context_, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
                LIBUSB_HOTPLUG_NO_FLAGS, vendorId_, productId_, LIBUSB_HOTPLUG_MATCH_ANY, Hotplug,
                this, &hotplugHandle_) == LIBUSB_SUCCESS;
    }
    // Started last, since Watch reads context_ and hotplug_ without a lock. If the hotplug
    // registration failed, hotplug_ is false and the thread compares lists.
    watcher_ = std::thread([this] { Watch(); });
    return noErr;
}

void UsbDeviceDirectory::Watch() {
    int sinceList = 0;
    while (!stop_) {
        if (hotplug_) {
            timeval slice{0, kSliceMillis * 1000};
            // The hotplug callback runs inside this call and takes lock_ in Record, so lock_ must
            // not be held here.
            libusb_handle_events_timeout_completed(context_, &slice, nullptr);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMillis));
        // Five sleeps of 200 ms make up the 1000 ms between lists; sleeping in slices lets the
        // destructor's join return sooner.
        sinceList += kSliceMillis;
        if (sinceList < kListEveryMillis)
            continue;
        sinceList = 0;
        const std::set<DeviceObject> now = List();
        std::set<DeviceObject> before;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Compared through a copy, because Record takes lock_ itself and erases from known_,
            // which would break a loop over the set.
            before = known_;
        }
        for (DeviceObject gone : before)
            if (!now.count(gone))
                Record({DeviceChange::kRemoved, gone});
        for (DeviceObject added : now)
            if (!before.count(added))
                Record({DeviceChange::kAdded, added});
    }
}

std::vector<DeviceChange> UsbDeviceDirectory::TakeChanges() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<DeviceChange> changes(changes_.begin(), changes_.end());
    changes_.clear();
    return changes;
}

std::vector<DeviceObject> UsbDeviceDirectory::Devices() {
    // With a null context, libusb would turn to its default context, which this class never sets
    // up.
    if (!context_)
        return {};
    const std::set<DeviceObject> now = List();
    return {now.begin(), now.end()};
}

} // namespace fv::buttons
