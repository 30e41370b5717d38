#include "buttons/monitor/HostWatch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fv::buttons {
namespace {

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

bool Gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

// A pidfd reads as ready once its process ended (before its parent reaps it, too); without one
// (a kernel without pidfds, no descriptor to spare) the process id is asked, which a new
// process could take over only after the host ended and its id went round.
bool HostWatch::Ended(const Host& host) {
    if (host.fd >= 0) {
        pollfd p{host.fd, POLLIN, 0};
        return ::poll(&p, 1, 0) != 0;
    }
    return host.gone || Gone(host.pid);
}

HostWatch::~HostWatch() {
    for (const Host& host : hosts_) {
        if (host.fd >= 0)
            ::close(host.fd);
    }
}

void HostWatch::Opened(pid_t pid) {
    if (pid <= 0)
        return; // a host the channel could not name is left to its close
    const int fd = OpenPidFd(pid);
    hosts_.push_back({pid, fd, fd < 0 && errno == ESRCH});
}

void HostWatch::Closed(pid_t pid) {
    const auto it =
        std::find_if(hosts_.begin(), hosts_.end(), [pid](const Host& h) { return h.pid == pid; });
    if (it == hosts_.end())
        return;
    if (it->fd >= 0)
        ::close(it->fd);
    hosts_.erase(it);
}

int HostWatch::TakeEnded() {
    int ended = 0;
    std::erase_if(hosts_, [&ended](const Host& host) {
        if (!Ended(host))
            return false;
        if (host.fd >= 0)
            ::close(host.fd);
        ++ended;
        return true;
    });
    return ended;
}

} // namespace fv::buttons
