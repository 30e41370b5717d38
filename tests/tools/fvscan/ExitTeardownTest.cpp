// A host that exits with the source open (in state 4, 5 or 6, without closing the source or the
// manager) ends cleanly: the exit-time teardown closes the source while the driver is still
// there. The host runs as a process of its own under the sanitizers, which fail its exit
// status on any fault.
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

using fv::test::ScopedEnv;
using fv::test::TempDir;

namespace {

struct Ended {
    int status = -1; // the exit status; -1 when ended by a signal
    std::string output;
};

Ended RunHost(int state) {
    Ended ended;
    int ends[2];
    if (pipe(ends) != 0)
        return ended;
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        const std::string stateText = std::to_string(state);
        execl(FV_EXIT_HOST, FV_EXIT_HOST, FV_DSM_LIBRARY, stateText.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0)
        ended.output.append(buffer, size_t(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ended;
}

} // namespace

TEST(ExitTeardown, AHostThatExitsWithTheSourceOpenEndsCleanly) {
    TempDir home, tmp;
    const ScopedEnv twain("FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR);
    const ScopedEnv backend("FV_USB_BACKEND", "emulator");
    const ScopedEnv prefs("FV_LOCAL_PREFERENCES_DIR", FV_DRIVER_DATA_DIR);
    const ScopedEnv profiles("FV_LOCAL_PROFILES_DIR", FV_PROFILES_BUILD_DIR);
    const ScopedEnv homeEnv("HOME", home.path());
    const ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", home.path());
    const ScopedEnv tmpdir("TMPDIR", tmp.path());
    const ScopedEnv display("DISPLAY", std::nullopt);
    for (int state : {4, 5, 6}) {
        SCOPED_TRACE(state);
        const Ended ended = RunHost(state);
        EXPECT_NE(ended.output.find("state " + std::to_string(state) + "\n"), std::string::npos)
            << ended.output;
        EXPECT_EQ(ended.status, 0) << ended.output;
    }
}
