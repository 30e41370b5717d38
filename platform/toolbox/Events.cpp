#include "toolbox/Events.h"

#include "toolbox/CarbonEvents.h"
#include "toolbox/EventQueue.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/Timer.h"

#include <atomic>
#include <optional>

namespace {

struct InputState {
    std::atomic<int32_t> mouse{0}; // v in the high half, h in the low half
    std::atomic<UInt32> modifiers{0};
    std::atomic<bool> button{false};
};

InputState& Input() {
    // Never destroyed: the presenter's input thread may still read it at exit.
    static auto* state = new InputState;
    return *state;
}

Point CurrentMouse() {
    int32_t packed = Input().mouse.load();
    return Point{int16_t(packed >> 16), int16_t(packed & 0xFFFF)};
}

// Classic modifiers: the button bit is set while the button is up.
EventModifiers CurrentModifiers() {
    EventModifiers m = EventModifiers(Input().modifiers.load() & 0xFF00);
    if (!Input().button.load())
        m |= btnState;
    return m;
}

template <typename T>
T Param(EventRef e, EventParamName name, EventParamType type, T fallback) {
    T value = fallback;
    if (GetEventParameter(e, name, type, nullptr, sizeof(T), nullptr, &value) != noErr)
        return fallback;
    return value;
}

// Ticks on TickCount's base of an event time in seconds (whole microseconds first, so that the
// round trip through a double lands on the tick TickCount gave at that moment).
UInt32 TicksOf(EventTime seconds) {
    if (seconds <= 0)
        return 0;
    const uint64_t micros = uint64_t(seconds * 1e6 + 0.5);
    return UInt32(micros * 60 / 1000000);
}

EventRecord BaseRecord(EventKind what, UInt32 when = TickCount()) {
    EventRecord r{};
    r.what = what;
    r.when = when;
    r.where = CurrentMouse();
    r.modifiers = CurrentModifiers();
    return r;
}

// The classic form of a Carbon event, when it has one.
std::optional<EventRecord> ClassicForm(EventRef e) {
    UInt32 cls = GetEventClass(e);
    UInt32 kind = GetEventKind(e);
    // The time the event happened (for input, the time the window server gave it), not the
    // time it is read: a slow handler of one click must not part it from the next.
    const UInt32 when = TicksOf(GetEventTime(e));
    EventRecord r{};
    switch (cls) {
    case kEventClassMouse: {
        if (kind != kEventMouseDown && kind != kEventMouseUp)
            return std::nullopt;
        r = BaseRecord(kind == kEventMouseDown ? mouseDown : mouseUp, when);
        r.where = Param(e, kEventParamMouseLocation, typeQDPoint, r.where);
        UInt32 mods = Param(e, kEventParamKeyModifiers, typeUInt32, UInt32(r.modifiers));
        r.modifiers = EventModifiers((mods & 0xFF00) | (kind == kEventMouseDown ? 0 : btnState));
        return r;
    }
    case kEventClassKeyboard: {
        if (kind != kEventRawKeyDown && kind != kEventRawKeyRepeat && kind != kEventRawKeyUp)
            return std::nullopt;
        r = BaseRecord(kind == kEventRawKeyDown ? keyDown
                       : kind == kEventRawKeyUp ? keyUp
                                                : autoKey,
                       when);
        auto ch = Param<unsigned char>(e, kEventParamKeyMacCharCodes, typeChar, 0);
        UInt32 code = Param<UInt32>(e, kEventParamKeyCode, typeUInt32, 0);
        r.message = ((code & 0xFF) << 8) | ch;
        UInt32 mods = Param(e, kEventParamKeyModifiers, typeUInt32, UInt32(r.modifiers));
        r.modifiers = EventModifiers((mods & 0xFF00) | (r.modifiers & btnState));
        return r;
    }
    case kEventClassWindow: {
        if (kind != kEventWindowUpdate && kind != kEventWindowActivated &&
            kind != kEventWindowDeactivated)
            return std::nullopt;
        void* window = Param<void*>(e, kEventParamDirectObject, typeWindowRef, nullptr);
        r = BaseRecord(kind == kEventWindowUpdate ? updateEvt : activateEvt, when);
        r.message = reinterpret_cast<unsigned long>(window);
        if (kind == kEventWindowActivated)
            r.modifiers |= activeFlag;
        else
            r.modifiers &= EventModifiers(~activeFlag);
        return r;
    }
    case kEventClassApplication:
        if (kind != kEventAppActivated && kind != kEventAppDeactivated)
            return std::nullopt;
        r = BaseRecord(osEvt, when);
        r.message =
            (suspendResumeMessage << 24) | (kind == kEventAppActivated ? UInt32(resumeFlag) : 0u);
        return r;
    case kEventClassAppleEvent: {
        if (kind != kEventAppleEvent)
            return std::nullopt;
        // A high-level event names the Apple event's class in the message and its id in the
        // location.
        r = BaseRecord(kHighLevelEvent, when);
        r.message = Param<UInt32>(e, kEventParamAEEventClass, typeType, 0);
        UInt32 id = Param<UInt32>(e, kEventParamAEEventID, typeType, 0);
        r.where = Point{int16_t(id >> 16), int16_t(id & 0xFFFF)};
        return r;
    }
    default:
        return std::nullopt;
    }
}

bool InMask(EventKind what, EventMask mask) {
    if (what == kHighLevelEvent)
        return (mask & highLevelEventMask) != 0;
    return (mask & (1u << what)) != 0;
}

void ReleaseAll(const std::vector<EventRef>& events) {
    for (EventRef e : events)
        ReleaseEvent(e);
}

// One pass over the queue: events without a classic form are dispatched (when `dispatch`),
// and the first classic event of the mask is returned (and removed when `remove`).
bool TakeClassicEvent(EventMask mask, EventRecord* out, bool remove, bool dispatch) {
    std::vector<EventRef> queued = fv::events::CopyQueuedEvents();
    bool found = false;
    for (EventRef e : queued) {
        std::optional<EventRecord> classic = ClassicForm(e);
        if (!classic) {
            if (dispatch && RemoveEventFromQueue(GetMainEventQueue(), e) == noErr)
                SendEventToEventTarget(e, GetEventDispatcherTarget());
            continue;
        }
        if (!InMask(classic->what, mask))
            continue;
        if (remove && RemoveEventFromQueue(GetMainEventQueue(), e) != noErr)
            continue; // a handler dispatched above took it already
        *out = *classic;
        found = true;
        break;
    }
    ReleaseAll(queued);
    return found;
}

} // namespace

Boolean WaitNextEvent(EventMask eventMask, EventRecord* theEvent, UInt32 sleep, RgnHandle) {
    if (!theEvent)
        return false;
    uint64_t deadline = TickCount() + uint64_t(sleep);
    for (;;) {
        uint64_t posted = fv::events::PostCount();
        if (TakeClassicEvent(eventMask, theEvent, true, true))
            return true;
        uint64_t now = TickCount();
        EventTimeout remaining = now >= deadline ? 0 : EventTimeout(deadline - now) / 60.0;
        if (fv::events::WaitForPostAfter(posted, remaining) != noErr)
            break;
    }
    *theEvent = BaseRecord(nullEvent);
    return false;
}

Boolean GetNextEvent(EventMask eventMask, EventRecord* theEvent) {
    return WaitNextEvent(eventMask, theEvent, 0, nullptr);
}

Boolean EventAvail(EventMask eventMask, EventRecord* theEvent) {
    if (!theEvent)
        return false;
    if (TakeClassicEvent(eventMask, theEvent, false, false))
        return true;
    *theEvent = BaseRecord(nullEvent);
    return false;
}

void FlushEvents(EventMask whichMask, EventMask stopMask) {
    std::vector<EventRef> queued = fv::events::CopyQueuedEvents();
    for (EventRef e : queued) {
        std::optional<EventRecord> classic = ClassicForm(e);
        if (!classic)
            continue;
        if (InMask(classic->what, stopMask))
            break;
        // An update stands for a window's invalid area, not for something the user did: it
        // stays until the window is drawn.
        if (classic->what != updateEvt && InMask(classic->what, whichMask))
            RemoveEventFromQueue(GetMainEventQueue(), e);
    }
    ReleaseAll(queued);
}

void GetGlobalMouse(Point* globalMouse) {
    if (globalMouse)
        *globalMouse = CurrentMouse();
}

UInt32 GetCurrentKeyModifiers() {
    return Input().modifiers.load();
}

Boolean Button() {
    return Input().button.load();
}

namespace {

bool MouseUpQueued(bool remove) {
    const EventTypeSpec up{kEventClassMouse, kEventMouseUp};
    EventRef e = AcquireFirstMatchingEventInQueue(GetMainEventQueue(), 1, &up, 0);
    if (!e)
        return false;
    if (remove)
        RemoveEventFromQueue(GetMainEventQueue(), e);
    ReleaseEvent(e);
    return true;
}

} // namespace

Boolean StillDown() {
    return Button() && !MouseUpQueued(false);
}

Boolean WaitMouseUp() {
    if (MouseUpQueued(true))
        return false;
    return Button();
}

void GetMouse(Point* mouseLoc) {
    if (!mouseLoc)
        return;
    *mouseLoc = CurrentMouse();
    GlobalToLocal(mouseLoc);
}

UInt32 GetDblTime() {
    return 30;
}

UInt32 GetCaretTime() {
    return 32;
}

Boolean ConvertEventRefToEventRecord(OpaqueEventRef* inEvent, EventRecord* outEvent) {
    if (!inEvent || !outEvent)
        return false;
    std::optional<EventRecord> classic = ClassicForm(inEvent);
    if (!classic) {
        *outEvent = BaseRecord(nullEvent);
        return false;
    }
    *outEvent = *classic;
    return true;
}

namespace fv::events {

void SetInputState(Point globalMouse, UInt32 modifiers, bool buttonDown) {
    InputState& s = Input();
    s.mouse.store((int32_t(globalMouse.v) << 16) | uint16_t(globalMouse.h));
    s.modifiers.store(modifiers);
    s.button.store(buttonDown);
}

} // namespace fv::events
