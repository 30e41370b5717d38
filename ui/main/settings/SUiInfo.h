// The main window's record of its own state between uses: page mode, rulers, placement, crop,
// tone settings, the advanced page's correction choices and item ids, the tone and information
// windows, and film data. It is stored as 'uInf' 0 in the settings file, 1,072 bytes, every
// number big-endian, doubles at the four-byte offsets of the stored layout; the host-order
// form below is converted field by field, never copied whole.
#pragma once

#include "core/types/TRect.h"
#include "toolbox/Files.h"
#include "toolbox/MacTypes.h"
#include "ui/framework/WindowPlacement.h"
#include "ui/tone/toneinfo/SToneInfo.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Keep-aspect state of one image view: the two values of its dimension ratio.
struct SAspectStatus {
    uint8_t keep = 0; // 1 = the ratio below is stored
    double first = 0.0;
    double second = 0.0;
};

// A correction choice per light path: the value for slot 0, for slot 1, and the slot in use.
using SCorrectionSlots = std::array<uint32_t, 3>;

struct SUiInfo {
    static constexpr size_t kStoredSize = 1072;
    static constexpr uint32_t kVersion = 178;
    static constexpr size_t kAspectEntries = 13; // views 1-12, then the one-frame zoom list
    static constexpr size_t kToneWindows = 6;

    uint32_t version = kVersion;
    uint8_t notJapanese = 0;   // the layout language was not "Japanese" when written
    uint32_t advancedMode = 0; // 1 advanced, 0 simple
    uint32_t rulers = 0;
    Rect bounds{}; // the main window, global
    TRect<double> crop;
    FSSpec toneFileSpec{};  // the tone file last opened or saved
    uint32_t scalePair = 0; // two 16-bit percentages in one word
    uint32_t lightPath = 0;
    uint32_t filmType = 0;
    TRect<uint32_t> filmFrameArea;
    SCorrectionSlots removeDust{};
    SCorrectionSlots gercC{};
    SCorrectionSlots gercG{};
    SCorrectionSlots backLight{};
    std::array<uint32_t, 2> purposeIDs{};    // per light path
    std::array<uint32_t, 2> outputSizeIDs{}; // per light path
    uint32_t swapItemID = 0;
    uint8_t swapMode = 0;
    uint8_t previewPrefWas2 = 0; // the start-up preview preference was "none" when written
    std::array<SAspectStatus, kAspectEntries> aspect{};
    SToneInfo tone{};
    std::array<Point, kToneWindows> toneWindowPos{}; // top-left (v, h); stored as left, top
    uint8_t briContExpanded = 0;
    uint8_t gammaExpanded = 0;
    std::array<int16_t, 3> sectionsExpanded{}; // the advanced page's sections 3, 4 and 5
    std::array<uint8_t, kToneWindows> toneWindowShown{};
    uint8_t infoAlwaysOnTop = 0;
    Point infoPos{};      // fv::ui::kNeverPlaced in both = never placed
    Str63 localisation{}; // the layout language, at most 63 characters
};

// The stored form (GetUIInfoSwapHostToBig): every field at its offset, padding zero.
void GetUIInfoSwapHostToBig(const SUiInfo& info, uint8_t out[SUiInfo::kStoredSize]);
// The host form of stored bytes (SetUIInfoSwapBigToHost). False, with `info` untouched, unless
// the bytes are exactly one record whose tone record can be used; the version is the
// caller's to check, as a record of another version still tells its localisation byte.
bool SetUIInfoSwapBigToHost(const uint8_t* bytes, size_t size, SUiInfo& info);

// What the default record takes from the running system.
struct SUiInfoDefaults {
    bool notJapanese = false;
    Rect centredBounds{};  // the main window centred on the main screen
    Rect screen{};         // the main screen's area for windows (empty: not known)
    FSSpec toneFileSpec{}; // the tone file last opened or saved
    SToneInfo tone{};      // the tone windows' default record
    // Width of each tone window that exists, 0 for one that does not.
    std::array<int16_t, SUiInfo::kToneWindows> toneWindowWidths{};
};

// Fills the default record (SetDefaultUiInfo). The fields of the swap mode, the aspect block
// and the localisation string are left as they are. Tone windows cascade beside the main
// window inside the screen: in a column right of it, else left of it, else (a narrow screen)
// at the screen's right edge; each existing one 16 pixels down and away from the one before.
void SetDefaultUiInfo(SUiInfo& info, const SUiInfoDefaults& defaults);
