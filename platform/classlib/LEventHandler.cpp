/*
 * Ties one Carbon handler registration to an object's life, passing the object as user data so
 * that the static callback can reach its virtual DoEvent.
 */
#include "classlib/LEventHandler.h"

LEventHandler::~LEventHandler() {
    Remove();
}

OSStatus LEventHandler::Install(EventTargetRef inTarget, UInt32 inEventClass, UInt32 inEventKind) {
    Remove();
    EventTypeSpec spec{inEventClass, inEventKind};
    return InstallEventHandler(inTarget, Callback, 1, &spec, this, &mHandlerRef);
}

void LEventHandler::Remove() {
    // Lets Install and the destructor call this without a registration.
    if (!mHandlerRef)
        return;
    RemoveEventHandler(mHandlerRef);
    mHandlerRef = nullptr;
}

OSStatus LEventHandler::Callback(EventHandlerCallRef inCallRef, EventRef inEvent,
                                 void* inUserData) {
    return static_cast<LEventHandler*>(inUserData)->DoEvent(inCallRef, inEvent);
}
