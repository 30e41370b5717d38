// The monitor's Apple-event handlers: the standard four and the data source's hand-over
// events ('CFV%' 'FVOp', 'FVCl', 'FVcl'). Installed for the monitor's lifetime. Events reach
// the process only from peers of its own user (the event channel refuses the others).
#pragma once

#include "buttons/monitor/ButtonMonitor.h"

#include "toolbox/AppleEvents.h"

namespace fv::buttons {

constexpr AEEventClass kDataSourceEventClass = 'CFV%';
constexpr AEEventID kUIOpenedEvent = 'FVOp';
constexpr AEEventID kUIClosedEvent = 'FVCl';
constexpr AEEventID kUIClosedByUserEvent = 'FVcl';

class MonitorEvents {
public:
    explicit MonitorEvents(ButtonMonitor& monitor);
    ~MonitorEvents();
    MonitorEvents(const MonitorEvents&) = delete;
    MonitorEvents& operator=(const MonitorEvents&) = delete;

    // noErr when every handler was installed.
    OSErr status() const { return status_; }

private:
    ButtonMonitor& monitor_;
    OSErr status_ = noErr;
};

} // namespace fv::buttons
