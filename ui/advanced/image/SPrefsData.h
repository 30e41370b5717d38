// The preferences as the preferences window edits them: a snapshot of the settings it shows,
// filled by the advanced page's image panel, and handed back edited when the window closes.
#pragma once

#include <cstdint>

struct SPrefsData {
    static constexpr uint32_t kClosedWithOK = 2;

    uint8_t film = 0;
    uint32_t filmType = 0;
    uint32_t colorMode = 0;
    uint8_t uiLessColorOption = 0;
    uint32_t previewAtStart = 0;
    uint8_t autoTone = 0;
    uint8_t closeAfterScan = 0;
    uint32_t cropAfterPreview = 0;
    uint8_t multiCropAdjustment = 0;
    uint32_t lampOffMinutes = 0;
    uint8_t deviceFeature1 = 0;
    uint8_t filmAdapterEnabled = 0;
    uint8_t output16Bit = 0;
    uint32_t closingFlags = 0;
    uint8_t soundAtEnd = 0;
    uint8_t deviceFeature4 = 0;
    uint8_t deviceFeature5 = 0;
    uint32_t colorSetting = 0;
    uint8_t monitorOption = 0;
    uint8_t colorSettingLocked = 0;
    uint8_t fadingOn = 0;
    uint8_t device5ScanOption = 0;
    uint32_t thumbnailSize = 0;
};

// Opens the preferences window on a record; the window broadcasts 'APre' with the edited
// record to the listener when it is closed with OK, and nothing when it is cancelled. False
// when the window cannot be made.
class LListener;
class CPrefsWindowOpener {
public:
    virtual ~CPrefsWindowOpener() = default;
    virtual bool OpenPrefsWindow(const SPrefsData& data, LListener* listener) = 0;
};
