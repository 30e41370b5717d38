// The string lists ('STR#') that several parts of the system read, and the items in them. The
// item numbers are fixed by the lists in resources/strings-*.r.
#pragma once

#include <cstdint>

// Product and process names (16051: the second scanner configuration's).
constexpr int16_t kProcessNamesList = 16050;
constexpr int16_t kProcessNamesList2nd = 16051;
constexpr int16_t kProductNameItem = 1;
constexpr int16_t kDeviceNameItem = 4;  // the device name shown to the user
constexpr int16_t kMonitorNameItem = 5; // the button monitor's process

// The driver's files (16061: the second scanner configuration's).
constexpr int16_t kDriverFilesList = 16060;
constexpr int16_t kDriverFilesList2nd = 16061;
constexpr int16_t kParamFileItem = 1;       // image-processing parameter file
constexpr int16_t kDriverFolderItem = 2;    // driver preferences folder
constexpr int16_t kTransportItem = 4;       // what the driver finds the scanner with
constexpr int16_t kFlatbedProfileItem = 5;  // scanner profile, flatbed
constexpr int16_t kFlatbedDataItem = 6;     // flatbed masking and gamma
constexpr int16_t kNegativeProfileItem = 7; // scanner profile, negative film
constexpr int16_t kNegativeDataItem = 8;    // negative film masking and gamma
constexpr int16_t kPositiveProfileItem = 9; // scanner profile, positive film
constexpr int16_t kPositiveDataItem = 10;   // positive film masking and gamma
constexpr int16_t kFrameSearchItem = 11;    // settings of the film frame search

// The files the data source keeps of its own.
constexpr int16_t kSettingsFilesList = 16062;
constexpr int16_t kToneSettingsNameItem = 1; // proposed name of a saved tone file
constexpr int16_t kSettingsFileItem = 2;
constexpr int16_t kLastPreviewItem = 3; // preview kept for the next start
constexpr int16_t kUnzoomedPreviewItem = 4;
constexpr int16_t kStadFileItem = 5;       // automatic-tone data
constexpr int16_t kMultiCorrectedItem = 6; // multi-photo corrected image (temporary)
constexpr int16_t kMultiScanItem = 7;      // multi-photo scan image (temporary)
constexpr int16_t kFilmExposureItem = 8;

// The analysis settings files.
constexpr int16_t kAnalysisFilesList = 16200;

// The layout language: its first item names it.
constexpr int16_t kLanguageList = 17000;
constexpr int16_t kLanguageItem = 1;

// The purposes' names.
constexpr int16_t kPurposeNames = 17081;
