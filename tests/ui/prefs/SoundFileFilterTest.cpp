// The sound chooser's filter: file types and extensions of each table, worked out from the
// tables themselves (media: MIDI, AIFF, WAVE, MP3; MIDI; audio: WAVE and AIFF; MP3).
#include "ui/framework/SoundFileFilter.h"

#include <gtest/gtest.h>

namespace {

using fv::sound::ESoundFileTable;
using fv::sound::SoundFileFilter;

// Sets the filter up by itself, with no chooser window and no files on disk: a type and a name are
// all it gets to judge by. The first test picks a table directly with SetCurrent and asks Shows
// about one file per row; the second picks tables by popup label through ChooseShowEntry and reads
// the result from Current.
TEST(SoundFileFilter, EachTableOffersItsTypesAndExtensions) {
    const struct {
        ESoundFileTable table;
        // With 0 here only the name can match, and a row named "no extension" can match only by
        // its type. The MP3 rows that carry both a foreign type and a foreign extension must fail
        // on both.
        OSType type;
        const char* name;
        bool shown;
    } cases[] = {
        {ESoundFileTable::kMedia, 'WAVE', "no extension", true},
        {ESoundFileTable::kMedia, 0, "Bell.AIFF", true},
        {ESoundFileTable::kMedia, 0, "Bell.aifc", false},
        {ESoundFileTable::kMedia, 0, "Bell", false},
        {ESoundFileTable::kMedia, 0, "tune.Mid", true},
        {ESoundFileTable::kMedia, 0, "archive.wav.zip", false},
        {ESoundFileTable::kMedia, 0, "Voilà.wàv", true}, // accents do not count
        {ESoundFileTable::kMp3, 0, "song.mp3", true},
        {ESoundFileTable::kMp3, 'MIDI', "tune.mid", false},
        {ESoundFileTable::kMp3, 'WAVE', "ding.wav", false},
        {ESoundFileTable::kMp3, 'AIFF', "ding.aiff", false},
        {ESoundFileTable::kMp3, 'MPEG', "no extension", true},
        {ESoundFileTable::kMidi, 0, "ding.wav", false},
        {ESoundFileTable::kAudio, 0, "ding.aif", true},
        {ESoundFileTable::kAudio, 0, "song.mp3", false},
    };
    for (const auto& c : cases) {
        // A new filter for each row keeps the table chosen by one row from reaching the next.
        SoundFileFilter filter;
        filter.SetCurrent(c.table);
        EXPECT_EQ(filter.Shows(false, c.type, c.name), c.shown)
            << c.name << " in table " << int(c.table);
        EXPECT_TRUE(filter.Shows(true, 0, c.name)) << "folders are always shown";
    }
}

TEST(SoundFileFilter, TheShowPopupSwitchesTables) {
    const std::string entries[4] = {"All Sound Files", "MIDI Files", "Audio Files", "MP3 Files"};
    SoundFileFilter filter;
    filter.ChooseShowEntry("MP3 Files", entries);
    EXPECT_EQ(filter.Current(), ESoundFileTable::kMp3);
    // A label outside the four entries must leave the table alone. MP3 was chosen just before, so
    // a fallback to another table would show here.
    filter.ChooseShowEntry("All Documents", entries); // the chooser's own entry
    EXPECT_EQ(filter.Current(), ESoundFileTable::kMp3);
    filter.ChooseShowEntry("MIDI Files", entries);
    EXPECT_EQ(filter.Current(), ESoundFileTable::kMidi);
}

} // namespace
