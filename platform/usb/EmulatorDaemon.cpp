#include "usb/EmulatorDaemon.h"

#include "toolbox/Processes.h"
#include "usb/ScannerTransport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace fv::usb::daemon {

Packer& Packer::U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
}

Packer& Packer::U16(uint16_t v) {
    return U8(uint8_t(v)).U8(uint8_t(v >> 8));
}

Packer& Packer::U32(uint32_t v) {
    return U16(uint16_t(v)).U16(uint16_t(v >> 16));
}

Packer& Packer::U64(uint64_t v) {
    return U32(uint32_t(v)).U32(uint32_t(v >> 32));
}

Packer& Packer::Bytes(const uint8_t* data, size_t size) {
    if (size > 0)
        bytes.insert(bytes.end(), data, data + size);
    return *this;
}

bool Unpacker::Take(size_t n) {
    if (!ok_ || bytes_.size() - at_ < n) {
        ok_ = false;
        return false;
    }
    return true;
}

bool Unpacker::Skip(size_t n) {
    if (!Take(n))
        return false;
    at_ += n;
    return true;
}

uint8_t Unpacker::U8() {
    if (!Take(1))
        return 0;
    return bytes_[at_++];
}

uint16_t Unpacker::U16() {
    const uint16_t low = U8();
    return uint16_t(low | uint16_t(U8()) << 8);
}

uint32_t Unpacker::U32() {
    const uint32_t low = U16();
    return low | uint32_t(U16()) << 16;
}

uint64_t Unpacker::U64() {
    const uint64_t low = U32();
    return low | uint64_t(U32()) << 32;
}

std::vector<uint8_t> EncodeState(const DeviceState& state) {
    return Packer()
        .U8(state.plugged)
        .U8(state.claimed)
        .U32(uint32_t(state.claimerPid))
        .U32(state.plugCount)
        .U32(state.buttonReads)
        .bytes;
}

std::optional<DeviceState> DecodeState(const std::vector<uint8_t>& payload) {
    Unpacker in(payload);
    DeviceState state;
    state.plugged = in.U8() != 0;
    state.claimed = in.U8() != 0;
    state.claimerPid = int32_t(in.U32());
    state.plugCount = in.U32();
    state.buttonReads = in.U32();
    if (!in.ok() || in.Remaining() != 0)
        return std::nullopt;
    return state;
}

namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Reads exactly `size` bytes; every wait for more is bounded by `timeoutMillis`. What has
// already come is taken without waiting: a frame's body mostly arrives with its length, and a
// poll before every read would double the system calls of each request.
bool ReadAll(int fd, uint8_t* data, size_t size, int timeoutMillis) {
    while (size > 0) {
        const ssize_t n = recv(fd, data, size, MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= size_t(n);
            continue;
        }
        if (n == 0)
            return false; // closed
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMillis);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
    }
    return true;
}

} // namespace

bool WriteFrame(int fd, const std::vector<uint8_t>& body) {
    if (body.size() > kMaxFrame)
        return false;
    std::vector<uint8_t> frame = Packer().U32(uint32_t(body.size())).bytes;
    frame.insert(frame.end(), body.begin(), body.end());
    return WriteAll(fd, frame.data(), frame.size());
}

bool ReadFrame(int fd, std::vector<uint8_t>& body, int timeoutMillis) {
    std::vector<uint8_t> head(4);
    if (!ReadAll(fd, head.data(), head.size(), timeoutMillis))
        return false;
    const uint32_t length = Unpacker(head).U32();
    if (length > kMaxFrame)
        return false;
    // The announced length is only a promise: memory is taken as the data comes, at most
    // doubling what already arrived, so that a frame announcing megabytes and sending nothing
    // costs nothing.
    body.clear();
    body.shrink_to_fit();
    size_t done = 0;
    while (done < length) {
        const size_t step = std::min<size_t>(length - done, std::max<size_t>(done, kFrameStep));
        body.resize(done + step);
        if (!ReadAll(fd, body.data() + done, step, timeoutMillis))
            return false;
        done += step;
    }
    return true;
}

bool WriteFrame(int fd, const uint8_t* head, size_t headSize, const uint8_t* tail,
                size_t tailSize) {
    const size_t bodySize = headSize + tailSize;
    if (bodySize > kMaxFrame)
        return false;
    uint8_t length[4];
    for (int i = 0; i < 4; ++i)
        length[i] = uint8_t(bodySize >> (8 * i));
    iovec parts[3] = {{length, sizeof length},
                      {const_cast<uint8_t*>(head), headSize},
                      {const_cast<uint8_t*>(tail), tailSize}};
    size_t count = tailSize > 0 ? 3 : headSize > 0 ? 2 : 1;
    iovec* next = parts;
    while (count > 0) {
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = count;
        ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A part sent in part: the rest goes in the next call.
        while (count > 0 && size_t(n) >= next->iov_len) {
            n -= ssize_t(next->iov_len);
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<uint8_t*>(next->iov_base) + n;
            next->iov_len -= size_t(n);
        }
    }
    return true;
}

namespace {

uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

bool FrameReader::HasFrame() const {
    return end_ - start_ >= 4 && end_ - start_ - 4 >= LoadLE32(buffer_.data() + start_);
}

bool FrameReader::Fill(int fd, int timeoutMillis) {
    const auto waitStart = std::chrono::steady_clock::now();
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int left = timeoutMillis;
        if (timeoutMillis > 0) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - waitStart)
                                    .count();
            left = int(std::max<int64_t>(0, timeoutMillis - waited));
        }
        const int ready = poll(&p, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            // Silent past the wait's limit: a peer that sent nothing of a frame may be asked again.
            silent_ = end_ == 0;
            return false;
        }
        if (ready < 0)
            return false;
        const ssize_t n = recv(fd, buffer_.data() + end_, buffer_.size() - end_, MSG_DONTWAIT);
        if (n > 0) {
            end_ += size_t(n);
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return false; // closed or broken
    }
}

bool FrameReader::Next(int fd, const uint8_t** body, size_t* size, int timeoutMillis) {
    silent_ = false;
    // The frame handed out last goes; whatever came after it moves to the front.
    const size_t kept = end_ - start_;
    if (start_ > 0 && kept > 0)
        std::memmove(buffer_.data(), buffer_.data() + start_, kept);
    start_ = 0;
    end_ = kept;
    // A buffer grown for a big frame is given back once nothing big is in it.
    if (buffer_.size() > kFrameStep && kept <= kFrameStep) {
        buffer_.resize(kFrameStep);
        buffer_.shrink_to_fit();
    }
    if (buffer_.size() < kFrameStep)
        buffer_.resize(kFrameStep);
    while (end_ < 4) {
        if (!Fill(fd, timeoutMillis))
            return false;
    }
    const uint32_t length = LoadLE32(buffer_.data());
    if (length > kMaxFrame)
        return false;
    const size_t whole = 4 + size_t(length);
    while (end_ < whole) {
        // The announced length is only a promise: the buffer grows as the data comes, at most
        // doubling what already arrived.
        if (end_ == buffer_.size())
            buffer_.resize(std::min(whole, 2 * buffer_.size()));
        if (!Fill(fd, timeoutMillis))
            return false;
    }
    *body = buffer_.data() + 4;
    *size = length;
    start_ = whole;
    return true;
}

bool SetSendTimeout(int fd, int timeoutMillis) {
    timeval limit{};
    if (timeoutMillis > 0) {
        limit.tv_sec = timeoutMillis / 1000;
        limit.tv_usec = (timeoutMillis % 1000) * 1000;
    } else if (timeoutMillis == 0) {
        limit.tv_usec = 1; // zero would mean no limit
    }
    return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

std::optional<std::string> SocketPath() {
    std::optional<std::string> folder = fv::processes::PrivateRuntimeFolder("fvemu");
    if (!folder)
        return std::nullopt;
    std::string path = *folder + "/socket";
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return std::nullopt;
    return path;
}

bool PeerIsSameUser(int fd, int32_t* pid) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return false;
    if (pid)
        *pid = cred.pid;
    return cred.uid == geteuid();
}

std::unique_ptr<Connection> Connection::Open(std::string* refusal, Version version) {
    if (refusal)
        refusal->clear();
    const std::optional<std::string> path = SocketPath();
    if (!path)
        return nullptr;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->c_str(), path->size() + 1);
    // A daemon that stops taking requests is given up as one that stops answering: a posted
    // write sends without reading, so its send has a bound of its own.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !PeerIsSameUser(fd) || !SetSendTimeout(fd, kAnswerTimeoutMillis)) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<Connection> connection(new Connection(fd));
    if (version == Version::kAny)
        return connection;
    const Reply hello = connection->Call(Op::kHello, Packer().U32(kProtocolVersion).bytes);
    Unpacker in(hello.payload);
    const uint32_t theirs = in.U32();
    const bool named = in.ok() && in.Remaining() == 0;
    if (hello.status == kTransportOK && named && theirs == kProtocolVersion)
        return connection;
    // A daemon that answered, in a language of its own.
    if (refusal && (hello.status == kTransportBadArgument || hello.status == kTransportOK)) {
        const std::string what =
            named ? "speaks protocol version " + std::to_string(theirs)
                  : std::string("is of a build from before protocol versions");
        *refusal = "the emulator daemon running " + what + ", this program version " +
                   std::to_string(kProtocolVersion) +
                   ": end it with \"fvemu quit\" and start the fvemu of this program's build";
    }
    return nullptr;
}

Connection::~Connection() {
    if (fd_ >= 0)
        close(fd_);
}

bool Connection::NextFrame(const uint8_t** body, size_t* size) {
    if (reader_.Next(fd_, body, size, kAnswerTimeoutMillis) && *size >= 4)
        return true;
    // A peer that closed leaves the socket readable; one that is silent does not.
    pollfd p{fd_, POLLIN, 0};
    broken_ = poll(&p, 1, 0) > 0 ? kTransportNoDevice : kTransportTimeout;
    return false;
}

bool Connection::SendFrame(Op op, const std::vector<uint8_t>& payload) {
    if (broken_ != 0)
        return false;
    const uint8_t code = uint8_t(op);
    errno = 0;
    if (WriteFrame(fd_, &code, 1, payload.data(), payload.size()))
        return true;
    // A send that found no room for the whole wait: the daemon takes nothing any more.
    broken_ = errno == EAGAIN || errno == EWOULDBLOCK ? kTransportTimeout : kTransportNoDevice;
    return false;
}

Reply Connection::Call(Op op, const std::vector<uint8_t>& payload) {
    const uint8_t* body = nullptr;
    size_t size = 0;
    if (!SendFrame(op, payload) || !NextFrame(&body, &size))
        return {broken_, {}};
    Reply reply;
    reply.status = int32_t(LoadLE32(body));
    reply.payload.assign(body + 4, body + size);
    return reply;
}

int Connection::Send(Op op, const std::vector<uint8_t>& payload) {
    return SendFrame(op, payload) ? kTransportOK : broken_;
}

std::optional<DeviceState> Connection::NextChange(int timeoutMillis) {
    if (broken_ != 0)
        return std::nullopt;
    if (!reader_.HasFrame()) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMillis);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            return std::nullopt;
        if (ready < 0) {
            broken_ = kTransportNoDevice;
            return std::nullopt;
        }
    }
    // Something came: a whole frame follows at once, or the daemon is gone.
    const uint8_t* body = nullptr;
    size_t size = 0;
    std::optional<DeviceState> state;
    if (NextFrame(&body, &size))
        state = DecodeState(std::vector<uint8_t>(body + 4, body + size));
    if (!state)
        broken_ = kTransportNoDevice;
    return state;
}

bool DaemonWanted() {
    const char* setting = std::getenv("FV_EMULATOR");
    return setting && std::string_view(setting) == "daemon";
}

} // namespace fv::usb::daemon
