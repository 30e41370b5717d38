// The one road from the data source to the driver plug-in: loading it through the plug-in
// service from the data source's own Plugins folder, the driver's operations copied from its
// interface table, and one wrapper per operation that turns the driver's Boolean answer into
// its status byte and repeats an operation while the driver is busy.
//
// There is one driver connection per process, so this is plain functions and globals.
#pragma once

#include "cf/CFPlugIn.h"
#include "core/runtime/CRefCount.h"
#include "driver/plugin/DriverInterface.h"

#include <cstdint>
#include <string>

extern bool gLibraryLoaded;
extern CFPlugInRef gPluginRef;
extern PlugInHeaderInterface* gLLDAPI;

// The driver's operations in table slots 3 to 31, in slot order.
#define FV_LLD_OPERATIONS(X) \
    X(FindScannerEx) \
    X(InitializeDriver) \
    X(TerminateDriver) \
    X(InitializeScanner) \
    X(GetADFMode) \
    X(GetScannerAbilityEx) \
    X(GetTPUMode) \
    X(SetTPUMode) \
    X(ResetScannerParameter) \
    X(SetScanParameter) \
    X(GetScanParameter) \
    X(DoCalibration) \
    X(StartScan) \
    X(ReadScan) \
    X(StopScan) \
    X(GetDataStatus) \
    X(GetScannerStatus) \
    X(GetCalibrationStatus) \
    X(GetShadingData) \
    X(SetShadingData) \
    X(SetAGData) \
    X(GetAGData) \
    X(TestScanner) \
    X(SelfCheck) \
    X(InitialButton) \
    X(ReadPushButton) \
    X(SetFirstGamma) \
    X(SetSecondGamma) \
    X(SetMaskingTable)

// The driver's operations, copied from slots 3 to 31 of its table.
namespace lld {
#define FV_LLD_DECLARE(name) extern decltype(PlugInInterfaceTable::name) name;
FV_LLD_OPERATIONS(FV_LLD_DECLARE)
#undef FV_LLD_DECLARE
} // namespace lld

// Status bytes the wrappers answer besides the driver's own.
constexpr uint8_t kLLDStatusOK = 0;
constexpr uint8_t kLLDStatusBusy = 150;
constexpr uint8_t kLLDStatusNotReached = 155;
// The driver's own status for a scanner that answered the search but is held by another
// program: never retried, as it stays held for as long as that program scans.
constexpr uint8_t kLLDStatusInUse = 188;
// A busy driver is asked again every 30 ticks, for at most this long.
constexpr uint32_t kBusyRetryTicks = 30;
constexpr uint32_t kBusyRetryLimitTicks = 60 * 60;

// 0 once the plug-in is loaded (or already was), -43 when it cannot be.
short load_library();
// The same from the Plugins folder given.
short load_library_in(const std::string& folder);
void dispatch_function();
bool unload_library();

// Where the plug-in is loaded from: the Plugins folder of the data source's own bundle (the one
// this framework lies in), wherever it is installed.
std::string DriverPlugInFolder();
std::string DriverPlugInPath();

uint8_t exec_FindScannerEx(char* name);
uint8_t exec_InitializeDriver();
uint8_t exec_TerminateDriver();
uint8_t exec_InitializeScanner();
uint8_t exec_GetScannerAbilityEx(SCANNERABILITYEX* ability);
uint8_t exec_GetTPUMode(tagTPUParameter* mode);
uint8_t exec_SetTPUMode(tagTPUParameter* mode);
uint8_t exec_SetScanParameter(SCANPARAMETER* parameter);
uint8_t exec_DoCalibration(uint8_t target, uint8_t kind, uint16_t value);
uint8_t exec_StartScan();
uint8_t exec_ReadScan(uint8_t* done, uint8_t* buffer, uint32_t byteCount);
uint8_t exec_StopScan();
uint8_t exec_GetDataStatus(tagDataStatus* status);
uint8_t exec_GetScannerStatus(uint8_t* status);
uint8_t exec_GetCalibrationStatus(uint8_t* needed);
uint8_t exec_SetAGData(tagsAgParameter* data);
uint8_t exec_GetAGData(tagsAgParameter* data);
uint8_t exec_TestScanner(uint8_t kind, uint8_t a, uint8_t b, uint8_t c);
uint8_t exec_SetFirstGamma(uint8_t* table, uint8_t channel, uint32_t byteCount);
uint8_t exec_SetSecondGamma(uint8_t* table, uint8_t channel, uint32_t byteCount);
uint8_t exec_SetMaskingTable(uint8_t* table);

// Ends the driver's wait for the scanner under way (a carriage move, data to come, the lamp) on
// any thread's behalf, so that a cancel by the user or the host is seen at once and not at the
// wait's limit; the operation then answers the driver's "cancelled" status. Only a driver
// operation under way is concerned: with none, or once it has ended, the cancel is dropped
// and cannot end a later wait. True when an operation was under way and the cancel went to it.
bool CancelDriverWaits();

// While one is alive, a busy driver is asked only once and its 150 goes to the caller.
class StDisableCommandRetry {
public:
    StDisableCommandRetry();
    StDisableCommandRetry(const StDisableCommandRetry&) = delete;
    StDisableCommandRetry& operator=(const StDisableCommandRetry&) = delete;

private:
    StDisableOpr mGuard;
};
