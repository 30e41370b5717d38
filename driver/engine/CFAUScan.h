// The film adapter scan engine: the flatbed engine with the film lamp. Its own warm-up,
// calibration and scan start and end are not part of it yet: they fail with the lost-link
// status without touching the scanner.
#pragma once

#include "driver/engine/CBookScan.h"

class CFAUScan : public CBookScan {
public:
    CFAUScan();

    uint32_t SetTPUMode(tagTPUParameter* mode) override;
    uint32_t DoCalibration(uint8_t unused, uint8_t mode, uint16_t resolution) override;
    uint32_t StartScan() override;
    uint32_t StopScan() override;
};
