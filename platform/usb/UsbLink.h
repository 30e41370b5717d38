// An open link to one scanner, whatever carries it (a real USB device or the emulator).
#pragma once

#include "usb/ScannerTransport.h"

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
    // The control transfers of `blocks` in order, up to the first that fails, whose status it
    // returns (kTransportOK when all went). `done` counts those that went. A link that
    // carries requests in round trips sends them in one.
    virtual int Controls(const CommandBlock* blocks, uint32_t count, uint32_t* done) {
        *done = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const CommandBlock& b = blocks[i];
            const int status = Control(b.requestType, b.request, b.value, b.index, b.length,
                                       static_cast<uint8_t*>(b.data));
            if (status != kTransportOK)
                return status;
            ++*done;
        }
        return kTransportOK;
    }
    // The run of writes and its closing read as SendRun describes it (a valid run). A link that
    // carries requests in round trips sends it in one.
    virtual int Run(CommandRun& run);
    // The posted write as SendPosted describes it (a valid one). Here it goes at once and its
    // outcome answers; a link that carries requests in round trips sends it without waiting.
    virtual int Post(const PostedWrite& write);
};

} // namespace fv::usb
