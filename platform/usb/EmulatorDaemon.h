// The emulator daemon fvemu and its clients: one emulated scanner served on a Unix-domain stream
// socket, "fvemu/socket" in the user's private runtime folder (mode 0700), to processes of the
// same user only. Two programs that open the scanner then contend for it as for a real one: a
// claim belongs to one connection at a time, as a USB interface claim belongs to one process,
// and ends when the connection closes (also when its process dies).
//
// The transport's emulator backend (FV_USB_BACKEND=emulator) talks to the daemon when
// FV_EMULATOR=daemon, and otherwise hosts the scanner in its own process.
//
// Wire format, all integers little-endian: a request is u32 length (of what follows), u8 op,
// payload; a reply is u32 length, i32 status (a TransportStatus), payload. Every request has
// one reply, in order, except a posted write (kPost), which has none. A connection that
// asked to watch receives a reply frame for every change of the scanner's plug state.
//
// The format has a version, kProtocolVersion. A connection begins with kHello naming the
// version its client speaks; the daemon serves it only when that is its own, and otherwise
// answers with its version and closes the connection, as it does for a first request that is
// not kHello (a client from before versions). A daemon from before versions answers kHello as
// an unknown request (bad argument, no payload). Either way the client gives up on that daemon
// and says why. kQuit alone is served whatever the version, so that any build's fvemu can end
// any build's daemon.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fv::usb::daemon {

// The longest frame either side accepts; a bigger announced length breaks the connection.
constexpr uint32_t kMaxFrame = 64u << 20;
// A frame's body is read in pieces of at least this size, the memory growing with the data.
constexpr size_t kFrameStep = 64u << 10;
// How long a client waits for any one answer before it gives the connection up.
constexpr int kAnswerTimeoutMillis = 30000;
// The wire format's version (the first, unversioned one counts as 1).
constexpr uint32_t kProtocolVersion = 3;

enum class Op : uint8_t {
    kClaim = 1,    // u16 vendor, u16 product -> the claim for this connection
    kRelease = 2,  // gives the claim back
    kControl = 3,  // u8 type, u8 request, u16 value, u16 index, u16 length, [out data] -> [in data]
    kBulkRead = 4, // u32 length -> bytes
    kBulkWrite = 5, // bytes
    kPress = 6,     // u8 buttons (bit n: button n + 1), u64 held microseconds (0: until released)
    kPlug = 7,
    kUnplug = 8,
    kState = 9,  // -> DeviceState
    kWatch = 10, // the connection then only carries DeviceState frames, one at each change
    kFault = 11, // u8 Fault, u8 on
    kQuit = 12,  // ends the daemon
    // u8 count (1 to kMaxCommands), then `count` requests as kControl's; they run in order up
    // to the first that fails, whose status answers -> u8 done, then the in data of each
    // device-to-host request among those done. A daemon without it answers bad argument.
    kControls = 13,
    // u32 the client's protocol version -> u32 the daemon's (bad argument when they differ,
    // and the connection then ends)
    kHello = 14,
    // A run of control writes and its closing read (CommandRun, usb/DaemonRun.h) -> u8 writes
    // confirmed, u8 the last confirmation byte, then the read's data when the whole run went
    kRun = 15,
    // A posted write (PostedWrite, usb/DaemonRun.h), with no reply. One that fails (a damaged
    // one as a bad argument) stops the connection's requests to the scanner: each posted one
    // after it is dropped, and the next that has a reply (kControl, kControls, kBulkRead,
    // kBulkWrite, kRun) is answered with that failure and no payload, nothing of it sent.
    // A claim or its release forgets the failure.
    kPost = 16,
};

enum class Fault : uint8_t {
    kCarriageLocked = 1,
    kDataNeverComes = 2,
    kMotorNeverStops = 3,
    kFilmAdapterAbsent = 4,
};

struct DeviceState {
    bool plugged = false;
    bool claimed = false;
    int32_t claimerPid = 0; // the process holding the claim, 0 when none
    uint32_t plugCount = 0;
    // Reads of the button lines so far (wrapping): a poller's reads can be waited for.
    uint32_t buttonReads = 0;
};

struct Reply {
    int32_t status = 0;
    std::vector<uint8_t> payload;
};

// Little-endian packing of the frames' fields.
class Packer {
public:
    Packer& U8(uint8_t v);
    Packer& U16(uint16_t v);
    Packer& U32(uint32_t v);
    Packer& U64(uint64_t v);
    Packer& Bytes(const uint8_t* data, size_t size);
    std::vector<uint8_t> bytes;
};

// Reads fields in order; a read past the end fails the reader, never the process.
class Unpacker {
public:
    explicit Unpacker(const std::vector<uint8_t>& bytes, size_t offset = 0)
        : bytes_(bytes), at_(offset) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    // Passes over `n` bytes (read through Here() first).
    bool Skip(size_t n);
    size_t Remaining() const { return ok_ ? bytes_.size() - at_ : 0; }
    const uint8_t* Here() const { return bytes_.data() + at_; }
    bool ok() const { return ok_; }

private:
    bool Take(size_t n);
    const std::vector<uint8_t>& bytes_;
    size_t at_;
    bool ok_ = true;
};

std::vector<uint8_t> EncodeState(const DeviceState& state);
std::optional<DeviceState> DecodeState(const std::vector<uint8_t>& payload);

// Whole frames over a stream socket. Reading waits at most `timeoutMillis` for each part
// (negative: no limit); false on a closed, broken, silent or oversized frame.
bool WriteFrame(int fd, const std::vector<uint8_t>& body);
bool ReadFrame(int fd, std::vector<uint8_t>& body, int timeoutMillis);
// One frame whose body is `head` then `tail`, sent in one system call.
bool WriteFrame(int fd, const uint8_t* head, size_t headSize, const uint8_t* tail,
                size_t tailSize);

// Frames read from one stream socket in as few system calls as the data allows: a read takes
// whatever has come, up to a buffer's worth, and what lies beyond the frame waits in the
// buffer for the next one. Each wait for data is a poll for input alone, never a read that
// sleeps: a sleeping read is woken each time the peer takes a frame this side sent (the room
// in the socket's buffer), a poll for input only when something comes.
class FrameReader {
public:
    // The next frame's body, valid until the next call; false on a closed, broken, silent or
    // oversized frame (the reader is then of no further use). Each wait for data lasts at
    // most `timeoutMillis` (negative: no limit).
    bool Next(int fd, const uint8_t** body, size_t* size, int timeoutMillis);
    // Whether a whole frame already waits in the buffer (no read needed).
    bool HasFrame() const;
    // Whether the last Next failed on a wait in which nothing of a frame came (the peer is
    // silent, not broken): the reader may be asked again.
    bool Silent() const { return silent_; }

private:
    // Waits for data and reads once, into the room after what is buffered; false when the
    // socket gives nothing.
    bool Fill(int fd, int timeoutMillis);
    std::vector<uint8_t> buffer_;
    size_t start_ = 0; // the first byte not yet handed out
    size_t end_ = 0;   // one past the last byte read
    bool silent_ = false;
};

// Bounds each wait to send on the socket (negative: none); false when the system refuses it.
bool SetSendTimeout(int fd, int timeoutMillis);

// The daemon's socket: "<runtime folder>/fvemu/socket"; none when the folder is not private.
std::optional<std::string> SocketPath();
// A peer is served (or trusted as the daemon) only when it runs as this user.
bool PeerIsSameUser(int fd, int32_t* pid = nullptr);

// One connection to the daemon, closed with the object.
class Connection {
public:
    enum class Version : uint8_t {
        kSame, // speaks this build's protocol (every request)
        kAny,  // only to ask the daemon to quit
    };
    // Connects to the running daemon; null when none answers, it runs as another user or it
    // speaks another protocol version, `refusal` (when given) then saying which it speaks and
    // what to do (empty for the others).
    static std::unique_ptr<Connection> Open(std::string* refusal = nullptr,
                                            Version version = Version::kSame);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends one request and waits for its reply; a broken connection answers
    // kTransportNoDevice (the daemon is gone) or kTransportTimeout (it does not answer), and
    // every later call fails the same way.
    Reply Call(Op op, const std::vector<uint8_t>& payload = {});
    // Sends one request that has no reply (Op::kPost) without waiting: kTransportOK, or the
    // broken connection's status as Call gives it.
    int Send(Op op, const std::vector<uint8_t>& payload);
    // After kWatch: the next plug-state change, waiting at most `timeoutMillis` (negative: until
    // one comes or the connection ends, shut down from another thread too).
    // None when nothing came in time or the connection broke (then Broken() tells).
    std::optional<DeviceState> NextChange(int timeoutMillis);
    bool Broken() const { return broken_ != 0; }
    int fd() const { return fd_; }

private:
    explicit Connection(int fd) : fd_(fd) {}
    // The next frame's body after a wait bounded by kAnswerTimeoutMillis, or false (broken).
    bool NextFrame(const uint8_t** body, size_t* size);
    // Sends one request frame; false (and broken) when it cannot go.
    bool SendFrame(Op op, const std::vector<uint8_t>& payload);
    int fd_ = -1;
    int32_t broken_ = 0;
    FrameReader reader_;
};

// Whether the transport's emulator backend is to use the daemon (FV_EMULATOR=daemon).
bool DaemonWanted();

} // namespace fv::usb::daemon
