// The driver's C functions, exported from the plug-in by name and reachable through the
// interface table. Each answers non-zero for success; on failure the reason is the current
// engine's status byte (GetScannerStatus). A null record pointer is refused with the
// bad-parameter status and never dereferenced.
#pragma once

#include "driver/plugin/DriverAPIRecords.h"

#include <cstdint>

extern "C" {

// Set to 1 when FindScannerEx fails.
extern int32_t gErrorCode;
// Successful FindScannerEx calls.
extern int32_t gOpenDriverCount;

uint32_t FindScannerEx(const char* transportPath);
uint32_t InitializeDriver();
uint32_t TerminateDriver();
uint32_t InitializeScanner();
uint32_t GetADFMode(tagADFParameter* mode);
uint32_t GetScannerAbilityEx(SCANNERABILITYEX* ability);
uint32_t GetTPUMode(tagTPUParameter* mode);
uint32_t SetTPUMode(tagTPUParameter* mode);
uint32_t ResetScannerParameter(SCANPARAMETER* parameter);
uint32_t SetScanParameter(SCANPARAMETER* parameter);
uint32_t GetScanParameter(SCANPARAMETER* parameter);
uint32_t DoCalibration(uint8_t unused, uint8_t mode, uint16_t resolution);
uint32_t StartScan();
uint32_t ReadScan(uint8_t* result, uint8_t* buffer, uint32_t length);
uint32_t StopScan();
uint32_t GetDataStatus(tagDataStatus* status);
uint32_t GetScannerStatus(uint8_t* status);
uint32_t GetCalibrationStatus(uint8_t* state);
uint32_t GetShadingData(uint16_t* buffer, uint8_t a, uint8_t b, uint16_t start, uint16_t count,
                        uint8_t channel);
uint32_t SetShadingData(uint16_t* buffer, uint8_t a, uint8_t b, uint16_t start, uint16_t count,
                        uint8_t channel);
uint32_t SetAGData(tagsAgParameter* data);
uint32_t GetAGData(tagsAgParameter* data);
uint32_t TestScanner(uint8_t kind, uint8_t a, uint8_t b, uint8_t c);
uint32_t SelfCheck();
uint32_t InitialButton(BUTTONINFO* info);
uint32_t ReadPushButton(READBUTTONINDEX* index);
uint32_t SetFirstGamma(uint8_t* table, uint8_t channel, uint32_t size);
uint32_t SetSecondGamma(uint16_t* table, uint8_t channel, uint32_t size);
uint32_t SetMaskingTable(uint8_t* table);
uint32_t SetGammaTable(uint8_t* table, uint8_t channel, uint32_t size);
uint32_t GetCarriagePosition(tagDirectionControl* position);
uint32_t StartScanEx(tagDirectionControl* direction);
uint32_t StopScanEx(tagDirectionControl* direction);
// Binds the device with this handle to the chip layer and brings the chip up; always 1.
uint32_t SetScannerHandle(uint32_t handle);

} // extern "C"
