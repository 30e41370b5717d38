// Objects that receive time from the event loop: idlers (given time when the application is
// idle) and repeaters (given time on every pass). An interval, when given, spaces an object's
// turns at least that far apart on the clock source.
#pragma once

#include "classlib/TArray.h"
#include "toolbox/CarbonEvents.h"
#include "toolbox/Events.h"

class LPeriodical {
public:
    LPeriodical();
    // Leaves both queues.
    virtual ~LPeriodical();
    LPeriodical(const LPeriodical&) = delete;
    LPeriodical& operator=(const LPeriodical&) = delete;

    virtual void StartIdling(EventTimerInterval inInterval = 0);
    virtual void StopIdling();
    bool IsIdling() const;
    virtual void StartRepeating(EventTimerInterval inInterval = 0);
    virtual void StopRepeating();
    bool IsRepeating() const;

    virtual void SpendTime(const EventRecord& inMacEvent) = 0;

    // Each periodical of the queue whose interval has passed gets one turn, in the order
    // they joined; periodicals may join, leave or be deleted during the pass.
    static void DevoteTimeToIdlers(const EventRecord& inMacEvent);
    static void DevoteTimeToRepeaters(const EventRecord& inMacEvent);
    // Empties both queues; the periodicals themselves stay.
    static void DeleteIdlerAndRepeaterQueues();

private:
    static void DevoteTime(TArray<LPeriodical*>* inQueue, const EventRecord& inMacEvent,
                           bool inIdle);
    bool TurnDue(bool inIdle);

    uint64_t mIdleIntervalMicros = 0;
    uint64_t mIdleNextMicros = 0;
    uint64_t mRepeatIntervalMicros = 0;
    uint64_t mRepeatNextMicros = 0;
};
