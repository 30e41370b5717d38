#include "buttons/monitor/PollingTimer.h"

#include "toolbox/CarbonEvents.h"

#include <utility>

namespace fv::buttons {

PollingTimer::PollingTimer(ButtonMonitor& monitor, std::function<void()> betweenTicks)
    : monitor_(monitor), betweenTicks_(std::move(betweenTicks)) {
    InitTimerEvent(monitor_.state().gPollingInterval);
}

PollingTimer::~PollingTimer() {
    if (timer_)
        RemoveEventLoopTimer(timer_);
}

void PollingTimer::InitTimerEvent(int16_t ticks) {
    if (timer_)
        RemoveEventLoopTimer(timer_);
    timer_ = nullptr;
    if (InstallEventLoopTimer(GetMainEventLoop(), 0, ticks * kEventDurationSecond / 60,
                              NewEventLoopTimerUPP(myTimerEvent), this, &timer_) != noErr)
        timer_ = nullptr;
    sBeforeInterval_ = ticks;
}

void PollingTimer::myTimerEvent(EventLoopTimerRef, void* data) {
    auto* self = static_cast<PollingTimer*>(data);
    // The notifications of devices that came or went are handled between two ticks.
    self->monitor_.DeliverNotifications();
    if (self->betweenTicks_)
        self->betweenTicks_();
    self->monitor_.BM_Event();
    const int16_t wanted = self->monitor_.state().gPollingInterval;
    if (wanted != self->sBeforeInterval_)
        self->InitTimerEvent(wanted);
}

} // namespace fv::buttons
