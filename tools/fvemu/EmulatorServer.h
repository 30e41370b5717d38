// The emulator daemon's server: the process's emulated scanner served to the user's other
// processes on the daemon socket (usb/EmulatorDaemon.h). Each connection is served on a thread
// of its own; requests to the scanner are taken one at a time.
#pragma once

#include "usb/EmulatorDaemon.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fv::usb {
class EmulatorLink;
}

namespace fv::fvemu {

class EmulatorServer {
public:
    // At most this many connections at once; one more is closed at once.
    static constexpr size_t kMaxConnections = 32;

    // Binds the socket; null with `error` set when another daemon answers there or the
    // runtime folder is not private to the user.
    static std::unique_ptr<EmulatorServer> Start(std::string& error);
    ~EmulatorServer();
    EmulatorServer(const EmulatorServer&) = delete;
    EmulatorServer& operator=(const EmulatorServer&) = delete;

    // Serves until a client asks the daemon to quit or Stop is called.
    void Run();
    // Ends Run from another thread or a signal handler (async-signal-safe).
    void Stop();
    // Wakes Run to join the sessions that ended.
    void Wake();
    const std::string& path() const { return path_; }

private:
    struct Session;
    EmulatorServer(int listenFd, int wakeRead, int wakeWrite, std::string path);
    void Serve(Session& session);
    usb::daemon::Reply Handle(Session& session, usb::daemon::Op op, usb::daemon::Unpacker& in);
    void Watch(Session& session);
    usb::daemon::DeviceState State();
    void EndSession(Session& session);

    int listenFd_;
    int wakeRead_, wakeWrite_;
    std::string path_;
    std::atomic<bool> stopping_{false};
    std::mutex lock_; // one request to the scanner at a time, and the sessions' records
    std::vector<std::unique_ptr<Session>> sessions_;
    Session* claimer_ = nullptr;
};

} // namespace fv::fvemu
