// The monitor's application event handler (InitApplicationEvent): it looks at command-process
// and mouse-moved events and always lets the standard handling go on.
#pragma once

#include "toolbox/CarbonEvents.h"

namespace fv::buttons {

class ApplicationEvents {
public:
    // InitApplicationEvent: installs myApplicationEventHandler on the application target.
    ApplicationEvents();
    ~ApplicationEvents();
    ApplicationEvents(const ApplicationEvents&) = delete;
    ApplicationEvents& operator=(const ApplicationEvents&) = delete;

    OSStatus status() const { return status_; }
    // Events the handler has seen, for the curious.
    int seen() const { return seen_; }

private:
    static OSStatus myApplicationEventHandler(EventHandlerCallRef call, EventRef event, void* self);

    EventHandlerRef handler_ = nullptr;
    OSStatus status_ = noErr;
    int seen_ = 0;
};

} // namespace fv::buttons
