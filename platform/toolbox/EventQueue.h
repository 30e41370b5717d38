// The event queue and the event loop.
//
// One queue serves the process (GetMainEventQueue and GetCurrentEventQueue answer the same
// queue). Events are ordered by priority, higher first, and by posting order within a
// priority. Any thread may post; the event loop runs on the cooperative thread that calls it.
//
// Waiting in the event loop fires the event-loop timers that come due and runs on the clock
// source: with simulated time a wait advances the clock instead of sleeping, so time-outs and
// timers of any length pass at once.
#pragma once

#include "toolbox/CarbonEvents.h"

#include <cstdint>
#include <vector>

using EventQueueRef = struct OpaqueEventQueueRef*;
using EventLoopRef = struct OpaqueEventLoopRef*;

EventQueueRef GetMainEventQueue();
EventQueueRef GetCurrentEventQueue();
EventLoopRef GetMainEventLoop();
EventLoopRef GetCurrentEventLoop();

// The queue retains the event; eventAlreadyPostedErr when it is queued already.
OSStatus PostEventToQueue(EventQueueRef inQueue, EventRef inEvent, EventPriority inPriority);
// Removes the event and releases the queue's reference; eventNotInQueueErr when absent.
OSStatus RemoveEventFromQueue(EventQueueRef inQueue, EventRef inEvent);
Boolean IsEventInQueue(EventQueueRef inQueue, EventRef inEvent);
UInt32 GetNumEventsInQueue(EventQueueRef inQueue);
OSStatus FlushEventQueue(EventQueueRef inQueue);
OSStatus FlushEventsMatchingListFromQueue(EventQueueRef inQueue, UInt32 inNumTypes,
                                          const EventTypeSpec* inList);
// The first queued event of one of the types (of any type when the list is empty), retained
// for the caller and left in the queue; null when there is none.
EventRef AcquireFirstMatchingEventInQueue(EventQueueRef inQueue, UInt32 inNumTypes,
                                          const EventTypeSpec* inList, UInt32 inOptions);

// Waits at most `inTimeout` (kEventDurationForever: no limit) for an event of the listed
// types (any type with an empty list), firing timers meanwhile. With `inPullEvent` the event
// leaves the queue and belongs to the caller (ReleaseEvent); otherwise it stays queued and is
// not retained. eventLoopTimedOutErr when none came, eventLoopQuitErr after QuitEventLoop.
OSStatus ReceiveNextEvent(UInt32 inNumTypes, const EventTypeSpec* inList, EventTimeout inTimeout,
                          Boolean inPullEvent, EventRef* outEvent);

// Runs the loop (timers, and every event sent to the dispatcher target) for `inTimeout` or
// until QuitEventLoop; eventLoopTimedOutErr or eventLoopQuitErr.
OSStatus RunCurrentEventLoop(EventTimeout inTimeout);
OSStatus QuitEventLoop(EventLoopRef inEventLoop);
void RunApplicationEventLoop();
void QuitApplicationEventLoop();

namespace fv::events {

// The queued events in order, each retained for the caller (the classic Event Manager walks
// them).
std::vector<EventRef> CopyQueuedEvents();
// How many events have been posted so far.
uint64_t PostCount();
// Runs the loop's timers until an event is posted after `postCount` was read (noErr), the
// time-out passes (eventLoopTimedOutErr) or the loop is quit (eventLoopQuitErr).
OSStatus WaitForPostAfter(uint64_t postCount, EventTimeout timeout);

} // namespace fv::events
