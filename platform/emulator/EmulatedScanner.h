// One emulated scanner: the device behind the USB transport's emulator backend. It joins the
// protocol and chip layers and adds the control a test needs: the link speed, faults to
// inject, and a trace of every request the host sent.
//
// Every call is serialised by the device's own lock, so one device can serve several threads.
#pragma once

#include "emulator/Chip.h"
#include "emulator/ScannerModel.h"
#include "emulator/UsbProtocol.h"
#include "emulator/Watchdog.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <span>
#include <vector>

namespace fv::emulator {

// One request as the device received it.
struct TraceEntry {
    enum class Kind : uint8_t { ControlOut, ControlIn, BulkOut, BulkIn };
    Kind kind = Kind::ControlOut;
    uint16_t value = 0;        // control requests: the command
    uint16_t index = 0;        // control requests: the index
    uint32_t length = 0;       // bytes asked for or offered by the host
    std::vector<uint8_t> data; // the bytes that went out (control writes) or came back
    Result result = Result::Ok;
};

class EmulatedScanner {
public:
    // The scanner's USB identity.
    static constexpr uint16_t kVendorId = 0x1209;
    static constexpr uint16_t kProductId = 0x7731;
    // A fault count that never runs out.
    static constexpr uint32_t kAlways = std::numeric_limits<uint32_t>::max();

    EmulatedScanner(uint16_t vendorId = kVendorId, uint16_t productId = kProductId);
    EmulatedScanner(const EmulatedScanner&) = delete;
    EmulatedScanner& operator=(const EmulatedScanner&) = delete;

    uint16_t VendorId() const { return vendorId_; }
    uint16_t ProductId() const { return productId_; }

    // The host side: what the transport forwards.
    Result Control(const ControlRequest& request, uint8_t* data);
    Result BulkRead(std::span<uint8_t> buffer);
    Result BulkWrite(std::span<const uint8_t> bytes);

    // Control: link, plug state and faults.
    void SetLinkSpeed(LinkSpeed speed);
    // An unplugged device fails every request (the bus also stops offering it).
    void SetPlugged(bool plugged);
    bool Plugged() const;
    // The next `count` control writes are carried out but never reported as completed.
    void FailWriteConfirmations(uint32_t count);
    // The next `count` bulk reads fail without delivering data.
    void FailBulkReads(uint32_t count);
    void InjectPowerLoss();
    // The motor keeps running after every move and scan (the busy bits never clear).
    void SetMotorNeverStops(bool on);
    // A scan starts but never delivers data (the data counter stays 0).
    void SetDataNeverComes(bool on);
    // A locked carriage stays at home: moves run their time but never reach their target.
    void SetCarriageLocked(bool locked);
    // Takes the film adapter away (or plugs it back): its GPIO line reads high while absent.
    void SetFilmAdapterAttached(bool attached);

    // The scene under the sensor (the test chart on the glass unless switched off).
    void SetScene(const SceneOptions& options);
    // The carriage position now, in 1/2400 inch from home.
    double CarriagePosition() const;

    // Tracing (off until switched on); TakeTrace hands over and clears what was recorded.
    void SetTracing(bool on);
    std::vector<TraceEntry> TakeTrace();

    // Runs `f` with the chip under the device's lock, for set-up and inspection.
    template <class F>
    decltype(auto) WithChip(F&& f) {
        std::lock_guard<std::mutex> guard(lock_);
        return f(chip_);
    }

private:
    static bool Consume(uint32_t& count);
    // Every request first lets the chip's watchdog see the host.
    void ServiceWatchdog();
    void Record(TraceEntry entry);

    const uint16_t vendorId_;
    const uint16_t productId_;
    mutable std::mutex lock_;
    Chip chip_;
    UsbProtocol protocol_{chip_};
    ScannerModel model_{chip_};
    Watchdog watchdog_;
    bool plugged_ = true;
    uint32_t unconfirmedWrites_ = 0;
    uint32_t failingBulkReads_ = 0;
    bool tracing_ = false;
    std::vector<TraceEntry> trace_;
};

} // namespace fv::emulator
