#include "SourceThread.h"

#include <chrono>
#include <utility>

namespace {

// How long the idle work sleeps when it has nothing to do soon, unless a call comes.
constexpr auto kQuietWait = std::chrono::milliseconds(200);

} // namespace

SourceThread::SourceThread(std::function<bool()> idle) : mIdle(std::move(idle)) {}

SourceThread::~SourceThread() {
    Stop();
}

bool SourceThread::OnThread() const {
    std::lock_guard guard(mLock);
    return mRunning && std::this_thread::get_id() == mId;
}

void SourceThread::Call(const std::function<void()>& call) {
    if (OnThread()) {
        call();
        return;
    }
    std::unique_lock guard(mLock);
    if (!mRunning) {
        // A thread that ended by itself is joined before its successor starts.
        if (mThread.joinable()) {
            guard.unlock();
            mThread.join();
            guard.lock();
        }
        mStop = false;
        mRunning = true;
        mThread = std::thread([this] { Loop(); });
        mId = mThread.get_id();
    }
    // One call at a time, from whichever host thread.
    mChanged.wait(guard, [this] { return mCall == nullptr && mTaken; });
    mCall = &call;
    mDone = false;
    mTaken = false;
    mChanged.notify_all();
    mChanged.wait(guard, [this] { return mDone; });
    mCall = nullptr;
    mTaken = true;
    mChanged.notify_all();
}

void SourceThread::Stop() {
    std::unique_lock guard(mLock);
    if (!mRunning && !mThread.joinable())
        return;
    mStop = true;
    mChanged.notify_all();
    if (mRunning && std::this_thread::get_id() == mId)
        return; // the loop ends after the work in hand; the next Call or Stop joins it
    guard.unlock();
    if (mThread.joinable())
        mThread.join();
}

void SourceThread::Loop() {
    std::unique_lock guard(mLock);
    bool busy = false;
    for (;;) {
        if (mCall && !mDone) {
            const std::function<void()>* call = mCall;
            guard.unlock();
            (*call)();
            guard.lock();
            mDone = true;
            mChanged.notify_all();
            // What the call left to do (a notification) goes once its caller has the answer.
            busy = true;
            continue;
        }
        if (mStop)
            break;
        if (!mTaken) {
            // The caller has not yet taken its answer: nothing runs before it has.
            mChanged.wait(guard);
            continue;
        }
        if (!busy)
            mChanged.wait_for(guard, kQuietWait, [this] { return mCall != nullptr || mStop; });
        if (mCall || mStop)
            continue;
        guard.unlock();
        busy = mIdle();
        guard.lock();
    }
    mRunning = false;
    mChanged.notify_all();
}
