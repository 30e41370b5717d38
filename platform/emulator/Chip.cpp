/*
 * Models the chip's state as the host reaches it by two routes: register accesses, and bulk ports
 * looked up by register number. Writing an address register sets a byte cursor; the built-in ports
 * copy to or from that memory and advance the cursor, so consecutive transfers continue where the
 * last one ended. Image data waits in a separate queue that shares the data read port with the
 * buffer memory. An observer, when set, hears of register writes after they take effect and has
 * the last word on values read.
 */
#include "emulator/Chip.h"

#include <algorithm>

namespace fv::emulator {

// The ports of the chip's own memories. Transfers run on from the memory's cursor, which the
// address registers set; a transfer that would leave the memory is refused.
class Chip::MemoryPort : public BulkPort {
public:
    enum class Target { BufferWrite, DataRead, GammaWrite, GammaRead };

    MemoryPort(Chip& chip, Target target) : chip_(chip), target_(target) {}

    // The source is chosen once per announcement and holds for every Read until the next one. Data
    // queued in between does not switch it, and a queue that runs short makes Read fail instead of
    // falling back to the buffer memory.
    void Announce(BulkDirection direction, uint32_t length) override {
        (void)length;
        // Image data waiting in the queue take precedence over the buffer memory.
        fromQueue_ = target_ == Target::DataRead && direction == BulkDirection::ToHost &&
                     !chip_.imageData_.empty();
    }

    bool Write(std::span<const uint8_t> bytes) override {
        switch (target_) {
        case Target::BufferWrite:
            return CopyIn(chip_.bufferMemory_.Bytes(), chip_.bufferCursor_, bytes);
        case Target::GammaWrite:
            return CopyIn(chip_.gamma_.Bytes(), chip_.gammaCursor_, bytes);
        default:
            return false;
        }
    }

    bool Read(std::span<uint8_t> bytes) override {
        switch (target_) {
        case Target::DataRead:
            return fromQueue_ ? ReadQueue(bytes)
                              : CopyOut(chip_.bufferMemory_.Bytes(), chip_.bufferCursor_, bytes);
        case Target::GammaRead:
            return CopyOut(chip_.gamma_.Bytes(), chip_.gammaCursor_, bytes);
        default:
            return false;
        }
    }

private:
    static bool CopyIn(std::span<uint8_t> memory, size_t& cursor, std::span<const uint8_t> bytes) {
        // Checking the cursor first keeps the subtraction from wrapping. A refused transfer copies
        // nothing and leaves the cursor where it was.
        if (cursor > memory.size() || bytes.size() > memory.size() - cursor)
            return false;
        std::copy(bytes.begin(), bytes.end(), memory.begin() + std::ptrdiff_t(cursor));
        cursor += bytes.size();
        return true;
    }

    static bool CopyOut(std::span<const uint8_t> memory, size_t& cursor, std::span<uint8_t> bytes) {
        if (cursor > memory.size() || bytes.size() > memory.size() - cursor)
            return false;
        auto from = memory.begin() + std::ptrdiff_t(cursor);
        std::copy(from, from + std::ptrdiff_t(bytes.size()), bytes.begin());
        cursor += bytes.size();
        return true;
    }

    bool ReadQueue(std::span<uint8_t> bytes) {
        std::deque<uint8_t>& queue = chip_.imageData_;
        // All or nothing: a request for more than is queued takes no bytes.
        if (bytes.size() > queue.size())
            return false;
        auto end = queue.begin() + std::ptrdiff_t(bytes.size());
        std::copy(queue.begin(), end, bytes.begin());
        queue.erase(queue.begin(), end);
        return true;
    }

    Chip& chip_;
    Target target_;
    bool fromQueue_ = false;
};

// The stores start zeroed as they are declared: a reset here would only clear them twice.
Chip::Chip() {
    using Target = MemoryPort::Target;
    // The ports keep a reference to this chip, so one obtained from Port() must not be used after
    // the chip is destroyed.
    ports_[kRegBufferWritePort] = std::make_shared<MemoryPort>(*this, Target::BufferWrite);
    ports_[kRegDataReadPort] = std::make_shared<MemoryPort>(*this, Target::DataRead);
    ports_[kRegGammaWritePort] = std::make_shared<MemoryPort>(*this, Target::GammaWrite);
    ports_[kRegGammaReadPort] = std::make_shared<MemoryPort>(*this, Target::GammaRead);
}

Chip::~Chip() = default;

void Chip::ResetStores() {
    registers_.fill(0);
    afe_.fill(0);
    bufferMemory_.Clear();
    bufferCursor_ = 0;
    gamma_.Clear();
    gammaCursor_ = 0;
    imageData_.clear();
}

uint8_t Chip::ReadRegister(uint8_t reg) const {
    uint8_t value = registers_[reg];
    if (reg == kRegStatus)
        value = uint8_t((powered_ ? kStatusPowered : 0) | (motor_.Busy() ? kStatusMotorBusy : 0));
    else if (reg == kRegMotorStatus && motor_.Busy())
        value = uint8_t(value | kMotorStatusBusy);
    return observer_ ? observer_->ComputedRegister(reg, value) : value;
}

void Chip::WriteRegister(uint8_t reg, uint8_t value) {
    // Any register write after a power loss is the host configuring the chip again.
    powered_ = true;
    // A write to the status register restores power but is neither stored nor passed to the
    // observer.
    if (reg == kRegStatus)
        return;
    registers_[reg] = value;
    switch (reg) {
    case kRegBufferAddressHigh:
    case kRegBufferAddressLow:
        // Either byte recomputes the whole cursor, so their order does not matter, and rewriting
        // the same address rewinds it. High 0x01 and low 0x02 give 258 * 32 = byte 8256.
        bufferCursor_ =
            ((size_t(registers_[kRegBufferAddressHigh]) << 8) | registers_[kRegBufferAddressLow]) *
            kBufferAddressUnit;
        break;
    case kRegGammaAddressHigh:
    case kRegGammaAddressLow:
        gammaCursor_ =
            ((size_t(registers_[kRegGammaAddressHigh]) << 8) | registers_[kRegGammaAddressLow]) * 2;
        break;
    // The address and high byte must be written first, since only this write stores the word: 0x01
    // then 0x20 gives 0x0120.
    case kRegAfeDataLow:
        // The low byte commits the value to the front-end register named by 0x51.
        afe_[registers_[kRegAfeAddress]] = uint16_t((registers_[kRegAfeDataHigh] << 8) | value);
        break;
    default:
        break;
    }
    if (observer_)
        observer_->RegisterWritten(reg, value);
}

uint16_t Chip::GammaWord(size_t index) const {
    if (index >= kGammaWords)
        return 0;
    const auto gamma = gamma_.Bytes();
    // Bytes 0x34, 0x12 give 0x1234.
    return uint16_t(gamma[2 * index] | (gamma[2 * index + 1] << 8));
}

std::shared_ptr<BulkPort> Chip::Port(uint8_t reg) const {
    auto it = ports_.find(reg);
    return it == ports_.end() ? nullptr : it->second;
}

void Chip::AttachPort(uint8_t reg, std::shared_ptr<BulkPort> port) {
    ports_[reg] = std::move(port);
}

void Chip::PowerLoss() {
    ResetStores();
    powered_ = false;
    motor_.Stop();
    // Told last, the observer finds the stores cleared and the motor stopped; a register write
    // from its callback would set the chip powered again.
    if (observer_)
        observer_->PoweredDown();
}

void Chip::DiscardImageData() {
    imageData_.clear();
    if (observer_)
        observer_->ImageDataDiscarded();
}

void Chip::QueueImageData(std::span<const uint8_t> bytes) {
    imageData_.insert(imageData_.end(), bytes.begin(), bytes.end());
}

} // namespace fv::emulator
