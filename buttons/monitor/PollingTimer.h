// The event-loop timer that runs the monitor's polling state machine: first at once, then
// every `gPollingInterval` ticks; a changed interval re-installs the timer. While no scanner is
// there and the active search is over, every tick would find nothing to do: the timer then
// rests (a tick every kRestingTicks, for the sleep queue and the hosts), and a device
// directory's notification wakes it at once (Wake, from any thread).
#pragma once

#include "buttons/monitor/ButtonMonitor.h"

#include "toolbox/CarbonEvents.h"
#include "toolbox/EventLoopTimers.h"

#include <functional>

namespace fv::buttons {

class PollingTimer {
public:
    // `betweenTicks` runs before each tick, after the device notifications: the other sources
    // of the monitor's one thread (the sleep queue) are heard there.
    explicit PollingTimer(ButtonMonitor& monitor, std::function<void()> betweenTicks = {});
    ~PollingTimer();
    PollingTimer(const PollingTimer&) = delete;
    PollingTimer& operator=(const PollingTimer&) = delete;

    // The interval while no scanner is there: two seconds.
    static constexpr int16_t kRestingTicks = 120;

    bool installed() const { return timer_ != nullptr; }
    int16_t interval() const { return sBeforeInterval_; }
    // Asks the monitor's thread for a tick now; safe from any thread.
    static void Wake();

private:
    void InitTimerEvent(int16_t ticks);
    void Tick();
    // Whether a tick can only find that no scanner is there.
    bool Resting() const;
    static void myTimerEvent(EventLoopTimerRef timer, void* data);
    static OSStatus OnWake(EventHandlerCallRef call, EventRef event, void* data);

    ButtonMonitor& monitor_;
    std::function<void()> betweenTicks_;
    EventLoopTimerRef timer_ = nullptr;
    EventHandlerRef wakeHandler_ = nullptr;
    int16_t sBeforeInterval_ = 60;
};

} // namespace fv::buttons
