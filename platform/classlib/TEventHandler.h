// An event handler bound to a member function of an object. Without a binding it answers
// eventNotHandledErr.
#pragma once

#include "classlib/LEventHandler.h"

// Routes an event that reaches LEventHandler to a member function of some object. Install stores
// the pair and lets the base register for one event class and kind; DoEvent then makes the call
// and returns its status.
template <class T>
class TEventHandler : public LEventHandler {
public:
    using HandlerFunc = OSStatus (T::*)(EventHandlerCallRef, EventRef);

    TEventHandler() = default;
    TEventHandler(EventTargetRef inTarget, T* inObject, HandlerFunc inFunc, UInt32 inEventClass,
                  UInt32 inEventKind) {
        Install(inTarget, inObject, inFunc, inEventClass, inEventKind);
    }

    OSStatus Install(EventTargetRef inTarget, T* inObject, HandlerFunc inFunc, UInt32 inEventClass,
                     UInt32 inEventKind) {
        // The binding is set before the base installs, so the first event already finds it.
        mObject = inObject;
        mFunc = inFunc;
        return LEventHandler::Install(inTarget, inEventClass, inEventKind);
    }

protected:
    OSStatus DoEvent(EventHandlerCallRef inCallRef, EventRef inEvent) override {
        if (!mObject || !mFunc)
            return eventNotHandledErr;
        return (mObject->*mFunc)(inCallRef, inEvent);
    }

private:
    // Not owned: nothing here deletes it, so it must outlive the handler.
    T* mObject = nullptr;
    HandlerFunc mFunc = nullptr;
};
