/*
 * Gives idlers and repeaters their turns by hand and reads the result from a trace string that the
 * tickers share. A Ticker adds its name on its turn and may then run a callback, which lets a test
 * change the queue in the middle of a pass. The queues belong to LPeriodical as a whole, not to a
 * test, so the fixture drops them after each one.
 */
#include "classlib/LPeriodical.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

struct Ticker : LPeriodical {
    std::string name;
    std::string* trace;
    std::function<void()> onTurn;
    Ticker(std::string n, std::string* t) : name(std::move(n)), trace(t) {}
    void SpendTime(const EventRecord&) override {
        *trace += name;
        if (onTurn)
            onTurn();
    }
};

class PeriodicalTest : public ::testing::Test {
protected:
    void TearDown() override { LPeriodical::DeleteIdlerAndRepeaterQueues(); }
    EventRecord event_{};
};

TEST_F(PeriodicalTest, QueuesGiveTurnsInOrderAndSurviveChangesDuringAPass) {
    std::string trace;
    Ticker a("a", &trace), b("b", &trace), r("r", &trace);
    auto* doomed = new Ticker("d", &trace);
    Ticker late("l", &trace);
    a.StartIdling();
    doomed->StartIdling();
    b.StartIdling();
    r.StartRepeating();
    a.onTurn = [&] {
        delete doomed; // leaves before its turn
        late.StartIdling();
    };
    LPeriodical::DevoteTimeToIdlers(event_);
    // "d" left the queue when it was deleted, and "l", queued during the pass, still got its turn
    // at the end of that same pass.
    EXPECT_EQ(trace, "abl");
    trace.clear();
    a.onTurn = nullptr;
    b.StopIdling();
    LPeriodical::DevoteTimeToIdlers(event_);
    LPeriodical::DevoteTimeToRepeaters(event_);
    EXPECT_EQ(trace, "alr");
    EXPECT_TRUE(r.IsRepeating());
    EXPECT_FALSE(r.IsIdling());

    LPeriodical::DeleteIdlerAndRepeaterQueues();
    trace.clear();
    LPeriodical::DevoteTimeToIdlers(event_);
    EXPECT_EQ(trace, "");
    EXPECT_FALSE(a.IsIdling());
    a.StopIdling(); // no queue: nothing happens
}

TEST_F(PeriodicalTest, IntervalSpacesTheTurns) {
    fv::clock::ScopedSimulatedTime simulated(0);
    std::string trace;
    Ticker slow("s", &trace), fast("f", &trace);
    slow.StartIdling(0.5);
    fast.StartIdling();
    // The passes run at 0, 0.2, 0.4 and so on. After a turn at 0 the slow ticker is not yet due at
    // 0.4, so its next turn comes at 0.6.
    for (int i = 0; i < 10; ++i) {
        LPeriodical::DevoteTimeToIdlers(event_);
        fv::clock::Advance(200000);
    }
    // At 0, 0.6, 1.2 and 1.8 seconds: the first pass after each half second.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), 's'), 4);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), 'f'), 10);
}

} // namespace
