/*
 * Serves one emulated scanner to other processes over a Unix stream socket. Start takes over the
 * socket path, Run accepts connections and gives each admitted one a thread, and Serve on that
 * thread reads frames, whose first byte names the request, and passes them to Handle, Post or
 * Watch. The mutex lock_ guards the session list, claimer_ and the calls into the scanner, so
 * requests of different connections take turns. Handle, Post, State and EndSession expect the
 * caller to hold it; HoldsClaim takes it itself. An ending session sets done and writes to the
 * wake pipe, upon which Run joins its thread and closes its socket.
 */
#include "EmulatorServer.h"

#include "emulator/EmulatorBus.h"
#include "usb/DaemonRun.h"
#include "usb/EmulatorLink.h"
#include "usb/ScannerTransport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace fv::fvemu {

using usb::daemon::DeviceState;
using usb::daemon::Fault;
using usb::daemon::Op;
using usb::daemon::Packer;
using usb::daemon::Reply;
using usb::daemon::Unpacker;

namespace {

// How often a watching connection looks at the scanner's plug state.
constexpr int kWatchMillis = 50;

// A reply of the status alone, with no payload behind it.
Reply Status(int32_t status) {
    return {status, {}};
}

// The path has to fit sun_path together with its terminating zero, which the + 1 copies.
sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Whether a daemon answers on `path` already.
bool Answers(const std::string& path) {
    // A socket file whose daemon has died refuses the connection, so connect succeeds only while
    // somebody listens. The probe sends nothing and closes again at once.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_un address = Address(path);
    const bool answers =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

} // namespace

// One connection's record, owned by sessions_. Its thread runs Serve on it, and the descriptor is
// closed only after that thread is joined, so the number cannot be reused under a running thread.
// The link and postFailure are touched under lock_; the atomics are shared between the session's
// thread and Run without relying on it.
struct EmulatorServer::Session {
    int fd = -1;
    // The process at the other end, filled in when the connection is accepted; it counts towards
    // the limit per process and is reported as the claimer's.
    int32_t pid = 0;
    std::unique_ptr<usb::EmulatorLink> link;
    std::thread thread;
    // Set by the session's thread once it needs lock_ no more; from then on Run may join it.
    std::atomic<bool> done{false};
    std::atomic<bool> watching{false};
    // Set when Run shuts the connection down to make room: its thread may still be ending, but it
    // no longer counts towards the limits.
    std::atomic<bool> dropped{false};
    // The client named this protocol version (touched by the session's own thread only).
    bool greeted = false;
    // The failure of a posted write not yet reported to the client (kTransportOK: none); until
    // it is, nothing more of this connection's reaches the scanner.
    int32_t postFailure = usb::kTransportOK;
    // When the client last sent something (steady clock, milliseconds).
    std::atomic<int64_t> heard{0};
};

namespace {

// The steady clock keeps the order of the heard times right when the wall clock is changed.
int64_t NowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The order matters: a live daemon is looked for before the old socket is removed, otherwise a
// second start would take the path away from a running one.
std::unique_ptr<EmulatorServer> EmulatorServer::Start(std::string& error, Limits limits) {
    const std::optional<std::string> path = usb::daemon::SocketPath();
    if (!path) {
        error = "the user's runtime folder is missing or open to others";
        return nullptr;
    }
    if (Answers(*path)) {
        error = "an emulator daemon already serves " + *path;
        return nullptr;
    }
    // A socket left by a daemon that died: nobody answers on it any more.
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at this path is refused as not being a
    // socket, and its target is left alone.
    if (lstat(path->c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            error = *path + " is there and is not a socket";
            return nullptr;
        }
        unlink(path->c_str());
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(*path);
    // The mode is narrowed before listen, since no client can connect until the socket listens;
    // nobody gets in while the file still has the mode the umask gave it.
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path->c_str(), 0600) != 0 || listen(fd, 16) != 0) {
        // The message is built before close, which may change errno.
        error = "cannot serve " + *path + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    int wake[2];
    // Both ends are non-blocking: the drain loop in Run stops at an empty pipe instead of hanging,
    // and Wake returns at once when the pipe is full.
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(fd);
        unlink(path->c_str());
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique, hence the plain new.
    return std::unique_ptr<EmulatorServer>(new EmulatorServer(fd, wake[0], wake[1], *path, limits));
}

EmulatorServer::EmulatorServer(int listenFd, int wakeRead, int wakeWrite, std::string path,
                               Limits limits)
    : listenFd_(listenFd), wakeRead_(wakeRead), wakeWrite_(wakeWrite), path_(std::move(path)),
      limits_(limits) {}

// Run has to have returned before this starts, because the sessions are walked and joined here
// without the lock.
EmulatorServer::~EmulatorServer() {
    stopping_ = true;
    {
        // Shutting the sockets down ends the waits of the session threads. The lock is let go
        // before the joins, since each thread takes it once more in Serve to end its session and
        // would otherwise wait for ever.
        std::lock_guard<std::mutex> guard(lock_);
        for (auto& session : sessions_)
            shutdown(session->fd, SHUT_RDWR);
    }
    for (auto& session : sessions_) {
        if (session->thread.joinable())
            session->thread.join();
        close(session->fd);
    }
    sessions_.clear();
    // The pipe is closed after the joins, because an ending session still writes to it through
    // Wake.
    close(listenFd_);
    unlink(path_.c_str());
    close(wakeRead_);
    close(wakeWrite_);
}

// The flag is set before the wake-up, so that Run, once woken, finds it set.
void EmulatorServer::Stop() {
    stopping_ = true;
    Wake();
}

// The result may be ignored: when the pipe is full, the bytes already in it wake Run just as well.
void EmulatorServer::Wake() {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(wakeWrite_, &byte, 1);
}

// Each round waits for a connection, a wake-up or one second, then joins finished sessions and
// admits at most one new connection. An interrupted poll is no error; the round goes on and the
// flag is looked at again.
void EmulatorServer::Run() {
    while (!stopping_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 2, 1000) < 0 && errno != EINTR)
            break;
        char drain[64];
        // Reads away every waiting wake-up, so that several sessions ending together cost one
        // round.
        while (read(wakeRead_, drain, sizeof drain) > 0) {
        }
        // Finished sessions are joined and forgotten.
        {
            // Joining under the lock cannot deadlock: done is set only after the session's thread
            // has released lock_ for the last time.
            std::lock_guard<std::mutex> guard(lock_);
            for (auto it = sessions_.begin(); it != sessions_.end();) {
                if ((*it)->done) {
                    (*it)->thread.join();
                    close((*it)->fd);
                    it = sessions_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (stopping_ || !(fds[0].revents & POLLIN))
            continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        auto session = std::make_unique<Session>();
        session->fd = fd;
        session->heard = NowMillis();
        // Held to the end of the round, so that counting, making room and adding the session are
        // one step for the other threads.
        std::lock_guard<std::mutex> guard(lock_);
        if (!usb::daemon::PeerIsSameUser(fd, &session->pid)) {
            close(fd);
            continue;
        }
        // Full: the connection silent longest (never the claim's, never a watcher) makes room,
        // so that silent connections never keep a client out.
        const auto live = [](const auto& other) { return !other->done && !other->dropped; };
        // With 32 live connections, one holding the claim and one watching, the choice is among
        // the other 30, and the one with the smallest heard time goes. When none may go, the
        // newcomer is closed instead.
        if (size_t(std::count_if(sessions_.begin(), sessions_.end(), live)) >= kMaxConnections) {
            Session* quietest = nullptr;
            for (const auto& other : sessions_) {
                if (live(other) && other.get() != claimer_ && !other->watching &&
                    (!quietest || other->heard < quietest->heard))
                    quietest = other.get();
            }
            if (!quietest) {
                close(fd);
                continue;
            }
            // Marked before the shutdown, so that the count below leaves it out. A process with 8
            // live connections that has just lost one here counts 7 and is admitted under the
            // default limit.
            quietest->dropped = true;
            shutdown(quietest->fd, SHUT_RDWR);
        }
        // One process's connections (silent ones too) leave room for everyone else's.
        const size_t fromPeer =
            size_t(std::count_if(sessions_.begin(), sessions_.end(), [&](const auto& other) {
                return !other->done && !other->dropped && other->pid == session->pid;
            }));
        if (fromPeer >= limits_.perProcess) {
            close(fd);
            continue;
        }
        // The session lives on the heap, so this reference stays good after the move and when the
        // vector grows or erases others.
        Session& s = *session;
        sessions_.push_back(std::move(session));
        s.thread = std::thread([this, &s] { Serve(s); });
    }
}

// Must not be called with lock_ held, as the mutex is not recursive.
bool EmulatorServer::HoldsClaim(Session& session) {
    std::lock_guard<std::mutex> guard(lock_);
    return claimer_ == &session;
}

// Runs on the session's own thread until the client goes, idles too long, breaks the protocol or
// the server stops. The first request has to pass Greet, except kQuit; then kWatch turns the
// connection into a watcher for good, kPost gets no reply, and the rest is answered by Handle.
void EmulatorServer::Serve(Session& session) {
    // Each wait for a request is bounded: a silent connection would otherwise stay for ever.
    usb::daemon::FrameReader reader;
    // The request's bytes, kept apart from the reader's buffer while it is handled.
    std::vector<uint8_t> body;
    while (!stopping_) {
        const uint8_t* frame = nullptr;
        size_t size = 0;
        if (!reader.Next(session.fd, &frame, &size, limits_.idleMillis)) {
            // A connection without the claim that stays silent goes.
            if (reader.Silent() && !stopping_ && HoldsClaim(session))
                continue;
            break;
        }
        // An empty frame has no byte to name a request, and body[0] below needs one; it ends the
        // connection.
        if (stopping_ || size == 0)
            break;
        session.heard = NowMillis();
        body.assign(frame, frame + size);
        // Reading starts at byte 1, behind the request's own byte.
        Unpacker in(body, 1);
        const Op op = Op(body[0]);
        if (!session.greeted && op != Op::kQuit) {
            // Only a client of this protocol version is served; quitting needs none.
            if (!Greet(session, op, in))
                break;
            continue;
        }
        if (op == Op::kWatch) {
            // Set before the answer goes out, so that a client that has its answer is already
            // exempt from making room for others.
            session.watching = true;
            if (usb::daemon::WriteFrame(session.fd, Packer().U32(usb::kTransportOK).bytes))
                Watch(session);
            break;
        }
        if (op == Op::kPost) {
            std::lock_guard<std::mutex> guard(lock_);
            Post(session, in);
            continue; // no reply
        }
        Reply reply;
        {
            // The lock covers the request but not the writing of the reply, so a client slow to
            // read holds up nobody else.
            std::lock_guard<std::mutex> guard(lock_);
            reply = Handle(session, op, in);
        }
        // The status goes in front of the payload as four bytes in the same frame.
        const std::vector<uint8_t> status = Packer().U32(uint32_t(reply.status)).bytes;
        if (!usb::daemon::WriteFrame(session.fd, status.data(), status.size(),
                                     reply.payload.data(), reply.payload.size()))
            break;
        // The reply is written first, so that the client has its answer before stopping tears the
        // connections down.
        if (op == Op::kQuit) {
            Stop();
            break;
        }
    }
    {
        // Gives back the link and the claim however the loop ended, so that a client that vanished
        // does not keep the scanner.
        std::lock_guard<std::mutex> guard(lock_);
        EndSession(session);
    }
    // Has to come after the lock is released: Run joins while holding it, and would wait for a
    // thread that waits for the lock.
    session.done = true;
    Wake(); // the accept loop joins this thread
}

// The answer carries this daemon's version in either case, so a refused client can tell what it
// met. True only when the client was accepted and the answer was written; otherwise Serve ends the
// connection.
bool EmulatorServer::Greet(Session& session, Op op, Unpacker& in) {
    const uint32_t theirs = in.U32();
    const bool named = op == Op::kHello && in.ok() && in.Remaining() == 0;
    session.greeted = named && theirs == usb::daemon::kProtocolVersion;
    const std::vector<uint8_t> answer =
        Packer()
            .U32(uint32_t(session.greeted ? usb::kTransportOK : usb::kTransportBadArgument))
            .U32(usb::daemon::kProtocolVersion)
            .bytes;
    if (!session.greeted) {
        const std::string what = named ? "speaks protocol version " + std::to_string(theirs)
                                       : std::string("does not name its protocol version");
        std::fprintf(stderr,
                     "fvemu: refused a connection of process %d: it %s, this daemon version %u "
                     "(programs and fvemu have to come from one build)\n",
                     int(session.pid), what.c_str(), unsigned(usb::daemon::kProtocolVersion));
    }
    return usb::daemon::WriteFrame(session.fd, answer) && session.greeted;
}

// The first failure sticks. If the second of three posted writes fails, the third is dropped and
// the next kBulkRead, say, answers with the second's status. A malformed write or one without a
// claim is recorded the same way, as there is no reply to carry it.
void EmulatorServer::Post(Session& session, Unpacker& in) {
    usb::daemon::DecodedPost posted;
    const bool valid = posted.Decode(in);
    if (session.postFailure != usb::kTransportOK)
        return; // dropped: an earlier one failed
    if (!valid)
        session.postFailure = usb::kTransportBadArgument;
    else if (!session.link)
        session.postFailure = usb::kTransportNoDevice;
    else
        session.postFailure = session.link->Post(posted.write());
}

// Serves both kRelease and the end of a connection, so it may run twice for one session, the
// second time without effect. An unreported post failure is forgotten, and claimer_ is cleared
// only if it is this session, leaving another's claim alone.
void EmulatorServer::EndSession(Session& session) {
    session.postFailure = usb::kTransportOK;
    session.link.reset();
    if (claimer_ == &session)
        claimer_ = nullptr;
}

DeviceState EmulatorServer::State() {
    DeviceState state;
    const auto device = emulator::EmulatorBus::Instance().Device();
    if (device) {
        state.plugged = device->Plugged();
        state.plugCount = device->PlugCount();
        state.buttonReads = uint32_t(device->ButtonReads());
    }
    // claimed can be true only with claimer_ set, which makes reading its pid on the next line
    // valid.
    state.claimed = claimer_ != nullptr && emulator::EmulatorBus::Instance().IsClaimed();
    state.claimerPid = state.claimed ? claimer_->pid : 0;
    return state;
}

// Carries out one request and returns its status and payload. Arguments are checked before the
// scanner is touched. Presses, plugging, faults and the state go to the device itself and need no
// claim, while transfers go through the session's link.
Reply EmulatorServer::Handle(Session& session, Op op, Unpacker& in) {
    const auto device = emulator::EmulatorBus::Instance().Device();
    // The failure is taken out as it is reported, so the request after this one goes through
    // again. Requests such as kPress or kState pass by and leave it pending.
    switch (op) {
    case Op::kControl:
    case Op::kControls:
    case Op::kBulkRead:
    case Op::kBulkWrite:
    case Op::kRun:
        // The first request to the scanner with a reply after a failed posted write answers
        // for it, and sends nothing.
        if (const int32_t failure = std::exchange(session.postFailure, usb::kTransportOK);
            failure != usb::kTransportOK)
            return Status(failure);
        break;
    default:
        break;
    }
    switch (op) {
    case Op::kClaim: {
        const uint16_t vendor = in.U16(), product = in.U16();
        if (!in.ok())
            return Status(usb::kTransportBadArgument);
        // The session's own link goes first, so that claiming again on the same connection does
        // not meet its own claim. A failure left over from the earlier claim goes with it.
        session.link.reset();
        session.postFailure = usb::kTransportOK;
        int opened = usb::kTransportNoDevice;
        session.link = usb::EmulatorLink::Open(vendor, product, &opened);
        if (!session.link) // another connection's claim answers busy, no scanner answers so
            return Status(opened == usb::kTransportBusy ? usb::kTransportBusy
                                                        : usb::kTransportNoDevice);
        claimer_ = &session;
        return Status(usb::kTransportOK);
    }
    case Op::kRelease:
        EndSession(session);
        return Status(usb::kTransportOK);
    case Op::kControl: {
        // Declarators are evaluated from left to right, so the fields are read in the order they
        // have in the frame.
        const uint8_t type = in.U8(), request = in.U8();
        const uint16_t value = in.U16(), index = in.U16(), length = in.U16();
        // The top bit of a USB request type gives the direction. Type 0x40 with length 8 must be
        // followed by exactly 8 bytes to send; type 0xC0 with length 2 brings none and asks for 2.
        const bool deviceToHost = (type & 0x80) != 0;
        if (!in.ok() || (!deviceToHost && in.Remaining() != length))
            return Status(usb::kTransportBadArgument);
        if (!session.link)
            return Status(usb::kTransportNoDevice);
        std::vector<uint8_t> data(length);
        if (!deviceToHost && length > 0)
            std::memcpy(data.data(), in.Here(), length);
        const int status = session.link->Control(type, request, value, index, length, data.data());
        // Only a successful read has data to return.
        if (!deviceToHost || status != usb::kTransportOK)
            data.clear();
        return {status, std::move(data)};
    }
    case Op::kControls: {
        // Every request is read and checked before the first goes to the scanner.
        struct Request {
            uint8_t type, request;
            uint16_t value, index, length;
            const uint8_t* out;
        };
        const uint8_t count = in.U8();
        if (!in.ok() || count == 0 || count > usb::kMaxCommands)
            return Status(usb::kTransportBadArgument);
        std::vector<Request> requests(count);
        for (Request& r : requests) {
            r.type = in.U8();
            r.request = in.U8();
            r.value = in.U16();
            r.index = in.U16();
            r.length = in.U16();
            // Points into the request's bytes, which Serve keeps unchanged until the reply is
            // made. For a read it is never used, and nothing is skipped.
            r.out = in.Here();
            if (!(r.type & 0x80) && !in.Skip(r.length))
                return Status(usb::kTransportBadArgument);
        }
        if (!in.ok() || in.Remaining() != 0)
            return Status(usb::kTransportBadArgument);
        if (!session.link)
            return Status(usb::kTransportNoDevice);
        // Byte 0 counts the requests that succeeded, and the data of the reads follows in order.
        // If the first of three reads 2 bytes, the second writes and the third fails, the answer
        // is 2 and those 2 bytes, with the third's status.
        std::vector<uint8_t> answer{0};
        std::vector<uint8_t> data;
        int status = usb::kTransportOK;
        for (const Request& r : requests) {
            const bool deviceToHost = (r.type & 0x80) != 0;
            // Refilled with zeros for each request, so nothing of the one before shows through.
            data.assign(r.length, 0);
            if (!deviceToHost && r.length > 0)
                std::memcpy(data.data(), r.out, r.length);
            status = session.link->Control(r.type, r.request, r.value, r.index, r.length,
                                           data.data());
            if (status != usb::kTransportOK)
                break;
            ++answer[0];
            if (deviceToHost)
                answer.insert(answer.end(), data.begin(), data.end());
        }
        return {status, std::move(answer)};
    }
    case Op::kBulkRead: {
        const uint32_t length = in.U32();
        // Keeps the reply, with the status in front of the data, within the frame limit, and
        // bounds the buffer before it is allocated.
        if (!in.ok() || length > usb::daemon::kMaxFrame - 16)
            return Status(usb::kTransportBadArgument);
        if (!session.link)
            return Status(usb::kTransportNoDevice);
        std::vector<uint8_t> data(length);
        const int status = session.link->BulkRead(data.data(), length);
        if (status != usb::kTransportOK)
            data.clear();
        return {status, std::move(data)};
    }
    case Op::kBulkWrite:
        if (!session.link)
            return Status(usb::kTransportNoDevice);
        // There is no length field: whatever follows the request's byte is the data.
        return Status(session.link->BulkWrite(in.Here(), uint32_t(in.Remaining())));
    case Op::kPress: {
        const uint8_t buttons = in.U8();
        const uint64_t micros = in.U64();
        if (!in.ok() || buttons > 0x0F)
            return Status(usb::kTransportBadArgument);
        if (!device)
            return Status(usb::kTransportNoDevice);
        // No buttons means letting go, whatever the duration. Otherwise a duration of 0 stands for
        // kHeld, and 200000 presses for 0.2 seconds.
        if (buttons == 0)
            device->ReleaseButtons();
        else
            device->PressButtons(buttons, micros == 0 ? emulator::ButtonPress::kHeld : micros);
        return Status(usb::kTransportOK);
    }
    case Op::kPlug:
        // Without a device, plugging and unplugging do nothing and still answer kTransportOK,
        // whereas kPress answers kTransportNoDevice.
        if (device)
            device->SetPlugged(true);
        return Status(usb::kTransportOK);
    case Op::kUnplug:
        if (device)
            device->SetPlugged(false);
        return Status(usb::kTransportOK);
    case Op::kState:
        return {usb::kTransportOK, usb::daemon::EncodeState(State())};
    case Op::kFault: {
        const uint8_t fault = in.U8();
        const bool on = in.U8() != 0;
        // Checked after both reads, so a frame without the on byte is refused rather than taken as
        // off.
        if (!in.ok() || !device)
            return Status(usb::kTransportBadArgument);
        switch (Fault(fault)) {
        case Fault::kCarriageLocked:
            device->SetCarriageLocked(on);
            break;
        case Fault::kDataNeverComes:
            device->SetDataNeverComes(on);
            break;
        case Fault::kMotorNeverStops:
            device->SetMotorNeverStops(on);
            break;
        case Fault::kFilmAdapterAbsent:
            // The fault is the adapter's absence, so switching it on detaches the adapter.
            device->SetFilmAdapterAttached(!on);
            break;
        default:
            return Status(usb::kTransportBadArgument);
        }
        return Status(usb::kTransportOK);
    }
    case Op::kRun: {
        usb::daemon::DecodedRun decoded;
        if (!decoded.Decode(in))
            return Status(usb::kTransportBadArgument);
        if (!session.link)
            return Status(usb::kTransportNoDevice);
        const int status = session.link->Run(decoded.run());
        // The answer is built from the status and sent even when the run failed, unlike kControl
        // and kBulkRead, whose data is dropped then.
        return {status, decoded.Answer(status)};
    }
    case Op::kQuit:
        // Only the answer is made here; Serve stops the server once it is written.
        return Status(usb::kTransportOK);
    case Op::kHello: // once only, and before everything else
    case Op::kWatch:
    case Op::kPost: // served by Post
        break;
    }
    // Also reached by a byte that matches no request, since Serve casts the byte unchecked and the
    // switch has no default.
    return Status(usb::kTransportBadArgument);
}

// Sends a frame when the plug state changes, until the client goes. The state on entry is only the
// starting point and is not sent, so a client that wants it asks with kState on another
// connection.
void EmulatorServer::Watch(Session& session) {
    DeviceState last;
    {
        std::lock_guard<std::mutex> guard(lock_);
        last = State();
    }
    while (!stopping_) {
        // The poll is both the pause between two looks and the watch on the client: 0 means the
        // time passed quietly, while data, a hang-up or an error ends the watch.
        pollfd p{session.fd, POLLIN, 0};
        if (poll(&p, 1, kWatchMillis) != 0)
            return; // the watcher went away (it sends nothing after asking to watch)
        DeviceState now;
        {
            std::lock_guard<std::mutex> guard(lock_);
            now = State();
        }
        // The count is compared as well, because an unplug and replug between two looks leaves
        // plugged as it was. Changes of the claim or the button reads send nothing by themselves,
        // but the frame carries the whole state.
        if (now.plugged != last.plugged || now.plugCount != last.plugCount) {
            last = now;
            std::vector<uint8_t> frame = Packer().U32(usb::kTransportOK).bytes;
            const std::vector<uint8_t> state = usb::daemon::EncodeState(now);
            frame.insert(frame.end(), state.begin(), state.end());
            if (!usb::daemon::WriteFrame(session.fd, frame))
                return;
        }
    }
}

} // namespace fv::fvemu
