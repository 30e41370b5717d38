// The process's emulated USB bus: the one place where an emulated scanner is plugged in, found
// by its vendor and product ids and claimed by one link at a time, as a real device's interface
// is claimed exclusively. It starts with a fresh scanner plugged in (with the film adapter when
// FV_EMULATOR_ADAPTER is "attached").
//
// A claim belongs to one plug-in of the scanner: once the scanner is unplugged and plugged in
// again it is a new device on the bus, free to be claimed, and the old claim is void.
#pragma once

#include "emulator/EmulatedScanner.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace fv::emulator {

class EmulatorBus {
public:
    static EmulatorBus& Instance();

    // Plugs `device` in (a fresh scanner when null), unplugging whatever was there; returns it.
    std::shared_ptr<EmulatedScanner> Plug(std::shared_ptr<EmulatedScanner> device = nullptr);
    // Pulls the scanner out: its open links fail from now on and nothing can be found.
    void Unplug();
    // The scanner plugged in, or null.
    std::shared_ptr<EmulatedScanner> Device() const;

    // Claims the plugged-in scanner with these ids; null when there is none or it is claimed.
    // `plugCount` receives the scanner's plug count of the claim (EmulatedScanner::PlugCount);
    // `busy` is set when the scanner is there but claimed already, else cleared.
    std::shared_ptr<EmulatedScanner> Claim(uint16_t vendorId, uint16_t productId,
                                           uint32_t* plugCount = nullptr, bool* busy = nullptr);
    // Gives a claim back (a device no longer plugged in is ignored); with a plug count, only
    // the claim of that plug-in.
    void Release(const std::shared_ptr<EmulatedScanner>& device, uint32_t plugCount = 0);
    bool IsClaimed() const;

private:
    EmulatorBus();

    mutable std::mutex lock_;
    std::shared_ptr<EmulatedScanner> device_;
    bool claimed_ = false;
    uint32_t claimPlug_ = 0;
};

} // namespace fv::emulator
