#include "emulator/EmulatorBus.h"

namespace fv::emulator {

EmulatorBus& EmulatorBus::Instance() {
    static EmulatorBus bus;
    return bus;
}

EmulatorBus::EmulatorBus() : device_(std::make_shared<EmulatedScanner>()) {}

std::shared_ptr<EmulatedScanner> EmulatorBus::Plug(std::shared_ptr<EmulatedScanner> device) {
    if (!device)
        device = std::make_shared<EmulatedScanner>();
    device->SetPlugged(true);
    std::lock_guard<std::mutex> guard(lock_);
    if (device_ == device)
        return device;
    if (device_)
        device_->SetPlugged(false);
    device_ = device;
    claimed_ = false;
    return device;
}

void EmulatorBus::Unplug() {
    std::lock_guard<std::mutex> guard(lock_);
    if (device_)
        device_->SetPlugged(false);
    device_.reset();
    claimed_ = false;
}

std::shared_ptr<EmulatedScanner> EmulatorBus::Device() const {
    std::lock_guard<std::mutex> guard(lock_);
    return device_;
}

std::shared_ptr<EmulatedScanner> EmulatorBus::Claim(uint16_t vendorId, uint16_t productId) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!device_ || claimed_ || !device_->Plugged())
        return nullptr;
    if (device_->VendorId() != vendorId || device_->ProductId() != productId)
        return nullptr;
    claimed_ = true;
    return device_;
}

void EmulatorBus::Release(const std::shared_ptr<EmulatedScanner>& device) {
    std::lock_guard<std::mutex> guard(lock_);
    if (device && device == device_)
        claimed_ = false;
}

bool EmulatorBus::IsClaimed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return claimed_;
}

} // namespace fv::emulator
