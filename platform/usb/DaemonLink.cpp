#include "usb/DaemonLink.h"

#include "usb/ScannerTransport.h"

#include <cstring>

namespace fv::usb {

using daemon::Op;
using daemon::Packer;

std::unique_ptr<DaemonLink> DaemonLink::Open(uint16_t vendorId, uint16_t productId,
                                             int* status) {
    if (status)
        *status = kTransportNoDevice;
    std::unique_ptr<daemon::Connection> connection = daemon::Connection::Open();
    if (!connection)
        return nullptr;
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
    connection_->Call(Op::kRelease);
}

int DaemonLink::Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint16_t length, uint8_t* data) {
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

int DaemonLink::BulkRead(uint8_t* buffer, uint32_t length) {
    const daemon::Reply reply = connection_->Call(Op::kBulkRead, Packer().U32(length).bytes);
    if (reply.status != kTransportOK)
        return reply.status;
    if (reply.payload.size() > length)
        return kTransportIOError;
    if (!reply.payload.empty())
        std::memcpy(buffer, reply.payload.data(), reply.payload.size());
    return kTransportOK;
}

int DaemonLink::BulkWrite(const uint8_t* buffer, uint32_t length) {
    if (length > daemon::kMaxFrame - 16)
        return kTransportBadArgument;
    return connection_->Call(Op::kBulkWrite, Packer().Bytes(buffer, length).bytes).status;
}

} // namespace fv::usb
