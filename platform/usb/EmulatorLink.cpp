/*
 * Carries control and bulk requests to an emulated scanner on this process's bus. Open claims the
 * device together with its plug count; the link keeps both and its destructor hands both back to
 * the bus. Each transfer first compares that count with the device's current one, then turns the
 * emulator's result into a transport status.
 */
#include "usb/EmulatorLink.h"

#include "emulator/EmulatorBus.h"
#include "usb/ScannerTransport.h"

namespace fv::usb {
namespace {

int StatusOf(emulator::Result result) {
    switch (result) {
    case emulator::Result::Ok:
        return kTransportOK;
    case emulator::Result::Stall:
        return kTransportStall;
    case emulator::Result::NoDevice:
        return kTransportNoDevice;
    // Shares the return below the switch, which also catches a value outside the enumerators.
    case emulator::Result::IoError:
        break;
    }
    return kTransportIOError;
}

} // namespace

std::unique_ptr<EmulatorLink> EmulatorLink::Open(uint16_t vendorId, uint16_t productId,
                                                 int* status) {
    uint32_t plugCount = 0;
    bool busy = false;
    auto device = emulator::EmulatorBus::Instance().Claim(vendorId, productId, &plugCount, &busy);
    // The busy flag counts only when no device came back.
    if (status)
        *status = device ? kTransportOK : busy ? kTransportBusy : kTransportNoDevice;
    if (!device)
        return nullptr;
    return std::unique_ptr<EmulatorLink>(new EmulatorLink(std::move(device), plugCount));
}

EmulatorLink::EmulatorLink(std::shared_ptr<emulator::EmulatedScanner> device, uint32_t plugCount)
    : device_(std::move(device)), plugCount_(plugCount) {}

EmulatorLink::~EmulatorLink() {
    emulator::EmulatorBus::Instance().Release(device_, plugCount_);
}

bool EmulatorLink::Stale() const {
    // The shared pointer keeps the device object reachable after an unplug, so the count has to
    // tell: a link opened at count 3 is dead once the device reports 4.
    return device_->PlugCount() != plugCount_;
}

int EmulatorLink::Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                          uint16_t length, uint8_t* data) {
    if (Stale())
        return kTransportNoDevice;
    emulator::ControlRequest setup{requestType, request, value, index, length};
    return StatusOf(device_->Control(setup, data));
}

int EmulatorLink::BulkRead(uint8_t* buffer, uint32_t length) {
    if (Stale())
        return kTransportNoDevice;
    return StatusOf(device_->BulkRead({buffer, length}));
}

int EmulatorLink::BulkWrite(const uint8_t* buffer, uint32_t length) {
    if (Stale())
        return kTransportNoDevice;
    return StatusOf(device_->BulkWrite({buffer, length}));
}

} // namespace fv::usb
