// The flatbed scan engine: turns the driver calls the controller forwards into work on the
// scanner, and keeps what a scan needs between calls (the current request, the film adapter
// mode, the exposure records) and the status byte that says why the last failing call failed.
//
// The film and infrared engines derive from it and replace its virtual operations.
//
// The engine reaches the scanner only through its chip object. Finding the scanner, bringing
// the chip up, the chip's properties and the film adapter line run through it; the lamp
// warm-up, calibration, scan flow and buttons are not part of this engine yet and fail with the
// lost-link status without touching the scanner.
#pragma once

#include "driver/engine/CChip.h"
#include "driver/engine/sUniScanParam.h"
#include "driver/plugin/DriverAPIRecords.h"

#include <cstdint>
#include <memory>

class CBookScan {
public:
    CBookScan();
    virtual ~CBookScan();
    CBookScan(const CBookScan&) = delete;
    CBookScan& operator=(const CBookScan&) = delete;

    // Operations the film and infrared engines replace.
    virtual uint32_t SetTPUMode(tagTPUParameter* mode);
    virtual uint32_t SetScanParameter(SCANPARAMETER* parameter);
    virtual uint32_t SetLocalParameter(SCANPARAMETER* parameter);
    virtual uint32_t DoCalibration(uint8_t unused, uint8_t mode, uint16_t resolution);
    virtual uint32_t StartScan();
    virtual uint32_t ReadScan(uint8_t* result, uint8_t* buffer, uint32_t length);
    virtual uint32_t StopScan();
    virtual uint32_t SetDefaultExpoTime(int resolution);

    uint32_t FindScannerEx(const char* path);
    uint32_t InitializeDriver();
    uint32_t TerminateDriver();
    uint32_t InitializeScanner();
    uint32_t GetADFMode(tagADFParameter* mode);
    uint32_t GetScannerAbilityEx(SCANNERABILITYEX* ability);
    uint32_t GetTPUMode(tagTPUParameter* mode);
    uint32_t ResetScannerParameter(SCANPARAMETER* parameter);
    uint32_t GetScanParameter(SCANPARAMETER* parameter);
    uint32_t GetScannerStatus(uint8_t* status);
    uint32_t GetDataStatus(tagDataStatus* status);
    uint32_t GetCalibrationStatus(uint8_t* state);
    uint32_t SetAGData(tagsAgParameter* data);
    uint32_t GetAGData(tagsAgParameter* data);
    uint32_t TestScanner(uint8_t kind, uint8_t a, uint8_t b, uint8_t c);
    uint32_t InitialButton(BUTTONINFO* info);
    uint32_t ReadPushButton(READBUTTONINDEX* index);
    uint32_t SetSecondGamma(uint16_t* table, uint8_t channel, uint32_t size);
    uint32_t GetCarriagePosition(tagDirectionControl* position);
    // Records the device handle with the chip layer and brings the chip up; always 1.
    uint32_t SetScannerHandle(uint32_t handle);

    // Records the reason of a failure and answers the failure result.
    uint32_t Fail(uint8_t status) {
        m_Status = status;
        return 0;
    }

    std::unique_ptr<CChip> m_pChip;
    sUniScanParam m_ScanParam;
    SCANPARAMETER m_ScanParameter{};
    int16_t m_AfeOffset[3] = {128, 128, 128};
    uint8_t m_AfeGain[3] = {78, 78, 78};
    uint8_t m_Status = kDriverStatusNone;
    int32_t m_UsbType = 1;
    uint8_t m_LampNumber = 0;
    tagTPUParameter m_TPUParam{};
    fv::driver::AgValues m_AgData;
    fv::driver::AgValues m_AgLastUsed;
    int32_t m_BlackOffset = -256;

    // Shared by every engine object for the life of the process.
    static uint16_t m_ViewLeft;
    static uint16_t m_ViewTop;
    static int32_t b_IsFindScanner;

protected:
    // Success, or the lost-link status when the chip object has lost the scanner.
    uint32_t ConnectionCheck() {
        return m_pChip->GetConnectStatus() ? 1 : Fail(kDriverStatusDeviceLost);
    }
    // The answer of the hardware operations this engine does not provide yet.
    uint32_t ChipLayerMissing() { return Fail(kDriverStatusDeviceLost); }
};
