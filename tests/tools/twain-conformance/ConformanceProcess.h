// twain-conformance as a process of its own against the data source installed on the emulated
// scanner: its output read line by line as it comes, its end and exit status.
#pragma once

#include "tools/fvscan/InstalledFvscan.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fv::test {

class ConformanceProcess {
public:
    // Runs the program with `args`, on `display` (none when empty).
    ConformanceProcess(const std::vector<std::string>& args, const std::string& display) {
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
        std::vector<std::string> all{FV_CONFORMANCE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        if (posix_spawn(&pid_, FV_CONFORMANCE, &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        readers_.emplace_back([this, fd = out[0]] { Read(fd, out_); });
        readers_.emplace_back([this, fd = err[0]] { Read(fd, err_); });
    }
    ~ConformanceProcess() {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (std::thread& t : readers_)
            t.join();
    }
    bool Started() const { return pid_ > 0; }
    // The exit status, 128 + the signal for a process a signal ended; -1 while it runs.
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
    void Signal(int signal) { kill(pid_, signal); }
    std::string Output() {
        std::lock_guard guard(lock_);
        return out_;
    }
    std::string Errors() {
        std::lock_guard guard(lock_);
        return err_;
    }
    // How often a line begins with `text` so far.
    int Lines(const std::string& text) {
        const std::string output = Output();
        int n = 0;
        for (size_t at = 0; at < output.size();) {
            const size_t end = output.find('\n', at);
            if (output.compare(at, text.size(), text) == 0)
                ++n;
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return n;
    }

private:
    void Read(int fd, std::string& into) {
        char buffer[512];
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            std::lock_guard guard(lock_);
            into.append(buffer, size_t(n));
        }
        close(fd);
    }

    pid_t pid_ = -1;
    bool done_ = false;
    int code_ = -1;
    std::mutex lock_;
    std::string out_, err_;
    std::vector<std::thread> readers_;
};

// Whether the output of a sanitizer build shows a fault it caught.
inline bool SanitizerReport(const std::string& errors) {
    return errors.find("Sanitizer") != std::string::npos ||
           errors.find("runtime error") != std::string::npos;
}

} // namespace fv::test
