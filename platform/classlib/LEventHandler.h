// A Carbon event handler owned by an object: installed for one event class and kind on a
// target, removed when the object goes.
#pragma once

#include "toolbox/CarbonEvents.h"

class LEventHandler {
public:
    LEventHandler() = default;
    virtual ~LEventHandler();
    LEventHandler(const LEventHandler&) = delete;
    LEventHandler& operator=(const LEventHandler&) = delete;

    // Replaces an earlier installation of this handler.
    OSStatus Install(EventTargetRef inTarget, UInt32 inEventClass, UInt32 inEventKind);
    void Remove();
    bool IsInstalled() const { return mHandlerRef != nullptr; }

protected:
    virtual OSStatus DoEvent(EventHandlerCallRef inCallRef, EventRef inEvent) = 0;

private:
    static OSStatus Callback(EventHandlerCallRef inCallRef, EventRef inEvent, void* inUserData);

    EventHandlerRef mHandlerRef = nullptr;
};
