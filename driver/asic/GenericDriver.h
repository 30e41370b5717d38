// The generic driver functions under the chip layer: finding the scanner, initialising and
// terminating the driver (the setting tables applied to the run-time records and the register
// model), bringing the controller up, the link type, reading image data, stopping a scan, and
// the resolution lookups. Each answers 1 for success and 0 for failure unless said otherwise.
#pragma once

#include <cstdint>

extern "C" {

// Bit 0: the driver is initialised.
extern uint16_t api_wDrvStatus;
// A stop request: while it is set, reading delivers nothing.
extern int32_t bestop;
extern int32_t clkusb;
extern int32_t clkasic;
extern int32_t api_iExtCrystal;
// The horizontal resolution of the current scan.
extern uint16_t api_ScanParameter_XRes;
extern int32_t api_iLineDiff;
extern int32_t api_iStgCCD;
extern int32_t api_iStgDiff;

} // extern "C"

constexpr uint16_t kDriverInitialised = 0x0001;

int GInit_BindDevice();
int GFindScannerEx(const char* path);
int GInitializeDriver();
int GTerminateDriver();
int GInitializeScanner();
// 1 for a USB 1.1 link, 2 for USB 2.0.
int GetConnectionType(unsigned char* type);
// One realigned line of `bytes` bytes; the first argument is not used.
int GReadScan(unsigned char* ignored, unsigned char* buffer, unsigned long bytes);
int GStopScan();
// The index of `resolution` in the resolution list. The list ends in zeros, so 0 answers the
// forward fast-move row; a resolution not in the list answers the list's size (16).
unsigned GetResID(int resolution);
// The motor steps per table entry of the slope row of `resolution`; 0 for a resolution that has
// no row.
int GetRes_Unit(int resolution);
