#include "emulator/EmulatorBus.h"

#include <cstdlib>
#include <cstring>

namespace fv::emulator {

namespace {

// A new scanner as the environment describes it: FV_EMULATOR_ADAPTER=attached plugs the film
// adapter in, so that a host in another process (fvscan, tools/scan) can scan film;
// FV_EMULATOR_STRIP=positive puts the positive strip in its holder instead of the negative one;
// FV_EMULATOR_HOLDER=slides puts the slide holder with its four mounted slides in the adapter;
// FV_EMULATOR_DUST=visible lets the film's dust block visible light too, as real dust does,
// FV_EMULATOR_DUST=none takes it away in every light (the dust-free twin of the film);
// FV_EMULATOR_SCENE chooses what lies on the glass.
std::shared_ptr<EmulatedScanner> NewScanner() {
    auto device = std::make_shared<EmulatedScanner>();
    SceneOptions scene = SceneFromEnvironment();
    const char* strip = std::getenv("FV_EMULATOR_STRIP");
    if (strip && std::strcmp(strip, "positive") == 0)
        scene.strip = 1;
    const char* holder = std::getenv("FV_EMULATOR_HOLDER");
    if (holder && std::strcmp(holder, "slides") == 0)
        scene.holder = FilmHolder::Slides;
    const char* dust = std::getenv("FV_EMULATOR_DUST");
    if (dust && std::strcmp(dust, "visible") == 0)
        scene.dustInVisible = true;
    if (dust && std::strcmp(dust, "none") == 0)
        scene.dustFree = true;
    device->SetScene(scene);
    const char* adapter = std::getenv("FV_EMULATOR_ADAPTER");
    if (adapter && std::strcmp(adapter, "attached") == 0)
        device->SetFilmAdapterAttached(true);
    return device;
}

} // namespace

EmulatorBus& EmulatorBus::Instance() {
    static EmulatorBus bus;
    return bus;
}

EmulatorBus::EmulatorBus() : device_(NewScanner()) {}

std::shared_ptr<EmulatedScanner> EmulatorBus::Plug(std::shared_ptr<EmulatedScanner> device) {
    if (!device)
        device = NewScanner();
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

std::shared_ptr<EmulatedScanner> EmulatorBus::Claim(uint16_t vendorId, uint16_t productId,
                                                    uint32_t* plugCount, bool* busy) {
    std::lock_guard<std::mutex> guard(lock_);
    if (busy)
        *busy = false;
    if (!device_ || !device_->Plugged())
        return nullptr;
    if (device_->VendorId() != vendorId || device_->ProductId() != productId)
        return nullptr;
    const uint32_t plug = device_->PlugCount();
    if (claimed_ && claimPlug_ == plug) {
        if (busy)
            *busy = true;
        return nullptr;
    }
    claimed_ = true;
    claimPlug_ = plug;
    if (plugCount)
        *plugCount = plug;
    return device_;
}

void EmulatorBus::Release(const std::shared_ptr<EmulatedScanner>& device, uint32_t plugCount) {
    std::lock_guard<std::mutex> guard(lock_);
    if (device && device == device_ && (plugCount == 0 || plugCount == claimPlug_))
        claimed_ = false;
}

bool EmulatorBus::IsClaimed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return claimed_ && device_ && device_->Plugged() && claimPlug_ == device_->PlugCount();
}

} // namespace fv::emulator
