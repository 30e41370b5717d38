// Everything the plug-in knows about this scanner model's hardware, as the initialised tables
// it exports by name: the controller's base register image, the sensor and front-end register
// sets of each speed mode, the resolution, exposure and speed lists, the lamp-timing rows, the
// motor acceleration curves and the slope rows that choose a curve for each motion.
//
// Text cells hold NUL-terminated rows of alternating keys and values separated by runs of
// commas, underscores and spaces ("Curve_3, Vref_1, Unit_4").
#pragma once

#include <cstddef>
#include <cstdint>

namespace fv::driver {

constexpr size_t kResolutionCount = 7;
constexpr size_t kSpeedModeCount = 4;
constexpr size_t kNormalRegisterTriples = 95;
constexpr size_t kCcdColorPairs = 27;
constexpr size_t kCcdLineArtPairs = 6;
constexpr size_t kAfeColorPairs = 9;
constexpr size_t kAfeLineArtPairs = 3;
constexpr size_t kFLECellsPerResolution = 5;
constexpr size_t kFLECellWidth = 64;
constexpr size_t kSlopeRows = 9;
constexpr size_t kSlopeCellWidth = 48;
constexpr size_t kCurveCount = 8;
constexpr size_t kCurveCapacity = 520;

} // namespace fv::driver

extern "C" {

extern const int32_t Rg_Available_Resolutions[fv::driver::kResolutionCount];
// Controller time units of 0.375 microseconds per resolution.
extern const int32_t Rg_Available_Exposure_Times[fv::driver::kResolutionCount];
extern const int32_t Rg_Available_Speeds[fv::driver::kSpeedModeCount];
extern const int32_t Rg_Available_Resolutions_Accelated_Speed[fv::driver::kResolutionCount];
extern const int32_t Rg_Line_Difference;
extern const int32_t Rg_BGR_Line_Sequence;
extern const int32_t Rg_Stagger_CCD;
extern const int32_t Rg_Stagger_Difference;
extern const int32_t Rg_Stagger_Difference_First;
extern const int32_t Rg_Stagger_Average_Limit;
extern const int32_t Rg_Clock_USB;
extern const int32_t Rg_Clock_ASIC;
extern const int32_t Rg_Shading_Enable;
extern const int32_t Rg_Gamma_Enable;
extern const int32_t Rg_PWM_Lamp[3];
extern const int32_t Rg_Y_Gear;
extern const int32_t Rg_Scan_Buffer_Size;      // KiB
extern const int32_t Rg_Scan_Buffer_Threshold; // KiB
extern const int32_t Rg_Thread_Priority;
extern const int32_t Rg_Bulk_setup_ome_time;
extern const int32_t Rg_One_Curve_Enable;
extern const int32_t Rg_PPS_Curve_Item_Number[8];
extern const int32_t Rg_PPS_Curve_BHome_Offset[2];
extern const int32_t Rg_Start_Stop_Vref[4];
extern const double Rg_Stop_Time_ms;
extern const int32_t Rg_Dummy_Line_Enable[fv::driver::kResolutionCount];
extern const int32_t Rg_ID_Check_Enable;
// The controller chip's USB ids, then the scanner's own, as hexadecimal text.
extern const char Rg_ID_Check_Lists[27];

// {register, value, flag} triples of the base register image.
extern const uint8_t Rg_Normal_Register_Setting[fv::driver::kNormalRegisterTriples * 3];

// {register, value} pairs, one row per speed mode 1 to 4.
extern const uint8_t Rg_CCD_Color_Setting[fv::driver::kSpeedModeCount]
                                         [fv::driver::kCcdColorPairs * 2];
extern const uint8_t Rg_CCD_LineArt_Setting[fv::driver::kSpeedModeCount]
                                           [fv::driver::kCcdLineArtPairs * 2];
extern const uint8_t Rg_AFE_Color_Setting[fv::driver::kSpeedModeCount]
                                         [fv::driver::kAfeColorPairs * 2];
extern const uint8_t Rg_AFE_LineArt_Setting[fv::driver::kSpeedModeCount]
                                           [fv::driver::kAfeLineArtPairs * 2];

// Lamp timing: per resolution a cell of section boundaries, then one timing row each for 16-bit
// and 8-bit samples on USB 1.1 and 16-bit and 8-bit samples on USB 2.0.
extern const char Rg_FLE[fv::driver::kResolutionCount * fv::driver::kFLECellsPerResolution]
                        [fv::driver::kFLECellWidth];
// Slope rows: one per resolution, then the forward and the backward fast move.
extern const char Rg_PPS_CV_Slope[fv::driver::kSlopeRows][fv::driver::kSlopeCellWidth];
// Short-move rows, forward and backward.
extern const char Rg_Slope_SM_000F[fv::driver::kSlopeCellWidth];
extern const char Rg_Slope_SM_000B[fv::driver::kSlopeCellWidth];
extern char Rg_PPS_Curve_Scan_Dec_Param[20];

// Motor curves in pulses per second, each ending at its first 0.0 or after 520 entries.
extern const double Rg_PPS_Curve[fv::driver::kCurveCount][fv::driver::kCurveCapacity];
extern const double Rg_PPS_Curve_BHome[fv::driver::kCurveCapacity];
extern const double Rg_PPS_Curve_Scan_Dec[fv::driver::kCurveCapacity];

} // extern "C"
