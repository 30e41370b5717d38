// The processes of the scanning interfaces open: the monitor hands the scanner over at a
// host's request and takes it back at its close, but a host killed outright (SIGKILL, a crash)
// never sends that close. Each host that opened an interface is watched through its process
// (a pidfd), so that its end counts as its interfaces' close.
#pragma once

#include <sys/types.h>
#include <vector>

namespace fv::buttons {

class HostWatch {
public:
    HostWatch() = default;
    ~HostWatch();
    HostWatch(const HostWatch&) = delete;
    HostWatch& operator=(const HostWatch&) = delete;

    // An interface of process `pid` opened; a process that is already gone counts as ended.
    void Opened(pid_t pid);
    // An interface of process `pid` closed: one of its openings is forgotten.
    void Closed(pid_t pid);
    // The openings of hosts that ended since the last call (each counts as one close), without
    // waiting; they are forgotten.
    int TakeEnded();
    size_t watched() const { return hosts_.size(); }

private:
    struct Host {
        pid_t pid;
        int fd;    // pidfd, or -1
        bool gone; // the process had ended already at the opening
    };
    static bool Ended(const Host& host);
    std::vector<Host> hosts_;
};

} // namespace fv::buttons
