/*
 * Watches two kinds of Carbon events for the whole application and counts those whose data could
 * be read. The constructor registers the static handler with this object as its context, the
 * handler adds to seen_ through that pointer, and the destructor removes it, so the object must
 * stay in place while events are delivered.
 */
#include "buttons/monitor/ApplicationEvents.h"

#include "toolbox/MacErrors.h"

namespace fv::buttons {

ApplicationEvents::ApplicationEvents() {
    const EventTypeSpec kinds[] = {{kEventClassCommand, kEventCommandProcess},
                                   {kEventClassMouse, kEventMouseMoved}};
    status_ = InstallApplicationEventHandler(NewEventHandlerUPP(myApplicationEventHandler), 2,
                                             kinds, this, &handler_);
    // A failed install leaves no handler to remove; status_ keeps the error for the caller.
    if (status_ != noErr)
        handler_ = nullptr;
}

ApplicationEvents::~ApplicationEvents() {
    if (handler_)
        RemoveEventHandler(handler_);
}

OSStatus ApplicationEvents::myApplicationEventHandler(EventHandlerCallRef, EventRef event,
                                                      void* self) {
    auto* events = static_cast<ApplicationEvents*>(self);
    if (GetEventClass(event) == kEventClassCommand) {
        HICommand command{};
        if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr,
                              sizeof command, nullptr, &command) == noErr)
            ++events->seen_;
    } else if (GetEventClass(event) == kEventClassMouse) {
        Point where{};
        if (GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where,
                              nullptr, &where) == noErr)
            ++events->seen_;
    }
    return eventNotHandledErr; // the standard handling goes on
}

} // namespace fv::buttons
