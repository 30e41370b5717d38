// The preferences record: what the preferences window edits. The advanced page fills it from
// the capability store, hands it to the window's Setup, gets it back with the window's 'APre'
// broadcast and writes it back. It lives in memory only, never in a file.
#pragma once

#include "pipeline/color/ColorMatching.h"
#include "toolbox/Files.h"

#include <cstdint>

// Bits of the closing flags.
enum : uint32_t { kPrefsClosedWithOK = 2 };

struct SPrefsData {
    uint8_t filmSource = 0;           // the light path is film
    uint32_t filmType = 0;            // 0x8067
    uint32_t colorMode = 0;           // 0x8001
    uint8_t noUIScanOption = 0;       // 0x800E
    uint32_t previewAtStart = 1;      // 0x800F: 0 to 2
    uint8_t autoTone = 0;             // 0x8010
    uint8_t quitAfterScan = 0;        // 0x8011
    uint32_t cropFrame = 0;           // 0x8032: 0 to 2
    uint8_t option801E = 0;           // 0x801E, passed through
    uint32_t lampOffMinutes = 0;      // 0x806C
    FSSpec tempFolder{};              // 0x8028
    uint8_t lampOffSupported = 0;     // device-type byte 1
    uint8_t mainWindowFlag = 0;       // passed through
    uint8_t output16Bit = 0;          // 0x8025
    uint32_t closingFlags = 0;        // kPrefsClosedWithOK after OK
    uint8_t soundOn = 0;              // 0x8027
    FSSpec soundFile{};               // 0x8026
    uint8_t output16BitSupported = 0; // device-type byte 4
    uint8_t silentModeSupported = 0;  // device-type byte 5
    uint32_t colorSetting = 0;        // 0x8013: 0 recommended, 1 ColorSync, 2 none
    uint8_t profileOption = 0;        // 0x802C
    SCMMProfInfo sourceProfile{};     // 0x802D, for film 0x8081 or 0x8082
    SCMMProfInfo targetProfile{};     // 0x802E
    uint8_t filmZoom = 0;             // a film frame is zoomed in
    uint8_t fadingCorrection = 0;     // 0x841D, passed through
    uint8_t silentMode = 0;           // 0x8033
    uint32_t thumbnailSize = 1;       // 0x8085: 0 to 2
};
