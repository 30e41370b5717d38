/*
 * Keeps two queues of objects, idlers and repeaters, and hands out turns to those that are due.
 * Starting an object stores its interval and adds it to a queue; a DevoteTime pass then walks that
 * queue, asks TurnDue about each entry and calls SpendTime on those that pass. The queues are
 * shared by the whole process and created on the first join, so null simply means that nobody has
 * joined. Timing is held per object and per role, so one object can sit in both queues with
 * different intervals.
 */
#include "classlib/LPeriodical.h"

#include "classlib/TArrayIterator.h"
#include "toolbox/Clock.h"

#include <cmath>
#include <memory>

namespace {

// The holders outlive every periodical, static ones included.
std::unique_ptr<TArray<LPeriodical*>>& IdlerQueue() {
    static auto* queue = new std::unique_ptr<TArray<LPeriodical*>>;
    return *queue;
}

std::unique_ptr<TArray<LPeriodical*>>& RepeaterQueue() {
    static auto* queue = new std::unique_ptr<TArray<LPeriodical*>>;
    return *queue;
}

uint64_t IntervalMicros(EventTimerInterval seconds) {
    // Zero, negative, NaN and infinite intervals become 0, which TurnDue takes as a turn on every
    // pass; 0.25 seconds becomes 250000.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return 0;
    return uint64_t(std::llround(seconds * 1e6));
}

void Join(std::unique_ptr<TArray<LPeriodical*>>& queue, LPeriodical* p) {
    if (!queue)
        queue = std::make_unique<TArray<LPeriodical*>>();
    // Starting again an object already queued changes only its timing: it keeps its place and gets
    // no second turn per pass.
    if (!queue->ContainsItem(p))
        queue->AddItem(p);
}

void Leave(std::unique_ptr<TArray<LPeriodical*>>& queue, LPeriodical* p) {
    if (queue)
        queue->Remove(p);
}

} // namespace

LPeriodical::LPeriodical() = default;

LPeriodical::~LPeriodical() {
    Leave(IdlerQueue(), this);
    Leave(RepeaterQueue(), this);
}

void LPeriodical::StartIdling(EventTimerInterval inInterval) {
    mIdleIntervalMicros = IntervalMicros(inInterval);
    // With a next time of 0 the first turn is due on the very next pass, not one interval later.
    mIdleNextMicros = 0;
    Join(IdlerQueue(), this);
}

void LPeriodical::StopIdling() {
    Leave(IdlerQueue(), this);
}

bool LPeriodical::IsIdling() const {
    auto& q = IdlerQueue();
    return q && q->ContainsItem(const_cast<LPeriodical*>(this));
}

void LPeriodical::StartRepeating(EventTimerInterval inInterval) {
    mRepeatIntervalMicros = IntervalMicros(inInterval);
    mRepeatNextMicros = 0;
    Join(RepeaterQueue(), this);
}

void LPeriodical::StopRepeating() {
    Leave(RepeaterQueue(), this);
}

bool LPeriodical::IsRepeating() const {
    auto& q = RepeaterQueue();
    return q && q->ContainsItem(const_cast<LPeriodical*>(this));
}

bool LPeriodical::TurnDue(bool inIdle) {
    uint64_t interval = inIdle ? mIdleIntervalMicros : mRepeatIntervalMicros;
    if (interval == 0)
        return true;
    uint64_t& next = inIdle ? mIdleNextMicros : mRepeatNextMicros;
    uint64_t now = fv::clock::NowMicros();
    if (now < next)
        return false;
    // Counted from now, not from the missed deadline, so a late pass causes no burst: with an
    // interval of 100, a turn due at 1000 but taken at 1250 puts the next at 1350.
    next = now + interval;
    return true;
}

void LPeriodical::DevoteTime(TArray<LPeriodical*>* inQueue, const EventRecord& inMacEvent,
                             bool inIdle) {
    if (!inQueue)
        return;
    TArrayIterator<LPeriodical*> iterate(*inQueue);
    LPeriodical* p = nullptr;
    while (iterate.Next(p)) {
        // TurnDue has set the next deadline before SpendTime runs, and p is not touched
        // afterwards, because the object may delete itself during its turn.
        if (p->TurnDue(inIdle))
            p->SpendTime(inMacEvent);
    }
}

void LPeriodical::DevoteTimeToIdlers(const EventRecord& inMacEvent) {
    DevoteTime(IdlerQueue().get(), inMacEvent, true);
}

void LPeriodical::DevoteTimeToRepeaters(const EventRecord& inMacEvent) {
    DevoteTime(RepeaterQueue().get(), inMacEvent, false);
}

void LPeriodical::DeleteIdlerAndRepeaterQueues() {
    IdlerQueue().reset();
    RepeaterQueue().reset();
}
