/*
 * Switches the lamps and sets the lamp period through bit changes in the chip's registers, and
 * reads the lit state back from the status register. The period is shared with the motor code,
 * which multiplies its timer values by it.
 */
#include "driver/asic/ILamp.h"

#include "driver/asic/ChipRegisterAccess.h"

using namespace fv::driver;

namespace {

uint8_t PeriodCode(uint8_t period) {
    switch (period) {
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 4;
    case 32:
        return 5;
    default:
        return 0;
    }
}

} // namespace

bool ILamp::SetLampOnOff(int on) {
    if (!on)
        return WriteRegisterBits(*this, kRegLamp, kLampPower, false);
    // Taken before the first write, since the restart depends on the earlier state. A shadow of
    // 0x80 leads to writes of 0x10 and then 0x90.
    bool timerWasOn = ShadowOf(*this, kRegLamp) & kLampTimer;
    uint8_t lit = uint8_t((ShadowOf(*this, kRegLamp) | kLampPower) & ~kLampTimer);
    if (!WriteRegister(kRegLamp, lit, 1))
        return false;
    if (!timerWasOn)
        return true;
    return WriteRegister(kRegLamp, uint8_t(lit | kLampTimer), 1);
}

bool ILamp::SetXPLampOnOff(int on) {
    return WriteRegisterBits(*this, kRegLamp, kLampTransparency, on);
}

bool ILamp::SetPeriodTime(uint8_t period) {
    // IMotor::TimerValue uses this multiplier, so set the period before computing slope tables.
    m_PeriodMultiplier = period;
    return WriteRegisterField(*this, kRegPeriod, kPeriodCodeMask, PeriodCode(period));
}

int ILamp::LampState() {
    uint8_t status = 0;
    // A failed read answers 0, the same as an unlit lamp.
    if (!ReadRegister(kRegStatus, &status))
        return 0;
    return (status & kStatusLampLit) ? 1 : 0;
}

bool ILamp::EnableLampWatchDog(int on) {
    (void)on;
    return false;
}
