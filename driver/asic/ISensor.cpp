/*
 * Spreads three 16-bit exposure times over consecutive register pairs and reduces two status
 * registers to one home flag, all through the register access of the USB base class.
 */
#include "driver/asic/ISensor.h"

#include "driver/asic/ChipRegisterAccess.h"

using namespace fv::driver;

bool ISensor::SetCISExposureTime(uint16_t r, uint16_t g, uint16_t b) {
    const uint16_t times[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        // Two registers per colour: c = 2 starts at kRegExposureRed + 4.
        uint8_t reg = uint8_t(kRegExposureRed + 2 * c);
        if (!WriteRegister(reg, uint8_t(times[c] >> 8), 1) ||
            !WriteRegister(uint8_t(reg + 1), uint8_t(times[c]), 1))
            return false;
    }
    return true;
}

int ISensor::CarriageHome() {
    uint8_t motor = 0;
    uint8_t status = 0;
    if (!ReadRegister(kRegMotorStatus, &motor) || !ReadRegister(kRegStatus, &status))
        return 0;
    return (status & kStatusHome) && !(motor & kMotorStatusBusy) ? 1 : 0;
}
