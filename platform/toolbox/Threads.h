// Thread Manager: cooperative threads.
//
// Every cooperative thread is a real OS thread, but only the thread that holds the one baton
// runs; the others wait. The baton changes hands only inside the calls below that yield
// (YieldToThread, YieldToAnyThread, SetThreadState of the calling thread, DisposeThread of the
// calling thread, and the end of a thread's entry routine). Code shared by cooperative threads
// therefore needs no locks, as on the original platform.
//
// The application thread is the OS thread that first calls the manager; it holds the baton at
// the start. When that OS thread ends, the next OS thread that calls the manager takes its
// place (and its thread id). An OS thread may also take the role over from a living one that holds the
// baton (TakeApplicationThreadRole): a data source that runs on a thread of its own takes it
// for as long as that thread lives, after which it is free for the next caller again. Other OS threads (plain POSIX threads) are outside the baton and
// are refused with threadProtocolErr.
//
// Scheduling: a stopped thread is never scheduled. Without a usable suggestion, the next
// thread to run is the next ready one after the yielding thread in queue order (the
// application thread first, then the threads in creation order), round robin.
//
// A thread disposed while it is inside its entry routine never runs again: none of its code,
// destructors included, is executed after the dispose, exactly as when its stack is released.
// Its OS thread ends, and disposing of another thread returns only once it has.
#pragma once

#include "toolbox/MacTypes.h"

using ThreadID = UInt32;
using ThreadState = UInt16;
using ThreadStyle = UInt32;
using ThreadOptions = UInt32;
using ThreadEntryProcPtr = void* (*)(void* threadParam);
using ThreadEntryUPP = ThreadEntryProcPtr;

enum : ThreadID {
    kNoThreadID = 0,
    kCurrentThreadID = 1,
    kApplicationThreadID = 2,
};

enum : ThreadState {
    kReadyThreadState = 0,
    kStoppedThreadState = 1,
    kRunningThreadState = 2,
};

enum : ThreadStyle {
    kCooperativeThread = 1,
    kPreemptiveThread = 2,
};

enum : ThreadOptions {
    kNewSuspend = 1 << 0,
    kUsePremadeThread = 1 << 1,
    kCreateIfNeeded = 1 << 2,
    kFPUNotNeeded = 1 << 3,
    kExactMatchThread = 1 << 4,
};

enum : OSErr {
    threadTooManyReqsErr = -617,
    threadNotFoundErr = -618,
    threadProtocolErr = -619,
};

ThreadEntryUPP NewThreadEntryUPP(ThreadEntryProcPtr proc);
void DisposeThreadEntryUPP(ThreadEntryUPP upp);

// Creates a cooperative thread that will call `entry(threadParam)`. With kNewSuspend it is
// created stopped, otherwise ready; it runs only once somebody yields to it. A stack size of
// 0 is the default. `threadResult`, when given, receives the entry's result when it returns.
OSErr NewThread(ThreadStyle style, ThreadEntryUPP entry, void* threadParam, Size stackSize,
                ThreadOptions options, void** threadResult, ThreadID* threadMade);
// Removes a thread for good. Disposing of the calling thread does not return.
OSErr DisposeThread(ThreadID thread, void* threadResult, Boolean recycleThread);
OSErr GetCurrentThread(ThreadID* currentThreadID);
OSErr GetThreadState(ThreadID thread, ThreadState* state);
// For another thread only the state changes; for the calling thread, ready or stopped hands
// the baton on (to `suggestedThread` when it is ready, else to the next ready thread).
OSErr SetThreadState(ThreadID thread, ThreadState newState, ThreadID suggestedThread);
// Runs `thread` when it is ready, otherwise the next ready thread; returns when the caller
// is scheduled again.
OSErr YieldToThread(ThreadID suggestedThread);
OSErr YieldToAnyThread();

// Makes the calling OS thread the application thread: at once when the role is free, or taken
// over from the OS thread that holds it while that thread holds the baton (none of its other
// threads runs). The former holder is outside the baton until the role is free again.
// threadProtocolErr when the caller is another cooperative thread, or the holder is parked.
OSErr TakeApplicationThreadRole();
