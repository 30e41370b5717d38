// The event-loop timer that runs the monitor's polling state machine: first at once, then
// every `gPollingInterval` ticks; a changed interval re-installs the timer.
#pragma once

#include "buttons/monitor/ButtonMonitor.h"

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

    bool installed() const { return timer_ != nullptr; }
    int16_t interval() const { return sBeforeInterval_; }

private:
    void InitTimerEvent(int16_t ticks);
    static void myTimerEvent(EventLoopTimerRef timer, void* data);

    ButtonMonitor& monitor_;
    std::function<void()> betweenTicks_;
    EventLoopTimerRef timer_ = nullptr;
    int16_t sBeforeInterval_ = 60;
};

} // namespace fv::buttons
