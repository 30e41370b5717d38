// Tone files: one tone settings record, exactly 448 bytes, big-endian as stored, in the data
// fork; Finder type 'ColO' or 'GraY' (the record's kind) and creator '????', with a custom icon,
// name extension "adc" (colour) or "adg" (gray).
#pragma once

#include "core/messages/MessageCodes.h"
#include "toolbox/Files.h"
#include "ui/tone/toneinfo/SToneInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr short kToneIconColor = 18001;
inline constexpr short kToneIconGray = 18002;
inline constexpr OSType kToneFileCreator = FourCC("????");

// The stored bytes of a tone file as a host-order record for the colour mode: noErr,
// kToneFileErr when they are not exactly one sound record, kToneMismatchErr when the record is
// of another version or of the other kind of mode. `out` is written only on success.
short ParseToneFile(const uint8_t* bytes, size_t size, EColorMode mode, SToneInfo& out);
// Reads and parses the data fork of `file` whole.
short ReadToneFile(const FSSpec& file, EColorMode mode, SToneInfo& out);
// Writes the host-order record as a tone file of its kind, replacing any file of that name
// only once the new one is complete: on failure (kToneFileErr) the old file is left as it was.
short WriteToneFile(const FSSpec& file, const SToneInfo& info);

// What a file chooser knows of one item it may list.
struct SToneFileItem {
    bool isFileSystemItem = true; // false: another kind of item (always shown)
    bool isFolder = false;
    OSType fileType = 0; // Finder type
    std::string name;    // as shown, UTF-8
};

// Chooser modes in which the filter decides: the browser list, favourites, recent items.
inline constexpr short kToneFilterBrowser = 0;
inline constexpr short kToneFilterFavorites = 1;
inline constexpr short kToneFilterRecents = 2;

// Whether the open dialog lists the item: a file of the wanted type, or one whose name ends
// in a dot and exactly the wanted extension (case counts); folders, other kinds of items and
// other modes are always listed.
bool ToneFileFilter(const SToneFileItem& item, short filterMode, OSType supportType,
                    const char* supportExtension);
