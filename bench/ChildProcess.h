// A program of the suite run as a process of its own (with this process's environment), for
// the benchmarks that measure what a user's processes cost. Ended with SIGTERM when the object
// goes while it still runs.
#pragma once

#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace fv::bench {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // -1 when it could not be started.
    pid_t pid() const { return pid_; }
    // Waits for the end: its exit status (-1 for a signal or no process), and in `usage` what
    // it used, every thread, user and system.
    int Wait(rusage* usage = nullptr);

private:
    pid_t pid_ = -1;
};

} // namespace fv::bench
