// An event-loop timer owned by an object, removed when the object goes.
#pragma once

#include "toolbox/EventLoopTimers.h"

class LTimerTask {
public:
    LTimerTask() = default;
    virtual ~LTimerTask();
    LTimerTask(const LTimerTask&) = delete;
    LTimerTask& operator=(const LTimerTask&) = delete;

    // Fires first after inFireDelay, then every inInterval (once when 0); replaces an earlier
    // installation.
    OSStatus Install(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                     EventTimerInterval inInterval);
    void Remove();
    bool IsInstalled() const { return mTimerRef != nullptr; }
    // kEventDurationForever halts the timer; paramErr when it is not installed.
    OSStatus SetNextFireTime(EventTimerInterval inNextFire);

protected:
    virtual void DoTimerTask() = 0;

private:
    static void Callback(EventLoopTimerRef inTimer, void* inUserData);

    EventLoopTimerRef mTimerRef = nullptr;
};

// A timer task bound to a member function that receives the task.
template <class T>
class TTimerTask : public LTimerTask {
public:
    using TaskFunc = void (T::*)(LTimerTask*);

    TTimerTask(T* inObject, TaskFunc inFunc) : mObject(inObject), mFunc(inFunc) {}

protected:
    void DoTimerTask() override {
        if (mObject && mFunc)
            (mObject->*mFunc)(this);
    }

private:
    T* mObject;
    TaskFunc mFunc;
};
