// The event-loop timer that runs the monitor's polling state machine: first at once, then
// every `gPollingInterval` ticks; a changed interval re-installs the timer.
#pragma once

#include "buttons/monitor/ButtonMonitor.h"

#include "toolbox/EventLoopTimers.h"

namespace fv::buttons {

class PollingTimer {
public:
    explicit PollingTimer(ButtonMonitor& monitor);
    ~PollingTimer();
    PollingTimer(const PollingTimer&) = delete;
    PollingTimer& operator=(const PollingTimer&) = delete;

    bool installed() const { return timer_ != nullptr; }
    int16_t interval() const { return sBeforeInterval_; }

private:
    void InitTimerEvent(int16_t ticks);
    static void myTimerEvent(EventLoopTimerRef timer, void* data);

    ButtonMonitor& monitor_;
    EventLoopTimerRef timer_ = nullptr;
    int16_t sBeforeInterval_ = 60;
};

} // namespace fv::buttons
