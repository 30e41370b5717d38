// Requests to the emulator daemon from a client of the same user: whatever the frames hold,
// the daemon answers each one but a posted write (or closes that connection) and serves on.
//
// The input is a run of requests, each a u16 length (little-endian) and that many bytes of
// request body (op and payload).
// fuzz-link: fvemu_server fvusb fvemulator
#include "EmulatorServer.h"

#include "usb/EmulatorDaemon.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// One daemon for the whole run, in a runtime folder of its own.
fv::fvemu::EmulatorServer& Server() {
    static fv::fvemu::EmulatorServer* server = [] {
        char folder[] = "/tmp/fvemu-fuzz-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        chmod(folder, 0700);
        setenv("XDG_RUNTIME_DIR", folder, 1);
        std::string error;
        auto* started = fv::fvemu::EmulatorServer::Start(error).release();
        if (!started)
            std::abort();
        std::thread([started] { started->Run(); }).detach();
        return started;
    }();
    return *server;
}

// Whether the other end has closed the connection: readable, with nothing left to read.
bool ClosedByPeer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0)
        return false;
    char byte = 0;
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0 || (p.revents & (POLLHUP | POLLERR));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fv::usb::daemon;
    Server();
    std::unique_ptr<Connection> connection = Connection::Open();
    if (!connection)
        __builtin_trap();
    size_t at = 0;
    while (size - at >= 2) {
        const size_t length =
            std::min<size_t>(size_t(data[at]) | size_t(data[at + 1]) << 8, size - at - 2);
        at += 2;
        std::vector<uint8_t> body(data + at, data + at + length);
        at += length;
        if (body.empty() || body[0] == uint8_t(Op::kQuit) || body[0] == uint8_t(Op::kWatch))
            continue; // the one request that ends the daemon, and the one that ends the talk
        if (!WriteFrame(connection->fd(), body))
            break;
        if (body[0] == uint8_t(Op::kPost))
            continue; // never answered, whatever it holds; the next request's answer tells
        std::vector<uint8_t> answer;
        if (ReadFrame(connection->fd(), answer, 10000) && answer.size() >= 4)
            continue;
        // The daemon may close a connection (a process over its share of connections, while
        // the daemon has not yet seen this process's earlier ones go); it must never leave a
        // request unanswered on a connection it keeps.
        if (!ClosedByPeer(connection->fd()))
            __builtin_trap();
        break;
    }
    // The daemon still serves a newcomer.
    if (Connection::Open() == nullptr)
        __builtin_trap();
    return 0;
}
