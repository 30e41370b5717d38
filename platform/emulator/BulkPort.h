// A data port of the emulated chip: the destination or source of the bulk transfers that follow
// the selection of one register. The chip serves its memories through such ports, and a later
// layer (or a test) attaches its own for other registers.
#pragma once

#include <cstdint>
#include <span>

namespace fv::emulator {

enum class BulkDirection : uint8_t { ToHost = 0, ToDevice = 1 };

class BulkPort {
public:
    virtual ~BulkPort() = default;

    // A bulk set-up block announced `length` bytes in `direction` for this port.
    virtual void Announce(BulkDirection direction, uint32_t length) {
        (void)direction;
        (void)length;
    }
    // Takes bytes written by the host; false refuses them (the transfer stalls).
    virtual bool Write(std::span<const uint8_t> bytes) {
        (void)bytes;
        return false;
    }
    // Fills bytes read by the host; false when the port has none to give.
    virtual bool Read(std::span<uint8_t> bytes) {
        (void)bytes;
        return false;
    }
};

} // namespace fv::emulator
