// fvscan --ui as a process of its own on an X display, and waiting on it as a user does.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fv::test {

using Clock = std::chrono::steady_clock;

// fvscan as a process of its own, with the caller's environment and the given display (none
// when empty).
class UiFvscan {
public:
    UiFvscan(const std::vector<std::string>& args, const std::string& display) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (!std::string(*e).starts_with("DISPLAY="))
                env.emplace_back(*e);
        if (!display.empty())
            env.push_back("DISPLAY=" + display);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> all{FV_FVSCAN};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, FV_FVSCAN, nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
    }
    ~UiFvscan() {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    int Poll() {
        if (done_)
            return code_;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_)
            return -1;
        done_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code_;
    }

private:
    pid_t pid_ = -1;
    bool done_ = false;
    int code_ = -1;
};

template <class F>
inline bool WaitFor(F done, std::chrono::seconds bound) {
    const auto until = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace fv::test
