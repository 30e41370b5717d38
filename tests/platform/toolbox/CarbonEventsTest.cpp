/*
 * Exercises Carbon event dispatch, typed event parameters, the event queue, event loop timers and
 * the classic Event Manager calls that read the same queue. The fixture empties the main queue
 * around each test and remembers the handlers, targets and timers registered through it, so that
 * they are gone before the next test. Events are made by small helpers, then posted or sent to a
 * target, and their path is observed through a trace string, a result code or a firing counter.
 * Tests that wait on timers run on simulated time, so a wait of thirty seconds ends at once and
 * firing times can be checked exactly.
 */
#include "toolbox/CarbonEvents.h"
#include "toolbox/Clock.h"
#include "toolbox/EventLoopTimers.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Events.h"
#include "toolbox/Timer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The caller owns the reference returned here and must release it. gtest's ASSERT macros need a
// function returning void, so a failed creation is only recorded and the caller still gets a
// reference, possibly null.
EventRef Make(UInt32 cls, UInt32 kind) {
    EventRef e = nullptr;
    EXPECT_EQ(CreateEvent(nullptr, cls, kind, 0, kEventAttributeNone, &e), noErr);
    return e;
}

void Post(UInt32 cls, UInt32 kind, EventPriority priority = kEventPriorityStandard) {
    EventRef e = Make(cls, kind);
    EXPECT_EQ(PostEventToQueue(GetMainEventQueue(), e, priority), noErr);
    // The queue keeps its own reference to a posted event, so the event lives on after this
    // release until somebody pulls it.
    ReleaseEvent(e);
}

// A handler that appends its name to a trace and answers a fixed result.
struct EventRecorder {
    std::string name;
    OSStatus result;
    std::string* trace;
    bool passOn = false;

    // The data pointer must be the recorder given at installation. The name goes into the trace
    // before the event is passed on, so the trace reads in calling order, and the rest of the
    // chain's answer follows in parentheses once it returns. That answer is only recorded: the
    // handler's own result is what it returns.
    static OSStatus Handle(EventHandlerCallRef call, EventRef event, void* data) {
        auto* self = static_cast<EventRecorder*>(data);
        *self->trace += self->name;
        if (self->passOn) {
            OSStatus next = CallNextEventHandler(call, event);
            *self->trace += '(' + std::to_string(next) + ')';
        }
        return self->result;
    }
};

class EventsTest : public ::testing::Test {
protected:
    // The main queue is shared by all tests in the process, so events left by another test would
    // upset the counts and the order checked here.
    void SetUp() override { FlushEventQueue(GetMainEventQueue()); }
    void TearDown() override {
        FlushEventQueue(GetMainEventQueue());
        // The test body's locals are already destroyed when this runs, so handlers and timers
        // still hold pointers to dead recorders and counters. Nothing may be dispatched and no
        // loop may run before they are removed. A test may have removed some of them itself; a
        // second removal answers paramErr, which is ignored.
        for (EventHandlerRef h : handlers_)
            RemoveEventHandler(h);
        for (EventTargetRef t : targets_)
            fv::events::DisposeEventTarget(t);
        for (EventLoopTimerRef t : timers_)
            RemoveEventLoopTimer(t);
        // A router can capture locals of the test by reference, so it must not outlive the test.
        fv::events::SetDispatchRouter(nullptr);
    }
    // Only the recorder's address is registered, so it has to stay alive while events are
    // dispatched, and changes made to it after installation take effect on the next event. The
    // position in handlers_ follows the order of the calls, which a test may use to find a handler
    // again.
    EventHandlerRef Install(EventTargetRef target, EventRecorder& r, UInt32 cls, UInt32 kind) {
        EventTypeSpec spec{cls, kind};
        EventHandlerRef h = nullptr;
        EXPECT_EQ(InstallEventHandler(target, EventRecorder::Handle, 1, &spec, &r, &h), noErr);
        handlers_.push_back(h);
        return h;
    }
    EventTargetRef Target(EventTargetRef parent) {
        targets_.push_back(fv::events::NewEventTarget(parent));
        return targets_.back();
    }
    // Times are in seconds. An interval of 0 makes a timer that fires a single time.
    EventLoopTimerRef Timer(EventTimerInterval delay, EventTimerInterval interval,
                            EventLoopTimerUPP proc, void* data) {
        EventLoopTimerRef t = nullptr;
        EXPECT_EQ(InstallEventLoopTimer(GetCurrentEventLoop(), delay, interval, proc, data, &t),
                  noErr);
        timers_.push_back(t);
        return t;
    }

    std::vector<EventHandlerRef> handlers_;
    std::vector<EventTargetRef> targets_;
    std::vector<EventLoopTimerRef> timers_;
};

TEST_F(EventsTest, HandlerChainRunsNewestFirstUpTheContainment) {
    std::string trace;
    EventTargetRef window = Target(nullptr);
    EventTargetRef control = Target(window);
    EventRecorder app{"A", noErr, &trace};
    EventRecorder win{"W", eventNotHandledErr, &trace};
    EventRecorder older{"c", eventNotHandledErr, &trace};
    EventRecorder newer{"C", eventNotHandledErr, &trace};
    // Registered for kind 2 while the test sends kind 1, so an x in the trace would mean that the
    // event kind was not matched.
    EventRecorder other{"x", noErr, &trace};
    Install(GetApplicationEventTarget(), app, 'test', 1);
    Install(window, win, 'test', 1);
    Install(control, older, 'test', 1);
    Install(control, newer, 'test', 1);
    Install(control, other, 'test', 2);

    EventRef e = Make('test', 1);
    // The two control handlers run newest first, C then c, followed by the parent window and at
    // last the application. Each eventNotHandledErr moves the event one step on, and the
    // application's noErr ends the search and becomes the answer.
    EXPECT_EQ(SendEventToEventTarget(e, control), noErr);
    EXPECT_EQ(trace, "CcWA");

    // A handler that passes the event on gets the rest of the chain's answer, and the chain
    // ends with its own answer.
    trace.clear();
    newer.passOn = true;
    newer.result = -50;
    app.result = eventNotHandledErr;
    // C calls the rest of the chain itself, which runs c, W and A and comes back with
    // eventNotHandledErr, the -9874 in the trace. C's own -50 then counts as handled, so the chain
    // is not run a second time.
    EXPECT_EQ(SendEventToEventTarget(e, control), -50);
    EXPECT_EQ(trace, "CcWA(-9874)");

    // Removed handlers and disposed targets drop out.
    trace.clear();
    // Index 3 is the fourth installation, the handler named C.
    EXPECT_EQ(RemoveEventHandler(handlers_[3]), noErr);
    EXPECT_EQ(RemoveEventHandler(handlers_[3]), paramErr);
    fv::events::DisposeEventTarget(window);
    // With C removed and the window gone, the control's c is followed directly by the
    // application's A. Both decline, so the sender learns that nobody handled the event.
    EXPECT_EQ(SendEventToEventTarget(e, control), eventNotHandledErr);
    EXPECT_EQ(trace, "cA");
    ReleaseEvent(e);
}

TEST_F(EventsTest, StandardHandlerAndDispatcherRouting) {
    std::string trace;
    EventTargetRef window = Target(nullptr);
    EventRecorder standard{"S", noErr, &trace};
    EventRecorder app{"A", noErr, &trace};
    EventRecorder win{"W", eventNotHandledErr, &trace};
    // The standard handler is the window's last resort: it runs after the installed handlers have
    // declined, and before the event would move on to the application.
    fv::events::SetEventTargetStandardHandler(window, EventRecorder::Handle, &standard);
    Install(window, win, 'test', 1);
    Install(GetApplicationEventTarget(), app, 'test', 1);

    EventRef e = Make('test', 1);
    // With no router and no target named in the event, the dispatcher falls back to the
    // application target, and the window sees nothing.
    EXPECT_EQ(SendEventToEventTarget(e, GetEventDispatcherTarget()), noErr);
    EXPECT_EQ(trace, "A");

    trace.clear();
    fv::events::SetDispatchRouter([&](EventRef) { return window; });
    // W declines and the standard handler S answers noErr, so the application's A never runs.
    EXPECT_EQ(SendEventToEventTarget(e, GetEventDispatcherTarget()), noErr);
    EXPECT_EQ(trace, "WS");

    trace.clear();
    fv::events::SetDispatchRouter(nullptr);
    EventTargetRef post = window;
    // A target carried in the event itself steers the dispatcher without a router. The parameter
    // holds the target reference, hence the size of the pointer variable and not of what it refers
    // to.
    SetEventParameter(e, kEventParamPostTarget, typeEventTargetRef, sizeof(post), &post);
    EXPECT_EQ(SendEventToEventTarget(e, GetEventDispatcherTarget()), noErr);
    EXPECT_EQ(trace, "WS");
    ReleaseEvent(e);
}

TEST_F(EventsTest, ParametersAreTypedAndCopiedWithinTheBuffer) {
    EventRef e = Make(kEventClassKeyboard, kEventRawKeyDown);
    UInt32 code = 0x24;
    ASSERT_EQ(SetEventParameter(e, kEventParamKeyCode, typeUInt32, sizeof(code), &code), noErr);

    UInt32 out = 0;
    EventParamType type = 0;
    UInt32 size = 0;
    EXPECT_EQ(GetEventParameter(e, kEventParamKeyCode, typeUInt32, &type, sizeof(out), &size, &out),
              noErr);
    EXPECT_EQ(out, 0x24u);
    EXPECT_EQ(type, OSType(typeUInt32));
    EXPECT_EQ(size, 4u);
    // A null buffer of size 0 with the wild card type asks only for the size, whatever type is
    // stored.
    EXPECT_EQ(GetEventParameter(e, kEventParamKeyCode, typeWildCard, nullptr, 0, &size, nullptr),
              noErr);
    // A parameter that exists under another type answers paramErr, while one that was never set
    // answers eventParameterNotFoundErr.
    EXPECT_EQ(GetEventParameter(e, kEventParamKeyCode, typeChar, nullptr, 4, nullptr, &out),
              paramErr);
    EXPECT_EQ(
        GetEventParameter(e, kEventParamMouseLocation, typeQDPoint, nullptr, 4, nullptr, &out),
        eventParameterNotFoundErr);
    uint8_t narrow[2] = {0xEE, 0xEE};
    // A buffer too small for the value is not an error: the call still answers noErr and cuts the
    // data to the one byte allowed.
    EXPECT_EQ(GetEventParameter(e, kEventParamKeyCode, typeUInt32, nullptr, 1, &size, narrow),
              noErr);
    EXPECT_EQ(narrow[1], 0xEE); // nothing written past the buffer

    EventRef copy = CopyEvent(e);
    EXPECT_EQ(GetEventParameter(copy, kEventParamKeyCode, typeUInt32, nullptr, 4, nullptr, &out),
              noErr);
    // Copying makes a separate event and takes no reference to the original, whose count is still
    // 1.
    EXPECT_EQ(GetEventRetainCount(e), 1u);
    RetainEvent(e);
    EXPECT_EQ(GetEventRetainCount(e), 2u);
    ReleaseEvent(e);
    // The first release undoes RetainEvent, this one gives up the reference from creation. The
    // copy needs its own.
    ReleaseEvent(e);
    ReleaseEvent(copy);
}

TEST_F(EventsTest, QueueOrdersByPriorityThenPostingOrder) {
    struct Posting {
        UInt32 kind;
        EventPriority priority;
    };
    for (Posting p : {Posting{1, kEventPriorityLow}, Posting{2, kEventPriorityStandard},
                      Posting{3, kEventPriorityHigh}, Posting{4, kEventPriorityStandard},
                      Posting{5, kEventPriorityHigh}})
        Post('test', p.kind, p.priority);
    EXPECT_EQ(GetNumEventsInQueue(GetCurrentEventQueue()), 5u);

    EventRef peeked = nullptr;
    // Passing false for the pull argument leaves the event in the queue. Kind 3 comes first
    // although posted third, being the earlier of the two high priority events.
    ASSERT_EQ(ReceiveNextEvent(0, nullptr, kEventDurationNoWait, false, &peeked), noErr);
    EXPECT_EQ(GetEventKind(peeked), 3u);
    EXPECT_EQ(PostEventToQueue(GetMainEventQueue(), peeked, kEventPriorityLow),
              eventAlreadyPostedErr);

    EventTypeSpec only{'test', 4};
    EventRef e = nullptr;
    // The type list picks kind 4 from behind the events that rank before it, and these stay where
    // they are.
    ASSERT_EQ(ReceiveNextEvent(1, &only, kEventDurationNoWait, true, &e), noErr);
    EXPECT_EQ(GetEventKind(e), 4u);
    EXPECT_EQ(RemoveEventFromQueue(GetMainEventQueue(), e), eventNotInQueueErr);
    ReleaseEvent(e);

    std::vector<UInt32> order;
    while (ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &e) == noErr) {
        order.push_back(GetEventKind(e));
        ReleaseEvent(e);
    }
    // High priority comes first in posting order, 3 then 5, then the remaining standard event 2
    // and the low one 1. Kind 4 was pulled above.
    EXPECT_EQ(order, (std::vector<UInt32>{3, 5, 2, 1}));
    EXPECT_EQ(ReceiveNextEvent(1, &only, kEventDurationNoWait, true, &e), eventLoopTimedOutErr);
    EXPECT_EQ(e, nullptr);
}

struct Counter {
    int fired = 0;
    EventTime lastTime = 0;
    static void Fire(EventLoopTimerRef, void* data) {
        auto* c = static_cast<Counter*>(data);
        ++c->fired;
        c->lastTime = GetCurrentEventTime();
    }
};

TEST_F(EventsTest, TimersFireOnSimulatedTimeWhileTheLoopWaits) {
    fv::clock::ScopedSimulatedTime simulated(0);
    Counter repeating, once, halted;
    Timer(0.5, 0.25, Counter::Fire, &repeating);
    Timer(0.1, 0, Counter::Fire, &once);
    EventLoopTimerRef h = Timer(0.2, 0.1, Counter::Fire, &halted);
    // The timer stays installed but has no time to fire at until it is given a new one.
    SetEventLoopTimerNextFireTime(h, kEventDurationForever);

    EventRef e = nullptr;
    // Nothing is posted, so the wait runs its full second and the timers fire inside it. A timer
    // due exactly at the end of the wait still fires.
    EXPECT_EQ(ReceiveNextEvent(0, nullptr, 1.0, true, &e), eventLoopTimedOutErr);
    EXPECT_EQ(repeating.fired, 3); // at 0.5, 0.75 and 1.0 seconds
    EXPECT_DOUBLE_EQ(repeating.lastTime, 1.0);
    EXPECT_EQ(once.fired, 1);
    EXPECT_EQ(halted.fired, 0);

    SetEventLoopTimerNextFireTime(h, 0.001);
    // The new time counts from now. One firing fits in the 2 ms run, since the next is due only
    // after the 0.1 second interval.
    EXPECT_EQ(RunCurrentEventLoop(0.002), eventLoopTimedOutErr);
    EXPECT_EQ(halted.fired, 1);
}

TEST_F(EventsTest, TimerActionsMayRemoveTimersAndDoNotReenter) {
    fv::clock::ScopedSimulatedTime simulated(0);
    struct Nested {
        int outer = 0;
        Counter inner;
        EventLoopTimerRef self = nullptr;
        // The timer is due again during its own nested wait. If it were entered again there, the
        // count would pass 2 before the check below was reached, and the timer would not be
        // removed.
        static void Fire(EventLoopTimerRef timer, void* data) {
            auto* n = static_cast<Nested*>(data);
            ++n->outer;
            EventRef e = nullptr;
            ReceiveNextEvent(0, nullptr, 0.05, true, &e); // a nested loop, as a modal alert runs
            if (n->outer == 2)
                RemoveEventLoopTimer(timer);
        }
    } nested;
    nested.self = Timer(0.01, 0.01, Nested::Fire, &nested);
    Timer(0.01, 0.01, Counter::Fire, &nested.inner);

    EventRef e = nullptr;
    ReceiveNextEvent(0, nullptr, 0.5, true, &e);
    EXPECT_EQ(nested.outer, 2);
    // Each nested wait of 0.05 seconds has room for about five firings of the 0.01 second timer,
    // and the rest of the outer wait adds more.
    EXPECT_GT(nested.inner.fired, 10); // the other timer kept firing inside the nested loops
    EXPECT_EQ(RemoveEventLoopTimer(nested.self), paramErr);
}

TEST_F(EventsTest, EventPostedByATimerOrAnotherThreadEndsTheWait) {
    fv::clock::ScopedSimulatedTime simulated(0);
    struct Poster {
        static void Fire(EventLoopTimerRef, void*) { Post('tick', 1, kEventPriorityHigh); }
    };
    Timer(30.0, 0, Poster::Fire, nullptr);
    EventRef e = nullptr;
    UInt32 before = TickCount();
    ASSERT_EQ(ReceiveNextEvent(0, nullptr, kEventDurationForever, true, &e), noErr);
    EXPECT_EQ(GetEventClass(e), OSType('tick'));
    // Thirty simulated seconds at 60 ticks a second make 1800 ticks.
    EXPECT_EQ(TickCount() - before, 1800u);
    ReleaseEvent(e);

    // No timer is left to end the wait, so the post from the other thread must wake it.
    std::thread poster([] { Post('othr', 7); });
    ASSERT_EQ(ReceiveNextEvent(0, nullptr, kEventDurationForever, true, &e), noErr);
    poster.join();
    EXPECT_EQ(GetEventKind(e), 7u);
    ReleaseEvent(e);
}

TEST_F(EventsTest, ApplicationLoopDispatchesUntilQuit) {
    fv::clock::ScopedSimulatedTime simulated(0);
    struct Quitter {
        static OSStatus Handle(EventHandlerCallRef, EventRef, void* data) {
            ++*static_cast<int*>(data);
            QuitApplicationEventLoop();
            return noErr;
        }
    };
    int handled = 0;
    EventTypeSpec spec{'quit', 1};
    EventHandlerRef h = nullptr;
    InstallApplicationEventHandler(Quitter::Handle, 1, &spec, &handled, &h);
    // Installed without the fixture's helper, so it is added by hand for TearDown to remove.
    handlers_.push_back(h);
    Counter ticks;
    Timer(0, 1.0 / 60, Counter::Fire, &ticks);
    struct Later {
        static void Fire(EventLoopTimerRef, void*) { Post('quit', 1); }
    };
    Timer(10.0, 0, Later::Fire, nullptr);

    // The timer at 10 seconds posts the quit event, the loop dispatches it to the handler, and the
    // handler asks the loop to end. Sixty firings a second over that time give at least 600.
    RunApplicationEventLoop();
    EXPECT_EQ(handled, 1);
    EXPECT_GE(ticks.fired, 600);
    // The quit request was used up by the loop it ended; a later run times out normally.
    EXPECT_EQ(RunCurrentEventLoop(kEventDurationNoWait), eventLoopTimedOutErr);
}

// The character is stored as one byte of typeChar, the code and modifiers as four bytes each, the
// types the classic calls translate into an EventRecord.
void PostKey(UInt32 kind, unsigned char ch, UInt32 code, UInt32 modifiers) {
    EventRef e = Make(kEventClassKeyboard, kind);
    SetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, 1, &ch);
    SetEventParameter(e, kEventParamKeyCode, typeUInt32, 4, &code);
    SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, 4, &modifiers);
    PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard);
    ReleaseEvent(e);
}

void PostMouse(UInt32 kind, Point where) {
    EventRef e = Make(kEventClassMouse, kind);
    SetEventParameter(e, kEventParamMouseLocation, typeQDPoint, sizeof(where), &where);
    PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard);
    ReleaseEvent(e);
}

TEST_F(EventsTest, WaitNextEventReturnsClassicRecordsAndDispatchesTheRest) {
    fv::clock::ScopedSimulatedTime simulated(0);
    std::string trace;
    EventRecorder moved{"M", noErr, &trace};
    Install(GetApplicationEventTarget(), moved, kEventClassMouse, kEventMouseMoved);

    PostMouse(kEventMouseDown, Point{10, 20});
    Post(kEventClassMouse, kEventMouseMoved);
    PostKey(kEventRawKeyDown, 'a', 0x00, cmdKey);
    PostKey(kEventRawKeyRepeat, 'b', 0x0B, 0);

    EventRecord r{};
    // The mask wants key events only. The mouse-down has a classic form, so it stays queued for a
    // later call; the mouse-moved event is dispatched and gone.
    ASSERT_TRUE(WaitNextEvent(keyDownMask | autoKeyMask, &r, 0, nullptr));
    EXPECT_EQ(r.what, keyDown);
    EXPECT_EQ(r.message, 0x61ul);
    EXPECT_TRUE(r.modifiers & cmdKey);
    EXPECT_EQ(trace, "M"); // the mouse-moved event met on the way went to its handler

    ASSERT_TRUE(WaitNextEvent(everyEvent, &r, 0, nullptr));
    EXPECT_EQ(r.what, mouseDown); // left in the queue by the first call
    EXPECT_EQ(r.where.v, 10);
    EXPECT_EQ(r.where.h, 20);
    ASSERT_TRUE(GetNextEvent(everyEvent, &r));
    EXPECT_EQ(r.what, autoKey);
    // The key code sits above the character: 0x0B shifted by 8 with 'b', 0x62, gives 0x0B62.
    EXPECT_EQ(r.message, (0x0Bul << 8) | 'b');

    UInt32 before = TickCount();
    // The queue is empty, so the call sleeps its 30 ticks of simulated time and returns a null
    // event.
    EXPECT_FALSE(WaitNextEvent(everyEvent, &r, 30, nullptr));
    EXPECT_EQ(r.what, nullEvent);
    EXPECT_GE(TickCount() - before, 30u);
}

TEST_F(EventsTest, FlushEventsRemovesTheMaskUpToTheStopMask) {
    PostMouse(kEventMouseDown, Point{1, 1});
    PostKey(kEventRawKeyDown, 'x', 7, 0);
    PostMouse(kEventMouseUp, Point{1, 1});
    PostMouse(kEventMouseDown, Point{2, 2});
    Post('priv', 1);

    // Flushing stops at the key-down, so the second mouse-down behind it survives: five events
    // less one.
    FlushEvents(mDownMask, keyDownMask);
    EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 4u); // only the first mouse-down went

    // A stop mask of 0 lets the flush run through the whole queue. The private event matches no
    // mask bit and stays.
    FlushEvents(mDownMask | mUpMask, 0);
    EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 2u); // the key and the private event

    EventRecord r{};
    // EventAvail reports the event without removing it, so the count below is unchanged.
    EXPECT_TRUE(EventAvail(keyDownMask, &r));
    EXPECT_EQ(r.what, keyDown);
    EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 2u);
}

TEST_F(EventsTest, NullEventsCarryTheInputState) {
    fv::events::SetInputState(Point{5, -3}, shiftKey, false);
    EventRecord r{};
    EXPECT_FALSE(EventAvail(everyEvent, &r));
    EXPECT_EQ(r.where.v, 5);
    EXPECT_EQ(r.where.h, -3);
    // btnState is set while the button is up, the reverse of what Button() reports.
    EXPECT_EQ(r.modifiers, shiftKey | btnState);
    fv::events::SetInputState(Point{0, 0}, 0, true);
    EXPECT_TRUE(Button());
    EXPECT_EQ(GetCurrentKeyModifiers(), 0u);
    // TearDown does not reset the input state, so the test puts it back.
    fv::events::SetInputState(Point{0, 0}, 0, false);
}

} // namespace
