// The main window's records in the resource fork of the settings file: 'uInf' 0, the window
// record (SUiInfo), and 'uInf' 1, the simple page's block, stored as the page gives it.
//
// Saving builds both records before anything in the file changes and replaces a record only
// with a complete new one; the fork itself is written beside the file and renamed into place,
// so a full disk keeps the older records whole. A window record that is there but cannot be
// used (another size, another version, a damaged tone record) is copied aside as
// "<settings file>.uInf.damaged" and the defaults take its place.
#pragma once

#include "toolbox/Files.h"
#include "toolbox/MacTypes.h"
#include "ui/main/settings/SUiInfo.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

inline constexpr ResType kUiInfoResType = FourCC("uInf");
inline constexpr short kUiInfoWindowID = 0;
inline constexpr short kUiInfoSimpleID = 1;
// A stored record whose size is not the one expected.
inline constexpr OSErr kUiInfoSizeErr = -185;
inline constexpr const char* kUiInfoAsideSuffix = ".uInf.damaged";

// Reads 'uInf' `id` of the settings file (LoadUiInfo); `expectedSize` 0 takes any size.
// noErr, kUiInfoSizeErr, or the error of the fork or the resource.
OSErr LoadUiInfo(const FSSpec& settings, short id, unsigned long expectedSize,
                 std::vector<uint8_t>& out);

// Writes the two stored records; an empty one leaves the record in the file as it was.
// noErr or the first error; nothing is shown.
OSErr SaveUiInfoRecords(const FSSpec& settings, std::span<const uint8_t> windowRecord,
                        std::span<const uint8_t> simpleBlock);

// Saves the window record and the simple page's block (SaveUiInfo after the capability
// block): nothing at all while the data source runs without a user interface (private
// capability 0x800A), else both records built whole first. noErr or the first error.
OSErr SaveSettingRecords(const FSSpec& settings, const SUiInfo& record,
                         std::span<const uint8_t> simpleBlock);

// What start-up finds in the settings file (LoadSettingFile).
struct SLoadedUiInfo {
    SUiInfo record;
    // The record came from the file and may be applied; otherwise `record` is the default.
    bool fromFile = false;
    // The localisation byte of a stored record, also of one of another version.
    std::optional<uint8_t> storedNotJapanese;
    // The simple page's block, read only with a usable window record; absent: the page keeps
    // its state (with a window record) or takes its defaults (without one).
    std::optional<std::vector<uint8_t>> simpleBlock;
};

// Reads the window record and, when it can be used, the simple block; without one the
// default record is made and both saved previews are deleted. A stored record never
// carries its light path and film type into the window: the current ones take their place,
// so that its scan settings are applied as saved.
SLoadedUiInfo LoadSettingRecords(const FSSpec& settings, uint32_t currentLightPath,
                                 uint32_t currentFilmType, const SUiInfoDefaults& defaults);
