// Input from an X server turned into the events of the event manager: mouse buttons, moves
// and drags with click counts, keys with Mac character and key codes and repeats, and the
// modifiers mapped to the Mac's (Control or Super as Command, Alt as Option). The right
// button clicks as Control-click does on a one-button mouse.
#pragma once

#include "toolbox/CarbonEvents.h"
#include "toolbox/QuickDrawTypes.h"
#include "toolbox/X11Connection.h"

#include <optional>
#include <set>

namespace fv::windows {

// One event for the event queue, in plain values.
struct MacInput {
    UInt32 eventClass = 0;
    UInt32 eventKind = 0;
    Point where{0, 0}; // global
    UInt32 modifiers = 0;
    bool buttonDown = false; // after the event
    UInt16 button = 0;       // mouse events: 1 primary, 2 secondary
    UInt32 clickCount = 0;   // mouse down and up
    unsigned char charCode = 0;
    UInt32 keyCode = 0;
    EventTime when = 0; // on the clock source, in seconds; 0: the time the event is made
};

// The X server's event times (milliseconds on the server's own base, wrapping at 32 bits) on
// the clock source's base. The smallest delay seen between an event's server time and its
// reading is taken as the difference of the two clocks, so events keep the spacing the server
// gave them however late they are read: a double click stays one while the first click's
// handling holds up the second.
class ServerClock {
public:
    // Seconds on the clock source of an event stamped `serverMillis`, read at `nowMicros`.
    EventTime When(uint32_t serverMillis, uint64_t nowMicros);

private:
    bool known_ = false;
    uint32_t offset_ = 0; // local milliseconds minus server milliseconds, wrapping
};

// Clicks closer than this in time and distance count as one multiple click.
constexpr uint32_t kDoubleClickMillis = 500;
constexpr int kDoubleClickSlop = 4;

class X11Input {
public:
    // The Mac modifiers of an X modifier mask.
    static UInt32 Modifiers(uint32_t xState);

    // The Mac form of an event of a window whose content's top-left corner is at `origin`
    // (global); none for events without one (focus, close requests, wheel, middle button).
    std::optional<MacInput> Translate(const x11::InputEvent& event, Point origin);

    // Keys held when the window lost the focus are released elsewhere.
    void ForgetKeys() { down_.clear(); }

    // Wraps a translated event as an event of the queue (retain count 1).
    static EventRef MakeEvent(const MacInput& input);

private:
    std::optional<MacInput> Mouse(const x11::InputEvent& event, Point where);
    std::optional<MacInput> Key(const x11::InputEvent& event, Point where);

    ServerClock clock_;

    std::set<uint32_t> down_; // keycodes held
    bool pressed_ = false;    // a button press not yet released
    UInt16 pressedButton_ = 0;
    uint32_t lastClickTime_ = 0;
    Point lastClickWhere_{0, 0};
    UInt16 lastClickButton_ = 0;
    UInt32 clickCount_ = 0;
};

} // namespace fv::windows
