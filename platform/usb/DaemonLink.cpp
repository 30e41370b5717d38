/*
 * Carries out USB transfers through a daemon: each operation packs its arguments into a request,
 * passes it over one connection and hands the resulting status back to the caller. Open connects
 * and claims the device by vendor and product id; a link is made only once the claim succeeded, so
 * the other methods use connection_ without testing it. Replies with in data are checked for size
 * before anything is copied into the caller's buffers.
 */
#include "usb/DaemonLink.h"

#include "usb/DaemonRun.h"
#include "usb/ScannerTransport.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace fv::usb {

using daemon::Op;
using daemon::Packer;

std::unique_ptr<DaemonLink> DaemonLink::Open(uint16_t vendorId, uint16_t productId,
                                             int* status) {
    // Set first so that the early returns below report no device unless a busy claim overrides it.
    if (status)
        *status = kTransportNoDevice;
    std::string refusal;
    std::unique_ptr<daemon::Connection> connection = daemon::Connection::Open(&refusal);
    if (!connection) {
        // The one case a user has to act on: nothing else would tell it from an absent daemon.
        if (!refusal.empty())
            std::fprintf(stderr, "%s\n", refusal.c_str());
        return nullptr;
    }
    const int claimed =
        connection->Call(Op::kClaim, Packer().U16(vendorId).U16(productId).bytes).status;
    if (claimed != kTransportOK) {
        if (status && claimed == kTransportBusy)
            *status = kTransportBusy;
        return nullptr;
    }
    if (status)
        *status = kTransportOK;
    return std::unique_ptr<DaemonLink>(new DaemonLink(std::move(connection)));
}

DaemonLink::~DaemonLink() {
    // Runs while connection_ still exists, since members are destroyed after this body; the reply
    // is ignored.
    connection_->Call(Op::kRelease);
}

int DaemonLink::Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint16_t length, uint8_t* data) {
    // The top bit of a USB request type gives the direction: 0xC0 reads from the device, 0x40
    // writes to it.
    const bool in = (requestType & 0x80) != 0;
    Packer request_;
    request_.U8(requestType).U8(request).U16(value).U16(index).U16(length);
    if (!in)
        request_.Bytes(data, length);
    const daemon::Reply reply = connection_->Call(Op::kControl, request_.bytes);
    if (reply.status != kTransportOK)
        return reply.status;
    if (in) {
        // The device answers with the whole data stage or the request failed.
        if (reply.payload.size() != length)
            return kTransportIOError;
        if (length > 0)
            std::memcpy(data, reply.payload.data(), length);
    }
    return kTransportOK;
}

int DaemonLink::Controls(const CommandBlock* blocks, uint32_t count, uint32_t* done) {
    *done = 0;
    // An empty or oversized batch goes to the base class instead of into one daemon request.
    if (count == 0 || count > kMaxCommands)
        return UsbLink::Controls(blocks, count, done);
    Packer request_;
    request_.U8(uint8_t(count));
    size_t inBytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const CommandBlock& b = blocks[i];
        request_.U8(b.requestType).U8(b.request).U16(b.value).U16(b.index).U16(b.length);
        if (b.requestType & 0x80)
            inBytes += b.length;
        else
            request_.Bytes(static_cast<const uint8_t*>(b.data), b.length);
    }
    const daemon::Reply reply = connection_->Call(Op::kControls, request_.bytes);
    daemon::Unpacker in(reply.payload);
    const uint8_t went = in.U8();
    // Success must cover all requests and failure fewer: with count 3, success with 2 gone or
    // failure with 3 gone is refused, and done stays 0.
    if (!in.ok() || went > count || (reply.status == kTransportOK && went != count) ||
        (reply.status != kTransportOK && went == count))
        return reply.status != kTransportOK ? reply.status : kTransportIOError;
    // The in data of the requests that went, in order; it has to be exactly theirs.
    size_t expected = 0;
    for (uint32_t i = 0; i < went; ++i)
        expected += (blocks[i].requestType & 0x80) ? blocks[i].length : 0;
    // For in 4, out 2, in 8, inBytes is 12; if two requests went, exactly 4 bytes must remain.
    if (expected > inBytes || in.Remaining() != expected)
        return kTransportIOError;
    // Also reached after a partial failure: the requests that went still deliver their data,
    // beside the failing status.
    for (uint32_t i = 0; i < went; ++i) {
        const CommandBlock& b = blocks[i];
        if ((b.requestType & 0x80) && b.length > 0) {
            std::memcpy(b.data, in.Here(), b.length);
            in.Skip(b.length);
        }
    }
    *done = went;
    return reply.status;
}

int DaemonLink::Run(CommandRun& run) {
    // Cleared before the check, so a rejected run shows nothing confirmed.
    run.confirmed = 0;
    if (!ValidRun(run))
        return kTransportBadArgument;
    return daemon::TakeRunReply(connection_->Call(Op::kRun, daemon::EncodeRun(run)), run);
}

int DaemonLink::Post(const PostedWrite& write) {
    if (!ValidPosted(write))
        return kTransportBadArgument;
    return connection_->Send(Op::kPost, daemon::EncodePosted(write));
}

int DaemonLink::BulkRead(uint8_t* buffer, uint32_t length) {
    const daemon::Reply reply = connection_->Call(Op::kBulkRead, Packer().U32(length).bytes);
    if (reply.status != kTransportOK)
        return reply.status;
    // A shorter reply succeeds and leaves the rest of buffer untouched; a longer one would overrun
    // it.
    if (reply.payload.size() > length)
        return kTransportIOError;
    if (!reply.payload.empty())
        std::memcpy(buffer, reply.payload.data(), reply.payload.size());
    return kTransportOK;
}

int DaemonLink::BulkWrite(const uint8_t* buffer, uint32_t length) {
    // Keeps 16 bytes of the frame limit free beside the data; a longer write is refused, not
    // split.
    if (length > daemon::kMaxFrame - 16)
        return kTransportBadArgument;
    return connection_->Call(Op::kBulkWrite, Packer().Bytes(buffer, length).bytes).status;
}

} // namespace fv::usb
