// Where the monitor learns of the toolbox application: the link file's identifiers and the
// desktop entries they (or the configuration) name.
#include "buttons/monitor/LinkFile.h"
#include "buttons/monitor/ProductTable.h"
#include "buttons/monitor/StateFile.h"
#include "buttons/toolbox/DesktopEntry.h"
#include "buttons/toolbox/ToolboxConfig.h"

#include "support/TestEnvironment.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace fv::buttons;
using namespace fv::test;
namespace fs = std::filesystem;

namespace {

// Builds the raw body of a string list: a big-endian two-byte count, then each item as a length
// byte and its characters. A `count` of -1 writes the true number of items; another value lets the
// header disagree with what follows, so List({"com.a"}, 9) gives 00 09 05 and the five characters.
// The length is cast to one byte, so an item may have at most 255 characters.
std::vector<uint8_t> List(std::initializer_list<std::string> items, int count = -1) {
    std::vector<uint8_t> data;
    const size_t n = count < 0 ? items.size() : size_t(count);
    data.push_back(uint8_t(n >> 8));
    data.push_back(uint8_t(n));
    for (const std::string& item : items) {
        data.push_back(uint8_t(item.size()));
        data.insert(data.end(), item.begin(), item.end());
    }
    return data;
}

TEST(LinkFileTest, ItemsUpToTheFirstEmptyOneOrTheDamage) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        std::vector<std::string> items;
    };
    // The full list takes 2 + 6 + 9 = 17 bytes. Dropping two leaves the second item's length byte
    // saying 8 with only six characters behind it.
    std::vector<uint8_t> cut = List({"com.a", "com.bbbb"});
    cut.resize(cut.size() - 2);
    const Case cases[] = {
        {"two", List({"com.a", "com.b"}), {"com.a", "com.b"}},
        {"an empty item ends the list", List({"com.a", "", "com.c"}), {"com.a"}},
        {"the count ends the list", List({"com.a", "com.b"}, 1), {"com.a"}},
        {"a count beyond the data", List({"com.a"}, 9), {"com.a"}},
        {"an item cut short", cut, {"com.a"}},
        {"no count", {0x00}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The parser gets a bare pointer, so the size is its only bound. Damage costs just the
        // items from that point on: those read before it are still returned.
        EXPECT_EQ(LinkListItems(c.data.data(), c.data.size()), c.items);
    }
}

TEST(LinkFileTest, ReadsTheStringListOfTheModelsLinkFile) {
    TempDir prefs;
    // The stale entry shows that a failed read empties the caller's vector instead of leaving old
    // identifiers in it.
    std::vector<std::string> ids{"stale"};
    EXPECT_FALSE(GetBundleIDFromLinkFile(prefs.path(), ids));
    EXPECT_TRUE(ids.empty());

    fs::create_directories(fs::path(prefs.path()) / kModelFolderName);
    const std::string path = prefs.path() + "/" + kModelFolderName + "/" + kLinkFileName;
    FSSpec spec{};
    // The spec is filled in although the result is fnfErr, and the calls that create and open the
    // file depend on that.
    ASSERT_EQ(fv::files::PathToSpec(path, spec), fnfErr); // named, not there yet
    FSpCreateResFile(&spec, 'QMB%', 'rsrc', 0);
    const ResFileRefNum file = FSpOpenResFile(&spec, fsRdWrPerm);
    ASSERT_NE(file, -1);
    // The count here is 3, but the empty last item ends the list, so two identifiers are expected
    // back.
    const std::vector<uint8_t> data = List({"com.quelmora.Toolbox", "com.quelmora.Old", ""});
    Handle list = NewHandle(Size(data.size()));
    std::memcpy(*list, data.data(), data.size());
    // From here the handle belongs to the open resource file, so the test must not dispose of it.
    // Closing the file writes the resource out, which has to happen before the read below.
    const unsigned char noName[1] = {0};
    AddResource(list, 'STR#', kLinkListID, noName);
    CloseResFile(file);

    EXPECT_TRUE(GetBundleIDFromLinkFile(prefs.path(), ids));
    EXPECT_EQ(ids, (std::vector<std::string>{"com.quelmora.Toolbox", "com.quelmora.Old"}));
}

TEST(DesktopEntryTest, TheExecKeysFirstWord) {
    struct Case {
        const char* text;
        std::optional<std::string> program;
    };
    // Only an Exec key inside the [Desktop Entry] group counts, not one in another group or ahead
    // of every group. Quotes keep the blank in "my tools" within one word and a backslash inside
    // them escapes a quote; a quote left open yields no program at all.
    const Case cases[] = {
        {"[Desktop Entry]\nName=T\nExec=/opt/t/bin/toolbox %U\n", "/opt/t/bin/toolbox"},
        {"[Desktop Entry]\nExec=\"/opt/my tools/tool\\\"s\" --x\n", "/opt/my tools/tool\"s"},
        {"[Desktop Action New]\nExec=/bin/other\n[Desktop Entry]\nExec=/bin/true\n", "/bin/true"},
        {"[Desktop Entry]\nExec=\"/opt/unclosed\n", std::nullopt},
        {"[Desktop Entry]\nName=no exec\n", std::nullopt},
        {"Exec=/bin/true\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DesktopEntryExec(c.text), c.program);
    }
}

// Points the user's and the system's data folders and the configuration at temporary folders. The
// folders are declared ahead of the variables because members are initialised in order and each
// variable takes its value from a folder's path.
class DesktopEntryLookupTest : public ::testing::Test {
protected:
    void Entry(const fs::path& folder, const std::string& name, const std::string& exec,
               fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
        fs::create_directories(folder);
        std::ofstream(folder / name) << "[Desktop Entry]\nType=Application\nExec=" << exec << "\n";
        // Set explicitly so that the umask does not decide whether the entry counts as guarded.
        // Writing an entry again under the same name replaces its text and its mode.
        fs::permissions(folder / name, perms);
    }
    TempDir home, data, config;
    ScopedEnv dataHome{"XDG_DATA_HOME", home.path()};
    ScopedEnv dataDirs{"XDG_DATA_DIRS", data.path()};
    ScopedEnv configHome{"XDG_CONFIG_HOME", config.path()};
    ScopedEnv local{"FV_LOCAL_PREFERENCES_DIR", config.path() + "/none"};
};

TEST_F(DesktopEntryLookupTest, TheUsersEntryFirstAndOnlyAGuardedOne) {
    const fs::path user = fs::path(home.path()) / "applications";
    const fs::path system = fs::path(data.path()) / "applications";
    Entry(system, "com.quelmora.Toolbox.desktop", "/bin/true");
    EXPECT_EQ(DesktopEntryProgram("com.quelmora.Toolbox"), "/bin/true");
    // The identifier may carry the .desktop suffix or leave it out.
    EXPECT_EQ(DesktopEntryProgram("com.quelmora.Toolbox.desktop"), "/bin/true");
    Entry(user, "com.quelmora.Toolbox.desktop", "/bin/false %f");
    EXPECT_EQ(DesktopEntryProgram("com.quelmora.Toolbox"), "/bin/false");

    // An entry others may write is refused, and does not let a later folder's entry in.
    Entry(user, "com.quelmora.Toolbox.desktop", "/bin/false",
          fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
    // The system's entry for /bin/true is still in place, so the empty result shows that the
    // search stops at the first file found, even when that file is refused.
    EXPECT_EQ(DesktopEntryProgram("com.quelmora.Toolbox"), std::nullopt);
    // A program given by a relative path, an id that is a path.
    Entry(user, "rel.desktop", "bin/true");
    EXPECT_EQ(DesktopEntryProgram("rel"), std::nullopt);
    EXPECT_EQ(DesktopEntryProgram("../applications/rel"), std::nullopt);
    EXPECT_EQ(DesktopEntryProgram(".desktop"), std::nullopt);

    // The link file's identifiers come before the configuration, which may name an entry too.
    fs::create_directories(fs::path(config.path()) / kModelFolderName);
    const fs::path conf = fs::path(config.path()) / kModelFolderName / kMonitorConfigName;
    std::ofstream(conf) << "ToolboxApplication=com.quelmora.Other\n";
    fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write);
    Entry(system, "com.quelmora.Other.desktop", "/bin/sh");
    // With no identifiers the configuration decides. Its value is an entry's name rather than a
    // path, and it is looked up through the same folders.
    EXPECT_EQ(ToolboxApplication({}), "/bin/sh");
    // An identifier without an entry is passed over and the next one is tried.
    EXPECT_EQ(ToolboxApplication({"com.quelmora.Missing", "com.quelmora.Other"}), "/bin/sh");
    Entry(system, "com.quelmora.First.desktop", "/bin/true");
    // /bin/true can only come from the first identifier, since both the second and the
    // configuration lead to /bin/sh.
    EXPECT_EQ(ToolboxApplication({"com.quelmora.First", "com.quelmora.Other"}), "/bin/true");
}

// The usual entry names its program alone ("Exec=toolbox %U"): it is found in PATH's folders
// in order, an executable file only, and never in a relative folder of PATH.
TEST_F(DesktopEntryLookupTest, ABareProgramNameIsFoundOnPath) {
    const fs::path first = fs::path(data.path()) / "first",
                   second = fs::path(data.path()) / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    std::ofstream(first / "toolbox") << "#!/bin/sh\n"; // not executable: passed over
    std::ofstream(second / "toolbox") << "#!/bin/sh\n";
    fs::permissions(second / "toolbox", fs::perms::owner_all);
    std::ofstream(second / "other") << "#!/bin/sh\n";
    fs::permissions(second / "other", fs::perms::owner_all);
    // A relative folder of PATH that holds "other", as the monitor's working folder would.
    const fs::path cwd = fs::current_path();
    // The working folder belongs to the whole process, so it is put back at the end. The checks in
    // between are EXPECT, which do not leave the test early and skip that step.
    fs::current_path(data.path());
    fs::create_directories("rel");
    std::ofstream("rel/other") << "#!/bin/sh\n";
    fs::permissions("rel/other", fs::perms::owner_all);
    // Four cases in one value: a relative folder, an empty element (by convention the current
    // folder), a folder whose toolbox is not executable, and one with a trailing slash, which must
    // not show up doubled in the result.
    ScopedEnv path("PATH", "rel::" + first.string() + ":" + second.string() + "/");

    const fs::path user = fs::path(home.path()) / "applications";
    Entry(user, "com.quelmora.Toolbox.desktop", "toolbox %U");
    EXPECT_EQ(DesktopEntryProgram("com.quelmora.Toolbox"), (second / "toolbox").string());
    Entry(user, "com.quelmora.Other.desktop", "other");
    EXPECT_EQ(DesktopEntryProgram("com.quelmora.Other"), (second / "other").string());
    Entry(user, "com.quelmora.Missing.desktop", "missing");
    EXPECT_EQ(DesktopEntryProgram("com.quelmora.Missing"), std::nullopt);
    // Now rel/other is the only executable of that name left, so an empty result shows that the
    // relative folder is not used as a last resort either.
    fs::remove(second / "other");
    EXPECT_EQ(DesktopEntryProgram("com.quelmora.Other"), std::nullopt);
    fs::current_path(cwd);
}

// The product table: big-endian count and ids to host order, the first record kept.
TEST(ProductTableTest, TheFirstRecordInHostOrder) {
    // Two bytes of count, then two records. The offsets below imply records of 98 bytes: the id at
    // 0, the library name at 2 and the product name at 66, which puts the second id at 2 + 98 =
    // 100.
    std::vector<uint8_t> table(2 + 2 * kProductRecordSize, 0);
    table[1] = 2;                     // count 2
    table[2] = 0x77, table[3] = 0x31; // id 0x7731
    table[4] = 4;                     // library name "QVLR"
    std::memcpy(&table[5], "QVLR", 4);
    table[68] = 5; // product name "7100K" at 2 + 66
    std::memcpy(&table[69], "7100K", 5);
    table[100] = 0x12, table[101] = 0x34; // second id
    // The swap works in place, so it gets a copy; the big-endian original is needed again for the
    // short table.
    std::vector<uint8_t> swapped = table;
    ASSERT_TRUE(SwapProductIDRec(swapped));
    uint16_t count = 0, second = 0;
    std::memcpy(&count, swapped.data(), 2);
    std::memcpy(&second, swapped.data() + 100, 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(second, 0x1234);
    // Expects a table that has already been swapped, as it reads the count and the id in host
    // order.
    const std::optional<ProductEntry> entry = FirstProductEntry(swapped);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->productID, 0x7731);
    // Both names are Pascal strings: byte 0 holds the length and the characters start at byte 1.
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(&entry->libraryName[1]), entry->libraryName[0]),
        "QVLR");
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(&entry->productName[1]), entry->productName[0]),
        "7100K");

    // A count beyond the data changes nothing; an empty table has no entry.
    std::vector<uint8_t> shortTable(table.begin(), table.end() - 1);
    // One byte less than the two records need. The size has to be checked before the first swap,
    // or a refused table would be left half converted.
    const std::vector<uint8_t> before = shortTable;
    EXPECT_FALSE(SwapProductIDRec(shortTable));
    EXPECT_EQ(shortTable, before);
    // A count of zero is valid, so the swap succeeds and only the lookup comes back empty.
    std::vector<uint8_t> empty{0, 0};
    EXPECT_TRUE(SwapProductIDRec(empty));
    EXPECT_FALSE(FirstProductEntry(empty));
}

} // namespace
