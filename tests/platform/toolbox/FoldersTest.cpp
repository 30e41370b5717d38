/*
 * Checks which folders the Folder Manager calls answer, by setting environment variables and
 * comparing the paths that come back. The fixture points HOME and TMPDIR into a temporary folder
 * and clears a list of overrides, so a test starts from the defaults and adds scoped variables of
 * its own. Find carries FindFolder's directory id back to a path through the File Manager, so a
 * wrong id shows as a wrong path. The later tests compare the installation prefix, the TWAIN
 * folder and the data folders directly as strings.
 */
#include "toolbox/Folders.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "toolbox/InstallPrefix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

using namespace fv::test;
namespace fs = std::filesystem;

namespace {

// A fake home with every variable that the mapping reads cleared.
class FoldersTest : public ::testing::Test {
protected:
    FoldersTest() {
        // FV_TWAIN_DIR and XDG_DATA_DIRS are not in this list, so a test that depends on one of
        // them has to set or clear it itself.
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DESKTOP_DIR",
              "FV_LOCAL_PREFERENCES_DIR", "FV_LOCAL_PROFILES_DIR", "FV_LOCAL_FRAMEWORKS_DIR"})
            env.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
        env.push_back(std::make_unique<ScopedEnv>("HOME", home.path()));
        // The folder is only named here, not created, so the temporary folder can also be asked
        // for before it exists.
        env.push_back(std::make_unique<ScopedEnv>("TMPDIR", home / "tmp"));
    }

    // The folder FindFolder answers, as a path; empty on error (err holds it).
    std::string Find(SInt16 domain, OSType type, Boolean create, OSErr* err = nullptr) {
        SInt16 vRefNum = 0;
        long dirID = 0;
        OSErr result = FindFolder(domain, type, create, &vRefNum, &dirID);
        if (err)
            *err = result;
        // The volume and directory id are checked only after success, so callers that expect an
        // error get just the empty path and the code in err.
        if (result != noErr)
            return "";
        EXPECT_EQ(kFVVolumeRefNum, vRefNum);
        std::string path;
        EXPECT_EQ(noErr, fv::files::PathForDirID(int32_t(dirID), path));
        return path;
    }

    // Declared before env because members are destroyed in reverse order: the variables that point
    // into the folder go before the folder does.
    TempDir home;
    std::vector<std::unique_ptr<ScopedEnv>> env;
};

} // namespace

TEST_F(FoldersTest, UserPreferencesAreCreatedOnRequestUnderTheConfigHome) {
    OSErr err = noErr;
    // A plain lookup of a missing folder must fail and must also leave nothing behind on disk.
    EXPECT_EQ("", Find(kUserDomain, kPreferencesFolderType, kDontCreateFolder, &err));
    EXPECT_EQ(fnfErr, err);
    EXPECT_FALSE(fs::exists(home / ".config"));

    EXPECT_EQ(home / ".config", Find(kUserDomain, kPreferencesFolderType, kCreateFolder));
    EXPECT_TRUE(fs::is_directory(home / ".config"));
    EXPECT_EQ(home / ".config", Find(kOnSystemDisk, kPreferencesFolderType, kDontCreateFolder));

    // Neither "cfg" nor "deep" exists yet, so creating the folder has to create its parent as
    // well.
    ScopedEnv config("XDG_CONFIG_HOME", home / "cfg/deep");
    EXPECT_EQ(home / "cfg/deep", Find(kUserDomain, kPreferencesFolderType, kCreateFolder));
    // A relative value is not a valid XDG location.
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/cfg");
    // The lookup falls back to ~/.config, which the earlier create call made, so it succeeds
    // without creating anything.
    EXPECT_EQ(home / ".config", Find(kUserDomain, kPreferencesFolderType, kDontCreateFolder));

    // FindFolder accepts a 32-bit or a long directory id; both forms must answer the same id for
    // the same folder.
    SInt16 vRefNum = 0;
    SInt32 dirID32 = 0;
    ASSERT_EQ(noErr, FindFolder(kUserDomain, kPreferencesFolderType, false, &vRefNum, &dirID32));
    long dirIDLong = 0;
    ASSERT_EQ(noErr, FindFolder(kUserDomain, kPreferencesFolderType, false, &vRefNum, &dirIDLong));
    EXPECT_EQ(dirID32, dirIDLong);
}

TEST_F(FoldersTest, EachTypeAndDomainMapsToItsPlace) {
    ScopedEnv localPrefs("FV_LOCAL_PREFERENCES_DIR", home / "etc/xdg");
    ScopedEnv localProfiles("FV_LOCAL_PROFILES_DIR", home / "share/icc");
    ScopedEnv frameworks("FV_LOCAL_FRAMEWORKS_DIR", home / "lib");
    ScopedEnv data("XDG_DATA_HOME", home / "data");
    // kOnSystemDisk has no fixed meaning across types: for profiles it answers the local folder,
    // while for preferences and the desktop it answers the user's.
    struct Case {
        SInt16 domain;
        OSType type;
        std::string expected;
    } const cases[] = {
        {kLocalDomain, kPreferencesFolderType, home / "etc/xdg"},
        {kSystemDomain, kPreferencesFolderType, home / "etc/xdg"},
        {kUserDomain, kTemporaryFolderType, home / "tmp"},
        {kLocalDomain, kTemporaryFolderType, home / "tmp"},
        {kUserDomain, kColorSyncProfilesFolderType, home / "data/icc"},
        {kLocalDomain, kColorSyncProfilesFolderType, home / "share/icc"},
        {kOnSystemDisk, kColorSyncProfilesFolderType, home / "share/icc"},
        {kLocalDomain, kFrameworksFolderType, home / "lib"},
        {kUserDomain, kFrameworksFolderType, home / ".local/lib"},
    };
    for (const Case& c : cases) {
        // Some rows share a folder, such as "etc/xdg", which an earlier row has already created;
        // the missing-folder check applies only to the first of them.
        if (!fs::exists(c.expected)) {
            OSErr err = noErr;
            EXPECT_EQ("", Find(c.domain, c.type, kDontCreateFolder, &err)) << c.expected;
            EXPECT_EQ(fnfErr, err);
        }
        EXPECT_EQ(c.expected, Find(c.domain, c.type, kCreateFolder)) << c.expected;
        EXPECT_EQ(c.expected, Find(c.domain, c.type, kDontCreateFolder)) << c.expected;
    }

    // An unknown type, or a known domain without such a folder, gives fnfErr even when creation is
    // allowed. 12 is no domain at all and gives nsvErr instead.
    OSErr err = noErr;
    Find(kUserDomain, 'none', kCreateFolder, &err);
    EXPECT_EQ(fnfErr, err);
    Find(kNetworkDomain, kPreferencesFolderType, kCreateFolder, &err);
    EXPECT_EQ(fnfErr, err);
    Find(12, kPreferencesFolderType, kCreateFolder, &err);
    EXPECT_EQ(nsvErr, err);
}

TEST_F(FoldersTest, SystemWidePreferencesFollowTheXdgConfigDirs) {
    // Made beforehand because the lookup below does not create. The relative entry is skipped and
    // the first absolute one is answered, ahead of /etc/xdg.
    fs::create_directories(home / "sys/xdg");
    ScopedEnv dirs("XDG_CONFIG_DIRS", "relative:" + (home / "sys/xdg") + ":/etc/xdg");
    EXPECT_EQ(home / "sys/xdg", Find(kLocalDomain, kPreferencesFolderType, kDontCreateFolder));
}

TEST_F(FoldersTest, DesktopIsTheXdgDesktopThenDesktopThenHome) {
    EXPECT_EQ(home.path(), Find(kOnSystemDisk, kDesktopFolderType, kDontCreateFolder));
    fs::create_directory(home / "Desktop");
    EXPECT_EQ(home / "Desktop", Find(kOnSystemDisk, kDesktopFolderType, kDontCreateFolder));
    // An explicit desktop folder wins even when it is missing: the answer is fnfErr, not a
    // fallback to the existing ~/Desktop.
    ScopedEnv desktop("XDG_DESKTOP_DIR", home / "Schreibtisch");
    OSErr err = noErr;
    Find(kUserDomain, kDesktopFolderType, kDontCreateFolder, &err);
    EXPECT_EQ(fnfErr, err);
}

TEST_F(FoldersTest, FolderAsReferenceAndTwainFolder) {
    FSRef ref{};
    // Creation is requested because the fixture has not made "tmp".
    ASSERT_EQ(noErr, FSFindFolder(kUserDomain, kTemporaryFolderType, kCreateFolder, &ref));
    UInt8 path[1024];
    ASSERT_EQ(noErr, FSRefMakePath(&ref, path, sizeof path));
    EXPECT_EQ(home / "tmp", reinterpret_cast<char*>(path));

    {
        // The variable's value is answered as it stands, although no such folder was created.
        ScopedEnv twain("FV_TWAIN_DIR", home / "twain");
        EXPECT_EQ(home / "twain", fv::folders::TwainDataSourcesDir());
    }
    // Without it, the TWAIN folder of the prefix the platform library was loaded from: here
    // the build tree, laid out as an installation prefix.
    ScopedEnv none("FV_TWAIN_DIR", std::nullopt);
    const std::string prefix = fv::folders::InstallationPrefix();
    ASSERT_FALSE(prefix.empty());
    EXPECT_TRUE(std::filesystem::is_directory(prefix + "/lib/twain/Quelmora 7100K.ds/Contents"))
        << prefix;
    EXPECT_EQ(prefix + "/lib/twain", fv::folders::TwainDataSourcesDir());
}

// The prefix above the bundle's Frameworks folder: the bundle directly in the TWAIN folder or
// in vendors' folders below it, a prefix that itself contains "lib/twain" kept whole; a folder
// that is not a bundle's Frameworks folder has none.
TEST(InstallationPrefix, IsWhatLiesAboveTheTwainFolderWhereverTheBundleLiesBelowIt) {
    const std::string frameworks = "/Quelmora 7100K.ds/Contents/Frameworks";
    // With "lib/twain" twice in the path, the last one is cut off, so "/srv/lib/twain/p" remains.
    // "twainish" shows that the folder name must match whole, and "/More" that the path must end
    // at Frameworks.
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/lib/twain" + frameworks, "/usr"},
        {"/usr/lib/twain/Orvik" + frameworks, "/usr"},
        {"/opt/x/lib/twain/Orvik/Scanners" + frameworks, "/opt/x"},
        {"/srv/lib/twain/p/lib/twain" + frameworks, "/srv/lib/twain/p"},
        {"/srv/lib/twainish" + frameworks, ""},
        {"/usr/lib/twain/Other.ds/Contents/Frameworks", ""},
        {"/usr/lib/twain" + frameworks + "/More", ""},
        {"/usr/lib" + frameworks, ""},
    };
    for (const auto& [folder, prefix] : cases)
        EXPECT_EQ(fv::folders::PrefixOfFrameworks(folder), prefix) << folder;
}

// The installed data are looked for below the prefix the system runs from, then in the XDG
// data folders (their relative entries ignored, one folder once), then in the system's
// configuration folder; an explicit local folder is the only one.
TEST_F(FoldersTest, DataFoldersArePrefixThenXdgThenTheConfigurationFolder) {
    const std::string prefix = fv::folders::InstallationPrefix();
    ASSERT_FALSE(prefix.empty()) << "the tests run from the build tree's prefix";
    // Of these entries the relative one and the empty one between the two colons are dropped, and
    // the last equals home/sys once its trailing slash is ignored. That leaves home/sys and
    // /usr/share, in that order.
    ScopedEnv dirs("XDG_DATA_DIRS", "relative/share:" + (home / "sys") + "::/usr/share:" +
                                        (home / "sys") + "/");
    ScopedEnv config("XDG_CONFIG_DIRS", home / "cfg");
    EXPECT_EQ(fv::folders::DataFolders(),
              (std::vector<std::string>{prefix + "/share", home / ".local/share", home / "sys",
                                        "/usr/share", home / "cfg"}));
    {
        ScopedEnv data("XDG_DATA_HOME", home / "data");
        // With both lists unset, the defaults of the XDG specification apply: /usr/local/share and
        // /usr/share for data, /etc/xdg for configuration.
        ScopedEnv noDirs("XDG_DATA_DIRS", std::nullopt);
        ScopedEnv noConfig("XDG_CONFIG_DIRS", std::nullopt);
        EXPECT_EQ(fv::folders::DataFolders(),
                  (std::vector<std::string>{prefix + "/share", home / "data", "/usr/local/share",
                                            "/usr/share", "/etc/xdg"}));
    }
    // This replaces the whole list, including the prefix's own share folder and the XDG folders
    // set above.
    ScopedEnv local("FV_LOCAL_PREFERENCES_DIR", home / "local");
    EXPECT_EQ(fv::folders::DataFolders(), (std::vector<std::string>{home / "local"}));
}
