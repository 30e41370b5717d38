// The main window's record in the settings file: its bytes against a layout written out here
// field by field, the default record, and what start-up makes of records that cannot be used.
#include "ui/main/settings/UiInfoFile.h"

#include "core/support/CCommonRoutine.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "support/StoredBytes.h"
#include "support/TestEnvironment.h"
#include "twain/TWAIN.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

using fv::test::BE16;
using fv::test::BE32;
using fv::test::BEDouble;
using fv::test::Bytes;
using fv::test::PStr;

// Sets a hand-built settings record against a hand-written byte image of it, in both directions,
// then drives the code that picks between stored and default records. Sample and SampleLayout
// describe the same record, so a field changed in one must change in the other, at its offset.
// Defaults supplies the start values for the placement tests and for the loads that fall back. The
// SettingsFile fixture keeps the record as resource 0 and the simple block as resource 1 of one
// temporary file, and its tests store, load, refuse and overwrite that pair.
SUiInfo Sample() {
    SUiInfo r;
    r.notJapanese = 1;
    r.advancedMode = 1;
    r.rulers = 1;
    r.bounds = Rect{40, -20, 640, 900};
    r.crop = TRect<double>(2.25, 1.5, 400.125, 300.75); // left, top, right, bottom
    r.toneFileSpec.vRefNum = -100;
    r.toneFileSpec.parID = 0x01020304;
    std::memcpy(r.toneFileSpec.name, "\x05Tones", 6);
    r.scalePair = 0x00C80096;
    r.lightPath = 1;
    r.filmType = 2;
    r.filmFrameArea.top = 10;
    r.filmFrameArea.left = 20;
    r.filmFrameArea.bottom = 30;
    r.filmFrameArea.right = 40;
    r.removeDust = {3, 4, 1};
    r.gercC = {5, 6, 0};
    r.gercG = {7, 8, 1};
    r.backLight = {9, 10, 0};
    r.purposeIDs = {0xA0000001, 0xA3000002};
    r.outputSizeIDs = {0x4B000001, 0x47000004};
    r.swapItemID = 0x42000010;
    r.swapMode = 1;
    r.previewPrefWas2 = 1;
    r.aspect[0] = {1, 4.0, 6.0};
    r.aspect[12] = {1, 2.5, 3.5};
    MakeDefaultToneInfo(r.tone, EColorMode(3));
    r.tone.brightness[2] = 77;
    r.toneWindowPos[0] = Point{50, -70};
    r.toneWindowPos[5] = Point{300, 1200};
    r.briContExpanded = 1;
    r.sectionsExpanded = {1, 0, 1};
    r.toneWindowShown = {1, 0, 0, 1, 0, 1};
    r.infoAlwaysOnTop = 0;
    r.infoPos = Point{-30000, -30000};
    // The length byte is written in octal because a hex escape would run on into the E, itself a
    // hex digit. The 8 bytes are the length and 7 letters.
    std::memcpy(r.localisation, "\007English", 8);
    return r;
}

// Builds the expected 1072 bytes. Whatever no line sets, gaps between fields included, is expected
// as zero. Offsets are literals rather than taken from the struct, so a moved field shows up as a
// difference.
Bytes SampleLayout() {
    Bytes b(1072, 0);
    BE32(b, 0x000, 178);
    b[0x004] = 1;
    BE32(b, 0x008, 1);
    BE32(b, 0x00C, 1);
    BE16(b, 0x010, 40);
    BE16(b, 0x012, uint16_t(-20));
    BE16(b, 0x014, 640);
    BE16(b, 0x016, 900);
    // The crop is stored top, left, bottom, right, while the TRect in Sample takes left first: 1.5
    // is the top.
    BEDouble(b, 0x018, 1.5);
    BEDouble(b, 0x020, 2.25);
    BEDouble(b, 0x028, 300.75);
    BEDouble(b, 0x030, 400.125);
    BE16(b, 0x038, uint16_t(-100));
    BE32(b, 0x03A, 0x01020304);
    PStr(b, 0x03E, "Tones");
    // Two 16-bit percentages in one word: 0x00C8 is 200 and 0x0096 is 150.
    BE32(b, 0x080, 0x00C80096);
    BE32(b, 0x084, 1);
    BE32(b, 0x088, 2);
    // Writes consecutive 32-bit words from the given offset. Twelve words from 0x09C end at 0x0CC,
    // where the next group starts.
    const auto words = [&b](size_t at, std::initializer_list<uint32_t> list) {
        for (uint32_t w : list) {
            BE32(b, at, w);
            at += 4;
        }
    };
    words(0x08C, {10, 20, 30, 40});                                 // frame area
    words(0x09C, {3, 4, 1, 5, 6, 0, 7, 8, 1, 9, 10, 0});            // the four corrections
    words(0x0CC, {0xA0000001, 0xA3000002, 0x4B000001, 0x47000004}); // purpose, output ids
    words(0x0DC, {0x42000010});                                     // swap item
    b[0x0E0] = 1;
    b[0x0E4] = 1;
    b[0x0E8] = 1;
    BEDouble(b, 0x0EC, 4.0);
    BEDouble(b, 0x0F4, 6.0);
    // An aspect entry takes 20 bytes: a flag byte, a gap of 3 and two doubles. Entry 12 starts at
    // 0x0E8 + 240 = 0x1D8 and ends at 0x1EC, where the tone record begins.
    b[0x0E8 + 12 * 20] = 1;
    BEDouble(b, 0x0E8 + 12 * 20 + 4, 2.5);
    BEDouble(b, 0x0E8 + 12 * 20 + 12, 3.5);
    // The tone record in its own stored form; its first fields by hand.
    SToneInfo tone;
    MakeDefaultToneInfo(tone, EColorMode(3));
    tone.brightness[2] = 77;
    // The swap works in place, so brightness has to be set before it and the copy taken after it.
    GetToneInfoSwapHostToBig(&tone);
    std::memcpy(b.data() + 0x1EC, &tone, sizeof tone);
    EXPECT_EQ(0, std::memcmp(b.data() + 0x1EC, "ColO", 4));
    EXPECT_EQ(Bytes({0, 0, 0, 16}), Bytes(b.begin() + 0x1F0, b.begin() + 0x1F4));
    EXPECT_EQ(Bytes({0, 0, 0, 77}), Bytes(b.begin() + 0x1EC + 24, b.begin() + 0x1EC + 28));
    BE32(b, 0x3AC, uint32_t(-70)); // left, then top
    BE32(b, 0x3B0, 50);
    // A position takes two 32-bit words, so window 5 lies 5 * 8 = 40 bytes past window 0.
    BE32(b, 0x3AC + 40, 1200);
    BE32(b, 0x3AC + 44, 300);
    b[0x3DC] = 1;
    BE16(b, 0x3DE, 1);
    BE16(b, 0x3E2, 1);
    b[0x3E4] = 1;
    b[0x3E7] = 1;
    b[0x3E9] = 1;
    BE16(b, 0x3EC, uint16_t(-30000));
    BE16(b, 0x3EE, uint16_t(-30000));
    PStr(b, 0x3F0, "English");
    return b;
}

// The tests use this through EXPECT_TRUE(a == b), since EXPECT_EQ compares inside gtest's
// templates, where an operator from this unnamed namespace is not found.
bool operator==(const Point& a, const Point& b) {
    return a.v == b.v && a.h == b.h;
}

// Gives the offset of the first differing byte, or SIZE_MAX when both are equal. If one is just a
// shorter start of the other, the shorter length comes back: 1071 and 1072 bytes that otherwise
// agree give 1071.
size_t FirstDifference(const Bytes& a, const Bytes& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? SIZE_MAX : std::min(a.size(), b.size());
}

TEST(SUiInfo, StoredBytesFollowTheLayout) {
    const Bytes expected = SampleLayout();
    Bytes stored(SUiInfo::kStoredSize);
    GetUIInfoSwapHostToBig(Sample(), stored.data());
    EXPECT_EQ(SIZE_MAX, FirstDifference(expected, stored)) << std::hex;

    // The reader is fed the hand-written bytes, not the writer's output, and its result is written
    // out again so that one comparison covers the whole record.
    SUiInfo back;
    ASSERT_TRUE(SetUIInfoSwapBigToHost(expected.data(), expected.size(), back));
    Bytes again(SUiInfo::kStoredSize);
    GetUIInfoSwapHostToBig(back, again.data());
    EXPECT_EQ(expected, again);
    EXPECT_EQ(-70, back.toneWindowPos[0].h);
    EXPECT_EQ(300.75, back.crop.bottom);
    EXPECT_EQ(0x47000004u, back.outputSizeIDs[1]);
}

TEST(SUiInfo, OnlyAWholeRecordWithASoundToneRecordIsRead) {
    Bytes stored = SampleLayout();
    SUiInfo info;
    // A marker value: it must still be 7 at the end, which shows that a refused read leaves the
    // caller's record as it was.
    info.scalePair = 7;
    for (size_t size : {size_t(1071), size_t(1073), size_t(0)}) {
        Bytes other = stored;
        other.resize(size);
        EXPECT_FALSE(SetUIInfoSwapBigToHost(other.data(), other.size(), info)) << size;
    }
    // A curve point count past the 15 slots of a channel.
    BE16(stored, 0x1EC + 400, 16);
    // The size is right this time, so the refusal comes from the tone record alone.
    EXPECT_FALSE(SetUIInfoSwapBigToHost(stored.data(), stored.size(), info));
    EXPECT_EQ(7u, info.scalePair);
}

// Bounds are top, left, bottom, right, and a width of 0 marks a window that does not exist. The
// screen is not set here, so a test that depends on one must fill it in.
SUiInfoDefaults Defaults() {
    SUiInfoDefaults d;
    d.notJapanese = true;
    d.centredBounds = Rect{100, 200, 500, 800};
    MakeDefaultToneInfo(d.tone, EColorMode(3));
    // Windows 0, 2 and 3 exist.
    d.toneWindowWidths = {300, 0, 250, 200, 0, 0};
    return d;
}

// Windows 0, 2 and 3 (300, 250 and 200 wide) cascade 16 down and away from the scanning window
// beside it: right of it where the screen has the room, else left of it, else at the screen's
// right edge, never over the window's left part with its tool bar.
TEST(SUiInfo, DefaultRecordPlacesTheToneWindowsBesideTheWindowInsideTheScreen) {
    struct Case {
        const char* name;
        Rect main;
        Rect screen;
        Point expected[3]; // windows 0, 2, 3 as (top, left)
    };
    // To the left of the window, or at the screen's edge, it is the right edges that step by 16.
    // In "room left" they are 312, 296 and 280, which less the widths 300, 250 and 200 gives 12,
    // 46 and 80.
    const Case cases[] = {
        // 800 + 8 + 300 = 1108 fits in 1400.
        {"wide", {100, 200, 500, 800}, {0, 0, 900, 1400}, {{100, 808}, {116, 824}, {132, 840}}},
        // No room right (920 + 8 + 300 > 1000); 320 - 8 - 300 = 12 left.
        {"room left", {100, 320, 500, 920}, {0, 0, 900, 1000}, {{100, 12}, {116, 46}, {132, 80}}},
        // Neither side: from the screen's right edge, 1000 - 300, 1000 - 16 - 250, ...
        {"narrow", {100, 200, 500, 800}, {0, 0, 900, 1000}, {{100, 700}, {116, 734}, {132, 768}}},
        // The screen's left edge is not 0: 650 - 8 - 300 = 342 >= 340.
        {"offset screen", {60, 650, 460, 1350}, {40, 340, 940, 1500}, {{60, 342}, {76, 376}, {92, 410}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SUiInfoDefaults d = Defaults();
        d.centredBounds = c.main;
        d.screen = c.screen;
        SUiInfo info;
        SetDefaultUiInfo(info, d);
        // Missing windows use up no step of the cascade: window 2 comes second and sits 16 below
        // window 0, not 32.
        const size_t windows[3] = {0, 2, 3};
        for (int k = 0; k < 3; ++k) {
            const Point p = info.toneWindowPos[windows[k]];
            EXPECT_TRUE(c.expected[k] == p) << "window " << windows[k] << ": " << p.v << "," << p.h;
            const int width = d.toneWindowWidths[windows[k]];
            EXPECT_LE(p.h + width, c.screen.right);
            EXPECT_GE(p.h, c.screen.left);
        }
        EXPECT_TRUE((Point{0, 0}) == info.toneWindowPos[1]) << "a missing window is not placed";
    }
}

TEST(SUiInfo, DefaultRecordFields) {
    SUiInfo info;
    info.swapItemID = 0x42000010; // left as it was
    SetDefaultUiInfo(info, Defaults());
    Bytes b(SUiInfo::kStoredSize);
    GetUIInfoSwapHostToBig(info, b.data());
    Bytes w(b.begin() + 0x080, b.begin() + 0x0E4);
    EXPECT_EQ(Bytes({0, 100, 0, 100}), Bytes(w.begin(), w.begin() + 4)); // 100 % and 100 %
    EXPECT_EQ(Bytes({0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 0}),
              Bytes(b.begin() + 0x09C, b.begin() + 0x0A8));
    EXPECT_EQ(Bytes({0xA0, 0, 0, 1, 0xA0, 0, 0, 1, 0x4B, 0, 0, 1, 0x4B, 0, 0, 1}),
              Bytes(b.begin() + 0x0CC, b.begin() + 0x0DC));
    EXPECT_EQ(Bytes({0x42, 0, 0, 0x10}), Bytes(b.begin() + 0x0DC, b.begin() + 0x0E0));
    EXPECT_EQ(1, b[0x004]);
    EXPECT_EQ(1, b[0x3EA]);
    // 0x8AD0 is -30000 as a signed 16-bit number, here for both coordinates.
    EXPECT_EQ(Bytes({0x8A, 0xD0, 0x8A, 0xD0}), Bytes(b.begin() + 0x3EC, b.begin() + 0x3F0));
    EXPECT_EQ(Bytes(6, 0), Bytes(b.begin() + 0x3E4, b.begin() + 0x3EA)); // all hidden
}

// Gives each test a settings file whose data fork holds "caps" and which has no records yet, along
// with a filled capability table.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        store_.MakeCapability(sCapDesc, sNumOfCapDesc);
        fv::test::WriteFile(path(), "caps");
        ASSERT_EQ(noErr, fv::files::PathToSpec(path(), spec_));
    }
    std::string path() const { return dir_ / "Settings"; }
    // ASSERT_TRUE needs a void function and leaves only this one on failure, so the calling test
    // runs on. The cast is there because SetResource takes a pointer to non-const bytes.
    void Store(short id, const Bytes& bytes) {
        ASSERT_TRUE(SetResource(spec_, kUiInfoResType, id, const_cast<uint8_t*>(bytes.data()),
                                bytes.size()));
    }
    bool Exists(const std::string& p) const {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0;
    }

    fv::test::TempDir dir_;
    CCapMgr store_;
    FSSpec spec_{};
};

TEST_F(SettingsFile, StoredRecordIsAppliedWithTheCurrentLightPath) {
    Store(0, SampleLayout());
    Store(1, Bytes{0, 0, 0, 5, 1, 2, 3});
    const SLoadedUiInfo loaded = LoadSettingRecords(spec_, 0, 7, Defaults());
    ASSERT_TRUE(loaded.fromFile);
    // The stored record says 1 and 2 for these two fields; the 0 and 7 passed to the load replace
    // them, while the scale still comes from the file.
    EXPECT_EQ(0u, loaded.record.lightPath);
    EXPECT_EQ(7u, loaded.record.filmType);
    EXPECT_EQ(0x00C80096u, loaded.record.scalePair);
    ASSERT_TRUE(loaded.simpleBlock.has_value());
    EXPECT_EQ((Bytes{0, 0, 0, 5, 1, 2, 3}), *loaded.simpleBlock); // any size
    EXPECT_FALSE(Exists(path() + kUiInfoAsideSuffix));
}

TEST_F(SettingsFile, UnusableRecordsGiveTheDefaultsAndAreKeptAside) {
    struct Case {
        const char* what;
        size_t size;
        uint32_t version;
        bool storedFlag; // the stored localisation byte still counts
    };
    const Case cases[] = {
        {"one byte short", 1071, 178, false},
        {"one byte long", 1073, 178, false},
        {"another version", 1072, 177, true},
    };
    // The cases share one file, so each one overwrites both records and removes the copy set aside
    // by the case before; otherwise the last comparison could look at an old copy.
    for (const Case& c : cases) {
        Bytes bytes = SampleLayout();
        BE32(bytes, 0, c.version);
        // Cuts off the last byte for 1071, adds one 0xEE for 1073 and changes nothing for 1072,
        // where the version alone is wrong.
        bytes.resize(c.size, 0xEE);
        Store(0, bytes);
        Store(1, Bytes{9});
        ::unlink((path() + kUiInfoAsideSuffix).c_str());

        const SLoadedUiInfo loaded = LoadSettingRecords(spec_, 1, 2, Defaults());
        EXPECT_FALSE(loaded.fromFile) << c.what;
        EXPECT_FALSE(loaded.simpleBlock.has_value()) << c.what; // the page takes its defaults
        // The load was given 1 for the light path, but a default record keeps 0.
        EXPECT_EQ(0u, loaded.record.lightPath) << c.what;
        // The default place of the first tone window: beside the centred window's right edge
        // (800 + 8), its top at the window's (100); no screen is known here.
        EXPECT_TRUE((Point{100, 808}) == loaded.record.toneWindowPos[0])
            << loaded.record.toneWindowPos[0].v << "," << loaded.record.toneWindowPos[0].h;
        EXPECT_EQ(c.storedFlag, loaded.storedNotJapanese.has_value()) << c.what;
        // The copy is the refused record byte for byte, at its wrong length too.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                  fv::test::ReadFile(path() + kUiInfoAsideSuffix))
            << c.what;
    }
}

TEST_F(SettingsFile, NoRecordGivesTheDefaultsWithNothingKeptAside) {
    const SLoadedUiInfo loaded = LoadSettingRecords(spec_, 0, 0, Defaults());
    EXPECT_FALSE(loaded.fromFile);
    EXPECT_EQ(SUiInfo::kVersion, loaded.record.version);
    EXPECT_FALSE(Exists(path() + kUiInfoAsideSuffix));
}

TEST_F(SettingsFile, SavedRecordsReadBackAndAreNotSavedWithoutAUserInterface) {
    SUiInfo record = Sample();
    ASSERT_EQ(noErr, SaveSettingRecords(spec_, record, Bytes{0, 0, 0, 5}));
    Bytes bytes;
    ASSERT_EQ(noErr, LoadUiInfo(spec_, 0, SUiInfo::kStoredSize, bytes));
    EXPECT_EQ(SampleLayout(), bytes);
    // The capability block in the data fork is left alone.
    EXPECT_EQ("caps", fv::test::ReadFile(path()));

    // An empty simple block keeps the stored one.
    record.scalePair = 0x00320032;
    ASSERT_EQ(noErr, SaveSettingRecords(spec_, record, {}));
    // A size of 0 asks for no particular length, so the 4-byte block comes back whole.
    ASSERT_EQ(noErr, LoadUiInfo(spec_, 1, 0, bytes));
    EXPECT_EQ((Bytes{0, 0, 0, 5}), bytes);

    // With this capability at 1 the save still returns noErr but writes neither record: the scale
    // stays 0x00320032 instead of 1, and the block keeps its 4 bytes.
    CCapMgr::SetCapValue(0x800A, 1, TWTY_UINT32);
    record.scalePair = 1;
    ASSERT_EQ(noErr, SaveSettingRecords(spec_, record, Bytes{1}));
    EXPECT_EQ(0x00320032u, LoadSettingRecords(spec_, 0, 0, Defaults()).record.scalePair);
    ASSERT_EQ(noErr, LoadUiInfo(spec_, 1, 0, bytes));
    EXPECT_EQ((Bytes{0, 0, 0, 5}), bytes);
}

TEST_F(SettingsFile, AFullDiskDuringTheSaveKeepsTheOlderRecords) {
    ASSERT_EQ(noErr, SaveSettingRecords(spec_, Sample(), Bytes{0, 0, 0, 5}));
    SUiInfo changed = Sample();
    changed.scalePair = 0x00320032;
    {
        // The record alone needs 1072 bytes, so a save cannot fit under 512. The limit ends with
        // the braces, before the records are read back.
        fv::test::ScopedFileSizeLimit full(512);
        EXPECT_NE(noErr, SaveSettingRecords(spec_, changed, Bytes(600, 1)));
    }
    // Both resources have to be the older ones, since a new record beside an old block would be a
    // mixed pair.
    Bytes bytes;
    ASSERT_EQ(noErr, LoadUiInfo(spec_, 0, SUiInfo::kStoredSize, bytes));
    EXPECT_EQ(SampleLayout(), bytes);
    ASSERT_EQ(noErr, LoadUiInfo(spec_, 1, 0, bytes));
    EXPECT_EQ((Bytes{0, 0, 0, 5}), bytes);
}

} // namespace
