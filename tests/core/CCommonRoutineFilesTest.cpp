#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/PrivateTempFolder.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "core/twain/PrivateCaps.h"
#include "pipeline/device/CScanner.h"
#include "support/FrameworkResources.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "toolbox/Folders.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

unsigned char* P(const char* s, Str255& buf) {
    fv::pstr::FromC(s, buf);
    return buf;
}

std::string SpecPath(const FSSpec& spec) {
    std::string path;
    EXPECT_EQ(fv::files::SpecToPath(spec, path), noErr);
    return path;
}

// A user's home with the framework's resources current, as while the data source runs.
class SupportFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(fv::test::OpenFrameworkResources(&frameworkRes_), noErr);
        UseResFile(frameworkRes_);
        fv::messages::ResetLastShownCode();
    }
    void TearDown() override {
        CloseResFile(frameworkRes_);
        CScanner::Set2ndDeviceMode(false);
    }

    std::string UserPrefs() const { return home_ / ".config"; }

    fv::test::TempDir home_;
    fv::test::ScopedEnv homeEnv_{"HOME", home_.path()};
    fv::test::ScopedEnv configEnv_{"XDG_CONFIG_HOME", std::nullopt};
    fv::test::ScopedEnv localEnv_{"FV_LOCAL_PREFERENCES_DIR", home_ / "local-prefs"};
    fv::test::ScopedEnv desktopEnv_{"XDG_DESKTOP_DIR", home_ / "Desktop"};
    ResFileRefNum frameworkRes_ = kResFileNotOpened;
};

} // namespace

TEST_F(SupportFiles, DriverFolderNeedsAController) {
    short vRefNum = 0;
    long dirID = 0;
    ASSERT_EQ(kFindPrefDriverFolder(&vRefNum, &dirID, false), noErr);
    std::string path;
    ASSERT_EQ(fv::files::PathForDirID(int32_t(dirID), path), noErr);
    EXPECT_EQ(fs::path(path), fs::path(UserPrefs()));
    EXPECT_FALSE(fs::exists(UserPrefs() + "/Quelmora 7100K"));

    // With a controller the driver folder is made on the first call and found on the next.
    CIop iop;
    ASSERT_EQ(kFindPrefDriverFolder(&vRefNum, &dirID, false), noErr);
    ASSERT_EQ(fv::files::PathForDirID(int32_t(dirID), path), noErr);
    EXPECT_EQ(fs::path(path), fs::path(UserPrefs() + "/Quelmora 7100K"));
    long again = 0;
    ASSERT_EQ(kFindPrefDriverFolder(&vRefNum, &again, false), noErr);
    EXPECT_EQ(again, dirID);

    // The second scanner keeps its data apart; the local domain is asked first when wanted,
    // and only looked in: the system's folder is never made (a scan run as root would create
    // it under /etc), the user's serves instead.
    CScanner::Set2ndDeviceMode(true);
    ASSERT_EQ(kFindPrefDriverFolder(&vRefNum, &dirID, true), noErr);
    ASSERT_EQ(fv::files::PathForDirID(int32_t(dirID), path), noErr);
    EXPECT_EQ(fs::path(path), fs::path(UserPrefs() + "/Quelmora 7300K"));
    EXPECT_FALSE(fs::exists(home_ / "local-prefs/Quelmora 7300K"));
    fs::create_directories(home_ / "local-prefs/Quelmora 7300K");
    ASSERT_EQ(kFindPrefDriverFolder(&vRefNum, &dirID, true), noErr);
    ASSERT_EQ(fv::files::PathForDirID(int32_t(dirID), path), noErr);
    EXPECT_EQ(fs::path(path), fs::path(home_ / "local-prefs/Quelmora 7300K"));

    short tempVRef = 0;
    long tempDir = 0;
    EXPECT_EQ(kFindTempFolder(&tempVRef, &tempDir), noErr);
}

// Without an explicit local folder the driver data are found in the XDG data folders (here
// nothing lies below the build tree's prefix): $XDG_DATA_HOME before $XDG_DATA_DIRS, the first
// that holds the driver's folder; a file missing there is named with the folders looked in.
TEST_F(SupportFiles, DriverDataAreFoundInTheXdgDataFolders) {
    fv::test::ScopedEnv noLocal("FV_LOCAL_PREFERENCES_DIR", std::nullopt);
    fv::test::ScopedEnv dataHome("XDG_DATA_HOME", home_ / "data");
    fv::test::ScopedEnv dataDirs("XDG_DATA_DIRS", home_ / "first" + ":" + home_ / "second");
    fv::test::ScopedEnv configDirs("XDG_CONFIG_DIRS", home_ / "config");
    CIop iop;
    auto found = [&] {
        short vRefNum = 0;
        long dirID = 0;
        EXPECT_EQ(kFindPrefDriverFolder(&vRefNum, &dirID, true), noErr);
        std::string path;
        EXPECT_EQ(fv::files::PathForDirID(int32_t(dirID), path), noErr);
        return fs::path(path);
    };
    // None holds the driver's folder: the user's own serves.
    EXPECT_EQ(found(), fs::path(UserPrefs() + "/Quelmora 7100K"));
    for (const char* folder : {"config", "second", "first", "data"}) {
        fs::create_directories(home_ / folder + "/Quelmora 7100K");
        EXPECT_EQ(found(), fs::path(home_ / folder + "/Quelmora 7100K")) << folder;
    }
    // The controller's check of its files, open to the test.
    struct Checker : CIop {
        using CIop::DriverFilesList;
        using CIop::FileInPrefDriverFolder;
    };
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Checker::FileInPrefDriverFolder(Checker::DriverFilesList(), 1));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("is missing from " + home_ / "data/Quelmora 7100K"), std::string::npos)
        << said;
    EXPECT_NE(
        said.find(home_ / "data, " + home_ / "first, " + home_ / "second, " + home_ / "config"),
        std::string::npos)
        << said;
    EXPECT_NE(said.find(".dat\""), std::string::npos) << said;
}

// The user's driver folder holds the settings and the calibrations: it is made private, and one
// that someone else could plant files in is refused with a message naming it and the reason.
TEST_F(SupportFiles, DriverFolderIsPrivateAndRefusedWhenOthersCouldWriteToIt) {
    CIop iop;
    const std::string folder = UserPrefs() + "/Quelmora 7100K";
    short vRefNum = 0;
    long dirID = 0;
    ::umask(022);
    ASSERT_EQ(kFindPrefDriverFolder(&vRefNum, &dirID, false), noErr);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);

    const std::string elsewhere = home_ / "elsewhere";
    fs::create_directories(elsewhere);
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a link", [&] { fs::create_directory_symlink(elsewhere, folder); }, "symbolic link"},
        {"a file", [&] { fv::test::WriteFile(folder, "x"); }, "not a folder"},
        {"open to writers",
         [&] {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::all);
         },
         "other users can write"},
        {"another user's",
         [&] {
             fs::create_directory(folder);
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         },
         "another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another user's" && ::geteuid() != 0)
            continue; // only the superuser can give a folder away
        fs::remove_all(folder);
        c.make();
        testing::internal::CaptureStderr();
        EXPECT_EQ(kFindPrefDriverFolder(&vRefNum, &dirID, false), permErr);
        FSSpec spec{};
        EXPECT_NE(GetPrefFileSpec(spec, true), noErr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(folder), std::string::npos) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
    // Readable by others but written by the user alone: an older folder is still used.
    fs::remove_all(folder);
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                                fs::perms::group_exec | fs::perms::others_exec);
    EXPECT_EQ(kFindPrefDriverFolder(&vRefNum, &dirID, false), noErr);
}

// A settings folder that cannot be made, because its parent is not writable, is named on
// standard error with the reason. Root writes anywhere: the check runs in a child that has
// given up root for the unprivileged "nobody" (the parent is root's, 0755), or as the user the
// tests run as, on a parent made read-only.
TEST_F(SupportFiles, ASettingsFolderThatCannotBeMadeIsNamed) {
    const std::string parent = UserPrefs();
    fs::create_directories(parent);
    const bool root = ::geteuid() == 0;
    if (root) {
        // The way down to the parent must be open to the unprivileged user.
        for (fs::path p = parent; p != p.root_path(); p = p.parent_path())
            if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none)
                fs::permissions(p, fs::perms::others_exec | fs::perms::group_exec,
                                fs::perm_options::add);
        fs::permissions(parent, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    } else {
        fs::permissions(parent, fs::perms::owner_read | fs::perms::owner_exec);
    }
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    std::fflush(stderr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDERR_FILENO);
        ::close(out[0]);
        constexpr uid_t kNobody = 65534;
        if (root && (::setresgid(kNobody, kNobody, kNobody) != 0 ||
                     ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(77);
        if (::access(parent.c_str(), W_OK) == 0)
            ::_exit(77); // still writable: no user here is refused
        CIop iop;
        short vRefNum = 0;
        long dirID = 0;
        const short err = kFindPrefDriverFolder(&vRefNum, &dirID, false);
        std::fflush(stderr);
        ::_exit(err == noErr ? 1 : 0);
    }
    ::close(out[1]);
    std::string said;
    char chunk[512];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, size_t(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    fs::permissions(parent, fs::perms::owner_all, fs::perm_options::add);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no user here is refused a folder";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the folder was found: " << said;
    EXPECT_NE(said.find(parent + "/Quelmora 7100K"), std::string::npos) << said;
    EXPECT_NE(said.find("cannot be made"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(parent + "/Quelmora 7100K"));
}

TEST_F(SupportFiles, TempFolderWithoutControllerLeavesOutputs) {
    short vRefNum = 7;
    long dirID = 9;
    EXPECT_EQ(kFindTempFolder(&vRefNum, &dirID), noErr);
    EXPECT_EQ(vRefNum, 7);
    EXPECT_EQ(dirID, 9);
}

// The folder chosen in the preferences for temporary files holds them (not the folder beside
// it); the driver's preferences folder, the default, stands for the system's folder; a chosen
// folder that has gone is forgotten for the default.
TEST_F(SupportFiles, TemporaryFilesGoInsideTheChosenFolder) {
    fs::create_directories(home_ / "system-tmp");
    fs::create_directories(home_ / "scans/chosen");
    fv::test::ScopedEnv tmpdir("TMPDIR", home_ / "system-tmp");
    CIop iop;
    CCapMgr capabilities;
    capabilities.MakeCapability(sCapDesc, sNumOfCapDesc);
    auto parentOfTempFolder = [] {
        fv::support::RemovePrivateTempFolder();
        short vRefNum = 0;
        long dirID = 0;
        EXPECT_EQ(kFindTempFolder(&vRefNum, &dirID), noErr);
        std::string path;
        EXPECT_EQ(fv::files::PathForDirID(int32_t(dirID), path), noErr);
        return fs::path(path).parent_path();
    };
    FSSpec chosen{};
    ASSERT_EQ(fv::files::PathToSpec(home_ / "scans/chosen", chosen), noErr);
    CCapMgr::SetCapPtr(kCapTempFolder, &chosen);
    EXPECT_EQ(parentOfTempFolder(), fs::path(home_ / "scans/chosen"));

    FSSpec prefs{};
    ASSERT_EQ(iop.LoadDefultPrefsFolder(&prefs), noErr);
    CCapMgr::SetCapPtr(kCapTempFolder, &prefs);
    EXPECT_EQ(parentOfTempFolder(), fs::path(home_ / "system-tmp"));

    CCapMgr::SetCapPtr(kCapTempFolder, &chosen);
    fs::remove(home_ / "scans/chosen");
    EXPECT_EQ(parentOfTempFolder(), fs::path(home_ / "system-tmp"));
    FSSpec kept{};
    std::memcpy(&kept, CCapMgr::GetCapPtr(kCapTempFolder), sizeof kept);
    EXPECT_EQ(SpecPath(kept), SpecPath(prefs)) << "a folder that has gone is forgotten";
    fv::support::RemovePrivateTempFolder();
}

TEST_F(SupportFiles, FolderNameAndIdLookups) {
    fs::create_directories(home_ / "a/b");
    FSSpec inner{};
    ASSERT_EQ(fv::files::PathToSpec(home_ / "a/b/file", inner), fnfErr);
    Str255 name{};
    ASSERT_EQ(kGetCommonFloderName(inner, name), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "b");

    FSSpec folder{};
    ASSERT_EQ(fv::files::PathToSpec(home_ / "a/b", folder), noErr);
    long dirID = 0;
    ASSERT_EQ(kGetCommonFloderID(folder, dirID), noErr);
    std::string path;
    ASSERT_EQ(fv::files::PathForDirID(int32_t(dirID), path), noErr);
    EXPECT_EQ(fs::path(path), fs::path(home_ / "a/b"));

    FSSpec missing{};
    fv::files::PathToSpec(home_ / "a/none", missing);
    EXPECT_EQ(kGetCommonFloderID(missing, dirID), fnfErr);
}

TEST_F(SupportFiles, ReadsDriverFilesAndReportsShortReads) {
    CIop iop;
    short vRefNum = 0;
    long dirID = 0;
    ASSERT_EQ(kFindPrefDriverFolder(&vRefNum, &dirID, false), noErr);
    std::string folder;
    ASSERT_EQ(fv::files::PathForDirID(int32_t(dirID), folder), noErr);
    fv::test::WriteFile(folder + "/data.bin", "0123456789");

    Str255 name;
    short ref = kFSOpen(nullptr, P("data.bin", name), false);
    ASSERT_NE(ref, 0);
    unsigned char buffer[16] = {};
    unsigned long count = 4;
    EXPECT_EQ(kFSRead(buffer, count, ref), noErr);
    EXPECT_EQ(count, 4u);
    count = 10;
    EXPECT_EQ(kFSRead(buffer, count, ref), -1);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(kFSClose(ref), noErr);
    EXPECT_EQ(fv::messages::LastShownCode(), 0);

    // The alert asks for a reinstall; standard error names the file that is missing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(kFSOpen(nullptr, P("missing.bin", name), false), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fv::messages::LastShownCode(), fnfErr);
    EXPECT_NE(said.find(folder + "/missing.bin"), std::string::npos) << said;
}

TEST_F(SupportFiles, SettingsFileIsCreatedWithItsIcon) {
    FSSpec spec{};
    EXPECT_EQ(GetPrefFileSpec(spec, false), fnfErr);
    EXPECT_FALSE(fs::exists(SpecPath(spec)));

    // Private from the start, whatever the umask lets through.
    const mode_t savedMask = umask(0);
    const short made = GetPrefFileSpec(spec, true);
    umask(savedMask);
    ASSERT_EQ(made, noErr);
    EXPECT_TRUE(fs::exists(SpecPath(spec)));
    EXPECT_EQ(fs::path(SpecPath(spec)).filename(), "Quelmora 7100K Settings");
    struct stat st {};
    ASSERT_EQ(lstat(SpecPath(spec).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Nothing of the making is left beside it.
    size_t items = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(SpecPath(spec)).parent_path()))
        items += entry.path().filename().string().find("FVSave") != std::string::npos;
    EXPECT_EQ(items, 0u);
    FInfo info{};
    ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, FourCC("????"));
    EXPECT_TRUE(info.fdFlags & kHasCustomIcon);

    ResFileRefNum ref = FSpOpenResFile(&spec, fsRdPerm);
    ASSERT_NE(ref, kResFileNotOpened);
    for (ResType type : {'ICN#', 'icl4', 'icl8', 'ics#', 'ics4', 'ics8'})
        EXPECT_NE(Get1Resource(type, -16455), nullptr);
    CloseResFile(ref);
    UseResFile(frameworkRes_);

    EXPECT_EQ(GetPrefFileSpec(spec, false), noErr);
}

TEST_F(SupportFiles, ResourcesOfOneFile) {
    std::string path = home_ / "plain";
    fv::test::WriteFile(path, "data fork");
    FSSpec spec{};
    ASSERT_EQ(fv::files::PathToSpec(path, spec), noErr);
    ResFileRefNum before = CurResFile();

    uint32_t first = 0x11223344, second = 0x55667788;
    ASSERT_TRUE(SetResource(spec, 'tEst', 128, &first, sizeof first));
    ASSERT_TRUE(SetResource(spec, 'tEst', 128, &second, sizeof second));
    EXPECT_EQ(CurResFile(), before);

    uint32_t read = 0;
    ASSERT_TRUE(GetResource(spec, 'tEst', 128, &read, sizeof read));
    EXPECT_EQ(read, second);
    EXPECT_EQ(CurResFile(), before);

    ResFileRefNum ref = FSpOpenResFile(&spec, fsRdPerm);
    ASSERT_NE(ref, kResFileNotOpened);
    UseResFile(ref);
    EXPECT_EQ(Count1Resources('tEst'), 1);
    CloseResFile(ref);
    UseResFile(before);

    EXPECT_FALSE(GetResource(spec, 'tEst', 129, &read, sizeof read));
    uint64_t tooLarge = 0;
    EXPECT_FALSE(GetResource(spec, 'tEst', 128, &tooLarge, sizeof tooLarge));
    EXPECT_EQ(fv::test::ReadFile(path), "data fork");
}

TEST(SupportNumbers, CutZero) {
    struct Case {
        const char* in;
        char point;
        const char* out;
    } cases[] = {{"12.50", '.', "12.5"}, {"3.00", '.', "3"},   {"10.05", '.', "10.05"},
                 {"7.00", '.', "7"},     {"0.50", '.', "0.5"}, {"7,00", ',', "7"},
                 {"100.", '.', "100"},   {"", '.', ""}};
    for (const Case& c : cases) {
        Str255 text;
        fv::pstr::FromC(c.in, text);
        CutZero(text, c.point);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), c.out) << c.in;
    }
}

TEST_F(SupportFiles, DebugImageFileReplacesOrAppends) {
    fs::create_directories(home_ / "Desktop");
    Str255 name;
    unsigned char rows[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(Debug_MakeImageFile(P("dump.raw", name), 3, 2, rows, false), noErr);
    ASSERT_EQ(Debug_MakeImageFile(P("dump.raw", name), 3, 1, rows, false), noErr);
    EXPECT_EQ(fv::test::ReadFile(home_ / "Desktop/dump.raw").size(), 9u);
    ASSERT_EQ(Debug_MakeImageFile(P("dump.raw", name), 2, 1, rows, true), noErr);
    EXPECT_EQ(fv::test::ReadFile(home_ / "Desktop/dump.raw"), std::string("\x01\x02", 2));
}
