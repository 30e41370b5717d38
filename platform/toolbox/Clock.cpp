#include "toolbox/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace fv::clock {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr uint64_t kNoEnd = std::numeric_limits<uint64_t>::max();
// How long a keeper holds still for a thread whose wait it ended, in real time.
constexpr auto kWakeLimit = std::chrono::seconds(1);
// Waits on another thread's time look again this often, whatever they were told.
constexpr auto kFollowRecheck = std::chrono::milliseconds(10);

struct ClockState {
    SteadyClock::time_point realStart = SteadyClock::now();
    // Offset added to the real elapsed time, so that switching modes never moves time back.
    std::atomic<uint64_t> realOffset{0};
    std::atomic<bool> simulated{false};
    std::atomic<uint64_t> simulatedNow{0};
    std::atomic<uint64_t> step{1000};

    // The thread that moves simulated time (0: every thread does), the last of `keepers`.
    std::atomic<uint64_t> keeper{0};
    // The earliest end of the waits in `ends`, kNoEnd without any: the keeper looks at it
    // after every move without taking the lock.
    std::atomic<uint64_t> earliest{kNoEnd};
    std::mutex lock;
    std::vector<uint64_t> keepers;
    // Ends of the waits of threads that follow the keeper's time.
    std::multiset<uint64_t> ends;
    std::condition_variable moved; // time moved past a wait's end, or the keeper changed
    std::condition_variable woke;  // a following thread's wait ended
};

ClockState& State() {
    static ClockState state;
    return state;
}

uint64_t RealElapsed(const ClockState& s) {
    auto elapsed = SteadyClock::now() - s.realStart;
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

// The calling thread's token, never 0.
uint64_t Self() {
    static std::atomic<uint64_t> next{1};
    thread_local const uint64_t token = next.fetch_add(1);
    return token;
}

// Whether another thread keeps the time.
bool Follows(const ClockState& s) {
    const uint64_t keeper = s.keeper.load();
    return keeper != 0 && keeper != Self();
}

// Wakes the waits that `now` ended; the keeper then holds still until their threads are up.
void Release(ClockState& s, uint64_t now) {
    std::unique_lock guard(s.lock);
    s.moved.notify_all();
    if (s.keeper.load() != Self())
        return;
    const auto until = SteadyClock::now() + kWakeLimit;
    while (!s.ends.empty() && *s.ends.begin() <= now) {
        if (s.woke.wait_until(guard, until) == std::cv_status::timeout)
            break;
    }
}

uint64_t Move(ClockState& s, uint64_t micros) {
    const uint64_t now = s.simulatedNow.fetch_add(micros) + micros;
    if (now >= s.earliest.load())
        Release(s, now);
    return now;
}

// Moves simulated time to `end` unless it is there already.
void MoveTo(ClockState& s, uint64_t end) {
    uint64_t now = s.simulatedNow.load();
    while (now < end && !s.simulatedNow.compare_exchange_weak(now, end)) {
    }
}

void NoteEarliest(ClockState& s) {
    s.earliest.store(s.ends.empty() ? kNoEnd : *s.ends.begin());
}

// A wait of a thread that does not keep the time: until the keeper's time reaches its end.
void Follow(ClockState& s, uint64_t micros) {
    std::unique_lock guard(s.lock);
    const uint64_t end = s.simulatedNow.load() + micros;
    const auto entry = s.ends.insert(end);
    NoteEarliest(s);
    while (s.simulated.load() && Follows(s) && s.simulatedNow.load() < end)
        s.moved.wait_for(guard, kFollowRecheck);
    s.ends.erase(entry);
    NoteEarliest(s);
    s.woke.notify_all();
    guard.unlock();
    // The keeper let go first: the rest of the way on this thread's own account.
    if (s.simulated.load())
        MoveTo(s, end);
}

} // namespace

uint64_t NowMicros() {
    ClockState& s = State();
    if (s.simulated.load(std::memory_order_acquire)) {
        if (Follows(s))
            return s.simulatedNow.load();
        return Move(s, s.step.load(std::memory_order_relaxed));
    }
    return RealElapsed(s) + s.realOffset.load(std::memory_order_relaxed);
}

void WaitMicros(uint64_t micros) {
    ClockState& s = State();
    if (s.simulated.load(std::memory_order_acquire)) {
        if (Follows(s)) {
            Follow(s, micros);
            return;
        }
        Move(s, micros);
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

void UseSimulatedTime(uint64_t startMicros, uint64_t stepMicros) {
    ClockState& s = State();
    s.simulatedNow.store(startMicros);
    s.step.store(stepMicros);
    s.simulated.store(true, std::memory_order_release);
}

void UseRealTime() {
    ClockState& s = State();
    if (!s.simulated.load())
        return;
    uint64_t simulatedNow = s.simulatedNow.load();
    uint64_t real = RealElapsed(s);
    s.realOffset.store(simulatedNow > real ? simulatedNow - real : 0);
    s.simulated.store(false, std::memory_order_release);
    // Threads waiting on the keeper's time wake and go on in real time.
    std::lock_guard guard(s.lock);
    s.moved.notify_all();
}

bool IsSimulated() { return State().simulated.load(std::memory_order_acquire); }

void Advance(uint64_t micros) {
    ClockState& s = State();
    if (s.simulated.load(std::memory_order_acquire))
        Move(s, micros);
}

ScopedTimeKeeper::ScopedTimeKeeper() {
    ClockState& s = State();
    std::lock_guard guard(s.lock);
    s.keepers.push_back(Self());
    s.keeper.store(Self());
    s.moved.notify_all();
}

ScopedTimeKeeper::~ScopedTimeKeeper() {
    ClockState& s = State();
    std::lock_guard guard(s.lock);
    const auto mine = std::find(s.keepers.rbegin(), s.keepers.rend(), Self());
    if (mine != s.keepers.rend())
        s.keepers.erase(std::next(mine).base());
    s.keeper.store(s.keepers.empty() ? 0 : s.keepers.back());
    s.moved.notify_all();
}

} // namespace fv::clock
