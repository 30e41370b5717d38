// The scan request the scan controller hands to the device: what to scan, at which resolution,
// in which format, with which corrections. A plain record copied by value.
#pragma once

#include "core/types/TRect.h"
#include "pipeline/color/ColorMatching.h"

#include <cstdint>

struct SScanParam {
    float xResolution = 0;
    float yResolution = 0;
    TRect<double> area; // pixels at the record's resolution
    uint8_t scanClass = 0; // 0 line art, 1 gray, 2 colour: what the device delivers
    uint8_t outputClass = 0; // the same coding, for the rows the host receives
    uint8_t outputBits = 0;
    uint8_t scanBits = 0;
    uint16_t rotation = 0;
    uint16_t descreen = 0;
    uint16_t unsharp = 0;
    uint32_t dustRemoval = 0; // 3: none
    uint16_t mirror = 0;
    uint32_t colorSetting = 0;
    uint16_t threshold = 0;
    uint8_t colorVariant = 0;
    uint8_t negative = 0;
    uint8_t calibrateEveryScan = 0;
    uint8_t spare = 0;
    uint8_t deviceOption = 0;
    uint8_t film = 0;
    uint32_t filmType = 0;
    uint16_t infraredPass = 0; // non-zero: the infrared pass of dust removal
};

// Settings the device keeps for the final-image processing, and the small enumerations of its
// interface.
// Grain-correction strengths (0 off).
enum EGercG : uint16_t { kGercGOff = 0, kGercGLow = 1, kGercGMiddle = 2, kGercGHigh = 3 };
// Backlight-correction strengths (0 off).
enum EBackLight : uint16_t {
    kBackLightOff = 0,
    kBackLightLow = 1,
    kBackLightMiddle = 2,
    kBackLightHigh = 3
};
enum EInterfaceMode : uint32_t { kInterfaceUSB11 = 0, kInterfaceUSB20 = 1 };
enum ECalibMode : uint32_t { kCalibAllClasses = 0, kCalibResolutionClass = 1 };
enum EProfileType : uint32_t { kInputProfile = 0, kOutputProfile = 1 };


struct SMasking;
