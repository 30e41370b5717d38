/*
 * Exports the driver as C functions over the one controller gAPI. Calls that touch or depend on
 * the controller's saved values, its choice of engine or its scan marks go through the controller;
 * others go straight to the current engine. Sending one of the first kind straight to the engine
 * would bypass that bookkeeping. A few functions do no work and answer success after a null check
 * at most.
 */
#include "driver/plugin/DriverAPI.h"

#include "driver/plugin/CAPIController.h"
#include "driver/usb/USBIF.h"

namespace {

// Asked for at each call and not kept, since SetTPUMode may destroy the engine that a kept
// reference names.
CBookScan& Engine() {
    return gAPI.Engine();
}

// The functions that only answer success still refuse a null record.
uint32_t Accept(const void* record) {
    // The failure is noted on the engine that is current at the time of the call.
    return record ? 1 : Engine().Fail(kDriverStatusBadParameter);
}

} // namespace

extern "C" {

int32_t gErrorCode = 0;
int32_t gOpenDriverCount = 0;

uint32_t FindScannerEx(const char* transportPath) {
    // Success leaves gErrorCode as it was, so a 1 from an earlier failure stays.
    if (!gAPI.FindScannerEx(transportPath)) {
        gErrorCode = 1;
        return 0;
    }
    ++gOpenDriverCount;
    return 1;
}

uint32_t InitializeDriver() {
    return Engine().InitializeDriver();
}

uint32_t TerminateDriver() {
    // The engine ends first, while the device is still open; the device is then closed only if
    // there is a handle. The engine's own answer is not passed on.
    gAPI.TerminateDriver();
    if (gScannerHandle)
        USBIF_CloseScanner();
    return 1;
}

uint32_t InitializeScanner() {
    return gAPI.InitializeScanner();
}

uint32_t GetADFMode(tagADFParameter* mode) {
    return Engine().GetADFMode(mode);
}

uint32_t GetScannerAbilityEx(SCANNERABILITYEX* ability) {
    return Engine().GetScannerAbilityEx(ability);
}

uint32_t GetTPUMode(tagTPUParameter* mode) {
    return Engine().GetTPUMode(mode);
}

uint32_t SetTPUMode(tagTPUParameter* mode) {
    return gAPI.SetTPUMode(mode);
}

uint32_t ResetScannerParameter(SCANPARAMETER* parameter) {
    return Engine().ResetScannerParameter(parameter);
}

uint32_t SetScanParameter(SCANPARAMETER* parameter) {
    return gAPI.SetScanParameter(parameter);
}

uint32_t GetScanParameter(SCANPARAMETER* parameter) {
    return Engine().GetScanParameter(parameter);
}

uint32_t DoCalibration(uint8_t unused, uint8_t mode, uint16_t resolution) {
    return gAPI.DoCalibration(unused, mode, resolution);
}

uint32_t StartScan() {
    return gAPI.StartScan();
}

uint32_t ReadScan(uint8_t* result, uint8_t* buffer, uint32_t length) {
    return Engine().ReadScan(result, buffer, length);
}

uint32_t StopScan() {
    return gAPI.StopScan();
}

uint32_t GetDataStatus(tagDataStatus* status) {
    return Engine().GetDataStatus(status);
}

uint32_t GetScannerStatus(uint8_t* status) {
    return Engine().GetScannerStatus(status);
}

uint32_t GetCalibrationStatus(uint8_t* state) {
    return Engine().GetCalibrationStatus(state);
}

// The parameters without names are ignored and the buffer is neither read nor filled: 1 says only
// that the pointer was not null. SetShadingData works the same way.
uint32_t GetShadingData(uint16_t* buffer, uint8_t, uint8_t, uint16_t, uint16_t, uint8_t) {
    return Accept(buffer);
}

uint32_t SetShadingData(uint16_t* buffer, uint8_t, uint8_t, uint16_t, uint16_t, uint8_t) {
    return Accept(buffer);
}

uint32_t SetAGData(tagsAgParameter* data) {
    return Engine().SetAGData(data);
}

uint32_t GetAGData(tagsAgParameter* data) {
    return Engine().GetAGData(data);
}

uint32_t TestScanner(uint8_t kind, uint8_t a, uint8_t b, uint8_t c) {
    return Engine().TestScanner(kind, a, b, c);
}

// Asks neither the controller nor the engine, so it leaves the status byte alone.
uint32_t SelfCheck() {
    return 1;
}

uint32_t InitialButton(BUTTONINFO* info) {
    return Engine().InitialButton(info);
}

uint32_t ReadPushButton(READBUTTONINDEX* index) {
    return Engine().ReadPushButton(index);
}

// Unlike the table of SetSecondGamma, this one goes no further than the null check.
uint32_t SetFirstGamma(uint8_t* table, uint8_t, uint32_t) {
    return Accept(table);
}

uint32_t SetSecondGamma(uint16_t* table, uint8_t channel, uint32_t size) {
    return Engine().SetSecondGamma(table, channel, size);
}

uint32_t SetMaskingTable(uint8_t* table) {
    return Accept(table);
}

uint32_t SetGammaTable(uint8_t* table, uint8_t, uint32_t) {
    return Accept(table);
}

uint32_t GetCarriagePosition(tagDirectionControl* position) {
    return Engine().GetCarriagePosition(position);
}

// The direction is checked in the controller, which then takes the same path as StartScan, with
// its check for a refused set-up.
uint32_t StartScanEx(tagDirectionControl* direction) {
    return gAPI.StartScanEx(direction);
}

uint32_t StopScanEx(tagDirectionControl* direction) {
    return gAPI.StopScanEx(direction);
}

uint32_t SetScannerHandle(uint32_t handle) {
    return Engine().SetScannerHandle(handle);
}

} // extern "C"
