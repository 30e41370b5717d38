// A run of control writes and its closing read (CommandRun) on the emulator daemon's wire, as
// the request Op::kRun carries it (usb/EmulatorDaemon.h). All integers little-endian.
//
// Request payload: u8 writes (1 to kMaxCommands), u8 parts (kRunParts), then
//   with kRunConfirm   the confirmation: u8 type, u8 request, u16 value, u16 index, u8 mask;
//   each write         u8 type, u8 request, u16 value, u16 index, u16 length, its data;
//   with kRunControl   the closing read: u8 type, u8 request, u16 value, u16 index, u16 length;
//   with kRunBulk      the closing bulk read: u32 length.
// Reply payload: u8 writes confirmed, u8 the last confirmation byte read (0 when none), then
// the closing read's data when the whole run went.
//
// A posted write (PostedWrite, Op::kPost), with no reply: u8 rounds (0 to kMaxPostedRounds),
// with rounds above 0 the confirmation u8 type, u8 request, u16 value, u16 index, u8 mask,
// then the write u8 type, u8 request, u16 value, u16 index, u16 length, its data.
#pragma once

#include "usb/EmulatorDaemon.h"
#include "usb/ScannerTransport.h"

#include <cstdint>
#include <vector>

namespace fv::usb::daemon {

enum RunParts : uint8_t {
    kRunConfirm = 0x01,
    kRunControl = 0x02,
    kRunBulk = 0x04,
};

// The request payload for `run` (a valid run).
std::vector<uint8_t> EncodeRun(const CommandRun& run);

// The run a request carries, with buffers of its own, played by the daemon.
class DecodedRun {
public:
    DecodedRun() = default;
    DecodedRun(const DecodedRun&) = delete;
    DecodedRun& operator=(const DecodedRun&) = delete;

    // Reads the rest of a request's payload; false when it is not a whole, valid run (a bulk
    // read longer than a reply can carry included).
    bool Decode(Unpacker& in);
    // The run to play (after a successful Decode).
    CommandRun& run() { return run_; }
    // The reply payload once the run was played and ended with `status`.
    std::vector<uint8_t> Answer(int status) const;

private:
    std::vector<CommandBlock> writes_;
    std::vector<uint8_t> written_; // the writes' data, one after the other
    CommandBlock confirm_{};
    uint8_t confirmation_ = 0;
    CommandBlock read_{};
    std::vector<uint8_t> readData_;
    CommandRun run_{};
};

// Takes the daemon's reply to `run`: sets run.confirmed and the confirmation byte, and copies
// the closing read's data into the run's buffer. The run's status, or kTransportIOError when
// the reply cannot be the answer to this run (nothing is then copied, and no write counts as
// confirmed).
int TakeRunReply(const Reply& reply, CommandRun& run);

// The request payload for `write` (a valid posted write).
std::vector<uint8_t> EncodePosted(const PostedWrite& write);

// The posted write a request carries, with its data pointing into the request (valid while
// the request's bytes are).
class DecodedPost {
public:
    // Reads the rest of a request's payload; false when it is not a whole, valid posted write.
    bool Decode(Unpacker& in);
    const PostedWrite& write() const { return write_; }

private:
    PostedWrite write_{};
};

} // namespace fv::usb::daemon
