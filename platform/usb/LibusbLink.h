// A link to a real scanner through libusb-1.0: the device is found by its vendor and product
// ids, the interface carrying the bulk endpoints is claimed exclusively, and every transfer has
// a time-out, so that a device that is unplugged or silent gives a failure, never a hang.
#pragma once

#include "usb/UsbLink.h"

#include <memory>

struct libusb_context;
struct libusb_device_handle;

namespace fv::usb {

class LibusbLink : public UsbLink {
public:
    static constexpr unsigned kControlTimeoutMs = 5000;
    static constexpr unsigned kBulkTimeoutMs = 30000;

    // Opens and claims the scanner; null when none is attached, it cannot be opened or
    // another program holds it, with `status` (when given) saying which: kTransportBusy for a
    // scanner held by another program, kTransportNoDevice for the rest.
    static std::unique_ptr<LibusbLink> Open(uint16_t vendorId, uint16_t productId,
                                            int* status = nullptr);
    // The transport status for libusb's answer to opening the device or claiming its
    // interface: LIBUSB_ERROR_BUSY (another program, or a kernel driver that would not give
    // way, holds the interface) is a busy scanner; anything else leaves it unreachable.
    static int OpenFailureStatus(int libusbError);
    // What the links of this process hold of libusb now: contexts, open devices and claimed
    // interfaces, counted together (0 once every link is gone or every failed open cleaned up).
    static int HeldResources();
    ~LibusbLink() override;
    LibusbLink(const LibusbLink&) = delete;
    LibusbLink& operator=(const LibusbLink&) = delete;

    int Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                uint16_t length, uint8_t* data) override;
    int BulkRead(uint8_t* buffer, uint32_t length) override;
    int BulkWrite(const uint8_t* buffer, uint32_t length) override;

private:
    LibusbLink() = default;

    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    int interface_ = -1;
    uint8_t bulkIn_ = 0;
    uint8_t bulkOut_ = 0;
};

} // namespace fv::usb
