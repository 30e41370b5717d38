// A link to the emulated scanner plugged into this process's emulator bus.
#pragma once

#include "usb/UsbLink.h"

#include <memory>

namespace fv::emulator {
class EmulatedScanner;
}

namespace fv::usb {

class EmulatorLink : public UsbLink {
public:
    // Claims the emulated scanner with these ids; null when none is plugged in or it is
    // claimed already, with `status` (when given) kTransportBusy for a claimed scanner and
    // kTransportNoDevice for a missing one.
    static std::unique_ptr<EmulatorLink> Open(uint16_t vendorId, uint16_t productId,
                                              int* status = nullptr);
    ~EmulatorLink() override;

    int Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                uint16_t length, uint8_t* data) override;
    int BulkRead(uint8_t* buffer, uint32_t length) override;
    int BulkWrite(const uint8_t* buffer, uint32_t length) override;

private:
    EmulatorLink(std::shared_ptr<emulator::EmulatedScanner> device, uint32_t plugCount);
    // The scanner was unplugged since the link was opened: this handle stays dead even after
    // the scanner is plugged in again, as a vanished USB device's handle does.
    bool Stale() const;

    std::shared_ptr<emulator::EmulatedScanner> device_;
    uint32_t plugCount_;
};

} // namespace fv::usb
