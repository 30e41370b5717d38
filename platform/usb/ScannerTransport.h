// The USB transport bundle QVLR7731_Driver: five C functions, resolved by name by the driver
// plug-in, that open the scanner, send vendor control requests and move bulk data.
//
// The operations themselves (namespace fv::usb) choose their backend from the environment
// variable FV_USB_BACKEND each time a scanner is opened:
//   "libusb" (or unset)  a real scanner through libusb-1.0;
//   "emulator"           the emulated scanner plugged into this process's emulator bus, or
//                        with FV_EMULATOR=daemon the one the emulator daemon fvemu serves
//                        to every process of the user (usb/EmulatorDaemon.h).
// With the libusb backend, FV_USB_DEVICE="vvvv:pppp" (hexadecimal) looks for a scanner with
// those ids in place of the descriptor's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {

// An open scanner; opaque to the driver.
struct SScannerContext;

// The device descriptor handed to OpenUSBScannerDriver: 36 bytes in host byte order, a 32-bit
// zero word, the vendor id (u16 at 4), the product id (u16 at 6), then zeros.
struct SScannerUSBDesc {
    uint8_t bytes[36];
};

// One vendor control request. It lives in the caller's process only, so its data slot holds
// a native pointer (the slot is wider than on the original 32-bit platform).
struct CommandBlock {
    uint8_t requestType; // 0x40 host to device, 0xC0 device to host
    uint8_t request;     // always 0
    uint16_t value;      // the command
    uint16_t index;
    uint16_t length; // bytes of the data stage
    void* data;      // source (0x40) or destination (0xC0)
};

using OpenUSBScannerDriverProc = SScannerContext* (*)(SScannerUSBDesc* descriptor);
using CloseUSBScannerDriverProc = int (*)(SScannerContext* context);
using SendCommandProc = int (*)(SScannerContext* context, CommandBlock* block);
using SendReadProc = int (*)(SScannerContext* context, uint8_t* buffer, uint32_t* length);
using SendWriteProc = int (*)(SScannerContext* context, uint8_t* buffer, uint32_t length);
using SendCommandsProc = int (*)(SScannerContext* context, CommandBlock* blocks, uint32_t count,
                                 uint32_t* done);

// A run of control writes closed by one read, sent with SendRun (below). The writes go in
// order, each (when `confirm` is given) followed by that one-byte device-to-host request, which
// confirms the write when its byte has a bit of `confirmMask` set; the run stops at the first
// write that fails or is not confirmed. Once every write went, the closing read: the
// device-to-host request `read` when given, otherwise a bulk read of `bulkLength` bytes into
// `bulk` (none when 0).
struct CommandRun {
    CommandBlock* writes; // host-to-device requests
    uint32_t count;       // 1 to kMaxCommands
    CommandBlock* confirm;
    uint8_t confirmMask;
    CommandBlock* read;
    uint8_t* bulk;
    uint32_t bulkLength;
    // Set by the transport: the writes that went and were confirmed.
    uint32_t confirmed;
};

using SendRunProc = int (*)(SScannerContext* context, CommandRun* run);

// A control write whose outcome nobody waits for, sent with SendPosted (below). With a
// confirmation (`rounds` above 0) the write is followed by the one-byte device-to-host request
// `confirm` (its data is the transport's own), and both go again while that byte has no bit of
// `confirmMask` set, `rounds` times in all at most; without (`rounds` 0) the write goes once.
struct PostedWrite {
    CommandBlock write; // host to device
    CommandBlock confirm;
    uint8_t confirmMask;
    uint8_t rounds;
};

using SendPostedProc = int (*)(SScannerContext* context, const PostedWrite* write);

} // extern "C"

namespace fv::usb {

constexpr size_t kScannerUSBDescSize = 36;
static_assert(sizeof(SScannerUSBDesc) == kScannerUSBDescSize);

// Results of the transport operations: 0 success, anything else a failure.
enum TransportStatus : int {
    kTransportOK = 0,
    kTransportNoDevice = 1,    // no such scanner, or it is gone
    kTransportStall = 2,       // the device refused the request
    kTransportTimeout = 3,     // the device did not answer in time
    kTransportIOError = 4,     // the transfer broke off or came back short
    kTransportBadArgument = 5, // a null pointer or an impossible length
    kTransportBusy = 6,        // the scanner is there, but another program holds it
    kTransportNotConfirmed = 7, // a posted write went, but the device never confirmed it
};

// The names the driver resolves, in the order it resolves them.
constexpr const char* kOpenUSBScannerDriverName = "OpenUSBScannerDriver";
constexpr const char* kCloseUSBScannerDriverName = "CloseUSBScannerDriver";
constexpr const char* kSendCommandName = "SendCommand";
constexpr const char* kSendReadName = "SendRead";
constexpr const char* kSendWriteName = "SendWrite";
// Beside the five, and optional for the driver: control requests sent together
// (SendCommands below). A transport without it serves the same requests one by one.
constexpr const char* kSendCommandsName = "SendCommands";
// The most requests SendCommands takes at once, and the most writes of a run.
constexpr uint32_t kMaxCommands = 16;
// Beside them too, and optional: a run of control writes and its closing read (SendRun below).
constexpr const char* kSendRunName = "SendRun";
// And optional as well: a control write sent without waiting for its outcome (SendPosted).
constexpr const char* kSendPostedName = "SendPosted";
// The most rounds of a posted write.
constexpr uint8_t kMaxPostedRounds = 16;

inline SScannerUSBDesc MakeScannerUSBDesc(uint16_t vendorId, uint16_t productId) {
    SScannerUSBDesc desc{};
    std::memcpy(desc.bytes + 4, &vendorId, sizeof vendorId);
    std::memcpy(desc.bytes + 6, &productId, sizeof productId);
    return desc;
}

inline uint16_t DescriptorVendorId(const SScannerUSBDesc& desc) {
    uint16_t id = 0;
    std::memcpy(&id, desc.bytes + 4, sizeof id);
    return id;
}

inline uint16_t DescriptorProductId(const SScannerUSBDesc& desc) {
    uint16_t id = 0;
    std::memcpy(&id, desc.bytes + 6, sizeof id);
    return id;
}

// The ids the libusb backend looks for in place of these: FV_USB_DEVICE's when set; false when
// that setting is not "vvvv:pppp".
bool RealDeviceIds(uint16_t& vendorId, uint16_t& productId);

// The five operations behind the bundle's exported functions. OpenUSBScannerDriver answers
// null when it cannot open the scanner, with errno telling why: EBUSY when the scanner is
// there but another program holds it (its interface claimed), ENODEV for anything else
// (none attached, not answering, not ours to open).
SScannerContext* OpenUSBScannerDriver(const SScannerUSBDesc* descriptor);
int CloseUSBScannerDriver(SScannerContext* context);
int SendCommand(SScannerContext* context, CommandBlock* block);
int SendRead(SScannerContext* context, uint8_t* buffer, uint32_t* length);
int SendWrite(SScannerContext* context, const uint8_t* buffer, uint32_t length);
// The control requests of `blocks` in order, as SendCommand each, up to the first that fails:
// its status, or kTransportOK when all went; `done` (never null) counts those that went. Over
// the emulator daemon they go in one round trip. At most kMaxCommands.
int SendCommands(SScannerContext* context, CommandBlock* blocks, uint32_t count, uint32_t* done);
// The run as CommandRun describes it, each request as SendCommand (or SendRead) would send it,
// in one round trip over the emulator daemon. The result and `run->confirmed` tell where it
// ended:
//   kTransportOK, every write confirmed   everything went, the closing read too;
//   kTransportOK, fewer confirmed         write number `confirmed` went but was not confirmed,
//                                         and nothing after it was sent;
//   a failure, fewer confirmed            write number `confirmed` (or its confirmation) failed;
//   a failure, every write confirmed      the closing read failed.
// A run that cannot be (no writes or too many, a write that reads, a confirmation or a read
// that writes, a missing buffer, both closing reads) is kTransportBadArgument with nothing sent.
int SendRun(SScannerContext* context, CommandRun* run);
// Whether `run` is one SendRun carries out (every buffer it names present, the directions right).
bool ValidRun(const CommandRun& run);
// The write as PostedWrite describes it. A link that carries requests in round trips (the
// emulator daemon) sends it and returns at once; the others return its outcome. Its outcome
// is the write's status, or kTransportNotConfirmed after its last round went unconfirmed.
// A posted write that fails stops the link: nothing sent after it reaches the scanner, and the
// next call that waits for the scanner (SendCommand, SendCommands, SendRun, SendRead,
// SendWrite) returns that failure without sending anything of its own, as if its own first
// request had failed; the link then works on. So a failure is seen at the write or, at the
// latest, at the next call that reads anything. A posted write answers kTransportOK, or the
// link's failure when one is already known (nothing is then sent). kTransportBadArgument,
// with nothing sent, for a write that cannot be (a write that reads, a confirmation that
// writes or is not one byte, no confirmation bit, more rounds than kMaxPostedRounds).
int SendPosted(SScannerContext* context, const PostedWrite* write);
// Whether `write` is one SendPosted carries out.
bool ValidPosted(const PostedWrite& write);

} // namespace fv::usb
