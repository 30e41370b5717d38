// The register model's image sensor: exposure times and the home sensor.
#pragma once

#include "driver/usb/UsbScan.h"

#include <cstdint>

class ISensor : public virtual UsbScan {
public:
    virtual ~ISensor() = default;

    // Registers 0x10 to 0x15: the three 16-bit times, high byte first, in the order r, g, b;
    // stops at the first failed write.
    virtual bool SetCISExposureTime(uint16_t r, uint16_t g, uint16_t b);
    // 1 when the carriage stands at home and the motor is still; 0 otherwise or when a read
    // fails.
    int CarriageHome();
};
