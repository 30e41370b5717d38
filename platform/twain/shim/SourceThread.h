// The one OS thread the data source runs on while it is loaded into a host.
//
// A TWAIN 2 host on Linux registers a callback, enables the source and waits for the callback
// on its own thread without passing events (DAT_EVENT). The source's windows must stay live
// meanwhile, so the source owns the thread its code runs on: every triplet the host sends is
// handed to this thread and the host's thread waits for the answer; between triplets the
// thread runs the source's idle work (its windows' events, its notifications to the host). A
// host that does pass events reaches the same thread through DAT_EVENT. All the source's code
// thus runs on one OS thread, the application thread of the platform's cooperative threads,
// as it would inside an application of its own.
//
// A call made on the source's thread itself (a host that calls back into the source from its
// callback) runs at once. The idle work runs only when no call waits and the last caller has
// taken its answer, so a notification the idle work sends comes after the triplet that caused
// it has returned to the host.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class SourceThread {
public:
    // `idle` runs between calls; it answers whether it wants to run again soon (a window is
    // up, a notification waits) rather than sleep until the next call.
    explicit SourceThread(std::function<bool()> idle);
    ~SourceThread();
    SourceThread(const SourceThread&) = delete;
    SourceThread& operator=(const SourceThread&) = delete;

    // Runs `call` on the source's thread (started when needed) and returns once it has run.
    void Call(const std::function<void()>& call);
    // Ends the thread after what it is doing; waits for it unless called on it.
    void Stop();
    bool OnThread() const;

private:
    void Loop();

    std::function<bool()> mIdle;
    mutable std::mutex mLock;
    std::condition_variable mChanged;
    std::thread mThread;
    std::thread::id mId;
    const std::function<void()>* mCall = nullptr;
    // The call has run / its caller has taken the answer.
    bool mDone = false;
    bool mTaken = true;
    bool mStop = false;
    bool mRunning = false;
};
