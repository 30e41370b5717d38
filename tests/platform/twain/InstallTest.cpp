// cmake --install into a temporary DESTDIR: the installed layout, its run paths, what the
// loader resolves for every object, and the installed source loaded through our source
// manager by a host that has nothing of the build tree within reach.
#include "twain/ElfFile.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string output;
};

// Runs a program with the environment changed as given (an empty value removes the name) and
// returns its exit status and standard output.
Outcome RunProgram(const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env, bool withErrors = false) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!env.count(entry.substr(0, entry.find('='))))
            entries.push_back(entry);
    }
    for (const auto& [name, value] : env) {
        if (!value.empty())
            entries.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = args;
    std::vector<char*> argv;
    for (std::string& arg : argCopy)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    Outcome outcome;
    if (pipe(pipeEnds) != 0)
        return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (withErrors)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        outcome.output.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    if (spawned != 0)
        return outcome;
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

bool Below(const fs::path& path, const fs::path& folder) {
    const std::string p = path.lexically_normal().string();
    const std::string f = folder.lexically_normal().string() + "/";
    return p.compare(0, f.size(), f) == 0;
}

// One installation for every test of this file.
class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sDestDir = new fv::test::TempDir;
        sInstall = RunProgram({FV_CMAKE_COMMAND, "--install", FV_BUILD_DIR, "--prefix", kPrefix},
                              {{"DESTDIR", sDestDir->path()}});
    }
    static void TearDownTestSuite() {
        delete sDestDir;
        sDestDir = nullptr;
    }
    void SetUp() override { ASSERT_EQ(sInstall.status, 0) << sInstall.output; }

    static fs::path Root() { return fs::path(sDestDir->path()); }
    // A prefix of the installation's own, not the one the build was configured with: what is
    // installed follows it.
    static constexpr const char* kPrefix = "/opt/fv-install-test";
    static fs::path Prefix() { return Root() / fs::path(kPrefix).relative_path(); }
    static fs::path Outside(const char* folder) { return Root() / fs::path(folder).relative_path(); }
    static fs::path Bundle() { return Prefix() / "lib/twain/Quelmora 7100K.ds"; }

    // Every program, library and module installed.
    static std::vector<fs::path> InstalledObjects() {
        std::vector<fs::path> objects;
        for (const auto& entry : fs::recursive_directory_iterator(Root())) {
            if (entry.is_symlink() || !entry.is_regular_file())
                continue;
            uint8_t head[20] = {};
            std::ifstream(entry.path(), std::ios::binary)
                .read(reinterpret_cast<char*>(head), sizeof head);
            const auto header = fv::twain::ParseElfHeader(head, sizeof head);
            if (header && (header->type == 2 || header->type == 3))
                objects.push_back(entry.path());
        }
        return objects;
    }

    static inline fv::test::TempDir* sDestDir = nullptr;
    static inline Outcome sInstall;
};

} // namespace

TEST_F(InstallTest, LaysOutTheBundleBelowTheTwainFolderAndTheRestInTheirPlaces) {
    const fs::path contents = Bundle() / "Contents";
    const fs::path expected[] = {
        contents / "Info.plist",
        contents / "Linux/Quelmora 7100K.ds",
        contents / "Frameworks/FVKT101.framework/Contents/Info.plist",
        contents / "Frameworks/FVKT101.framework/Contents/Linux/libFVKT101.so",
        contents / "Frameworks/FVKT101.framework/Contents/Resources/FVKT101.rsrc",
        contents / "Frameworks/FVKT101.framework/Contents/Resources/FVMP.plist",
        contents / "Frameworks/libPallisk7731.so",
        contents / "Frameworks/libfvtoolbox.so",
        contents / "Frameworks/libfvtwain.so",
        contents / "Plugins/QVLR7731_Library.plugin/Contents/Info.plist",
        contents / "Plugins/QVLR7731_Library.plugin/Contents/Linux/QVLR7731_Library.so",
        Prefix() / "lib/QVLR7731/QVLR7731_Driver.bundle/Contents/Info.plist",
        Prefix() / "lib/QVLR7731/QVLR7731_Driver.bundle/Contents/Linux/QVLR7731_Driver.so",
        Prefix() / "libexec/QVLR7731_ButtonManager",
        Prefix() / "bin/fvscan",
        Prefix() / "lib/libfvdsm.so",
        Prefix() / "share/man/man1/fvscan.1",
        Prefix() / "share/Quelmora 7100K/QVR7731P.dat",
        Prefix() / "share/Quelmora 7100K/QVR7731 Frame Search.txt",
        Outside(FV_UDEV_RULES_INSTALL_DIR) / "60-quelmora-7100k.rules",
    };
    for (const fs::path& path : expected)
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
    // Only what the system needs: nothing of the tests.
    for (const fs::path& object : InstalledObjects())
        EXPECT_EQ(object.filename().string().find("test"), std::string::npos) << object;
    // Nothing outside the prefix but the scanner's profiles and the rule.
    for (const auto& entry : fs::recursive_directory_iterator(Root())) {
        if (entry.is_directory())
            continue;
        const fs::path& path = entry.path();
        EXPECT_TRUE(Below(path, Prefix()) || Below(path, Outside(FV_PROFILES_INSTALL_DIR)) ||
                    Below(path, Outside(FV_UDEV_RULES_INSTALL_DIR)))
            << path;
    }
    // The rule opens the scanner to the user at the seat.
    const std::string rule =
        fv::test::ReadFile(Outside(FV_UDEV_RULES_INSTALL_DIR) / "60-quelmora-7100k.rules");
    EXPECT_NE(rule.find("ATTR{idVendor}==\"1209\", ATTR{idProduct}==\"7731\", TAG+=\"uaccess\""),
              std::string::npos)
        << rule;
}

TEST_F(InstallTest, EveryObjectFindsItsLibrariesInsideTheInstallationOrTheSystem) {
    const std::vector<fs::path> objects = InstalledObjects();
    ASSERT_GE(objects.size(), 12u);
    for (const fs::path& object : objects) {
        const auto paths = fv::twain::ReadRunPaths(object.string());
        ASSERT_TRUE(paths) << object;
        for (const std::string& element : *paths) {
            ASSERT_EQ(element.rfind("$ORIGIN", 0), 0u) << object << ": " << element;
            const fs::path folder =
                (object.parent_path().string() + element.substr(std::strlen("$ORIGIN")));
            EXPECT_TRUE(Below(folder, Root()) && fs::is_directory(folder))
                << object << ": " << element;
        }
        const Outcome ldd =
            RunProgram({"/usr/bin/ldd", object.string()}, {{"LD_LIBRARY_PATH", ""}});
        ASSERT_EQ(ldd.status, 0) << object << "\n" << ldd.output;
        std::istringstream lines(ldd.output);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(line.find("not found"), std::string::npos) << object << ": " << line;
            const size_t arrow = line.find("=> /");
            if (arrow == std::string::npos)
                continue;
            const fs::path resolved = line.substr(arrow + 3, line.rfind(" (") - arrow - 3);
            EXPECT_FALSE(Below(resolved, FV_BUILD_DIR)) << object << ": " << line;
            if (resolved.filename().string().rfind("libfv", 0) == 0 ||
                resolved.filename() == "libFVKT101.so") {
                EXPECT_TRUE(Below(resolved, Bundle())) << object << ": " << line;
            }
        }
    }
}

TEST_F(InstallTest, TheInstalledSourceIsFoundAndAnswersWithNoBuildTreeInReach) {
    // Our manager installed beside the TWAIN folder, where it finds its libraries in the bundle
    // and, without FV_TWAIN_DIR, the TWAIN folder of its own prefix.
    const fs::path manager = Prefix() / "lib/libfvdsm.so";
    const Outcome probe = RunProgram({FV_INSTALL_PROBE, manager.string(), FV_BUILD_DIR},
                                     {{"LD_LIBRARY_PATH", ""}, {"FV_TWAIN_DIR", ""}});
    ASSERT_EQ(probe.status, 0) << probe.output;
    EXPECT_NE(probe.output.find("dsm2 1\n"), std::string::npos) << probe.output;
    const std::string source = "source Orvik|Quelmora|Quelmora 7100K|2.4|0x40000003\n";
    EXPECT_NE(probe.output.find(source), std::string::npos) << probe.output;
    // The source cannot open without a scanner, and asks for the device to be checked rather
    // than succeed silently.
    EXPECT_NE(probe.output.find("open 1 23\n"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("forbidden-count 0\n"), std::string::npos) << probe.output;
    // The manager unloaded the source's own object when it closed it, and (with the leak
    // checker of a sanitizer build watching the probe's exit) nothing the source allocated
    // was left behind by the unloads.
    EXPECT_EQ(probe.output.find("remaining " +
                                (Bundle() / "Contents/Linux/Quelmora 7100K.ds\n").string()),
              std::string::npos)
        << probe.output;
}

// The installed system finds its driver data below its own prefix, with nothing of the build
// tree and no data folder of XDG's holding any; a file missing there is named, with the
// folders looked in.
TEST_F(InstallTest, TheInstalledSystemFindsItsDriverDataBelowItsPrefix) {
    fv::test::TempDir home;
    const fs::path data = Prefix() / "share/Quelmora 7100K";
    ASSERT_TRUE(fs::is_regular_file(data / "QVR7731P.dat"));
    const std::map<std::string, std::string> env = {
        {"HOME", home.path()},
        {"TMPDIR", home.path()},
        {"XDG_CONFIG_HOME", ""},
        {"XDG_DATA_HOME", home / "data"},
        {"XDG_DATA_DIRS", home / "system"},
        {"XDG_CONFIG_DIRS", home / "config"},
        {"FV_LOCAL_PREFERENCES_DIR", ""},
        {"FV_LOCAL_PROFILES_DIR", Outside(FV_PROFILES_INSTALL_DIR).string()},
        {"FV_TWAIN_DIR", ""},
        {"FV_TWAIN_DSM", ""},
        {"FV_USB_BACKEND", "emulator"},
        {"LD_LIBRARY_PATH", ""},
        {"DISPLAY", ""},
    };
    const std::string fvscan = (Prefix() / "bin/fvscan").string();
    const Outcome found = RunProgram({fvscan, "-A"}, env, true);
    EXPECT_EQ(found.status, 0) << found.output;

    const fs::path aside = home / "QVR7731P.dat";
    fs::rename(data / "QVR7731P.dat", aside);
    const Outcome missing = RunProgram({fvscan, "-A"}, env, true);
    fs::rename(aside, data / "QVR7731P.dat");
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.output.find("\"QVR7731P.dat\" is missing from " + data.string()),
              std::string::npos)
        << missing.output;
    EXPECT_NE(missing.output.find((Prefix() / "share").string() + ", " + home / "data"),
              std::string::npos)
        << missing.output;
}

// A bundle copied into a vendor's folder below the TWAIN folder, as source managers find
// sources at any depth, still finds its transport (and its data, its TWAIN folder) below the
// prefix it lies in: fvscan opens it on the emulated scanner. The manager, whose libraries
// lie in the bundle, takes them from the moved bundle.
TEST_F(InstallTest, ABundleInAVendorFolderOfTheTwainFolderFindsItsTransport) {
    fv::test::TempDir home;
    const fs::path vendor = Prefix() / "lib/twain/Orvik";
    const fs::path moved = vendor / "Quelmora 7100K.ds";
    fs::create_directories(vendor);
    fs::rename(Bundle(), moved);
    const std::map<std::string, std::string> env = {
        {"HOME", home.path()},
        {"TMPDIR", home.path()},
        {"XDG_CONFIG_HOME", ""},
        {"FV_LOCAL_PREFERENCES_DIR", ""},
        {"FV_LOCAL_PROFILES_DIR", Outside(FV_PROFILES_INSTALL_DIR).string()},
        {"FV_TWAIN_DIR", ""},
        {"FV_TWAIN_DSM", ""},
        {"FV_USB_BACKEND", "emulator"},
        {"LD_LIBRARY_PATH", (moved / "Contents/Frameworks").string()},
        {"DISPLAY", ""},
    };
    const Outcome listed = RunProgram({(Prefix() / "bin/fvscan").string(), "-A"}, env, true);
    fs::rename(moved, Bundle());
    fs::remove(vendor);
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(listed.output.find("cannot be found"), std::string::npos) << listed.output;
}
