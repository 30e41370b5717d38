/*
 * Starts a child with posix_spawn and reaps it in Wait or the destructor; a pid_ above zero marks
 * a child still to be reaped.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace fv::bench {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // An empty argv leaves just the null terminator, size 1; posix_spawn does not search PATH for
    // args[0].
    if (args.size() < 2 || posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0)
        pid_ = -1;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

int ChildProcess::Wait(rusage* usage) {
    if (pid_ <= 0)
        return -1;
    int status = 0;
    rusage used{};
    pid_t ended = -1;
    do {
        ended = wait4(pid_, &status, 0, &used);
    } while (ended < 0 && errno == EINTR);
    // The reaped pid may be reused by the system, so the destructor must not signal it.
    pid_ = -1;
    if (usage)
        *usage = used;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace fv::bench
