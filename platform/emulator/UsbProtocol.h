// The emulated scanner's USB protocol: the vendor control requests 0x82 to 0x8E with their
// directions and lengths, the interface status byte, and bulk transfers announced by set-up
// blocks and then moved in pieces of any size with a running cursor.
#pragma once

#include "emulator/BulkPort.h"
#include "emulator/Chip.h"

#include <cstdint>
#include <memory>
#include <span>

namespace fv::emulator {

// Outcome of one request; anything but Ok is a failure the host sees.
enum class Result : int {
    Ok = 0,
    Stall = 1,    // the device refused the request
    NoDevice = 2, // the device is gone
    IoError = 3,  // the transfer broke off
};

enum class LinkSpeed : uint8_t { Usb11 = 1, Usb20 = 2 };

// The set-up stage of a control transfer.
struct ControlRequest {
    uint8_t requestType = 0; // 0x40 host to device, 0xC0 device to host (vendor, device)
    uint8_t request = 0;
    uint16_t value = 0; // the command
    uint16_t index = 0;
    uint16_t length = 0;
};

namespace command {
constexpr uint16_t kBulkSetup = 0x82;
constexpr uint16_t kRegisterSelectOrWrite = 0x83;
constexpr uint16_t kRegisterRead = 0x84;
constexpr uint16_t kRegisterDataWrite = 0x85;
constexpr uint16_t kChipStatus = 0x86;
constexpr uint16_t kGpioRead = 0x8A;
constexpr uint16_t kUsbRegisterWrite = 0x8C;
constexpr uint16_t kCancelBulkRead = 0x8D;
constexpr uint16_t kInterfaceStatus = 0x8E;
} // namespace command

constexpr uint8_t kRequestTypeOut = 0x40;
constexpr uint8_t kRequestTypeIn = 0xC0;
constexpr uint16_t kBulkSetupLength = 8;
constexpr uint16_t kMaxRegisterPairBytes = 64;

// Interface status bits.
constexpr uint8_t kInterfaceWriteDone = 0x01;
constexpr uint8_t kInterfaceUsb11 = 0x08;

class UsbProtocol {
public:
    explicit UsbProtocol(Chip& chip) : chip_(chip) {}

    // Runs one control request; `data` holds `length` bytes (filled for device-to-host).
    Result Control(const ControlRequest& request, uint8_t* data);
    // Moves bulk data of the announced transfer: a read delivers at most what remains of it
    // (a short transfer), a write takes at most that and ignores the padding after it.
    Result BulkRead(std::span<uint8_t> buffer);
    Result BulkWrite(std::span<const uint8_t> bytes);

    void SetLinkSpeed(LinkSpeed speed) { speed_ = speed; }
    LinkSpeed Speed() const { return speed_; }
    // The last control write is reported as not completed.
    void MarkWriteUnconfirmed() { writeConfirmed_ = false; }
    uint8_t InterfaceStatus() const;
    uint32_t PendingBulkBytes() const { return bulkRemaining_; }
    uint8_t SelectedRegister() const { return selected_; }
    // Forgets the announced transfer (the device was reset).
    void AbortBulk();

private:
    Result Out(const ControlRequest& request, const uint8_t* data);
    Result In(const ControlRequest& request, uint8_t* data);
    Result BulkSetup(const uint8_t* block);
    Result RegisterPairs(const uint8_t* data, uint16_t length);

    Chip& chip_;
    LinkSpeed speed_ = LinkSpeed::Usb20;
    bool writeConfirmed_ = false;
    uint8_t selected_ = 0;
    BulkDirection bulkDirection_ = BulkDirection::ToHost;
    uint32_t bulkRemaining_ = 0;
    std::shared_ptr<BulkPort> bulkPort_;
};

} // namespace fv::emulator
