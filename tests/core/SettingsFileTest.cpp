// The settings file's capability block: written and read back, its byte layout, and files that
// cannot be used.
#include "FrameworkFixture.h"
#include "core/controller/CFIop.h"
#include "core/support/CCommonRoutine.h"
#include "core/twain/CCapEnum.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A value word holding a TWAIN fixed-point number as the store keeps it.
uint32_t FixWord(int16_t whole, uint16_t frac) {
    // The halves are copied in memory order, so the word depends on the host: on a little-endian
    // machine FixWord(300, 0x8000) is 0x8000012C, with the fraction in the upper half.
    TW_FIX32 f{whole, frac};
    uint32_t w = 0;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// Every 32-bit value of the block, set to values no default has.
struct LongValue {
    uint32_t id;
    uint32_t value;
};
// Apart from the first value and the fixed-point ones, each value has its id in the upper half and
// a running number in the lower, so a value that lands in another capability's place is noticed.
// LongValues replaces those that a list of values would not accept.
const LongValue kLongValues[] = {
    {0x8001, 5},
    {0x1118, FixWord(300, 0x8000)},
    {0x1119, FixWord(600, 0x4000)},
    {0x1122, 0x11220001},
    {0x8023, 0x80230002},
    {0x8417, 0x84170003},
    {0x8418, 0x84180004},
    {0x8012, 0x80120005},
    {0x8013, 0x80130006},
    {0x8020, 0x80200007},
    {0x802F, 0x802F0008},
    {0x800E, 0x800E0009},
    {0x800F, 0x800F000A},
    {0x8010, 0x8010000B},
    {0x8011, 0x8011000C},
    {0x801A, 0x801A000D},
    {0x8014, 0x8014000E},
    {0x1123, FixWord(-2, 0xC000)},
    {0x111E, 0x111E000F},
    {0x1100, 0x11000010},
    {0x801B, 0x801B0011},
    {0x8021, 0x80210012},
    {0x8022, 0x80220013},
    {0x8032, 0x80320014},
    {0x801E, 0x801E0015},
    {0x801F, 0x801F0016},
    {0x841D, 0x841D0017},
    {0x841E, 0x841E0018},
    {0x8424, 0x84240019},
    {0x8025, 0x8025001A},
    {0x8027, 0x8027001B},
    {0x802C, 0x802C001C},
    {0x8084, 0x8084001D},
    {0x8085, 0x8085001E},
    {0x8087, 0x8087001F},
    {0x8089, 0x80890020},
    {0x808A, 0x808A0021},
    // The film part.
    {0x8067, 0x80670022},
    {0x8068, 0x80680023},
    {0x8069, 0x80690024},
    {0x807C, 0x807C0025},
    {0x806A, 0x806A0026},
    {0x806C, 0x806C0027},
    {0x806D, 0x806D0028},
    {0x8076, 0x80760029},
    {0x8077, 0x8077002A},
    {0x8075, 0x8075002B},
    {0x807F, 0x807F002C},
    {0x8033, 0x8033002D},
    {0x8088, 0x8088002E},
};

// Lays each run of bytes at its offset and leaves the rest zero. A run must end within N, as
// nothing checks it; where runs overlap, the later one wins.
template <size_t N>
std::array<uint8_t, N> Bytes(const std::vector<std::pair<size_t, std::vector<uint8_t>>>& parts) {
    std::array<uint8_t, N> b{};
    for (const auto& [offset, bytes] : parts)
        std::memcpy(b.data() + offset, bytes.data(), bytes.size());
    return b;
}

// Gives the bytes as this machine holds them in memory, unlike the file, where numbers are
// big-endian.
std::vector<uint8_t> Host32(uint32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

std::vector<uint8_t> Host16(uint16_t v) {
    std::vector<uint8_t> b(2);
    std::memcpy(b.data(), &v, 2);
    return b;
}

std::vector<uint8_t> Text(const char* s) {
    return {s, s + std::strlen(s)};
}

// A profile record in host order: a name, then a header of the given version with its size,
// creation year and one more numeric field filled.
std::array<uint8_t, 640> Profile(const char* name, uint32_t version) {
    // The name part takes 512 bytes and the header the remaining 128, so each "512 + n" is offset
    // n in the header. No number here reads the same with its bytes reversed, so a missing or
    // doubled swap shows.
    return Bytes<640>({{0, Text(name)},
                       {512 + 0, Host32(0x00001234)},
                       {512 + 4, Host32(0x6C636D73)},
                       {512 + 8, Host32(version)},
                       {512 + 24, Host16(2026)},
                       {512 + 52, Host16(0x1122)},
                       {512 + 80, Host32(0xA1B2C3D4)},
                       {512 + 100, {0xEE, 0x01}}});
}

// The wide values: both file specifications and the four profile records (ICC 2, ColorSync
// 1.0, ICC 4 and an unknown version).
struct WideValue {
    uint32_t id;
    std::vector<uint8_t> bytes;
};

std::vector<WideValue> WideValues() {
    // Packs a file specification into 70 bytes: volume at 0, folder at 2, name length at 6 and the
    // name from 7, which leaves room for 63 characters. The folder is not on a 4-byte boundary,
    // hence memcpy.
    auto spec = [](int16_t volume, uint32_t folder, const char* name) {
        std::vector<uint8_t> b(70, 0);
        std::memcpy(b.data(), &volume, 2);
        std::memcpy(b.data() + 2, &folder, 4);
        b[6] = uint8_t(std::strlen(name));
        std::memcpy(b.data() + 7, name, std::strlen(name));
        return b;
    };
    auto profile = [](const char* name, uint32_t version) {
        const auto p = Profile(name, version);
        return std::vector<uint8_t>(p.begin(), p.end());
    };
    // Keep 0x8026 first: UnusableBlockIsSetAsideAndDefaultsStay takes entry 0 as that capability's
    // value.
    return {{0x8026, spec(-1, 0x01020304, "Chime")},   {0x8028, spec(-1, 0x0A0B0C0D, "Scratch")},
            {0x802D, profile("Flatbed", 0x02000000)},  {0x802E, profile("Monitor", 0x00000100)},
            {0x8081, profile("Negative", 0x04000000)}, {0x8082, profile("Positive", 0x03000000)}};
}

// The value set for a capability: the table's, or for a list of values the last listed one
// that is not current when the store is made.
std::vector<LongValue> LongValues() {
    std::unique_ptr<CCapMgr> store;
    // SetEveryValue runs inside a session and uses its store; a test that asks before opening one
    // gets a temporary store, gone again on return.
    if (!CCapMgr::GetCapMgr()) {
        store = std::make_unique<CCapMgr>();
        store->MakeCapability(sCapDesc, sNumOfCapDesc);
    }
    std::vector<LongValue> values;
    for (LongValue v : kLongValues) {
        if (const auto* list = dynamic_cast<const CCapEnum*>(CCapMgr::GetCapability(v.id, true))) {
            // Items count from 1. The loop has no break, so the last differing item wins: of 1, 2
            // and 5 with 5 current, the value becomes 2. If no item differs, the table's value
            // stays.
            for (ArrayIndexT i = 1; i <= ArrayIndexT(list->GetCount()); ++i) {
                uint32_t item = 0;
                list->FetchItemAt(i, &item);
                if (item != list->GetCurrentValue())
                    v.value = item;
            }
        }
        values.push_back(v);
    }
    return values;
}

void SetEveryValue() {
    // Fetched before anything is set, because LongValues chooses by what is current and would pick
    // other items from a changed store.
    const std::vector<LongValue> values = LongValues();
    for (const LongValue& v : values)
        CCapMgr::SetCapValue(v.id, v.value, -1);
    for (const WideValue& v : WideValues())
        CCapMgr::SetCapPtr(v.id, v.bytes.data());
}

// A capability store with its defaults and the film controller, as after opening.
struct Session {
    // The store is declared first, so it exists before the controller and outlives it. The
    // capabilities are made once both are there.
    Session() { store.MakeCapability(sCapDesc, sNumOfCapDesc); }
    CCapMgr store;
    CFIop iop;
};

class SettingsFile : public fv::test::FrameworkFixture {
protected:
    // The settings file, in the driver preferences folder that a controller names.
    FSSpec SettingsSpec(bool create) {
        // Inside a session its controller is used; only without one is a temporary controller made
        // for the lookup.
        std::unique_ptr<CIop> controller;
        if (!CIop::GetIop())
            controller = std::make_unique<CIop>();
        FSSpec spec{};
        EXPECT_EQ(GetPrefFileSpec(spec, create), noErr);
        return spec;
    }

    std::string SettingsPath() {
        const FSSpec spec = SettingsSpec(true);
        std::string path;
        EXPECT_EQ(fv::files::SpecToPath(spec, path), noErr);
        return path;
    }

    // The bytes of a block saved with every value set.
    std::string SavedBlock() {
        // The file stays on disk after the session closes; tests that want other contents
        // overwrite or remove it.
        Session s;
        SetEveryValue();
        EXPECT_TRUE(s.iop.SaveCapabilities());
        return fv::test::ReadFile(SettingsPath());
    }
};

} // namespace

TEST_F(SettingsFile, SavedBlockRestoresEveryValue) {
    const std::vector<LongValue> values = LongValues();
    {
        // This session ends before the next one opens, so the values can come back only through
        // the file.
        Session s;
        // Were a default equal to the test's value, a load that did nothing would pass for it.
        for (const LongValue& v : values)
            ASSERT_NE(CCapMgr::GetCapValue(v.id, -1), v.value) << std::hex << v.id;
        for (const WideValue& v : WideValues())
            ASSERT_NE(std::memcmp(CCapMgr::GetCapPtr(v.id), v.bytes.data(), v.bytes.size()), 0);
        SetEveryValue();
        ASSERT_TRUE(s.iop.SaveCapabilities());
    }
    Session s;
    ASSERT_TRUE(s.iop.LoadCapabilities());
    for (const LongValue& v : values)
        EXPECT_EQ(CCapMgr::GetCapValue(v.id, -1), v.value) << std::hex << v.id;
    for (const WideValue& v : WideValues()) {
        const auto* bytes = static_cast<const uint8_t*>(CCapMgr::GetCapPtr(v.id));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + v.bytes.size()), v.bytes) << std::hex << v.id;
    }
}

TEST_F(SettingsFile, BlockIsBigEndianFieldByField) {
    const std::string file = SavedBlock();
    // The controller's part fills bytes 0 to 1659. The film part runs from its marker at 1660 to
    // its last value at 2992, and 2992 + 4 = 2996. The ranges taken below rely on this size.
    ASSERT_EQ(file.size(), 2996u);
    const auto at = [&](size_t offset, size_t n) {
        return std::vector<uint8_t>(file.begin() + long(offset), file.begin() + long(offset + n));
    };
    using V = std::vector<uint8_t>;
    // A four-character tag, then the format version 16 as a 32-bit number, whose low byte is at
    // offset 7.
    EXPECT_EQ(at(0, 8), (V{'S', 'C', 'D', 'T', 0, 0, 0, 16}));
    EXPECT_EQ(at(28, 4), (V{0x84, 0x17, 0, 0x03})) << "descreen";
    // Each half is written big-endian by itself, whole part first: 300 is 0x012C, and 0x8000 of
    // 65536 is one half. Swapping the word as a single number would put the fraction first on a
    // little-endian host.
    EXPECT_EQ(at(12, 4), (V{0x01, 0x2C, 0x80, 0x00})) << "x resolution 300.5";
    // The fraction is added to the whole part even when that is negative: -2 + 0.75 = -1.25.
    EXPECT_EQ(at(76, 4), (V{0xFF, 0xFE, 0xC0, 0x00})) << "threshold, whole part -2";
    EXPECT_EQ(at(120, 4), (V{0, 0, 0, 0})) << "reserved";
    // Volume -1, folder 0x01020304, name length 5, then the name; only the numbers change order.
    EXPECT_EQ(at(132, 12), (V{0xFF, 0xFF, 1, 2, 3, 4, 5, 'C', 'h', 'i', 'm', 'e'})) << "sound";
    // The ICC header: numbers big-endian, its bytes past the numeric fields as they were.
    EXPECT_EQ(at(352, 7), (V{'F', 'l', 'a', 't', 'b', 'e', 'd'}));
    EXPECT_EQ(at(352 + 512, 12), (V{0, 0, 0x12, 0x34, 'l', 'c', 'm', 's', 2, 0, 0, 0}));
    EXPECT_EQ(at(352 + 512 + 24, 2), (V{0x07, 0xEA})) << "creation year";
    // Profile puts a 16-bit 0x1122 at this offset. A little-endian host holds 22 11 00 00 there,
    // which as a 32-bit field is 0x00001122, so two zero bytes come first in the file.
    EXPECT_EQ(at(352 + 512 + 52, 4), (V{0, 0, 0x11, 0x22})) << "ICC: inside a 32-bit field";
    EXPECT_EQ(at(352 + 512 + 80, 4), (V{0xA1, 0xB2, 0xC3, 0xD4})) << "creator";
    EXPECT_EQ(at(352 + 512 + 100, 2), (V{0xEE, 0x01})) << "profile id bytes";
    // The ColorSync 1.0 header: white point of 16-bit numbers at 52.
    EXPECT_EQ(at(992 + 512 + 8, 4), (V{0, 0, 1, 0}));
    // The second record starts one record after the first, at 352 + 640 = 992. The same bytes as
    // in the ICC header are a 16-bit field here, so 0x11 0x22 comes out without leading zeros.
    EXPECT_EQ(at(992 + 512 + 52, 2), (V{0x11, 0x22})) << "ColorSync 1.0: 16-bit white";
    // A header of another version: only size, module type and version change order.
    EXPECT_EQ(at(2348 + 512, 4), (V{0, 0, 0x12, 0x34}));
    // The year keeps host order, although the same offset is swapped in the ICC header above.
    EXPECT_EQ(at(2348 + 512 + 24, 2), Host16(2026));
    EXPECT_EQ(at(2348 + 512 + 80, 4), Host32(0xA1B2C3D4));
    // The film part.
    EXPECT_EQ(at(1660, 4), (V{0xFF, 0xFF, 0xFF, 0x01})) << "marker";
    EXPECT_EQ(at(1676, 4), (V{0x80, 0x7C, 0, 0x25})) << "manual exposure";
    EXPECT_EQ(at(2992, 4), (V{0x80, 0x88, 0, 0x2E})) << "film output resolution";
}

TEST_F(SettingsFile, UnusableBlockIsSetAsideAndDefaultsStay) {
    const std::string good = SavedBlock();
    const std::string path = SettingsPath();
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string version15 = good;
    // Turns the version from 16 into 15 and leaves the rest of the block good.
    version15[7] = 15;
    std::string damagedFilm = good;
    // The last byte of the film marker, 1660 + 3, goes from 1 to 2, while the controller's part
    // before it stays good.
    damagedFilm[1663] = 0x02;
    std::string foreign = good;
    foreign.replace(0, 4, "JUNK");
    // A value that its capability does not list (thumbnail size, applied late in the block).
    std::string unlisted = good;
    // The explicit length is needed: the literal begins with zero bytes, and without it the string
    // would be empty.
    unlisted.replace(1644, 4, std::string("\x00\x00\x77\x77", 4));
    // Cut at 1660, the block holds the whole of the controller's part but no film marker, and the
    // film controller must refuse it too.
    const Case cases[] = {
        {"short", good.substr(0, 1000)},
        {"value not listed", unlisted},
        {"only the controller's part", good.substr(0, 1660)},
        {"version 15", version15},
        {"film marker", damagedFilm},
        {"foreign", foreign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the copy of the case before, so that the one compared below can come only from
        // this load.
        fs::remove(path + ".damaged");
        fv::test::WriteFile(path, c.bytes);
        const FSSpec spec = SettingsSpec(false);
        unsigned char show = 0;
        ASSERT_TRUE(SetResource(spec, FourCC("AlCk"), 16001, &show, 1));

        Session s;
        EXPECT_FALSE(s.iop.LoadCapabilities());
        // The ids are taken from both parts of the block. For the unlisted value this matters
        // most: it comes late, and values ahead of it must not remain applied after the refusal.
        for (uint32_t id : {0x8001u, 0x1118u, 0x8088u, 0x8067u})
            EXPECT_EQ(CCapMgr::GetCapValue(id, -1), CCapMgr::GetCapDefaultValue(id, -1))
                << std::hex << id;
        EXPECT_NE(std::memcmp(CCapMgr::GetCapPtr(0x8026), WideValues()[0].bytes.data(), 70), 0);

        // The block kept aside, the data fork emptied, the resource fork untouched.
        EXPECT_EQ(fv::test::ReadFile(path + ".damaged"), c.bytes);
        EXPECT_EQ(fs::file_size(path), 0u);
        // Starts as the opposite of the stored 0, so a read that leaves it alone is noticed.
        unsigned char kept = 1;
        EXPECT_TRUE(GetResource(spec, FourCC("AlCk"), 16001, &kept, 1));
        EXPECT_EQ(kept, 0);
        // The next save makes a usable file again.
        EXPECT_TRUE(s.iop.SaveCapabilities());
        EXPECT_TRUE(s.iop.LoadCapabilities());
    }
}

// What someone planted where the damaged block's copy goes is replaced, never written through;
// a settings file that is itself a link is not copied or emptied, and the user learns why.
TEST_F(SettingsFile, TheDamagedCopyReplacesWhatWasPlantedAtItsName) {
    const std::string path = SettingsPath();
    const std::string aside = path + ".damaged";
    fv::test::TempDir outside;
    const std::string victim = outside / "victim";
    // Lacks the block's tag, so each load below takes the path that sets the file aside.
    const std::string damaged = "JUNK and more";
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a link to another file", [&] { fs::create_symlink(victim, aside); }},
        {"a dangling link", [&] { fs::create_symlink(outside / "none", aside); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(aside.c_str(), 0600), 0); }},
        {"an older copy, open to all",
         [&] {
             fv::test::WriteFile(aside, "older");
             fs::permissions(aside, fs::perms::all);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes a link itself and not its target, so the name is free for the next plant.
        fs::remove(aside);
        // Known contents again for each case, so that a copy written through the link would show.
        fv::test::WriteFile(victim, "victim");
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
        fv::test::WriteFile(path, damaged);
        // Runs only now because making a link or a pipe fails while the name is taken, and the
        // links' targets are set up by this point.
        c.plant();
        Session s;
        EXPECT_FALSE(s.iop.LoadCapabilities());
        EXPECT_EQ(fv::test::ReadFile(victim), "victim");
        EXPECT_EQ(fs::status(victim).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        // Writing through the dangling link would have created its target.
        EXPECT_FALSE(fs::exists(outside / "none"));
        // Looks at the name without following a link, so a link to a regular file fails here. The
        // test stops on failure, since reading from a pipe that nobody writes to would block.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(aside)));
        EXPECT_EQ(fv::test::ReadFile(aside), damaged);
        // The older copy was open to all; the new file must not take over those permissions.
        EXPECT_EQ(fs::status(aside).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fs::file_size(path), 0u);
    }

    // The settings file a link: read through, but neither copied nor emptied, and told.
    fs::remove(aside);
    fs::remove(path);
    fv::test::WriteFile(victim, damaged);
    fs::create_symlink(victim, path);
    // Begins before the session opens and ends after it closes, so a message from any point of its
    // life is caught.
    testing::internal::CaptureStderr();
    {
        Session s;
        EXPECT_FALSE(s.iop.LoadCapabilities());
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fv::test::ReadFile(victim), damaged);
    // Asks about the name itself, so even a dangling link left there would count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(aside)));
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_NE(said.find("symbolic link"), std::string::npos) << said;
    fs::remove(path);
}

TEST_F(SettingsFile, FilesThatAreReadOrLeftAlone) {
    const std::string good = SavedBlock();
    const std::string path = SettingsPath();
    struct Case {
        const char* what;
        std::optional<std::string> bytes; // none: no settings file
        bool plainController;
        bool loaded;
    };
    // A missing file and an empty data fork both mean that there is nothing to load, not that
    // something is damaged. Bytes past the block are ignored, and the plain controller loads its
    // own part of a film block.
    const Case cases[] = {
        {"no settings file", std::nullopt, false, false},
        {"resource fork only", std::string(), false, false},
        {"longer than the block", good + "trailing", false, true},
        {"film block read by the plain controller", good, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path + ".damaged");
        fs::remove(path);
        if (c.bytes)
            fv::test::WriteFile(path, *c.bytes);
        // Session always has the film controller, so the parts are made separately here, with the
        // store again first so that it outlives the controller.
        CCapMgr store;
        store.MakeCapability(sCapDesc, sNumOfCapDesc);
        std::unique_ptr<CIop> iop(c.plainController ? new CIop : new CFIop);
        EXPECT_EQ(iop->LoadCapabilities(), c.loaded);
        EXPECT_FALSE(fs::exists(path + ".damaged"));
        if (c.loaded) {
            // 0x808A lies in the part that both controllers read. 0x8088 lies in the film part, so
            // the plain controller must leave it at its default.
            EXPECT_EQ(CCapMgr::GetCapValue(0x808A, -1), 0x808A0021u);
            const uint32_t film =
                c.plainController ? CCapMgr::GetCapDefaultValue(0x8088, -1) : 0x8088002Eu;
            EXPECT_EQ(CCapMgr::GetCapValue(0x8088, -1), film);
        }
    }
}

TEST_F(SettingsFile, SaveReplacesTheDataForkWhole) {
    const std::string path = SettingsPath();
    const FSSpec spec = SettingsSpec(false);
    unsigned char show = 0;
    ASSERT_TRUE(SetResource(spec, FourCC("AlCk"), 16002, &show, 1));
    // Longer than the block's 2996 bytes, so a save that only wrote over the start would leave a
    // tail and a size of 5000.
    fv::test::WriteFile(path, std::string(5000, 'x'));

    Session s;
    ASSERT_TRUE(s.iop.SaveCapabilities());
    EXPECT_EQ(fs::file_size(path), 2996u);
    unsigned char kept = 1;
    EXPECT_TRUE(GetResource(spec, FourCC("AlCk"), 16002, &kept, 1));
    EXPECT_EQ(kept, 0);
    // Nothing is left beside it but the file and its resource fork.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    const std::string name = fs::path(path).filename().string();
    EXPECT_EQ(names, (std::vector<std::string>{"._" + name, name}));
}
