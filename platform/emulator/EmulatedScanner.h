// One emulated scanner: the device behind the USB transport's emulator backend. It joins the
// protocol and chip layers and adds the control a test needs: the link speed, the lamp, the
// front-panel buttons, the film adapter, faults to inject (at once or at a moment to come), and
// a trace of every request the host sent.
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

// A moment to come for a scheduled fault: a time of the shared clock from now, or the host's
// n-th request from now (1: the next one). The fault strikes before that request is served,
// so the host first sees it in the answer to that request (time-based: the first request at
// or after the time).
class FaultMoment {
public:
    static FaultMoment AfterMicros(uint64_t micros) { return {false, micros}; }
    static FaultMoment AtRequest(uint32_t n) { return {true, n}; }

    bool ByRequest() const { return byRequest_; }
    uint64_t Amount() const { return amount_; }

private:
    FaultMoment(bool byRequest, uint64_t amount) : byRequest_(byRequest), amount_(amount) {}
    bool byRequest_;
    uint64_t amount_;
};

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
    // An unplugged device fails every request with NoDevice, as a vanished USB device does, and
    // the bus stops offering it. The scanner itself keeps its state (it has its own supply):
    // plugging it back in makes it a new device on the bus, which a new link must open; links
    // opened before the unplug stay dead.
    void SetPlugged(bool plugged);
    bool Plugged() const;
    // Counts the times the device was plugged in (1 for a new device).
    uint32_t PlugCount() const;
    // The next `count` control writes are carried out but never reported as completed.
    void FailWriteConfirmations(uint32_t count);
    // The next `count` bulk reads fail without delivering data.
    void FailBulkReads(uint32_t count);
    // The supply fails and comes back: the chip loses its registers, memories and queued data and
    // reports it by a clear bit 7 of the status register until the host writes a register; the
    // motor stops where the carriage stands, the lamp goes dark, a running scan ends.
    void InjectPowerLoss();
    // The same faults at a moment to come (one of each kind may be pending; a new one replaces
    // it). Clearing forgets both.
    void SchedulePowerLoss(FaultMoment when);
    void ScheduleUnplug(FaultMoment when);
    void ClearScheduledFaults();
    // The motor keeps running after every move and scan (the busy bits never clear).
    void SetMotorNeverStops(bool on);
    // A scan starts but never delivers data (the data counter stays 0).
    void SetDataNeverComes(bool on);
    // A locked carriage stays at home: moves run their time but never reach their target.
    void SetCarriageLocked(bool locked);
    // Attaches the film adapter (absent on a new device): its GPIO line (reg 0x6C bit 5) reads
    // high while absent.
    void SetFilmAdapterAttached(bool attached);

    // The flatbed lamp's warm-up and faults (a new device: rising from 30 % to its steady light
    // with a time constant of 250 ms, within 1 % of it after about a second; no fault).
    void SetLamp(const LampOptions& options);
    // The lamp's light now, as a fraction of its steady level (0 while dark).
    float LampLight() const;
    // The film adapter's transparency lamp (the same warm-up as the flatbed lamp's on a new
    // device) and its light now; whether the chip drives the adapter's infrared lamp.
    void SetTransparencyLamp(const LampOptions& options);
    float TransparencyLampLight() const;
    bool InfraredLampDriven() const;

    // The sensor's departures from the ideal one: per-pixel response, dark signal and noise,
    // falloff toward both ends, the lamp's drift, all from a seed (a new device: the ideal
    // sensor; AnalogModelOptions::Realistic(seed) gives a real one's).
    void SetAnalogModel(const AnalogModelOptions& options);

    // Front-panel buttons 1 to 4 (bits 0 to 3 of `buttons`), active low on reg 0x6D bits 0 to 3.
    // Pressed from now for `forMicros` of the shared clock (ButtonPress::kHeld: until released).
    void PressButtons(uint8_t buttons, uint64_t forMicros = ButtonPress::kHeld);
    // A script of presses, times from now; added to the presses already planned.
    void ScriptButtons(const std::vector<ButtonPress>& script);
    void ReleaseButtons();

    // The scene under the sensor (the test chart on the glass unless switched off, the strip
    // holder in the film adapter).
    void SetScene(const SceneOptions& options);
    // The carriage position now, in 1/2400 inch from home.
    double CarriagePosition() const;
    // Scans the chip has started since the device was made.
    uint64_t ScansStarted() const;
    // Times the host read the panel's button lines since the device was made.
    uint64_t ButtonReads() const;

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
    struct PendingFault {
        bool pending = false;
        bool byRequest = false;
        uint64_t at = 0; // clock time or request number
    };

    static bool Consume(uint32_t& count);
    // Counts the request and lets the faults whose moment has come strike.
    void BeginRequest();
    bool Due(const PendingFault& fault) const;
    PendingFault Plan(FaultMoment when) const;
    void PowerLossNow();
    void UnplugNow();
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
    uint32_t plugCount_ = 1;
    uint64_t requests_ = 0;
    PendingFault powerLoss_;
    PendingFault unplug_;
    uint32_t unconfirmedWrites_ = 0;
    uint32_t failingBulkReads_ = 0;
    bool tracing_ = false;
    std::vector<TraceEntry> trace_;
};

} // namespace fv::emulator
