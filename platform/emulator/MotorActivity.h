// Whether the emulated chip's motor is running, on the shared clock: the chip reports it in its
// status registers (0x40 bit 1 and 0x41 bit 0), which the host polls until the motor stops.
#pragma once

#include <cstdint>

namespace fv::emulator {

class MotorActivity {
public:
    // The motor runs from now for `micros` microseconds of the shared clock.
    void RunFor(uint64_t micros);
    // The motor never stops (a fault).
    void RunForever();
    void Stop() { until_ = 0; }
    bool Busy() const;

private:
    uint64_t until_ = 0;
};

} // namespace fv::emulator
