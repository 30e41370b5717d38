/*
 * Drives a scanner through libusb's blocking transfers. Open acquires a context, a device handle
 * and an interface claim in that order and stores each in the link, so an early return lets the
 * destructor undo just the steps that succeeded. The endpoint addresses found on the way serve the
 * later bulk transfers. A process-wide counter follows each acquisition and release.
 */
#include "usb/LibusbLink.h"

#include "usb/ScannerTransport.h"

#include <atomic>
#include <climits>
#include <libusb.h>

namespace fv::usb {
namespace {

// A fully opened link adds three: its context, its handle and its claim. Atomic, so links on
// different threads can change it together.
std::atomic<int> gHeld{0};

int StatusOf(int libusbError) {
    switch (libusbError) {
    case LIBUSB_SUCCESS:
        return kTransportOK;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        return kTransportNoDevice;
    case LIBUSB_ERROR_TIMEOUT:
        return kTransportTimeout;
    case LIBUSB_ERROR_PIPE:
        return kTransportStall;
    default:
        return kTransportIOError;
    }
}

// The device with these ids, referenced; null when none is attached.
libusb_device* FindDevice(libusb_context* context, uint16_t vendorId, uint16_t productId) {
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(context, &list);
    if (count < 0)
        return nullptr;
    libusb_device* found = nullptr;
    // Stops at the first match, so of two scanners with the same ids the one listed first is used.
    for (ssize_t i = 0; i < count && !found; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) != LIBUSB_SUCCESS)
            continue;
        if (descriptor.idVendor == vendorId && descriptor.idProduct == productId)
            found = libusb_ref_device(list[i]);
    }
    // The 1 drops the list's reference on every device in it; the match survives only through the
    // extra reference taken above, which the caller must give back.
    libusb_free_device_list(list, 1);
    return found;
}

// The first interface of the active configuration with a bulk endpoint in each direction.
bool FindBulkInterface(libusb_device* device, int& interface, uint8_t& in, uint8_t& out) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS)
        return false;
    bool found = false;
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        if (config->interface[i].num_altsetting < 1)
            continue;
        // Only alternate setting 0 is considered, as this class never selects another one.
        const libusb_interface_descriptor& alt = config->interface[i].altsetting[0];
        uint8_t bulkIn = 0;
        uint8_t bulkOut = 0;
        for (int e = 0; e < alt.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& ep = alt.endpoint[e];
            if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
                continue;
            // Bit 7 of the address gives the direction: 0x81 reads from the device, 0x02 writes to
            // it. Zero can mean "none yet" because endpoint 0 is the control endpoint, and the
            // first bulk endpoint in each direction is kept.
            uint8_t& slot = (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) ? bulkIn : bulkOut;
            if (!slot)
                slot = ep.bEndpointAddress;
        }
        if (bulkIn && bulkOut) {
            interface = alt.bInterfaceNumber;
            in = bulkIn;
            out = bulkOut;
            found = true;
        }
    }
    libusb_free_config_descriptor(config);
    return found;
}

} // namespace

int LibusbLink::OpenFailureStatus(int libusbError) {
    return libusbError == LIBUSB_ERROR_BUSY ? kTransportBusy : kTransportNoDevice;
}

std::unique_ptr<LibusbLink> LibusbLink::Open(uint16_t vendorId, uint16_t productId, int* status) {
    int unused = kTransportNoDevice;
    int& why = status ? *status : unused;
    why = kTransportNoDevice;
    // Created before anything is acquired, so that every return below cleans up through the
    // destructor.
    std::unique_ptr<LibusbLink> link(new LibusbLink);
    if (libusb_init(&link->context_) != LIBUSB_SUCCESS) {
        // The destructor takes a non-null context as one to exit and count down, and neither is
        // due here.
        link->context_ = nullptr;
        return nullptr;
    }
    ++gHeld;
    libusb_device* device = FindDevice(link->context_, vendorId, productId);
    if (!device)
        return nullptr;
    bool usable = FindBulkInterface(device, link->interface_, link->bulkIn_, link->bulkOut_);
    // A device without a suitable interface is never opened; the substituted error becomes
    // kTransportNoDevice below.
    int opened = usable ? libusb_open(device, &link->handle_) : LIBUSB_ERROR_NOT_FOUND;
    // An open handle holds its own reference, so FindDevice's can go whether or not the opening
    // succeeded.
    libusb_unref_device(device);
    if (opened != LIBUSB_SUCCESS) {
        link->handle_ = nullptr;
        why = OpenFailureStatus(opened);
        return nullptr;
    }
    ++gHeld;
    // A kernel driver bound to the interface gives way while we hold it (where supported).
    libusb_set_auto_detach_kernel_driver(link->handle_, 1);
    const int claimed = libusb_claim_interface(link->handle_, link->interface_);
    if (claimed != LIBUSB_SUCCESS) {
        // FindBulkInterface has already stored a number here. Left in place, it would make the
        // destructor release an interface that was not claimed and lower the counter once too
        // often.
        link->interface_ = -1;
        why = OpenFailureStatus(claimed);
        return nullptr;
    }
    ++gHeld;
    why = kTransportOK;
    return link;
}

int LibusbLink::HeldResources() {
    return gHeld.load();
}

LibusbLink::~LibusbLink() {
    if (handle_) {
        // Teardown runs in reverse: the claim needs the handle, and the handle needs the context.
        if (interface_ >= 0) {
            libusb_release_interface(handle_, interface_);
            --gHeld;
        }
        libusb_close(handle_);
        --gHeld;
    }
    if (context_) {
        libusb_exit(context_);
        --gHeld;
    }
}

int LibusbLink::Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint16_t length, uint8_t* data) {
    // Returns the bytes moved, or a negative error code. A request for 8 bytes that moves 5 is
    // therefore an I/O error, not a success.
    int n = libusb_control_transfer(handle_, requestType, request, value, index, data, length,
                                    kControlTimeoutMs);
    if (n < 0)
        return StatusOf(n);
    // A short data stage would leave part of the caller's buffer unfilled.
    return n == length ? kTransportOK : kTransportIOError;
}

int LibusbLink::BulkRead(uint8_t* buffer, uint32_t length) {
    // libusb takes the length as a signed int, so anything above INT_MAX would not survive the
    // cast.
    if (length > uint32_t(INT_MAX))
        return kTransportBadArgument;
    int transferred = 0;
    return StatusOf(
        libusb_bulk_transfer(handle_, bulkIn_, buffer, int(length), &transferred, kBulkTimeoutMs));
}

int LibusbLink::BulkWrite(const uint8_t* buffer, uint32_t length) {
    if (length > uint32_t(INT_MAX))
        return kTransportBadArgument;
    int transferred = 0;
    // libusb takes a non-const buffer for both directions; an out transfer only reads it.
    int rc = libusb_bulk_transfer(handle_, bulkOut_, const_cast<uint8_t*>(buffer), int(length),
                                  &transferred, kBulkTimeoutMs);
    if (rc != LIBUSB_SUCCESS)
        return StatusOf(rc);
    // libusb can report success with fewer bytes moved, which still fails the write.
    return uint32_t(transferred) == length ? kTransportOK : kTransportIOError;
}

} // namespace fv::usb
