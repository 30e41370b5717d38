#include "core/runtime/CThread.h"

#include "classlib/LException.h"
#include "core/support/CCommonRoutine.h"

#include <new>

ThreadID CThread::sMainThreadID = kNoThreadID;
ThreadEntryUPP CThread::sEntryProc = nullptr;

namespace {

// Exists from first use to the end of the process.
TArray<CThread*>& Registry() {
    static auto* threads = new TArray<CThread*>;
    return *threads;
}

// The registered thread with the lowest id above `id`; null when there is none.
const CThread* NextRegisteredAfter(ThreadID id) {
    const TArray<CThread*>& threads = Registry();
    const CThread* next = nullptr;
    for (ArrayIndexT i = LArray::index_First; i <= ArrayIndexT(threads.GetCount()); ++i) {
        const CThread* thread = threads[i];
        if (thread->GetThreadID() > id && (!next || thread->GetThreadID() < next->GetThreadID()))
            next = thread;
    }
    return next;
}

} // namespace

const TArray<CThread*>& CThread::GetThreads() {
    return Registry();
}

void* CThread::operator new(size_t size) {
    if (void* block = kNewPtr(long(size)))
        return block;
    throw std::bad_alloc();
}

void CThread::operator delete(void* block) {
    kDisposePtr(static_cast<char*>(block));
}

CThread::CThread(unsigned long options, unsigned long stackSize) {
    if (!sEntryProc)
        sEntryProc = NewThreadEntryUPP(ThreadEntryProc);
    ThrowIfOSErr_(NewThread(kCooperativeThread, sEntryProc, this, Size(stackSize),
                            ThreadOptions(options), nullptr, &mThreadID));
    Registry().AddItem(this);
}

CThread::~CThread() = default;

void* CThread::ThreadEntryProc(void* param) {
    auto* thread = static_cast<CThread*>(param);
    try {
        return thread->Run();
    } catch (...) {
        // The body is over: the thread is no longer among the live workers that Yield walks
        // and CleanupThreads deletes. Its object stays its owner's, to delete.
        thread->Unregister();
        return nullptr;
    }
}

void CThread::Unregister() {
    Registry().Remove(this);
    if (Registry().GetCount() == 0 && sEntryProc) {
        DisposeThreadEntryUPP(sEntryProc);
        sEntryProc = nullptr;
    }
}

short CThread::Suspend() {
    ThrowIfOSErr_(SetThreadState(mThreadID, kStoppedThreadState, kNoThreadID));
    return 0;
}

short CThread::Resume() {
    ThrowIfOSErr_(SetThreadState(mThreadID, kReadyThreadState, kNoThreadID));
    return 0;
}

ThreadState CThread::GetState() {
    ThreadState state = kReadyThreadState;
    ThrowIfOSErr_(GetThreadState(mThreadID, &state));
    return state;
}

void CThread::DeleteThread() {
    Unregister();
    ThreadID id = mThreadID;
    delete this;
    DisposeThread(id, nullptr, false);
}

void CThread::Yield(const CThread* target) {
    if (target) {
        YieldToThread(target->mThreadID);
        return;
    }
    ThreadID self = kNoThreadID;
    GetCurrentThread(&self);
    // A worker may be deleted while it waits inside this walk, and its stack is then abandoned
    // without unwinding: nothing on it may stay attached to the registry (an array iterator
    // would, and the registry would later write through it into freed memory). The walk keeps
    // only the id of the thread it visited last and goes on with the next higher one; ids rise
    // in creation order, so threads made or deleted meanwhile are met or skipped as they
    // should be.
    ThreadID last = kNoThreadID;
    while (const CThread* thread = NextRegisteredAfter(last)) {
        last = thread->GetThreadID();
        ThreadState state = kStoppedThreadState;
        if (last == self || GetThreadState(last, &state) != noErr || state == kStoppedThreadState)
            continue;
        YieldToThread(last);
    }
    if (self != sMainThreadID)
        YieldToThread(sMainThreadID);
}

void CThread::CleanupThreads() {
    while (Registry().GetCount() > 0)
        Registry()[LArray::index_First]->DeleteThread();
    sMainThreadID = kNoThreadID;
}

void CThread::SetMainThreadID(ThreadID id) {
    if (id == kNoThreadID)
        GetCurrentThread(&id);
    sMainThreadID = id;
}

StStopMainThread::StStopMainThread(ThreadID thread)
    : mThread(thread != kNoThreadID ? thread : ThreadID(kApplicationThreadID)) {
    ThreadState state = kRunningThreadState;
    if (GetThreadState(mThread, &state) != noErr)
        return;
    mSavedState = state;
    if (state != kReadyThreadState)
        return;
    if (SetThreadState(mThread, kStoppedThreadState, kNoThreadID) == noErr)
        mStopped = true;
}

StStopMainThread::~StStopMainThread() {
    if (mStopped)
        SetThreadState(mThread, mSavedState, kNoThreadID);
}
