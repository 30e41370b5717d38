// The infrared scan engine: the film engine with the adapter's infrared lamp. The lamp is a
// diode without a warm-up; the exposure is twice the film's; no offset search runs at a scan's
// start; at the end of every scan the infrared lamp goes off and the transparency lamp on again.
#pragma once

#include "driver/engine/CFAUScan.h"

class CIRScan : public CFAUScan {
public:
    CIRScan();
    ~CIRScan() override;

    uint32_t SimpleScan(void* buffer, uint16_t x, uint16_t y, uint16_t pixels, uint16_t lines,
                        uint16_t xres, uint16_t yres, uint8_t bits, uint8_t oneChannel,
                        uint8_t ignored1, uint8_t ignored2, int32_t lineCorrection,
                        int32_t autoGoHome, int32_t shading, int32_t reserved, int32_t stationary,
                        int32_t gamma, int32_t keepSetup) override;
    int32_t CalculateDummyLine(sUniScanParam& request, int mode) override;
    uint32_t LoadCalibrationData() override;
    uint32_t SaveCalibrationData(int resolution) override;
    uint32_t SetShadingData(int resolution) override;
    uint32_t SetTPUMode(tagTPUParameter* mode) override;
    uint32_t SetLocalParameter(SCANPARAMETER* parameter) override;
    uint32_t DoCalibration(uint8_t unused, uint8_t mode, uint16_t resolution) override;
    uint32_t StartScan() override;
    uint32_t StopScan() override;
};
