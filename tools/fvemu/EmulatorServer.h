// The emulator daemon's server: the process's emulated scanner served to the user's other
// processes on the daemon socket (usb/EmulatorDaemon.h). Each connection is served on a thread
// of its own; requests to the scanner are taken one at a time.
//
// No client can lock the others out: a connection that holds no claim and sends nothing for
// the idle limit is closed (as is one that stops in the middle of a frame), one process may
// hold only a few connections at once, a full server makes room by closing the connection
// silent longest, and a frame's memory is taken only as its data comes.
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
    // At most this many connections at once; one more takes the place of the one silent longest
    // (never the claim's or a watcher's), or is closed at once when there is none.
    static constexpr size_t kMaxConnections = 32;

    struct Limits {
        // Silence after which a connection without the claim is closed; also the longest wait
        // for the rest of a frame that has begun.
        int idleMillis = 30'000;
        // Connections one process may hold at once; one more is closed at once.
        size_t perProcess = 8;
    };

    // Binds the socket; null with `error` set when another daemon answers there or the
    // runtime folder is not private to the user.
    static std::unique_ptr<EmulatorServer> Start(std::string& error) {
        return Start(error, Limits{});
    }
    static std::unique_ptr<EmulatorServer> Start(std::string& error, Limits limits);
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
    EmulatorServer(int listenFd, int wakeRead, int wakeWrite, std::string path, Limits limits);
    // Whether the session holds the claim (its silence is then a client's pause, not idling).
    bool HoldsClaim(Session& session);
    void Serve(Session& session);
    // Answers a connection's first request: true when it is kHello naming this protocol
    // version; otherwise the refusal goes to the client and to standard error.
    bool Greet(Session& session, usb::daemon::Op op, usb::daemon::Unpacker& in);
    usb::daemon::Reply Handle(Session& session, usb::daemon::Op op, usb::daemon::Unpacker& in);
    // Plays a posted write, or drops it after an earlier one failed; a failure waits for the
    // connection's next request to the scanner that has a reply.
    void Post(Session& session, usb::daemon::Unpacker& in);
    void Watch(Session& session);
    usb::daemon::DeviceState State();
    void EndSession(Session& session);

    int listenFd_;
    int wakeRead_, wakeWrite_;
    std::string path_;
    Limits limits_;
    std::atomic<bool> stopping_{false};
    std::mutex lock_; // one request to the scanner at a time, and the sessions' records
    std::vector<std::unique_ptr<Session>> sessions_;
    Session* claimer_ = nullptr;
};

} // namespace fv::fvemu
