// cmake --install of the monitor's part into a temporary DESTDIR, at a prefix of the test's
// own: the program, its autostart entry and its user unit, the two naming the program where
// this prefix puts it; systemd-analyze, where the machine has it, accepts the unit.
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp, so that a DESTDIR set by ScopedEnv reaches the started program.
extern char** environ;

namespace fs = std::filesystem;
using fv::test::ScopedEnv;
using fv::test::TempDir;

namespace {

// The spaces are deliberate test data: both installed files must quote the program's path to name
// it correctly.
constexpr const char* kPrefix = "/opt/fv buttons test";

// The status stays -1 unless the program was started and exited by itself.
struct InstallOutcome {
    int status = -1;
    std::string output;
};

// Runs a program found through PATH and collects its standard output and error in one string. The
// arguments are taken by value because argv points into their writable characters.
InstallOutcome RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int ends[2];
    InstallOutcome outcome;
    if (pipe(ends) != 0)
        return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed, or the read loop would never see the end
    // of the output. After a failed spawn it then ends at once.
    close(ends[1]);
    char buffer[4096];
    ssize_t n;
    // Read to the end before waiting: a child that fills the pipe would block, and waitpid would
    // never return.
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0)
        outcome.output.append(buffer, size_t(n));
    close(ends[0]);
    if (spawned != 0)
        return outcome;
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// A missing file yields an empty string, so the searches in it fail.
std::string FileText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MonitorInstallTest, TheMonitorItsAutostartEntryAndItsUserUnit) {
    TempDir dest;
    InstallOutcome install;
    {
        // Limited to this block, so DESTDIR is back to its former state before systemd-analyze
        // runs.
        ScopedEnv destdir("DESTDIR", dest.path());
        install = RunProgram({FV_CMAKE_COMMAND, "--install", FV_BUILD_DIR, "--component", "buttons",
                              "--prefix", kPrefix});
    }
    ASSERT_EQ(install.status, 0) << install.output;
    // Appending an absolute path would replace the left side, so the leading slash is dropped:
    // "/opt/..." becomes "<dest>/opt/...".
    const fs::path root = fs::path(dest.path()) / std::string(kPrefix).substr(1);
    // Without DESTDIR: the installed files must name the final place, not the temporary one.
    const std::string program = std::string(kPrefix) + "/libexec/QVLR7731_ButtonManager";
    EXPECT_TRUE(fs::is_regular_file(root / "libexec/QVLR7731_ButtonManager"));

    const fs::path entry = root / "share/Quelmora 7100K/autostart/QVLR7731_ButtonManager.desktop";
    const std::string desktop = FileText(entry);
    EXPECT_NE(desktop.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nExec=\"" + program + "\"\n"), std::string::npos) << desktop;

    const fs::path unit = root / "lib/systemd/user/quelmora-buttonmanager.service";
    const std::string service = FileText(unit);
    EXPECT_NE(service.find("\nExecStart=\"" + program + "\"\n"), std::string::npos) << service;
    EXPECT_NE(service.find("[Install]\nWantedBy=graphical-session.target\n"), std::string::npos)
        << service;

    if (!fs::exists("/usr/bin/systemd-analyze") && !fs::exists("/bin/systemd-analyze"))
        GTEST_SKIP() << "no systemd-analyze here";
    // The unit as it would be installed, with its program where the DESTDIR holds it.
    const fs::path check = fs::path(dest.path()) / "quelmora-buttonmanager.service";
    std::string copy = service;
    // The verification wants an executable that exists, and the program is only below DESTDIR. The
    // quotes around the path stay, as only the text between them is replaced.
    copy.replace(copy.find(program), program.size(),
                 (root / "libexec/QVLR7731_ButtonManager").string());
    std::ofstream(check) << copy;
    const InstallOutcome verify =
        RunProgram({"systemd-analyze", "verify", "--man=no", check.string()});
    EXPECT_EQ(verify.status, 0) << verify.output;
}

} // namespace
