// The run-time records of the scanner's setting tables, and the parsers that build them when
// the driver is initialised and release them when it is terminated. The parsers also hand the
// motor curves and motion settings to the register model ScanObj.
#pragma once

#include "driver/asic/SettingRecords.h"

#include <cstddef>
#include <cstdint>

namespace fv::driver {

constexpr size_t kRegisterTableSize = 160;
constexpr size_t kSpeedModeSlots = 8;
constexpr size_t kResolutionSlots = 16;
constexpr size_t kSlopeCurveSlots = 16;
constexpr size_t kSlopeRecSlots = 20;
constexpr size_t kFLESlots = 8;

// The number of entries of a curve of `capacity` entries: up to its first 0.0.
int32_t CurveLength(const double* curve, size_t capacity);

} // namespace fv::driver

extern "C" {

extern RegRec api_RegTable[fv::driver::kRegisterTableSize];
// Per speed-mode slot: entry 0 the colour and gray set, entry 1 the line-art set.
extern RegTable api_AFEConfig[fv::driver::kSpeedModeSlots][2];
extern RegTable api_CCDConfig[fv::driver::kSpeedModeSlots][2];
extern int32_t api_iResolutions[fv::driver::kResolutionSlots];
// The resolutions plus one: slope row api_iResolutionCnt - 1 is the forward fast move, row
// api_iResolutionCnt the backward one.
extern int32_t api_iResolutionCnt;
extern int32_t api_iAcceleratedSpeed[8];
extern int32_t api_iAcceleratedMode;
extern int32_t api_iScanAcceleration[fv::driver::kResolutionSlots];
extern int32_t api_flb_exp_time[8];
extern FLEItem api_FLE[fv::driver::kFLESlots];
extern int32_t be_multi_FLE;
// Entry i is curve i + 1.
extern SlopeCurveRec api_SlopeCurve[fv::driver::kSlopeCurveSlots];
extern SlopeRec api_slopeRec[fv::driver::kSlopeRecSlots];
extern SlopeRec api_SD_F_Rec;
extern SlopeRec api_SD_B_Rec;
extern int32_t SS_Vref;
extern double StopTimems;
extern int32_t api_with_one_curve;

} // extern "C"

// The exposure, speed and register-set lists; 0 when a list is empty or a copy failed.
int GetSensorSetting();
// The lamp-timing sections of every resolution; always 1.
uint32_t GetFLEitem();
// The motor curves, the slope rows 0 to `count` and the short-move rows, and the register
// model's curves and motion settings; 0 when memory ran out (nothing is kept then).
int GetSlopeSetting(int* resolutions, int count);
// A heap copy of `size` bytes of `row` into `copy`; 0 when no memory can be had.
int GetBinaryRegisteryEntry(const char* row, unsigned char** copy, unsigned long size);
void ClearSensorSetting();
void ClearSlopeData();
// The numbers of a text of digits separated by commas and spaces, at most `bytes` / 4 of
// them; 0 for a text with any other character after a leading digit, comma or space.
int GetIntegerList(char* text, int* values, int bytes);
