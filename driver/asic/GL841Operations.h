// The chip operations of the GL841 controller: each turns one operation of the scan engines'
// chip object into register work on the register model ScanObj or into the generic driver
// functions. They report through one success flag, Uapi_Ret: a failing register access, USB
// transfer or time-out clears it, and while it is clear the operations do nothing and answer
// the value given with each (the chip object reads the flag after every call).
#pragma once

#include "driver/engine/sUniScanParam.h"
#include "driver/usb/ScannerWait.h"

#include <cstddef>
#include <cstdint>

extern "C" {

extern int32_t Uapi_Ret;
// 1 between GL_InitiateAsic and GL_ClearOffAsic.
extern int32_t Be_Init;
// 1 from GL_SetScanParameter until GL_CancelScan.
extern int32_t inscan;
// The carriage position in 1/2400 inch from home.
extern int16_t gMotorPosition;
// 1 while a return to home is being set up.
extern int32_t BackHome;
// 1 after a motor self test: the next home-sensor read uses the alternative read.
extern int32_t ReadEX;
extern uint8_t gLampStatus;
extern uint8_t gDataCache[256];
extern uint8_t gDeviceProperty[40];
extern sUniScanParam gScanParam;
extern uint16_t gRestScanLines;
// 2400 / vertical resolution of the current scan; 0.0 when the carriage stays still.
extern double scan_Y_scale;
// 1 when the scan reads three channels and mixes them into gray.
extern int32_t g_TrueGray;
// 1 when the requested width is odd: the raw line carries one pixel more.
extern int32_t g_LinePixel;
// Chunked reading at 75 dpi: whether it is on, lines per chunk, the last line read in chunks,
// and the lines read so far.
extern int32_t DoCT;
extern int32_t CtCnt;
extern uint16_t LastCtLine;
extern int32_t Linecnt;

} // extern "C"

namespace fv::driver {

constexpr size_t kAsicPropertyBytes = 28;
constexpr size_t kDevicePropertyBytes = 40;
constexpr size_t kDataCacheBytes = 256;
constexpr uint8_t kScanParamBytes = 80;
// Entries per channel plane of a shading download; the last entry is the channel's target.
constexpr size_t kShadingPlaneEntries = 21504;
// The line buffer of one read.
constexpr size_t kReadLineBufferBytes = 132000;
// The largest read that one chunk of a 75 dpi scan asks for.
constexpr uint32_t kChunkBytes = 64512;

// The gray sample of one red, green and blue sample.
constexpr uint32_t TrueGray(uint32_t r, uint32_t g, uint32_t b) {
    return (3 * r + 6 * g + b) / 10;
}

} // namespace fv::driver

// Link and bring-up.
int GL_CheckScannerLinked(const char* name);
void GL_CloseScannerLinked();
void GL_InitiateAsic();
int GL_ClearOffAsic();
void GL_GetAsicProperty(uint8_t* length, uint8_t* record);
void GL_LogDeviceProperty(uint8_t* length, const uint8_t* record);

// Status reads.
uint8_t GL_GetDeviceStatus(uint8_t which);
uint16_t GL_GetButtonStatus();
uint8_t GL_GetMotorStatus();
uint8_t GL_GetCoverStatus();
uint8_t GL_GetHomeSensorStatus();
uint8_t GL_GetLampStatus(uint8_t lamp);
uint8_t GL_GetWatchDogStatus();
uint8_t GL_GetReturnStatus();
int16_t GL_GetMotorPosition();

// Lamps, front end and power.
void GL_SwitchLampPower(uint8_t lamp, uint8_t on);
void GL_SetLampTimeout(uint16_t minutes);
void GL_SetLampLuminance(uint8_t level);
void GL_SetAspOffset(const int16_t offsets[3]);
void GL_SetAspGainCode(const uint8_t codes[3]);
void GL_SwitchCCDPower(uint8_t off);
void GL_SwitchMotorPhase(uint8_t on);
void GL_SwitchMotorPower(uint8_t on);
void GL_SetAspClamping(uint8_t a, uint8_t b, uint8_t c);
void GL_SwitchAsicPower(uint8_t on);
void GL_SwitchBulbPower(uint8_t a, uint8_t b);
void GL_SwitchHomeSensor(uint8_t on);
void GL_ReadNvram(uint8_t a, uint8_t b, uint8_t* buffer);
void GL_WriteNvram(uint8_t a, uint8_t b, uint8_t* buffer);
void GL_ReadDataCache(uint8_t* buffer);
void GL_SaveDataCache(const uint8_t* buffer);

// Motor.
void GL_SetMotorSelfTest(uint8_t run, uint8_t pattern, uint8_t tableSteps, uint32_t feedSteps);
void GL_AutoRunMotor(double speed, int16_t steps);
void GL_StartAutoGoHome(double speed);

// Shading, gamma and scanning.
void GL_DownLoadShadingData(uint8_t kind, uint16_t count, const uint16_t* planes);
void GL_DownLoadGammaTable(uint8_t* tables);
void GL_SetScanParameter(uint8_t* length, const sUniScanParam* param);
uint8_t GL_ReadScanData(uint16_t lines, uint8_t* buffer, int ignored);
uint8_t GL_ReadScanData_Orn(uint16_t lines, uint8_t* buffer, int ignored);
// The bytes of one line GL_ReadScanData delivers for the scan set up; 0 when none is.
uint32_t GL_ScanLineBytes();
void GL_CancelScan();
void GL_SetSlopeData(int a, int b, int c, int d, int e);

// Why the chip layer gave up on the scanner: None while it works, a lost link when no fault of
// its own was named.
fv::driver::ScannerFault GL_GetFault();
// Gives up on the scanner for `fault` (a wait the chip object ended, such as a cancel).
void GL_GiveUp(fv::driver::ScannerFault fault);
// Takes the scanner back after a cancel gave it up: the link never failed, so the operation
// that follows the cancelled one (the stop) works on it again. False, and nothing changes,
// when the chip layer works or gave up for another fault.
bool GL_ResumeAfterCancel();
