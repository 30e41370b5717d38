// The emulated controller chip as the host sees it: a register file of 256 8-bit registers,
// the registers of its USB interface, its buffer memory, the gamma SRAM, the analog front
// end's registers and the queue of image data waiting to be read.
//
// Registers read back what was written, except the ones the chip computes (the status
// register 0x41). Bulk transfers reach the memories through data ports chosen by the register
// selected before the transfer.
#pragma once

#include "emulator/BulkPort.h"
#include "emulator/ChipRegisters.h"
#include "emulator/MotorActivity.h"
#include "emulator/ZeroedMemory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace fv::emulator {

// What the chip tells the scanner around it, and asks of it: register writes with an effect
// beyond storing (the go register, stop requests), the registers it computes from the state of
// the mechanics and the scan, the host's cancel and a loss of power.
class ChipObserver {
public:
    virtual ~ChipObserver() = default;
    virtual void RegisterWritten(uint8_t reg, uint8_t value) = 0;
    // The value a read of `reg` returns, given what the chip itself makes of it.
    virtual uint8_t ComputedRegister(uint8_t reg, uint8_t value) = 0;
    virtual void ImageDataDiscarded() = 0;
    virtual void PoweredDown() = 0;
};

class Chip {
public:
    // The buffer memory is addressed in units of 32 bytes through a 16-bit address.
    static constexpr uint32_t kBufferAddressUnit = 32;
    static constexpr size_t kBufferMemoryBytes = size_t(0x10000) * kBufferAddressUnit;
    // The gamma SRAM is addressed in 16-bit words through a 16-bit address.
    static constexpr size_t kGammaWords = 0x10000;
    static constexpr size_t kAfeRegisters = 256;

    Chip();
    ~Chip();
    Chip(const Chip&) = delete;
    Chip& operator=(const Chip&) = delete;

    // Register access as the host performs it.
    uint8_t ReadRegister(uint8_t reg) const;
    void WriteRegister(uint8_t reg, uint8_t value);
    // The value last written to a register (computed registers included), for inspection.
    uint8_t StoredRegister(uint8_t reg) const { return registers_[reg]; }

    uint8_t UsbRegister(uint8_t reg) const { return usbRegisters_[reg]; }
    void WriteUsbRegister(uint8_t reg, uint8_t value) { usbRegisters_[reg] = value; }

    // The data port behind a register, or null when bulk transfers to it are not served.
    std::shared_ptr<BulkPort> Port(uint8_t reg) const;
    // Serves bulk transfers after the selection of `reg` with `port` (replacing any other).
    void AttachPort(uint8_t reg, std::shared_ptr<BulkPort> port);

    // The scanner's supply failed: every register, memory and queued byte is lost, and the status
    // register reports the chip unconfigured until the host writes a register again. The USB
    // interface's registers stay: that part is powered from the bus (the device keeps answering
    // requests), and the host's recovery rewrites only the controller's registers, which leaves
    // its clock setting right.
    void PowerLoss();
    bool Powered() const { return powered_; }

    MotorActivity& Motor() { return motor_; }
    const MotorActivity& Motor() const { return motor_; }

    std::span<const uint8_t> BufferMemory() const { return bufferMemory_.Bytes(); }
    // One 16-bit word of the gamma SRAM (stored little-endian, as the host sends it).
    uint16_t GammaWord(size_t index) const;
    uint16_t AfeRegister(uint8_t reg) const { return afe_[reg]; }

    // Image data produced by the sensor side and not yet read by the host.
    void QueueImageData(std::span<const uint8_t> bytes);
    size_t PendingImageBytes() const { return imageData_.size(); }
    // The host cancelled the bulk read: every byte waiting to be read is dropped.
    void DiscardImageData();

    // The scanner around the chip (null: a bare chip); not owned.
    void SetObserver(ChipObserver* observer) { observer_ = observer; }

private:
    class MemoryPort;

    void ResetStores();

    std::array<uint8_t, 256> registers_{};
    std::array<uint8_t, 256> usbRegisters_{};
    bool powered_ = true;
    MotorActivity motor_;

    ZeroedMemory bufferMemory_{kBufferMemoryBytes};
    size_t bufferCursor_ = 0;
    ZeroedMemory gamma_{kGammaWords * 2};
    size_t gammaCursor_ = 0;
    std::array<uint16_t, kAfeRegisters> afe_{};
    std::deque<uint8_t> imageData_;

    std::map<uint8_t, std::shared_ptr<BulkPort>> ports_;
    ChipObserver* observer_ = nullptr;
};

} // namespace fv::emulator
