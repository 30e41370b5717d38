/*
 * Drives the monitor's state machine from the main event loop. Each firing runs Tick, which hands
 * over device changes, calls the owner's hook, runs BM_Event and only then chooses the next
 * interval from the state they left. A posted application event is the second way into Tick and
 * cuts a rest short.
 */
#include "buttons/monitor/PollingTimer.h"

#include "toolbox/CarbonEvents.h"

#include <utility>

namespace fv::buttons {

namespace {

// The private event that wakes a resting timer.
constexpr UInt32 kEventClassMonitor = 'FVmn';
constexpr UInt32 kEventMonitorWake = 1;

} // namespace

PollingTimer::PollingTimer(ButtonMonitor& monitor, std::function<void()> betweenTicks)
    : monitor_(monitor), betweenTicks_(std::move(betweenTicks)) {
    const EventTypeSpec wake{kEventClassMonitor, kEventMonitorWake};
    if (InstallApplicationEventHandler(NewEventHandlerUPP(OnWake), 1, &wake, this, &wakeHandler_) !=
        noErr)
        wakeHandler_ = nullptr;
    InitTimerEvent(monitor_.state().gPollingInterval);
}

PollingTimer::~PollingTimer() {
    if (timer_)
        RemoveEventLoopTimer(timer_);
    if (wakeHandler_)
        RemoveEventHandler(wakeHandler_);
}

void PollingTimer::Wake() {
    EventRef event = nullptr;
    // Uses no member, so a caller needs no timer object. If the event cannot be made, the wake is
    // lost and the next resting tick does the work instead.
    if (CreateEvent(nullptr, kEventClassMonitor, kEventMonitorWake, 0, kEventAttributeNone,
                    &event) != noErr)
        return;
    PostEventToQueue(GetMainEventQueue(), event, kEventPriorityStandard);
    // The queue holds its own reference to a posted event, so the one from CreateEvent is given
    // back here.
    ReleaseEvent(event);
}

OSStatus PollingTimer::OnWake(EventHandlerCallRef, EventRef, void* data) {
    // After a burst of wakes, the first Tick that leaves the resting interval makes the remaining
    // ones do nothing.
    auto* self = static_cast<PollingTimer*>(data);
    // Only a resting timer needs waking; a polling one comes within a tenth of a second.
    if (self->sBeforeInterval_ == kRestingTicks)
        self->Tick();
    return noErr;
}

bool PollingTimer::Resting() const {
    const MonitorState& s = monitor_.state();
    return s.gADDEvent && !s.gADDScanner && s.findcount == 0;
}

void PollingTimer::InitTimerEvent(int16_t ticks) {
    if (timer_)
        RemoveEventLoopTimer(timer_);
    timer_ = nullptr;
    // Ticks are sixtieths of a second, so 120 gives 2.0 seconds. The first delay is 0, so a change
    // of interval also brings one tick at once.
    if (InstallEventLoopTimer(GetMainEventLoop(), 0, ticks * kEventDurationSecond / 60,
                              NewEventLoopTimerUPP(myTimerEvent), this, &timer_) != noErr)
        timer_ = nullptr;
    sBeforeInterval_ = ticks;
}

void PollingTimer::myTimerEvent(EventLoopTimerRef, void* data) {
    static_cast<PollingTimer*>(data)->Tick();
}

void PollingTimer::Tick() {
    // The notifications of devices that came or went are handled between two ticks.
    monitor_.DeliverNotifications();
    if (betweenTicks_)
        betweenTicks_();
    monitor_.BM_Event();
    const int16_t wanted = Resting() ? kRestingTicks : monitor_.state().gPollingInterval;
    if (wanted != sBeforeInterval_)
        InitTimerEvent(wanted);
}

} // namespace fv::buttons
