#include "toolbox/AEChannel.h"

#include "toolbox/Clock.h"
#include "toolbox/EventQueue.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Processes.h"
#include "toolbox/Timer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fv::appleevents {
namespace {

constexpr const char* kChannelFolder = "quelmora-events";
// Connections still sending their event, in all and from one process, and received events not
// yet handled (beyond these the oldest is dropped: its high-level event may have been flushed
// from the queue), so that peers cannot make the receiver hold without bound. A connection
// beyond a limit takes the place of the one that has been silent longest, so that silent
// connections never keep a sender out; one silent for kIdleMillis goes in any case (a sender
// writes its whole event at once).
constexpr size_t kMaxConnections = 16;
constexpr size_t kMaxPerPeer = 4;
constexpr int kIdleMillis = 5000;
constexpr size_t kMaxPending = 64;
constexpr int kListenBacklog = 16;
// How long a receiver tries to hand its reply to a slow reader, in milliseconds.
constexpr int kReplyWriteMillis = 2000;
// While the clock is simulated, each tick of waiting for a reply gives the peer this long on
// the real clock to answer.
constexpr int kSimulatedTickPollMillis = 1;
constexpr size_t kReadChunk = 16384;

std::optional<std::string> ChannelPath(pid_t pid) {
    std::optional<std::string> folder = fv::processes::PrivateRuntimeFolder(kChannelFolder);
    if (!folder)
        return std::nullopt;
    std::string path = *folder + "/" + std::to_string(pid);
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return std::nullopt;
    return path;
}

sockaddr_un SocketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

std::optional<ucred> PeerCredentials(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return std::nullopt;
    return cred;
}

// Writes everything, waiting for room at most until `deadlineMillis` of real time passes.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes, int deadlineMillis) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, deadlineMillis) <= 0)
            return false;
    }
    return true;
}

// An event has a class and an id to be dispatched by.
bool HasEventKeys(const AEValue& event) {
    for (AEKeyword key : {keyEventClassAttr, keyEventIDAttr}) {
        const AEItem* item = FindKey(event.attributes, key);
        if (!item || item->value.bytes.size() != 4)
            return false;
    }
    return true;
}

uint32_t AttributeCode(const AEValue& event, AEKeyword key) {
    uint32_t code = 0;
    std::memcpy(&code, FindKey(event.attributes, key)->value.bytes.data(), 4);
    return code;
}

class Receiver;

struct ChannelState {
    std::mutex mutex;
    pid_t owner = 0;
    std::unique_ptr<Receiver> receiver;
    std::deque<ReceivedEvent> pending;
    uint32_t nextSequence = 1;
};

ChannelState& State() {
    static ChannelState* state = new ChannelState;
    return *state;
}

// The channel closes when the process ends normally, taking its socket away.
struct CloseAtExit {
    ~CloseAtExit() { CloseChannel(); }
} gCloseAtExit;

// The listening socket and the thread that reads what comes in.
class Receiver {
public:
    static std::unique_ptr<Receiver> Open(OSErr& err);
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        UniqueFd fd;
        pid_t pid = 0;
        MessageReader reader;
        Clock::time_point heard; // when it connected or last sent something
    };

    Receiver(std::string path, UniqueFd listener, UniqueFd wakeRead, UniqueFd wakeWrite)
        : path_(std::move(path)), listener_(std::move(listener)), wakeRead_(std::move(wakeRead)),
          wakeWrite_(std::move(wakeWrite)) {}

    void Run();
    void Accept();
    // Makes room for one more connection of `pid`: drops the longest silent of that process's
    // when it has its share, or of all when the receiver is full.
    void MakeRoomFor(pid_t pid);
    // Milliseconds until the next connection's idle limit, for the poll; -1 when none is open.
    int NextIdleMillis() const;
    // Reads what the connection sent; false when it is finished with (handed over or dropped).
    bool ReadFrom(Connection& connection);
    void HandOver(Connection& connection);

    std::string path_;
    UniqueFd listener_;
    UniqueFd wakeRead_;
    UniqueFd wakeWrite_;
    std::vector<Connection> connections_;
    std::thread thread_;
};

std::unique_ptr<Receiver> Receiver::Open(OSErr& err) {
    // The process must be in the registry for senders to find it.
    ProcessSerialNumber self{};
    GetCurrentProcess(&self);
    std::optional<std::string> path = ChannelPath(getpid());
    if (!path) {
        err = permErr;
        return nullptr;
    }
    err = ioErr;
    UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.valid())
        return nullptr;
    // A socket left by an earlier process with the same id; the folder is ours alone.
    unlink(path->c_str());
    sockaddr_un address = SocketAddress(*path);
    if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return nullptr;
    int wake[2];
    if (listen(listener.get(), kListenBacklog) != 0 || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        unlink(path->c_str());
        return nullptr;
    }
    std::unique_ptr<Receiver> receiver(
        new Receiver(*path, std::move(listener), UniqueFd(wake[0]), UniqueFd(wake[1])));
    receiver->thread_ = std::thread([r = receiver.get()] { r->Run(); });
    err = noErr;
    return receiver;
}

Receiver::~Receiver() {
    const char stop = 1;
    (void)!write(wakeWrite_.get(), &stop, 1);
    if (thread_.joinable())
        thread_.join();
    unlink(path_.c_str());
}

void Receiver::Run() {
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({wakeRead_.get(), POLLIN, 0});
        fds.push_back({listener_.get(), POLLIN, 0});
        for (const Connection& c : connections_)
            fds.push_back({c.fd.get(), POLLIN, 0});
        if (poll(fds.data(), nfds_t(fds.size()), NextIdleMillis()) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        // Connections in the order they came, so that events are posted in that order; before
        // Accept, while the poll list still matches them. One silent too long is dropped.
        const Clock::time_point now = Clock::now();
        std::vector<Connection> open;
        for (size_t i = 0; i < connections_.size(); ++i) {
            Connection& c = connections_[i];
            if (fds[i + 2].revents) {
                c.heard = now;
                if (!ReadFrom(c))
                    continue;
            } else if (now - c.heard >= std::chrono::milliseconds(kIdleMillis)) {
                continue;
            }
            open.push_back(std::move(c));
        }
        connections_.swap(open);
        if (fds[1].revents & POLLIN)
            Accept();
    }
}

int Receiver::NextIdleMillis() const {
    if (connections_.empty())
        return -1;
    Clock::time_point oldest = connections_.front().heard;
    for (const Connection& c : connections_)
        oldest = std::min(oldest, c.heard);
    const auto left = oldest + std::chrono::milliseconds(kIdleMillis) - Clock::now();
    return int(std::clamp<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0,
                                   kIdleMillis));
}

void Receiver::MakeRoomFor(pid_t pid) {
    const auto fromPeer = [pid](const Connection& c) { return c.pid == pid; };
    const bool peerFull =
        size_t(std::count_if(connections_.begin(), connections_.end(), fromPeer)) >= kMaxPerPeer;
    if (!peerFull && connections_.size() < kMaxConnections)
        return;
    auto quietest = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if ((!peerFull || fromPeer(*it)) &&
            (quietest == connections_.end() || it->heard < quietest->heard))
            quietest = it;
    }
    if (quietest != connections_.end())
        connections_.erase(quietest);
}

void Receiver::Accept() {
    // Everything waiting to connect, so that a burst of connections is not left in the queue.
    for (int round = 0; round < kListenBacklog; ++round) {
        UniqueFd fd(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd.valid())
            return;
        std::optional<ucred> cred = PeerCredentials(fd.get());
        if (!cred || !PeerAllowed(cred->uid))
            continue;
        MakeRoomFor(cred->pid);
        connections_.push_back({std::move(fd), cred->pid, {}, Clock::now()});
    }
}

bool Receiver::ReadFrom(Connection& connection) {
    std::array<uint8_t, kReadChunk> buffer{};
    ssize_t n = recv(connection.fd.get(), buffer.data(), buffer.size(), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return true;
    if (n <= 0)
        return false;
    switch (connection.reader.Feed({buffer.data(), size_t(n)})) {
    case MessageReader::State::Incomplete:
        return true;
    case MessageReader::State::Damaged:
        return false;
    case MessageReader::State::Complete:
        HandOver(connection);
        return false;
    }
    return false;
}

void Receiver::HandOver(Connection& connection) {
    MessageKind kind{};
    AEValue event;
    if (connection.reader.Decode(kind, event) != noErr || kind == MessageKind::Reply ||
        !HasEventKeys(event))
        return;
    PutKey(event.attributes, keyOriginalAddressAttr, ProcessAddress({UInt32(connection.pid), 0}));
    const AEEventClass eventClass = AttributeCode(event, keyEventClassAttr);
    const AEEventID eventID = AttributeCode(event, keyEventIDAttr);

    ChannelState& state = State();
    uint32_t sequence = 0;
    {
        std::lock_guard lock(state.mutex);
        if (state.pending.size() >= kMaxPending)
            state.pending.pop_front();
        sequence = state.nextSequence++;
        ReceivedEvent received;
        received.sequence = sequence;
        received.event = std::move(event);
        if (kind == MessageKind::EventWantingReply)
            received.replyTo = std::move(connection.fd);
        state.pending.push_back(std::move(received));
    }
    EventRef posted = nullptr;
    if (CreateEvent(nullptr, kEventClassAppleEvent, kEventAppleEvent, 0, kEventAttributeNone,
                    &posted) != noErr)
        return;
    SetEventParameter(posted, kEventParamAEEventClass, typeType, 4, &eventClass);
    SetEventParameter(posted, kEventParamAEEventID, typeType, 4, &eventID);
    SetEventParameter(posted, kEventParamReceivedEvent, typeUInt32, 4, &sequence);
    PostEventToQueue(GetMainEventQueue(), posted, kEventPriorityStandard);
    ReleaseEvent(posted);
}

// Connects to the channel of `pid` and makes sure that process holds it.
OSErr Connect(pid_t pid, UniqueFd& out) {
    std::optional<std::string> path = ChannelPath(pid);
    if (!path)
        return connectionInvalid;
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid())
        return connectionInvalid;
    sockaddr_un address = SocketAddress(*path);
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return connectionInvalid;
    std::optional<ucred> cred = PeerCredentials(fd.get());
    if (!cred || !ReceiverAllowed(cred->uid, cred->pid, pid))
        return connectionInvalid;
    out = std::move(fd);
    return noErr;
}

OSErr AwaitReply(int fd, std::optional<uint64_t> timeoutMicros, AEValue& reply) {
    const uint64_t tick = TicksToMicros(1);
    std::optional<uint64_t> deadline;
    if (timeoutMicros)
        deadline = fv::clock::NowMicros() + *timeoutMicros;
    MessageReader reader;
    std::array<uint8_t, kReadChunk> buffer{};
    for (;;) {
        const uint64_t now = fv::clock::NowMicros();
        if (deadline && now >= *deadline)
            return errAETimeout;
        int waitMillis = -1;
        if (fv::clock::IsSimulated())
            waitMillis = kSimulatedTickPollMillis;
        else if (deadline)
            waitMillis = int(std::min<uint64_t>((*deadline - now + 999) / 1000, 1000));
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, waitMillis);
        if (ready < 0 && errno != EINTR)
            return connectionInvalid;
        if (ready <= 0) {
            if (fv::clock::IsSimulated())
                fv::clock::WaitMicros(tick);
            continue;
        }
        ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (n <= 0)
            return connectionInvalid;
        switch (reader.Feed({buffer.data(), size_t(n)})) {
        case MessageReader::State::Incomplete:
            continue;
        case MessageReader::State::Damaged:
            return errAECorruptData;
        case MessageReader::State::Complete: {
            MessageKind kind{};
            if (reader.Decode(kind, reply) != noErr || kind != MessageKind::Reply)
                return errAECorruptData;
            return noErr;
        }
        }
    }
}

} // namespace

UniqueFd::~UniqueFd() {
    if (fd_ >= 0)
        close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

bool PeerAllowed(uid_t peerUid) {
    return peerUid == geteuid();
}

bool ReceiverAllowed(uid_t receiverUid, pid_t receiverPid, pid_t targetPid) {
    return receiverUid == geteuid() && receiverPid == targetPid;
}

OSErr DeliverMessage(pid_t pid, const std::vector<uint8_t>& message, bool wantReply,
                     std::optional<uint64_t> timeoutMicros, AEValue& reply) {
    UniqueFd fd;
    if (OSErr err = Connect(pid, fd); err != noErr)
        return err;
    if (!WriteAll(fd.get(), message, kReplyWriteMillis))
        return connectionInvalid;
    if (!wantReply)
        return noErr;
    return AwaitReply(fd.get(), timeoutMicros, reply);
}

OSErr OpenChannel() {
    ChannelState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.owner != getpid()) {
        // Inherited from the parent of a fork: its thread does not run in this process.
        (void)state.receiver.release();
        state.pending.clear();
        state.owner = getpid();
    }
    if (state.receiver)
        return noErr;
    OSErr err = noErr;
    state.receiver = Receiver::Open(err);
    return err;
}

void CloseChannel() {
    ChannelState& state = State();
    std::unique_ptr<Receiver> receiver;
    std::deque<ReceivedEvent> dropped;
    {
        std::lock_guard lock(state.mutex);
        if (state.owner != getpid())
            return;
        receiver = std::move(state.receiver);
        dropped.swap(state.pending);
    }
    // The thread may be handing an event over: it takes the lock, so stop it unlocked.
    receiver.reset();
    std::lock_guard lock(state.mutex);
    state.pending.clear();
}

std::optional<ReceivedEvent> TakeReceivedEvent(uint32_t sequence) {
    ChannelState& state = State();
    std::lock_guard lock(state.mutex);
    auto it = std::find_if(state.pending.begin(), state.pending.end(),
                           [sequence](const ReceivedEvent& e) { return e.sequence == sequence; });
    if (it == state.pending.end())
        return std::nullopt;
    ReceivedEvent received = std::move(*it);
    state.pending.erase(it);
    return received;
}

std::optional<ReceivedEvent> TakeReceivedEvent(AEEventClass eventClass, AEEventID eventID) {
    ChannelState& state = State();
    std::lock_guard lock(state.mutex);
    auto it = std::find_if(state.pending.begin(), state.pending.end(), [&](const ReceivedEvent& e) {
        return AttributeCode(e.event, keyEventClassAttr) == eventClass &&
               AttributeCode(e.event, keyEventIDAttr) == eventID;
    });
    if (it == state.pending.end())
        return std::nullopt;
    ReceivedEvent received = std::move(*it);
    state.pending.erase(it);
    return received;
}

void SendReply(ReceivedEvent& received, const AEValue& reply) {
    if (!received.replyTo.valid())
        return;
    WriteAll(received.replyTo.get(), EncodeMessage(MessageKind::Reply, reply), kReplyWriteMillis);
    received.replyTo = UniqueFd();
}

} // namespace fv::appleevents
