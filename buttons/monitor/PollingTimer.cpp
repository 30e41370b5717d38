#include "buttons/monitor/PollingTimer.h"

#include "toolbox/CarbonEvents.h"

namespace fv::buttons {

PollingTimer::PollingTimer(ButtonMonitor& monitor) : monitor_(monitor) {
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
    self->monitor_.BM_Event();
    const int16_t wanted = self->monitor_.state().gPollingInterval;
    if (wanted != self->sBeforeInterval_)
        self->InitTimerEvent(wanted);
}

} // namespace fv::buttons
