/*
 * Checks that toolbox callbacks reach member functions of a plain object, for events and for
 * timers. The Controller just counts its calls. Handlers work while they are in scope, and the
 * timer runs on simulated time, which makes the tick counts exact.
 */
#include "classlib/LTimerTask.h"
#include "classlib/TEventHandler.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>

namespace {

struct Controller {
    int events = 0;
    int ticks = 0;
    OSStatus OnEvent(EventHandlerCallRef, EventRef) {
        ++events;
        return noErr;
    }
    void Idle(LTimerTask*) { ++ticks; }
};

TEST(TEventHandler, BindsAMemberAndGoesWithItsOwner) {
    Controller c;
    EventRef e = nullptr;
    ASSERT_EQ(CreateEvent(nullptr, 'fvKT', 'ShMg', 0, 0, &e), noErr);
    {
        TEventHandler<Controller> handler(GetApplicationEventTarget(), &c, &Controller::OnEvent,
                                          'fvKT', 'ShMg');
        EXPECT_EQ(SendEventToEventTarget(e, GetApplicationEventTarget()), noErr);
        EXPECT_EQ(c.events, 1);
        TEventHandler<Controller> unbound;
        unbound.Install(GetApplicationEventTarget(), nullptr, nullptr, 'fvKT', 'ShMg');
        // The handler without an object does not take the event, so it goes on to the bound one.
        EXPECT_EQ(SendEventToEventTarget(e, GetApplicationEventTarget()), noErr); // passed on
        EXPECT_EQ(c.events, 2);
    }
    // Both handlers were removed at the end of their scope, and nothing else answers the event.
    EXPECT_EQ(SendEventToEventTarget(e, GetApplicationEventTarget()), eventNotHandledErr);
    ReleaseEvent(e);
}

TEST(TTimerTask, FiresTheMemberAndCanBeHalted) {
    fv::clock::ScopedSimulatedTime simulated(0);
    Controller c;
    TTimerTask<Controller> idle(&c, &Controller::Idle);
    // There is no timer to set before Install.
    EXPECT_EQ(idle.SetNextFireTime(0.001), paramErr);
    ASSERT_EQ(idle.Install(GetCurrentEventLoop(), 0.001, 0.001), noErr);
    RunCurrentEventLoop(0.010);
    EXPECT_EQ(c.ticks, 10);
    // Puts the timer off without removing it, so a later fire time starts it again at the same
    // interval: five more ticks in 0.005 seconds.
    idle.SetNextFireTime(kEventDurationForever);
    RunCurrentEventLoop(0.010);
    EXPECT_EQ(c.ticks, 10);
    idle.SetNextFireTime(0.001);
    RunCurrentEventLoop(0.005);
    EXPECT_EQ(c.ticks, 15);
    idle.Remove();
    EXPECT_FALSE(idle.IsInstalled());
}

} // namespace
