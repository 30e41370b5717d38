// The emulator daemon's answer to a run of writes and its read, as the client takes it: whatever
// the answer holds, nothing is written past the run's buffers, the count of confirmed writes
// stays within the run, and an answer that cannot be this run's is a transfer error.
//
// The input: u8 the run's shape (bit 0 confirmed writes, bit 1 a control read, bit 2 a bulk
// read), u8 its writes (taken modulo kMaxCommands, plus one), u8 the read's length, then the
// answer: i32 status (little-endian) and its payload.
// fuzz-link: fvusb
#include "usb/DaemonRun.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fv::usb;
    if (size < 7)
        return 0;
    const uint8_t shape = data[0];
    const uint32_t count = data[1] % kMaxCommands + 1;
    const uint16_t length = data[2];
    uint8_t byte = 0x11;
    std::vector<CommandBlock> writes(count, CommandBlock{0x40, 0, 0x83, 0, 1, &byte});
    uint8_t confirmation = 0;
    CommandBlock confirm{0xC0, 0, 0x8E, 0x20, 1, &confirmation};
    std::vector<uint8_t> into(length); // exactly the read's size: ASan sees any byte beyond
    CommandBlock read{0xC0, 0, 0x84, 0, length, into.empty() ? nullptr : into.data()};
    const bool control = (shape & 2) != 0;
    const bool bulk = !control && (shape & 4) && length > 0;
    CommandRun run{writes.data(),
                   count,
                   (shape & 1) ? &confirm : nullptr,
                   0x01,
                   control ? &read : nullptr,
                   bulk ? into.data() : nullptr,
                   bulk ? length : 0u,
                   0};
    daemon::Reply reply;
    uint32_t status = 0;
    std::memcpy(&status, data + 3, 4);
    reply.status = int32_t(status);
    reply.payload.assign(data + 7, data + size);
    const int result = daemon::TakeRunReply(reply, run);
    if (run.confirmed > count || (result == kTransportIOError && reply.status != kTransportIOError &&
                                  run.confirmed != 0))
        __builtin_trap();
    // Without confirmations a run ends early only on a failure.
    if (!run.confirm && result == kTransportOK && run.confirmed != count)
        __builtin_trap();
    return 0;
}
