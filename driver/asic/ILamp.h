// The register model's lamps: the flatbed lamp, the film adapter lamp and the lamp period.
#pragma once

#include "driver/usb/UsbScan.h"

#include <cstdint>

class ILamp : public virtual UsbScan {
public:
    // Lamp power (reg 0x03 bit 4). Switching on also clears the lamp timer bit 7 and, when the
    // timer was running, starts it again with a second write.
    bool SetLampOnOff(int on);
    // The film adapter lamp (reg 0x03 bit 5).
    bool SetXPLampOnOff(int on);
    // The lamp period multiplier: 2, 4, 8, 16 or 32 (anything else counts as 1) in reg 0x1C
    // bits 0 to 2; kept as the register model's period multiplier.
    bool SetPeriodTime(uint8_t period);
    // 1 when the chip reports the lamp lit.
    int LampState();
    bool EnableLampWatchDog(int on);
};
