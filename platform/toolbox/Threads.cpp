#include "toolbox/Threads.h"

#include "toolbox/MacErrors.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <csetjmp>
#include <pthread.h>
#include <unistd.h>

namespace {

// Every thread gets room enough for the C++ runtime and the sanitizers, whatever it asks for.
constexpr size_t kMinimumStackBytes = size_t(1) << 20;
constexpr ThreadID kFirstThreadID = 0x100;

struct ThreadRecord {
    ThreadID id = kNoThreadID;
    ThreadState state = kReadyThreadState;
    bool disposed = false;
    ThreadEntryUPP entry = nullptr;
    void* param = nullptr;
    void** resultSlot = nullptr;
    std::condition_variable wake;
    pthread_t os{};
    // Set when another thread disposed of this one and will join its OS thread.
    bool joinedByDisposer = false;
    // Where a thread disposed of inside its entry routine leaves that routine: its stack is
    // abandoned there, none of its code running again.
    std::jmp_buf exitJump;
};

using RecordPtr = std::shared_ptr<ThreadRecord>;

struct Scheduler {
    std::mutex lock;
    // The scheduling queue: the application thread first, then the others in creation order.
    std::vector<RecordPtr> queue;
    RecordPtr application;
    bool applicationBound = false;
    // The OS thread that holds the application role while it is bound.
    pthread_t applicationOwner{};
    // The holder of the baton.
    ThreadRecord* current = nullptr;
    ThreadID nextID = kFirstThreadID;
};

// Never destroyed: threads parked for good still wait on it when the process ends.
Scheduler& Sched() {
    static Scheduler* scheduler = new Scheduler;
    return *scheduler;
}

thread_local ThreadRecord* tSelf = nullptr;

// Gives the application role back when the OS thread that holds it ends (unless another
// thread took the role over meanwhile).
struct ApplicationBinding {
    bool bound = false;
    ~ApplicationBinding() {
        if (!bound)
            return;
        Scheduler& s = Sched();
        std::lock_guard guard(s.lock);
        if (s.applicationBound && pthread_equal(s.applicationOwner, pthread_self()))
            s.applicationBound = false;
    }
};
thread_local ApplicationBinding tBinding;

using Lock = std::unique_lock<std::mutex>;

// The calling thread's record; the first OS thread to call becomes the application thread.
// Null for OS threads outside the baton.
ThreadRecord* Caller(Scheduler& s) {
    // An OS thread whose application role was taken over is outside the baton until the
    // role is free again.
    const bool roleMoved = tSelf && tSelf == s.application.get() &&
                           !(s.applicationBound && pthread_equal(s.applicationOwner, pthread_self()));
    if (tSelf && !roleMoved)
        return tSelf;
    tSelf = nullptr;
    if (s.applicationBound)
        return nullptr;
    if (!s.application) {
        s.application = std::make_shared<ThreadRecord>();
        s.application->id = s.nextID++;
        s.application->state = kRunningThreadState;
        s.queue.insert(s.queue.begin(), s.application);
        s.current = s.application.get();
    }
    s.applicationBound = true;
    s.applicationOwner = pthread_self();
    tBinding.bound = true;
    tSelf = s.application.get();
    return tSelf;
}

ThreadRecord* Resolve(Scheduler& s, ThreadRecord* caller, ThreadID id) {
    if (id == kCurrentThreadID)
        return caller;
    if (id == kApplicationThreadID)
        return s.application.get();
    if (id == kNoThreadID)
        return nullptr;
    for (const RecordPtr& r : s.queue) {
        if (r->id == id)
            return r.get();
    }
    return nullptr;
}

size_t PositionOf(const Scheduler& s, const ThreadRecord* r) {
    for (size_t i = 0; i < s.queue.size(); ++i) {
        if (s.queue[i].get() == r)
            return i;
    }
    return 0;
}

// The next ready thread after `from` in queue order, round robin; null when there is none.
ThreadRecord* NextReady(const Scheduler& s, const ThreadRecord* from) {
    size_t n = s.queue.size();
    size_t start = PositionOf(s, from);
    for (size_t k = 1; k < n; ++k) {
        ThreadRecord* r = s.queue[(start + k) % n].get();
        if (r != from && r->state == kReadyThreadState)
            return r;
    }
    return nullptr;
}

void RemoveFromQueue(Scheduler& s, const ThreadRecord* r) {
    std::erase_if(s.queue, [r](const RecordPtr& p) { return p.get() == r; });
}

void HandBaton(Scheduler& s, ThreadRecord* to) {
    to->state = kRunningThreadState;
    s.current = to;
    to->wake.notify_one();
}

// Leaves the entry routine of a disposed thread at once, abandoning its stack as the Thread
// Manager releases it: no destructor or handler of the routine runs.
[[noreturn]] void AbandonEntry(Lock& lock, ThreadRecord* self) {
    lock.unlock();
    std::longjmp(self->exitJump, 1);
}

void WaitForBaton(Scheduler& s, Lock& lock, ThreadRecord* self) {
    self->wake.wait(lock, [&] { return s.current == self || self->disposed; });
    if (self->disposed)
        AbandonEntry(lock, self);
}

// The caller leaves the processor in `newState` (ready or stopped) and returns once it holds
// the baton again.
void SwitchTo(Scheduler& s, Lock& lock, ThreadRecord* self, ThreadRecord* to,
              ThreadState newState) {
    self->state = newState;
    HandBaton(s, to);
    WaitForBaton(s, lock, self);
}

// The end of an OS thread: a disposed thread is joined by whoever disposed of it; any other
// one is nobody's to join.
void EndOSThread(const ThreadRecord* rec) {
    if (!rec->joinedByDisposer)
        pthread_detach(pthread_self());
}

void* WorkerMain(void* arg) {
    RecordPtr rec = std::move(*static_cast<RecordPtr*>(arg));
    delete static_cast<RecordPtr*>(arg);
    tSelf = rec.get();
    Scheduler& s = Sched();
    {
        Lock lock(s.lock);
        rec->wake.wait(lock, [&] { return s.current == rec.get() || rec->disposed; });
        if (rec->disposed) {
            EndOSThread(rec.get());
            return nullptr;
        }
    }
    if (setjmp(rec->exitJump) != 0) {
        // Disposed of while inside the entry routine: the disposer already gave the baton on.
        Lock lock(s.lock);
        EndOSThread(rec.get());
        return nullptr;
    }
    void* result = nullptr;
    try {
        result = rec->entry(rec->param);
    } catch (...) {
        // An exception must not leave a cooperative thread; the thread ends without a result.
        result = nullptr;
    }
    Lock lock(s.lock);
    if (rec->resultSlot)
        *rec->resultSlot = result;
    ThreadRecord* next = NextReady(s, rec.get());
    if (!next)
        next = s.application.get();
    RemoveFromQueue(s, rec.get());
    HandBaton(s, next);
    EndOSThread(rec.get());
    return nullptr;
}

size_t StackBytes(Size requested) {
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t bytes = std::max(size_t(requested), kMinimumStackBytes);
    return (bytes + page - 1) / page * page;
}

} // namespace

ThreadEntryUPP NewThreadEntryUPP(ThreadEntryProcPtr proc) {
    return proc;
}

void DisposeThreadEntryUPP(ThreadEntryUPP) {}

OSErr NewThread(ThreadStyle style, ThreadEntryUPP entry, void* threadParam, Size stackSize,
                ThreadOptions options, void** threadResult, ThreadID* threadMade) {
    if (threadMade)
        *threadMade = kNoThreadID;
    // Preemptive threads are plain POSIX threads outside the Thread Manager.
    if (style != kCooperativeThread || !entry || !threadMade || stackSize < 0)
        return paramErr;
    if ((options & kUsePremadeThread) && !(options & kCreateIfNeeded))
        return threadTooManyReqsErr;
    Scheduler& s = Sched();
    Lock lock(s.lock);
    if (!Caller(s))
        return threadProtocolErr;
    auto rec = std::make_shared<ThreadRecord>();
    rec->id = s.nextID;
    rec->state = (options & kNewSuspend) ? kStoppedThreadState : kReadyThreadState;
    rec->entry = entry;
    rec->param = threadParam;
    rec->resultSlot = threadResult;

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return memFullErr;
    pthread_attr_setstacksize(&attr, StackBytes(stackSize));
    auto* arg = new RecordPtr(rec);
    pthread_t os;
    int rc = pthread_create(&os, &attr, WorkerMain, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete arg;
        return memFullErr;
    }
    rec->os = os;
    ++s.nextID;
    s.queue.push_back(rec);
    *threadMade = rec->id;
    return noErr;
}

OSErr DisposeThread(ThreadID thread, void* threadResult, Boolean) {
    Scheduler& s = Sched();
    Lock lock(s.lock);
    ThreadRecord* caller = Caller(s);
    if (!caller)
        return threadProtocolErr;
    ThreadRecord* target = Resolve(s, caller, thread);
    if (!target)
        return threadNotFoundErr;
    if (target == s.application.get())
        return threadProtocolErr;
    if (target->resultSlot)
        *target->resultSlot = threadResult;
    target->disposed = true;
    if (target != caller) {
        // The thread leaves its entry routine (or never enters it) and its OS thread ends;
        // the caller keeps the baton and waits for that end, so nothing is left behind.
        RecordPtr keep = s.queue[PositionOf(s, target)];
        RemoveFromQueue(s, target);
        target->joinedByDisposer = true;
        target->wake.notify_one();
        lock.unlock();
        pthread_join(keep->os, nullptr);
        return noErr;
    }
    ThreadRecord* next = NextReady(s, caller);
    if (!next)
        next = s.application.get();
    RemoveFromQueue(s, caller);
    HandBaton(s, next);
    AbandonEntry(lock, caller);
}

OSErr GetCurrentThread(ThreadID* currentThreadID) {
    if (!currentThreadID)
        return paramErr;
    Scheduler& s = Sched();
    Lock lock(s.lock);
    ThreadRecord* caller = Caller(s);
    if (!caller) {
        *currentThreadID = kNoThreadID;
        return threadProtocolErr;
    }
    *currentThreadID = caller->id;
    return noErr;
}

OSErr GetThreadState(ThreadID thread, ThreadState* state) {
    if (!state)
        return paramErr;
    Scheduler& s = Sched();
    Lock lock(s.lock);
    ThreadRecord* caller = Caller(s);
    if (!caller)
        return threadProtocolErr;
    ThreadRecord* target = Resolve(s, caller, thread);
    if (!target)
        return threadNotFoundErr;
    *state = target->state;
    return noErr;
}

OSErr SetThreadState(ThreadID thread, ThreadState newState, ThreadID suggestedThread) {
    if (newState > kRunningThreadState)
        return paramErr;
    Scheduler& s = Sched();
    Lock lock(s.lock);
    ThreadRecord* caller = Caller(s);
    if (!caller)
        return threadProtocolErr;
    ThreadRecord* target = Resolve(s, caller, thread);
    if (!target)
        return threadNotFoundErr;
    if (target != caller) {
        // Only the caller runs; another thread can be made ready or stopped, not running.
        if (newState == kRunningThreadState)
            return threadProtocolErr;
        target->state = newState;
        return noErr;
    }
    if (newState == kRunningThreadState)
        return noErr;
    ThreadRecord* next = Resolve(s, caller, suggestedThread);
    if (!next || next == caller || next->state != kReadyThreadState)
        next = NextReady(s, caller);
    if (!next) {
        // The application thread keeps running when nothing else can; a worker that stops
        // itself with nothing ready hands the processor to the application thread.
        if (caller == s.application.get())
            return noErr;
        next = s.application.get();
    }
    SwitchTo(s, lock, caller, next, newState);
    return noErr;
}

OSErr YieldToThread(ThreadID suggestedThread) {
    Scheduler& s = Sched();
    Lock lock(s.lock);
    ThreadRecord* caller = Caller(s);
    if (!caller)
        return threadProtocolErr;
    ThreadRecord* target = Resolve(s, caller, suggestedThread);
    if (!target && suggestedThread != kNoThreadID)
        return threadNotFoundErr;
    if (target == caller)
        return noErr;
    if (!target || target->state != kReadyThreadState)
        target = NextReady(s, caller);
    if (!target)
        return noErr;
    SwitchTo(s, lock, caller, target, kReadyThreadState);
    return noErr;
}

OSErr YieldToAnyThread() {
    Scheduler& s = Sched();
    Lock lock(s.lock);
    ThreadRecord* caller = Caller(s);
    if (!caller)
        return threadProtocolErr;
    ThreadRecord* target = NextReady(s, caller);
    if (!target)
        return noErr;
    SwitchTo(s, lock, caller, target, kReadyThreadState);
    return noErr;
}

OSErr TakeApplicationThreadRole() {
    Scheduler& s = Sched();
    Lock lock(s.lock);
    ThreadRecord* caller = Caller(s);
    if (caller == s.application.get() && caller)
        return noErr;
    if (caller)
        return threadProtocolErr; // a cooperative thread of its own
    // The holder must hold the baton itself, not be parked while one of its threads runs.
    if (s.application && s.current != s.application.get())
        return threadProtocolErr;
    s.applicationBound = false;
    if (!Caller(s))
        return threadProtocolErr;
    return noErr;
}
