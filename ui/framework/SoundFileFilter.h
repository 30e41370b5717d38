// Which files the scan-end sound's file chooser offers: tables of file types and name
// extensions, one of which is current. The chooser's show pop-up switches between them: all
// sound and movie files, MIDI, audio (WAVE and AIFF) and MP3.
#pragma once

#include "toolbox/MacTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace fv::sound {

enum class ESoundFileTable { kMedia = 1, kMidi = 2, kAudio = 3, kMp3 = 4 };

class SoundFileFilter {
public:
    // The media table.
    SoundFileFilter() = default;

    ESoundFileTable Current() const { return mTable; }
    void SetCurrent(ESoundFileTable table) { mTable = table; }
    // A pick in the show pop-up: its entry's text against the four entries' texts (in table
    // order); a text that matches none leaves the current table.
    void ChooseShowEntry(std::string_view entry, const std::string (&tableEntries)[4]);

    // Whether the file type is in the current table.
    bool IsSupportFile(OSType type) const;
    // Whether the name's extension (after its last '.') is in the current table, regardless of
    // case and accents; a name without '.' is not.
    bool IsSupportFile(std::string_view name) const;
    // The extensions of a table, in its order, each once (as a chooser's filter lists them).
    static std::vector<std::string> Extensions(ESoundFileTable table);
    // What the chooser shows: every folder, and a file whose type or extension is supported.
    bool Shows(bool isFolder, OSType type, std::string_view name) const;

private:
    ESoundFileTable mTable = ESoundFileTable::kMedia;
};

} // namespace fv::sound
