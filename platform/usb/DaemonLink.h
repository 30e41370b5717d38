// A link to the emulated scanner served by the emulator daemon fvemu (usb/EmulatorDaemon.h):
// the claim belongs to this link's own connection, and goes with it.
#pragma once

#include "usb/EmulatorDaemon.h"
#include "usb/UsbLink.h"

#include <memory>

namespace fv::usb {

class DaemonLink : public UsbLink {
public:
    // Claims the daemon's scanner with these ids; null when no daemon answers, no such scanner
    // is plugged in or another process holds it, with `status` (when given) kTransportBusy
    // for the last and kTransportNoDevice for the others. A daemon that speaks another
    // protocol version counts as none, and the reason goes to standard error.
    static std::unique_ptr<DaemonLink> Open(uint16_t vendorId, uint16_t productId,
                                            int* status = nullptr);
    // Gives the claim back before the connection closes, so that the scanner is free for the
    // next program as soon as this link is gone.
    ~DaemonLink() override;

    int Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                uint16_t length, uint8_t* data) override;
    int BulkRead(uint8_t* buffer, uint32_t length) override;
    int BulkWrite(const uint8_t* buffer, uint32_t length) override;
    // Each in one round trip.
    int Controls(const CommandBlock* blocks, uint32_t count, uint32_t* done) override;
    int Run(CommandRun& run) override;
    // Sent without waiting: the daemon plays the rounds, and a failure comes back with the
    // next request that has a reply.
    int Post(const PostedWrite& write) override;

private:
    explicit DaemonLink(std::unique_ptr<daemon::Connection> connection)
        : connection_(std::move(connection)) {}

    std::unique_ptr<daemon::Connection> connection_;
};

} // namespace fv::usb
