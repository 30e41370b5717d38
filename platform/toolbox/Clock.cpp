#include "toolbox/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace fv::clock {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct ClockState {
    SteadyClock::time_point realStart = SteadyClock::now();
    // Offset added to the real elapsed time, so that switching modes never moves time back.
    std::atomic<uint64_t> realOffset{0};
    std::atomic<bool> simulated{false};
    std::atomic<uint64_t> simulatedNow{0};
    std::atomic<uint64_t> step{1000};
};

ClockState& State() {
    static ClockState state;
    return state;
}

uint64_t RealElapsed(const ClockState& s) {
    auto elapsed = SteadyClock::now() - s.realStart;
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

} // namespace

uint64_t NowMicros() {
    ClockState& s = State();
    if (s.simulated.load(std::memory_order_acquire))
        return s.simulatedNow.fetch_add(s.step.load(std::memory_order_relaxed)) +
               s.step.load(std::memory_order_relaxed);
    return RealElapsed(s) + s.realOffset.load(std::memory_order_relaxed);
}

void WaitMicros(uint64_t micros) {
    ClockState& s = State();
    if (s.simulated.load(std::memory_order_acquire)) {
        s.simulatedNow.fetch_add(micros);
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

void UseSimulatedTime(uint64_t startMicros, uint64_t stepMicros) {
    ClockState& s = State();
    s.simulatedNow.store(startMicros);
    s.step.store(stepMicros);
    s.simulated.store(true, std::memory_order_release);
}

void UseRealTime() {
    ClockState& s = State();
    if (!s.simulated.load())
        return;
    uint64_t simulatedNow = s.simulatedNow.load();
    uint64_t real = RealElapsed(s);
    s.realOffset.store(simulatedNow > real ? simulatedNow - real : 0);
    s.simulated.store(false, std::memory_order_release);
}

bool IsSimulated() { return State().simulated.load(std::memory_order_acquire); }

void Advance(uint64_t micros) {
    ClockState& s = State();
    if (s.simulated.load(std::memory_order_acquire))
        s.simulatedNow.fetch_add(micros);
}

} // namespace fv::clock
