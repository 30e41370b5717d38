// The cooperative worker thread base. Workers (preview, scan, thumbnails, multi-crop, sound)
// run only when somebody yields to them and give the processor back by yielding; nothing in
// the cooperative part is locked. The class keeps the registry of live workers, the id of the
// main thread (the one that runs the host's event loop) and the yield rule between them.
#pragma once

#include "classlib/TArray.h"
#include "toolbox/Threads.h"

#include <cstddef>

class CThread {
public:
    // Creates the platform thread (options 5: created suspended, created if needed; stack size
    // 0: the default) and registers the object. Throws the platform's error.
    CThread(unsigned long options, unsigned long stackSize);

    // Unregisters and destroys the object and its platform thread. Never call it on the
    // calling thread's own object.
    virtual void DeleteThread();
    // Stop and make ready; they throw the platform's error and answer 0 otherwise.
    virtual short Suspend();
    virtual short Resume();
    virtual ThreadState GetState();
    virtual ~CThread();
    virtual void* Run() = 0;

    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Thread objects live in the framework's memory blocks.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    ThreadID GetThreadID() const { return mThreadID; }

    // With a target, yields to it. Otherwise yields in turn to every other registered thread
    // that is not stopped, then, from a worker, to the main thread.
    static void Yield(const CThread* target);
    // Deletes every registered thread and forgets the main thread.
    static void CleanupThreads();
    // 0 stands for the calling thread.
    static void SetMainThreadID(ThreadID id);
    static ThreadID GetMainThreadID() { return sMainThreadID; }
    static const TArray<CThread*>& GetThreads();
    // The shared entry routine; null while no thread is registered.
    static ThreadEntryUPP GetEntryProc() { return sEntryProc; }

private:
    static void* ThreadEntryProc(void* param);
    // Leaves the registry, releasing the shared entry routine with the last thread.
    void Unregister();

    static ThreadID sMainThreadID;
    static ThreadEntryUPP sEntryProc;

    ThreadID mThreadID = kNoThreadID;
};

// Keeps a thread (the main thread, as callers pass it) from being scheduled for the scope,
// while a worker talks to the device. A running or already stopped thread is left alone.
class StStopMainThread {
public:
    // 0 stands for the platform's application thread.
    explicit StStopMainThread(ThreadID thread);
    ~StStopMainThread();
    StStopMainThread(const StStopMainThread&) = delete;
    StStopMainThread& operator=(const StStopMainThread&) = delete;

private:
    bool mStopped = false;
    ThreadState mSavedState = kReadyThreadState;
    ThreadID mThread;
};
