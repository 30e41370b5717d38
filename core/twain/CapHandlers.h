// The handlers of the descriptor table: called by their capability objects around the host's
// get and set (before a get, before a set, after a get, after a set). True from a call before
// an operation skips the object's own work; a CTwException refuses the operation. They keep
// the standard capabilities and the data source's private settings consistent, start device
// actions and compute sizes.
#pragma once

#include "core/twain/CCapability.h"

// The private settings the handlers keep consistent.
enum : uint32_t {
    kCapColorMode = 0x8001,
    kCapRemoveDust = 0x8012,
    kCapColorSetting = 0x8013,
    kCapSingleScan = 0x8015,
    kCapCalibEveryScan = 0x801B,
    kCapSavedColorSetting = 0x8020,
    kCapInputProfileFlatbed = 0x802D,
    kCapOutputProfile = 0x802E,
    kCapSavedGrayColorSetting = 0x802F,
    kCapFilmType = 0x8067,
    kCapInputProfileNegative = 0x8081,
    kCapInputProfilePositive = 0x8082,
    kCapMultiPhotoMode = 0x8414,
    // Capabilities the host sees.
    kCapColorMatching = 0x83ED,
    kCapDera1 = 0x8415,
    kCapDera2 = 0x8416,
    kCapFilmMode = 0x841A,
    kCapDoCalibration = 0x841B,
    kCapHighSpeedIf = 0x8421,
    kCapCalibrationLess = 0x8422,
    kCapCMProfileFileName = 0x8423,
};

bool HandleXferCount(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandleBitDepth(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandlePixelType(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandleColorMatching(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandleDera1(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandleDera2(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandleCMProfileFileName(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandleFilmMode(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandleDoCalibration(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandleHighSpeedIf(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandleCalibrationLess(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandleDoseNotSupport(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandleResolution(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandleLightPath(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandlePhysicalWidth(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandlePhysicalHeight(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
bool HandleFrames(EMsg msg, TW_CAPABILITY* cap, CCapability* object);
