/*
 * Decides by table lookup whether a file is offered. TableOf maps the current choice to a list of
 * type and extension pairs, and both IsSupportFile forms search that list, one by type and one by
 * name. Shows joins the two, so either match is enough.
 */
#include "ui/framework/SoundFileFilter.h"

#include "toolbox/TextEncoding.h"
#include "toolbox/TextUtils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <span>

namespace fv::sound {

namespace {

struct SSupportFile {
    OSType type;
    const char* extension;
};

// Types are compared as exact four-character codes, so the trailing spaces count. A type or
// extension may repeat to cover several pairings.
const SSupportFile sSupporMediaFiles[] = {
    {'MIDI', "MID"}, {'MIDI', "midi"}, {'AIFF', "aiff"}, {'AIF ', "aif"},
    {'WAVE', "wav"}, {'Mp3 ', "mp3"},  {'MPEG', "mp3"},
};
const SSupportFile sSupporMidiFile[] = {{'MIDI', "MID"}, {'MIDI', "midi"}};
const SSupportFile sSupporAudioFile[] = {{'WAVE', "wav"}, {'AIFF', "aiff"}, {'AIF ', "aif"}};
const SSupportFile sSupporMp3File[] = {{'Mp3 ', "mp3"}, {'MPEG', "mp3"}};

std::span<const SSupportFile> TableOf(ESoundFileTable table) {
    switch (table) {
    case ESoundFileTable::kMidi:
        return sSupporMidiFile;
    case ESoundFileTable::kAudio:
        return sSupporAudioFile;
    case ESoundFileTable::kMp3:
        return sSupporMp3File;
    case ESoundFileTable::kMedia:
        break;
    }
    // The media table also serves a value outside the enumeration.
    return sSupporMediaFiles;
}

// A text as a Str255 of Mac Roman; false when it has no such form.
bool ToPString(std::string_view utf8, Str255 out) {
    const auto mac = fv::text::Utf8ToMac(utf8, smRoman);
    if (!mac || mac->size() > 255)
        return false;
    out[0] = uint8_t(mac->size());
    std::memcpy(out + 1, mac->data(), mac->size());
    return true;
}

} // namespace

void SoundFileFilter::ChooseShowEntry(std::string_view entry,
                                      const std::string (&tableEntries)[4]) {
    for (int i = 0; i < 4; ++i) {
        if (entry == tableEntries[i]) {
            // Entries count from 0 and the tables from 1, so a match at index 2 selects kAudio.
            mTable = ESoundFileTable(i + 1);
            return;
        }
    }
}

bool SoundFileFilter::IsSupportFile(OSType type) const {
    for (const SSupportFile& f : TableOf(mTable))
        if (f.type == type)
            return true;
    return false;
}

bool SoundFileFilter::IsSupportFile(std::string_view name) const {
    // The last dot counts: "a.wav.mp3" is looked up as "mp3". A name ending in a dot has an empty
    // extension, which equals no table entry.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    Str255 extension{};
    if (!ToPString(name.substr(dot + 1), extension))
        return false;
    for (const SSupportFile& f : TableOf(mTable)) {
        Str255 known{};
        ToPString(f.extension, known);
        // The two false arguments make the comparison ignore case and accents, so "MP3" matches
        // "mp3".
        if (EqualString(extension, known, false, false))
            return true;
    }
    return false;
}

std::vector<std::string> SoundFileFilter::Extensions(ESoundFileTable table) {
    std::vector<std::string> out;
    for (const SSupportFile& f : TableOf(table)) {
        std::string extension = f.extension;
        for (char& c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // Compared after lowering the case; the media table's seven rows give six extensions,
        // since "mp3" occurs twice.
        if (std::find(out.begin(), out.end(), extension) == out.end())
            out.push_back(extension);
    }
    return out;
}

bool SoundFileFilter::Shows(bool isFolder, OSType type, std::string_view name) const {
    return isFolder || IsSupportFile(type) || IsSupportFile(name);
}

} // namespace fv::sound
