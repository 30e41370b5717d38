#include "toolbox/X11Input.h"

#include "toolbox/Clock.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Events.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

using fv::windows::MacInput;
using fv::windows::X11Input;
using Kind = fv::x11::InputEvent::Kind;

fv::x11::InputEvent Key(Kind kind, uint32_t keysym, uint32_t keycode, uint32_t state = 0,
                        const char* text = "") {
    fv::x11::InputEvent e;
    e.kind = kind;
    e.keysym = keysym;
    e.keycode = keycode;
    e.state = state;
    e.text = text;
    return e;
}

fv::x11::InputEvent Mouse(Kind kind, uint32_t button, int x, int y, uint32_t time,
                          uint32_t state = 0) {
    fv::x11::InputEvent e;
    e.kind = kind;
    e.button = button;
    e.x = x;
    e.y = y;
    e.time = time;
    e.state = state;
    return e;
}

TEST(X11InputTest, ModifiersMapToTheMacOnes) {
    struct Case {
        uint32_t x;
        UInt32 mac;
    };
    const Case cases[] = {
        {0, 0},
        {fv::x11::kShiftMask, shiftKey},
        {fv::x11::kControlMask, cmdKey},
        {fv::x11::kMod4Mask, cmdKey},
        {fv::x11::kMod1Mask, optionKey},
        {fv::x11::kLockMask, alphaLock},
        {fv::x11::kControlMask | fv::x11::kMod1Mask | fv::x11::kShiftMask,
         cmdKey | optionKey | shiftKey},
        {fv::x11::kButton1Mask, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(X11Input::Modifiers(c.x), c.mac) << std::hex << c.x;
}

TEST(X11InputTest, KeysGiveMacCharactersAndKeyCodes) {
    struct Case {
        uint32_t keysym;
        uint32_t state;
        const char* text;
        unsigned char ch;
        UInt32 keyCode;
        UInt32 modifiers;
    };
    const Case cases[] = {
        {XK_Return, 0, "\r", 13, 36, 0},
        {XK_KP_Enter, 0, "\r", 3, 76, 0},
        {XK_Escape, 0, "\x1b", 27, 53, 0},
        {XK_BackSpace, 0, "\b", 8, 51, 0},
        {XK_Left, 0, "", 28, 123, 0},
        {XK_Down, 0, "", 31, 125, 0},
        {XK_F5, 0, "", 16, 96, 0},
        {XK_a, 0, "a", 'a', 0, 0},
        {XK_A, fv::x11::kShiftMask, "A", 'A', 0, shiftKey},
        {XK_m, 0, "m", 'm', 46, 0},
        // Control as Command: the key's own character, not the control character typed.
        {XK_period, fv::x11::kControlMask, "", '.', 47, cmdKey},
        {XK_q, fv::x11::kControlMask, "\x11", 'q', 12, cmdKey},
        {XK_eacute, 0, "\xC3\xA9", 0x8E, 0, 0}, // Mac Roman e-acute
        {XK_EuroSign, fv::x11::kMod1Mask, "", 0xDB, 0, optionKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keysym);
        X11Input input;
        std::optional<MacInput> m =
            input.Translate(Key(Kind::KeyDown, c.keysym, 40, c.state, c.text), Point{0, 0});
        ASSERT_TRUE(m);
        EXPECT_EQ(m->eventClass, UInt32(kEventClassKeyboard));
        EXPECT_EQ(m->eventKind, UInt32(kEventRawKeyDown));
        EXPECT_EQ(m->charCode, c.ch);
        EXPECT_EQ(m->keyCode, c.keyCode);
        EXPECT_EQ(m->modifiers, c.modifiers);
    }
    X11Input input;
    EXPECT_FALSE(input.Translate(Key(Kind::KeyDown, XK_dead_acute, 21), Point{0, 0}))
        << "a dead key types nothing by itself";
    std::optional<MacInput> shift =
        input.Translate(Key(Kind::KeyDown, XK_Shift_L, 50), Point{0, 0});
    ASSERT_TRUE(shift);
    EXPECT_EQ(shift->eventKind, UInt32(kEventRawKeyModifiersChanged));
    EXPECT_EQ(shift->modifiers, UInt32(shiftKey)) << "the key's own bit counts once it is down";
    shift = input.Translate(Key(Kind::KeyUp, XK_Shift_L, 50, fv::x11::kShiftMask), Point{0, 0});
    ASSERT_TRUE(shift);
    EXPECT_EQ(shift->modifiers, 0u);
}

TEST(X11InputTest, HeldKeysRepeatUntilReleased) {
    struct Step {
        Kind kind;
        uint32_t keycode;
        UInt32 expected; // 0: nothing posted
    };
    const Step steps[] = {
        {Kind::KeyDown, 38, kEventRawKeyDown},
        {Kind::KeyDown, 38, kEventRawKeyRepeat},
        {Kind::KeyDown, 38, kEventRawKeyRepeat},
        {Kind::KeyDown, 39, kEventRawKeyDown},
        {Kind::KeyUp, 38, kEventRawKeyUp},
        {Kind::KeyDown, 38, kEventRawKeyDown},
        {Kind::FocusLost, 0, 0},
        {Kind::KeyDown, 39, kEventRawKeyDown},
    };
    X11Input input;
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        std::optional<MacInput> m =
            input.Translate(Key(s.kind, XK_j, s.keycode, 0, "j"), Point{0, 0});
        if (s.expected == 0) {
            EXPECT_FALSE(m);
            continue;
        }
        ASSERT_TRUE(m);
        EXPECT_EQ(m->eventKind, s.expected);
    }
}

TEST(X11InputTest, ClicksCountDragsAndMoves) {
    struct Step {
        Kind kind;
        uint32_t button;
        int x, y;
        uint32_t time;
        UInt32 expected; // 0: nothing posted
        UInt32 clicks;
        bool control;
    };
    const Step steps[] = {
        {Kind::ButtonDown, 1, 10, 10, 1000, kEventMouseDown, 1, false},
        {Kind::ButtonUp, 1, 10, 10, 1050, kEventMouseUp, 1, false},
        {Kind::ButtonDown, 1, 12, 13, 1300, kEventMouseDown, 2, false}, // near and soon
        {Kind::ButtonUp, 1, 12, 13, 1350, kEventMouseUp, 2, false},
        {Kind::ButtonDown, 1, 12, 13, 1800, kEventMouseDown, 3, false}, // 500 ms: still counts
        {Kind::ButtonUp, 1, 12, 13, 1850, kEventMouseUp, 3, false},
        {Kind::ButtonDown, 1, 30, 13, 1900, kEventMouseDown, 1, false}, // too far
        {Kind::ButtonUp, 1, 30, 13, 1950, kEventMouseUp, 1, false},
        {Kind::ButtonDown, 1, 30, 13, 2401, kEventMouseDown, 1, false}, // too late
        {Kind::Motion, 0, 40, 20, 2450, kEventMouseDragged, 0, false},
        {Kind::ButtonDown, 3, 40, 20, 2460, 0, 0, false}, // a second button adds nothing
        {Kind::ButtonUp, 3, 40, 20, 2470, 0, 0, false},
        {Kind::ButtonUp, 1, 40, 20, 2480, kEventMouseUp, 1, false},
        {Kind::Motion, 0, 41, 20, 2490, kEventMouseMoved, 0, false},
        {Kind::ButtonUp, 1, 41, 20, 2495, 0, 0, false},                // released without its press
        {Kind::ButtonDown, 3, 41, 20, 2500, kEventMouseDown, 1, true}, // right: Control-click
        {Kind::Motion, 0, 45, 22, 2510, kEventMouseDragged, 0, true},
        {Kind::ButtonUp, 3, 45, 22, 2520, kEventMouseUp, 1, true},
        {Kind::ButtonDown, 2, 45, 22, 2530, 0, 0, false}, // middle button and wheel: none
        {Kind::ButtonDown, 4, 45, 22, 2540, 0, 0, false},
    };
    X11Input input;
    const Point origin{100, 200}; // v, h
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        std::optional<MacInput> m =
            input.Translate(Mouse(s.kind, s.button, s.x, s.y, s.time), origin);
        if (s.expected == 0) {
            EXPECT_FALSE(m);
            continue;
        }
        ASSERT_TRUE(m);
        EXPECT_EQ(m->eventKind, s.expected);
        EXPECT_EQ(m->clickCount, s.clicks);
        EXPECT_EQ(m->where.h, 200 + s.x);
        EXPECT_EQ(m->where.v, 100 + s.y);
        EXPECT_EQ((m->modifiers & controlKey) != 0, s.control);
    }
}

// Posted as made, the events read back as classic events with the same values.
TEST(X11InputTest, MadeEventsReadAsClassicEvents) {
    FlushEventQueue(GetMainEventQueue());
    MacInput key;
    key.eventClass = kEventClassKeyboard;
    key.eventKind = kEventRawKeyRepeat;
    key.charCode = 'z';
    key.keyCode = 6;
    key.modifiers = cmdKey | shiftKey;
    MacInput click;
    click.eventClass = kEventClassMouse;
    click.eventKind = kEventMouseDown;
    click.where = Point{30, 40};
    click.button = 1;
    click.clickCount = 2;
    click.modifiers = optionKey;
    for (const MacInput& m : {key, click}) {
        EventRef e = X11Input::MakeEvent(m);
        ASSERT_NE(e, nullptr);
        PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard);
        ReleaseEvent(e);
    }
    EventRecord r{};
    ASSERT_TRUE(GetNextEvent(everyEvent, &r));
    EXPECT_EQ(r.what, autoKey);
    EXPECT_EQ(r.message, (6ul << 8) | 'z');
    EXPECT_EQ(r.modifiers & (cmdKey | shiftKey | optionKey), cmdKey | shiftKey);
    ASSERT_TRUE(GetNextEvent(everyEvent, &r));
    EXPECT_EQ(r.what, mouseDown);
    EXPECT_EQ(r.where.v, 30);
    EXPECT_EQ(r.where.h, 40);
    EXPECT_EQ(r.modifiers & (cmdKey | optionKey), optionKey);
    FlushEventQueue(GetMainEventQueue());
}

// The server's times on our clock: the first event read is taken as read when it came; later
// ones keep the server's spacing from it however late they are read, until one read sooner
// than that allows shows the clocks closer.
TEST(X11InputTest, ServerTimesKeepTheirSpacingOnOurClock) {
    struct Step {
        bool fresh; // a new connection's clock
        uint32_t serverMillis;
        uint64_t readMicros;
        double when; // seconds
    };
    const Step steps[] = {
        {true, 5000, 1000000, 1.0},    // the first: as read
        {false, 5300, 2000000, 1.3},   // read 0.7 s late: 300 ms after the first
        {false, 5600, 2100000, 1.6},   //
        {false, 7000, 2500000, 2.5},   // would be ahead of the clock: the clocks are closer
        {false, 7100, 2600000, 2.6},   //
        {false, 7050, 2700000, 2.55},  // stamped before the one read ahead of it
        {false, 7060, 20000000, 2.56}, // however late it is read
        {false, 7560, 20800000, 3.06}, //
        // The server's 32-bit milliseconds wrap: 0x64 is 100 ms past zero, 0x100 ms of which
        // came before the wrap.
        {true, 0xFFFFFF00u, 30000000, 30.0},
        {false, 0x64u, 30500000, 30.356},
    };
    std::optional<fv::windows::ServerClock> clock;
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        if (s.fresh)
            clock.emplace();
        EXPECT_DOUBLE_EQ(clock->When(s.serverMillis, s.readMicros), s.when);
    }
}

// Presses translated late keep the server's spacing as ticks of their classic events: two
// presses 350 ms apart on the server, the second read two seconds after the first, are 21
// ticks apart (60 and 81), a double click in time.
TEST(X11InputTest, ClassicEventsCarryTheServersTime) {
    FlushEventQueue(GetMainEventQueue());
    fv::clock::ScopedSimulatedTime simulated(0);
    X11Input input;
    const Point origin{0, 0};
    fv::clock::Advance(1000000);
    const uint32_t server[] = {5000, 5350};
    for (uint32_t time : server) {
        for (Kind kind : {Kind::ButtonDown, Kind::ButtonUp}) {
            std::optional<MacInput> m = input.Translate(Mouse(kind, 1, 12, 7, time), origin);
            ASSERT_TRUE(m);
            EventRef e = X11Input::MakeEvent(*m);
            ASSERT_NE(e, nullptr);
            PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard);
            ReleaseEvent(e);
        }
        fv::clock::Advance(2000000);
    }
    EventRecord r{};
    ASSERT_TRUE(GetNextEvent(mDownMask, &r));
    EXPECT_EQ(r.when, 60u);
    ASSERT_TRUE(GetNextEvent(mDownMask, &r));
    EXPECT_EQ(r.when, 81u);
    EXPECT_LE(r.when - 60u, GetDblTime());
    FlushEventQueue(GetMainEventQueue());
}

} // namespace
