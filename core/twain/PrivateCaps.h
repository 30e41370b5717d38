// The data source's private capability ids: the one place that names each of them. The store
// is built from the descriptor table (CapDescTable.cpp), whose rows use these names; every
// other file that reads or writes a private setting includes this header rather than writing
// the number again. Beside each name: the container, item type and initial value of its row
// (enum lists give their default item; "read-only" rows are the source's own to set).
// Standard capabilities keep the names of the TWAIN header (ICAP_LIGHTPATH, ...).
#pragma once

#include "twain/TWAIN.h"

#include <cstdint>

// --- Settings of the source and its windows (0x8001 and up, none of them listed to hosts) ---
inline constexpr uint32_t kCapColorMode = 0x8001; // enum UINT32 {0,1,2,3,5} = 3 (EColorMode)
inline constexpr uint32_t kCapMirror = 0x8002;    // one BOOL 0
inline constexpr uint32_t kCapUIOffMode = 0x800A; // one BOOL 0: scanning without the window
inline constexpr uint32_t kCapColorDocument =
    0x800E; // one BOOL 0: colour variant without the window
inline constexpr uint32_t kCapPreviewAtStart = 0x800F; // enum UINT16 {0,1,2} = 1 (preview type)
inline constexpr uint32_t kCapAutoTone = 0x8010;       // one BOOL 1: automatic tone adjustment
inline constexpr uint32_t kCapAutoQuit = 0x8011;       // one BOOL 0: quit after the scan
inline constexpr uint32_t kCapDustRemoval = 0x8012;    // enum UINT16 {0,1,2,3} = 3 (3 none)
inline constexpr uint32_t kNoDustRemoval = 3;      // kCapDustRemoval's value for none
inline constexpr uint32_t kCapColorSetting =
    0x8013;                                      // enum UINT16 {0,1,2} = 0 (colour matching choice)
inline constexpr uint32_t kCapNegaPosi = 0x8014; // one BOOL 0: negative film
inline constexpr uint32_t kCapSingleScan = 0x8015;         // one BOOL 0: single scan mode
inline constexpr uint32_t kCapOutputTop = 0x8016;          // one double, 0: output area
inline constexpr uint32_t kCapOutputLeft = 0x8017;         // one double, 0
inline constexpr uint32_t kCapOutputBottom = 0x8018;       // one double, 0
inline constexpr uint32_t kCapOutputRight = 0x8019;        // one double, 0
inline constexpr uint32_t kCapAutoToneApplied = 0x801A;    // one BOOL 0: automatic-tone processing
inline constexpr uint32_t kCapCalibrateEveryScan = 0x801B; // one BOOL 0
inline constexpr uint32_t kCapScale = 0x801C;       // range UINT32 25..400 step 1 = 100 (percent)
inline constexpr uint32_t kCapWhiteFrame = 0x801E;  // one BOOL 1: multi-photo straightening
inline constexpr uint32_t kCapHighQuality = 0x801F; // enum BOOL {1,0} = 0
inline constexpr uint32_t kCapSavedColorSetting = 0x8020;    // enum UINT16 {0,1,2} = 0
inline constexpr uint32_t kCapMultiPhotoResolution = 0x8021; // one UINT32 300
inline constexpr uint32_t kCapMultiPhotoDescreen = 0x8022;   // one BOOL 0
inline constexpr uint32_t kCapUnits = 0x8023;         // enum UINT16 {0,1,5} = 0: the window's units
inline constexpr uint32_t kCapApplyHighBits = 0x8025; // one BOOL 0: 16-bit output
inline constexpr uint32_t kCapSoundFile = 0x8026;     // one file spec, empty: scan-end sound
inline constexpr uint32_t kCapSoundOn = 0x8027;       // one BOOL 0
inline constexpr uint32_t kCapTempFolder = 0x8028;    // one file spec, empty
inline constexpr uint32_t kCapMatchToMonitor = 0x802C;        // one BOOL 1 (the profile option)
inline constexpr uint32_t kCapInputProfileFlatbed = 0x802D;   // one profile record, empty
inline constexpr uint32_t kCapOutputProfile = 0x802E;         // one profile record, empty
inline constexpr uint32_t kCapSavedGrayColorSetting = 0x802F; // enum UINT16 {0,1,2} = 0
inline constexpr uint32_t kCapCropPreference =
    0x8032;                                           // enum UINT16 {0,1,2} = 0 (preview crop type)
inline constexpr uint32_t kCapSilentMode = 0x8033;    // one BOOL 0
inline constexpr uint32_t kCapFilmType = 0x8067;      // enum UINT16 {0,1,2,3} = 0 (EFilmType)
inline constexpr uint32_t kCapFilmSize = 0x8068;      // enum UINT16 {0,1} = 0
inline constexpr uint32_t kCapExposureMode = 0x8069;  // one UINT32 1: automatic gain
inline constexpr uint32_t kCapFixedExposure = 0x806A; // one BOOL 0: saved automatic gain
inline constexpr uint32_t kCapLampOffCount = 0x806C;  // one UINT32 12
inline constexpr uint32_t kCapThumbnailView = 0x806D; // one BOOL 1: film thumbnails on
inline constexpr uint32_t kCapFlatbedColorMode = 0x8075;    // enum UINT32 {0,1,2,3,5} = 3
inline constexpr uint32_t kCapColorFilmColorMode = 0x8076;  // enum UINT32 {0,1,2,3,5} = 3
inline constexpr uint32_t kCapMonoFilmColorMode = 0x8077;   // enum UINT32 {0,1,2,3,5} = 1
inline constexpr uint32_t kCapExposureRatio = 0x807C;       // one UINT32 100 (percent)
inline constexpr uint32_t kCapFilmMultiResolution = 0x807F; // one UINT32 300
// Four u32: left, top, right, bottom at 2400 dpi; {8536, 2160, 11688, 24920}.
inline constexpr uint32_t kCapFilmScanArea = 0x8080;
inline constexpr uint32_t kCapInputProfileNegative = 0x8081; // one profile record, empty
inline constexpr uint32_t kCapInputProfilePositive = 0x8082; // one profile record, empty
inline constexpr uint32_t kCapFixedResolution = 0x8084;      // one UINT32 0 (0 none)
inline constexpr uint32_t kCapThumbnailSize = 0x8085;        // enum UINT16 {0,1,2} = 1
inline constexpr uint32_t kCapFreeResolution = 0x8087;       // one UINT32 300
inline constexpr uint32_t kCapFilmFreeResolution = 0x8088;   // one UINT32 1200
inline constexpr uint32_t kCapPrintResolution = 0x8089;      // one UINT32 300
inline constexpr uint32_t kCapScreenResolution = 0x808A;     // one UINT32 150

// --- Private capabilities a host sees (listed in CAP_SUPPORTEDCAPS) ---
inline constexpr uint32_t kCapColorMatching = 0x83ED;  // enum UINT16 {0,1,2} = 0
inline constexpr uint32_t kCapMultiPhotoMode = 0x8414; // one BOOL 0: a multi-photo run is active
inline constexpr uint32_t kCapDera1 = 0x8415;    // enum UINT16 {0,1,2,3} = 0: infrared cleaning
inline constexpr uint32_t kCapDera2 = 0x8416;    // enum UINT16 {0,1,2,3} = 0
inline constexpr uint32_t kCapDescreen = 0x8417; // one BOOL 0
inline constexpr uint32_t kCapUnsharp = 0x8418;  // one BOOL 1
inline constexpr uint32_t kCapFilmMode = 0x841A; // enum UINT16 {0..6} = 0
inline constexpr uint32_t kCapDoCalibration = 0x841B;     // one BOOL 0: calibrate now
inline constexpr uint32_t kCapAutoDetect = 0x841C;        // enum UINT32 {0,1,2} = 0
inline constexpr uint32_t kCapFading = 0x841D;            // enum UINT16 {3,2,1,0} = 0 (EGercC)
inline constexpr uint32_t kCapGrain = 0x841E;             // enum UINT16 {3,2,1,0} = 0 (EGercG)
inline constexpr uint32_t kCapUseCustomGamma = 0x8420;    // one BOOL 0: the second gamma kind
inline constexpr uint32_t kCapHighSpeedIf = 0x8421;       // one UINT16 0: interface mode
inline constexpr uint32_t kCapCalibrationLess = 0x8422;   // one BOOL 0
inline constexpr uint32_t kCapCMProfileFileName = 0x8423; // one STR255, empty
inline constexpr uint32_t kCapBacklight = 0x8424;         // enum UINT16 {3,2,1,0} = 0 (EBackLight)

// A standard capability the source gives a meaning of its own: ICAP_AUTOBRIGHT not 0 marks
// negative film in the film windows.
inline constexpr uint32_t kCapNegativeFilm = ICAP_AUTOBRIGHT;

// --- Values ---
// kCapFilmType: colour negative, colour positive, gray negative, gray positive.
inline constexpr uint32_t kFilmColorNegative = 0;
inline constexpr uint32_t kFilmColorPositive = 1;
inline constexpr uint32_t kFilmGrayNegative = 2;
inline constexpr uint32_t kFilmGrayPositive = 3;
// kCapFilmMode beyond the film types (0 to 3): the reduced film window, where the user checks
// the frames (scanning without the main window); every frame found, without a window (the
// toolbox application's keys too); an index sheet of all frames.
inline constexpr uint32_t kFilmModeChosenFrames = 4;
inline constexpr uint32_t kFilmModeAllFrames = 5;
inline constexpr uint32_t kFilmModeIndexSheet = 6;
// The light path (ICAP_LIGHTPATH) is TWLP_REFLECTIVE on the glass, TWLP_TRANSMISSIVE on film.
