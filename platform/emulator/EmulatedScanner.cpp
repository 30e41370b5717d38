/*
 * Serves the host's control and bulk requests against the emulated chip, while other calls set its
 * state and faults from outside. A request takes the lock, is counted, lets due faults strike,
 * runs the watchdog if the device is still plugged in, then goes to the protocol layer and, when
 * tracing, into the trace. Scheduled faults are looked at only on that path, so a timed one waits
 * for the next request even if other calls come first. The private helpers take no lock and rely
 * on their caller holding it.
 */
#include "emulator/EmulatedScanner.h"

#include "toolbox/Clock.h"

#include <utility>

namespace fv::emulator {
namespace {

TraceEntry Entry(TraceEntry::Kind kind, uint32_t length, uint16_t value = 0, uint16_t index = 0) {
    TraceEntry entry;
    entry.kind = kind;
    entry.value = value;
    entry.index = index;
    entry.length = length;
    return entry;
}

} // namespace

EmulatedScanner::EmulatedScanner(uint16_t vendorId, uint16_t productId)
    : vendorId_(vendorId), productId_(productId) {}

// Takes one use from a fault counter and tells whether the fault applies now: a count of 2 gives
// true, true, then false. kAlways is not decremented, so it never runs out.
bool EmulatedScanner::Consume(uint32_t& count) {
    if (count == 0)
        return false;
    if (count != kAlways)
        --count;
    return true;
}

EmulatedScanner::PendingFault EmulatedScanner::Plan(FaultMoment when) const {
    PendingFault fault;
    fault.pending = true;
    fault.byRequest = when.ByRequest();
    // Request n from now is request number requests_ + n (the next one is requests_ + 1).
    const uint64_t from = fault.byRequest ? requests_ : clock::NowMicros();
    // The sum saturates, because a wrapped one would lie in the past and strike at once. After 5
    // requests, AtRequest(1) gives 6.
    fault.at = when.Amount() > std::numeric_limits<uint64_t>::max() - from
                   ? std::numeric_limits<uint64_t>::max()
                   : from + when.Amount();
    return fault;
}

bool EmulatedScanner::Due(const PendingFault& fault) const {
    if (!fault.pending)
        return false;
    // A request rarely falls exactly on a planned clock time, so the test is "at or past", not
    // equality.
    return fault.byRequest ? requests_ >= fault.at : clock::NowMicros() >= fault.at;
}

void EmulatedScanner::BeginRequest() {
    // Counting comes first, so a fault planned for request 6 is due while request 6 is being
    // handled. Requests to an unplugged device count too.
    ++requests_;
    if (Due(powerLoss_)) {
        // Cleared so that one plan strikes once. Both kinds of fault can strike in the same
        // request.
        powerLoss_.pending = false;
        PowerLossNow();
    }
    if (Due(unplug_)) {
        unplug_.pending = false;
        UnplugNow();
    }
}

void EmulatedScanner::PowerLossNow() {
    chip_.PowerLoss();
    protocol_.AbortBulk();
}

void EmulatedScanner::UnplugNow() {
    plugged_ = false;
    protocol_.AbortBulk();
}

void EmulatedScanner::ServiceWatchdog() {
    if (watchdog_.Service(chip_))
        protocol_.AbortBulk();
}

void EmulatedScanner::Record(TraceEntry entry) {
    if (tracing_)
        trace_.push_back(std::move(entry));
}

Result EmulatedScanner::Control(const ControlRequest& request, uint8_t* data) {
    std::lock_guard<std::mutex> guard(lock_);
    bool out = request.requestType == kRequestTypeOut;
    TraceEntry entry = Entry(out ? TraceEntry::Kind::ControlOut : TraceEntry::Kind::ControlIn,
                             request.length, request.value, request.index);
    // Copied before the request is served, so the trace holds the bytes even if the request fails.
    if (out && data)
        entry.data.assign(data, data + request.length);

    BeginRequest();
    if (plugged_)
        ServiceWatchdog();
    Result result = plugged_ ? protocol_.Control(request, data) : Result::NoDevice;
    // Consume stands last because it uses up a count: reads and failed writes must leave it alone.
    // The result stays Ok, and the trace records it so.
    if (result == Result::Ok && out && Consume(unconfirmedWrites_))
        protocol_.MarkWriteUnconfirmed();
    if (result == Result::Ok && !out && data)
        entry.data.assign(data, data + request.length);
    entry.result = result;
    Record(std::move(entry));
    return result;
}

Result EmulatedScanner::BulkRead(std::span<uint8_t> buffer) {
    std::lock_guard<std::mutex> guard(lock_);
    TraceEntry entry = Entry(TraceEntry::Kind::BulkIn, uint32_t(buffer.size()));
    BeginRequest();
    Result result = Result::NoDevice;
    if (plugged_) {
        ServiceWatchdog();
        // BulkRead returns no length, so the drop in pending bytes tells how much of the buffer
        // was filled: 1000 before and 488 after means 512 bytes to trace.
        uint32_t before = protocol_.PendingBulkBytes();
        // An injected failure does not reach the protocol's BulkRead, so this read takes nothing
        // from the queue.
        result = Consume(failingBulkReads_) ? Result::IoError : protocol_.BulkRead(buffer);
        if (result == Result::Ok && tracing_)
            entry.data.assign(buffer.begin(),
                              buffer.begin() + (before - protocol_.PendingBulkBytes()));
    }
    entry.result = result;
    Record(std::move(entry));
    return result;
}

Result EmulatedScanner::BulkWrite(std::span<const uint8_t> bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    TraceEntry entry = Entry(TraceEntry::Kind::BulkOut, uint32_t(bytes.size()));
    if (tracing_)
        entry.data.assign(bytes.begin(), bytes.end());
    BeginRequest();
    if (plugged_)
        ServiceWatchdog();
    Result result = plugged_ ? protocol_.BulkWrite(bytes) : Result::NoDevice;
    entry.result = result;
    Record(std::move(entry));
    return result;
}

void EmulatedScanner::SetLinkSpeed(LinkSpeed speed) {
    std::lock_guard<std::mutex> guard(lock_);
    protocol_.SetLinkSpeed(speed);
}

void EmulatedScanner::SetPlugged(bool plugged) {
    // EmulatorBus makes this call while holding its own lock, so code under lock_ must not call
    // into the bus, or two threads could deadlock.
    std::lock_guard<std::mutex> guard(lock_);
    // Only a change from unplugged to plugged counts. Repeating SetPlugged(true) keeps the number,
    // and with it the bus claim that is compared against it.
    if (plugged && !plugged_)
        ++plugCount_;
    if (!plugged && plugged_)
        UnplugNow();
    plugged_ = plugged;
}

bool EmulatedScanner::Plugged() const {
    std::lock_guard<std::mutex> guard(lock_);
    return plugged_;
}

uint32_t EmulatedScanner::PlugCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return plugCount_;
}

void EmulatedScanner::FailWriteConfirmations(uint32_t count) {
    std::lock_guard<std::mutex> guard(lock_);
    // Replaces what is left of an earlier count; 0 switches the fault off.
    unconfirmedWrites_ = count;
}

void EmulatedScanner::FailBulkReads(uint32_t count) {
    std::lock_guard<std::mutex> guard(lock_);
    failingBulkReads_ = count;
}

void EmulatedScanner::InjectPowerLoss() {
    std::lock_guard<std::mutex> guard(lock_);
    PowerLossNow();
}

void EmulatedScanner::SchedulePowerLoss(FaultMoment when) {
    std::lock_guard<std::mutex> guard(lock_);
    powerLoss_ = Plan(when);
}

void EmulatedScanner::ScheduleUnplug(FaultMoment when) {
    std::lock_guard<std::mutex> guard(lock_);
    unplug_ = Plan(when);
}

void EmulatedScanner::ClearScheduledFaults() {
    std::lock_guard<std::mutex> guard(lock_);
    // A default PendingFault is not pending. Faults that have already struck are not undone, and
    // the counted write and bulk read faults stay set.
    powerLoss_ = {};
    unplug_ = {};
}

void EmulatedScanner::SetMotorNeverStops(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    model_.SetMotorNeverStops(on);
}

void EmulatedScanner::SetDataNeverComes(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    model_.SetDataNeverComes(on);
}

void EmulatedScanner::SetCarriageLocked(bool locked) {
    std::lock_guard<std::mutex> guard(lock_);
    model_.CarriageUnit().SetLocked(locked);
}

void EmulatedScanner::SetFilmAdapterAttached(bool attached) {
    std::lock_guard<std::mutex> guard(lock_);
    model_.SetFilmAdapterAttached(attached);
}

void EmulatedScanner::SetLamp(const LampOptions& options) {
    std::lock_guard<std::mutex> guard(lock_);
    model_.FlatbedLamp().SetOptions(options);
}

float EmulatedScanner::LampLight() const {
    std::lock_guard<std::mutex> guard(lock_);
    return model_.FlatbedLamp().Light(clock::NowMicros());
}

void EmulatedScanner::SetTransparencyLamp(const LampOptions& options) {
    std::lock_guard<std::mutex> guard(lock_);
    model_.TransparencyLamp().SetOptions(options);
}

float EmulatedScanner::TransparencyLampLight() const {
    std::lock_guard<std::mutex> guard(lock_);
    return model_.TransparencyLamp().Light(clock::NowMicros());
}

bool EmulatedScanner::InfraredLampDriven() const {
    std::lock_guard<std::mutex> guard(lock_);
    return model_.InfraredLampDriven();
}

void EmulatedScanner::SetAnalogModel(const AnalogModelOptions& options) {
    std::lock_guard<std::mutex> guard(lock_);
    model_.SetAnalogModel(options);
}

// Takes no lock itself, since ScriptButtons does and a std::mutex must not be locked twice by one
// thread. The press starts at offset 0, that is, now.
void EmulatedScanner::PressButtons(uint8_t buttons, uint64_t forMicros) {
    ScriptButtons({{buttons, 0, forMicros}});
}

void EmulatedScanner::ScriptButtons(const std::vector<ButtonPress>& script) {
    std::lock_guard<std::mutex> guard(lock_);
    // The clock is read once the lock is held, so time spent waiting for it does not shorten the
    // presses.
    model_.PanelButtons().Schedule(script, clock::NowMicros());
}

void EmulatedScanner::ReleaseButtons() {
    std::lock_guard<std::mutex> guard(lock_);
    model_.PanelButtons().ReleaseAll();
}

void EmulatedScanner::SetScene(const SceneOptions& options) {
    std::lock_guard<std::mutex> guard(lock_);
    model_.SetScene(options);
}

double EmulatedScanner::CarriagePosition() const {
    std::lock_guard<std::mutex> guard(lock_);
    return model_.CarriageUnit().Position();
}

uint64_t EmulatedScanner::ScansStarted() const {
    std::lock_guard<std::mutex> guard(lock_);
    return model_.ScansStarted();
}

uint64_t EmulatedScanner::ButtonReads() const {
    std::lock_guard<std::mutex> guard(lock_);
    return model_.ButtonReads();
}

void EmulatedScanner::SetTracing(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    // Switching off keeps the entries already recorded until TakeTrace collects them.
    tracing_ = on;
}

std::vector<TraceEntry> EmulatedScanner::TakeTrace() {
    std::lock_guard<std::mutex> guard(lock_);
    // Leaves trace_ empty and tracing_ unchanged, so recording goes on with the next request.
    return std::exchange(trace_, {});
}

} // namespace fv::emulator
