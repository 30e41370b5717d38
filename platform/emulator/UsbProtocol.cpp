/*
 * Checks each control request, then turns it into register accesses on the chip or into a bulk
 * transfer. The register selected by a one-byte write stays selected and serves later reads, data
 * writes and bulk set-ups, where it picks the port. A host therefore selects first, sends the
 * set-up block next and moves the data last. BulkRead and BulkWrite share one direction, one port
 * and one count of remaining bytes, so only one transfer can be pending.
 */
#include "emulator/UsbProtocol.h"

#include <algorithm>

namespace fv::emulator {
namespace {

constexpr uint8_t kBulkSelectorBeforeInit = 0x00;
constexpr uint8_t kBulkSelector = 0x82;

// The direction each command travels in; false for commands the chip does not know.
bool DirectionOf(uint16_t value, bool& out) {
    switch (value) {
    case command::kBulkSetup:
    case command::kRegisterSelectOrWrite:
    case command::kRegisterDataWrite:
    case command::kUsbRegisterWrite:
    case command::kCancelBulkRead:
        out = true;
        return true;
    case command::kRegisterRead:
    case command::kChipStatus:
    case command::kGpioRead:
    case command::kInterfaceStatus:
        out = false;
        return true;
    default:
        return false;
    }
}

// Built byte by byte, so neither the alignment of the block nor the byte order of the machine
// matters: 00 10 00 00 gives 4096.
uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

// A request stopped by the checks here leaves the write-done flag as it was; only a write that
// reaches Out sets or clears it. Reads leave it alone, so the host can ask for the status of its
// last write afterwards.
Result UsbProtocol::Control(const ControlRequest& request, uint8_t* data) {
    bool out = false;
    if (request.request != 0 || !DirectionOf(request.value, out))
        return Result::Stall;
    if (request.requestType != (out ? kRequestTypeOut : kRequestTypeIn))
        return Result::Stall;
    if (request.length > 0 && data == nullptr)
        return Result::Stall;
    if (!out)
        return In(request, data);
    Result result = Out(request, data);
    writeConfirmed_ = result == Result::Ok;
    return result;
}

Result UsbProtocol::Out(const ControlRequest& request, const uint8_t* data) {
    switch (request.value) {
    case command::kBulkSetup:
        if (request.length != kBulkSetupLength)
            return Result::Stall;
        return BulkSetup(data);
    case command::kRegisterSelectOrWrite:
        // The length alone tells the two forms apart: one byte selects a register, while an even
        // count holds address and value pairs, which leave the selection unchanged.
        if (request.length == 1) {
            selected_ = data[0];
            return Result::Ok;
        }
        return RegisterPairs(data, request.length);
    case command::kRegisterDataWrite:
        if (request.length != 1)
            return Result::Stall;
        chip_.WriteRegister(selected_, data[0]);
        return Result::Ok;
    case command::kUsbRegisterWrite:
        if (request.length != 1 || request.index > 0xFF)
            return Result::Stall;
        chip_.WriteUsbRegister(uint8_t(request.index), data[0]);
        return Result::Ok;
    case command::kCancelBulkRead:
        if (request.length != 1)
            return Result::Stall;
        // A pending transfer to the device survives this command, but the image data is discarded
        // in either case.
        if (bulkDirection_ == BulkDirection::ToHost)
            AbortBulk();
        chip_.DiscardImageData();
        return Result::Ok;
    default:
        return Result::Stall;
    }
}

Result UsbProtocol::In(const ControlRequest& request, uint8_t* data) {
    if (request.length != 1)
        return Result::Stall;
    switch (request.value) {
    case command::kRegisterRead:
        data[0] = chip_.ReadRegister(selected_);
        return Result::Ok;
    case command::kChipStatus:
        data[0] = chip_.ReadRegister(kRegStatus);
        return Result::Ok;
    case command::kGpioRead:
        data[0] = chip_.ReadRegister(kRegGpioInputs);
        return Result::Ok;
    case command::kInterfaceStatus:
        data[0] = InterfaceStatus();
        return Result::Ok;
    default:
        return Result::Stall;
    }
}

Result UsbProtocol::RegisterPairs(const uint8_t* data, uint16_t length) {
    // Checked before the loop, so a refused block writes no register at all. An odd length would
    // make the last data[i + 1] read past the end.
    if (length == 0 || length % 2 != 0 || length > kMaxRegisterPairBytes)
        return Result::Stall;
    for (uint16_t i = 0; i < length; i += 2)
        chip_.WriteRegister(data[i], data[i + 1]);
    return Result::Ok;
}

// Block layout: direction, zero, selector, zero, then four bytes of length, lowest first. Members
// change only after every check has passed, so a refused block leaves an earlier transfer pending.
// A length of zero is accepted, but the next bulk call then fails with IoError.
Result UsbProtocol::BulkSetup(const uint8_t* block) {
    uint8_t direction = block[0];
    uint8_t selector = block[2];
    if (direction > 1 || block[1] != 0 || block[3] != 0)
        return Result::Stall;
    if (selector != kBulkSelectorBeforeInit && selector != kBulkSelector)
        return Result::Stall;
    std::shared_ptr<BulkPort> port = chip_.Port(selected_);
    if (!port)
        return Result::Stall;
    bulkDirection_ = BulkDirection(direction);
    bulkRemaining_ = LoadLE32(block + 4);
    bulkPort_ = std::move(port);
    bulkPort_->Announce(bulkDirection_, bulkRemaining_);
    return Result::Ok;
}

// With 100 bytes announced and a buffer of 64, the calls deliver 64 and 36 bytes, and a third
// fails. The result carries no count, so a caller compares PendingBulkBytes before and after.
Result UsbProtocol::BulkRead(std::span<uint8_t> buffer) {
    if (!bulkPort_ || bulkDirection_ != BulkDirection::ToHost || bulkRemaining_ == 0)
        return Result::IoError;
    size_t n = std::min<size_t>(buffer.size(), bulkRemaining_);
    if (!bulkPort_->Read(buffer.first(n))) {
        AbortBulk();
        return Result::IoError;
    }
    bulkRemaining_ -= uint32_t(n);
    return Result::Ok;
}

Result UsbProtocol::BulkWrite(std::span<const uint8_t> bytes) {
    if (!bulkPort_ || bulkDirection_ != BulkDirection::ToDevice || bulkRemaining_ == 0)
        return Result::IoError;
    size_t n = std::min<size_t>(bytes.size(), bulkRemaining_);
    // A failed port ends the whole transfer, and further calls fail until a new set-up block
    // arrives.
    if (!bulkPort_->Write(bytes.first(n))) {
        AbortBulk();
        return Result::IoError;
    }
    bulkRemaining_ -= uint32_t(n);
    return Result::Ok;
}

void UsbProtocol::AbortBulk() {
    bulkRemaining_ = 0;
    bulkPort_.reset();
}

// The bits combine: a confirmed write on a USB 1.1 link reads 0x09.
uint8_t UsbProtocol::InterfaceStatus() const {
    uint8_t status = 0;
    if (writeConfirmed_)
        status |= kInterfaceWriteDone;
    if (speed_ == LinkSpeed::Usb11)
        status |= kInterfaceUsb11;
    return status;
}

} // namespace fv::emulator
