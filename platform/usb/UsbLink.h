// An open link to one scanner, whatever carries it (a real USB device or the emulator).
#pragma once

#include <cstdint>

namespace fv::usb {

class UsbLink {
public:
    virtual ~UsbLink() = default;

    // One vendor control transfer; `data` holds `length` bytes. Returns a TransportStatus.
    virtual int Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint16_t length, uint8_t* data) = 0;
    // Bulk-in of up to `length` bytes; a short transfer that the device ends is a success.
    virtual int BulkRead(uint8_t* buffer, uint32_t length) = 0;
    // Bulk-out of exactly `length` bytes.
    virtual int BulkWrite(const uint8_t* buffer, uint32_t length) = 0;
};

} // namespace fv::usb
