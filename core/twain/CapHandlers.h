// The handlers of the descriptor table: called by their capability objects around the host's
// get and set (before a get, before a set, after a get, after a set). True from a call before
// an operation skips the object's own work; a CTwException refuses the operation. They keep
// the standard capabilities and the data source's private settings consistent, start device
// actions and compute sizes.
#pragma once

#include "core/twain/CCapability.h"
#include "core/twain/PrivateCaps.h"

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
