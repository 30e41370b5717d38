/*
 * Ties a Carbon event-loop timer to an object: the object's address travels as the timer's user
 * data, and the static callback turns it back into a virtual DoTimerTask call.
 */
#include "classlib/LTimerTask.h"

LTimerTask::~LTimerTask() {
    Remove();
}

OSStatus LTimerTask::Install(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                             EventTimerInterval inInterval) {
    Remove();
    return InstallEventLoopTimer(inEventLoop, inFireDelay, inInterval, Callback, this, &mTimerRef);
}

void LTimerTask::Remove() {
    if (!mTimerRef)
        return;
    RemoveEventLoopTimer(mTimerRef);
    // Clearing the reference keeps a later Install or the destructor from removing the same timer
    // twice.
    mTimerRef = nullptr;
}

OSStatus LTimerTask::SetNextFireTime(EventTimerInterval inNextFire) {
    return mTimerRef ? SetEventLoopTimerNextFireTime(mTimerRef, inNextFire) : OSStatus(paramErr);
}

void LTimerTask::Callback(EventLoopTimerRef, void* inUserData) {
    static_cast<LTimerTask*>(inUserData)->DoTimerTask();
}
