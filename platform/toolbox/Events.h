// Classic Event Manager: event records drawn from the Carbon event queue.
//
// Mouse-down and mouse-up, key-down, key-up and auto-key, window update and activate events
// and application activation (as suspend/resume OS events) have a classic form; WaitNextEvent
// returns them as event records. Every other queued event met on the way is sent to the
// dispatcher target, as the Carbon event loop would. Classic events outside the mask stay in
// the queue.
#pragma once

#include "toolbox/MacTypes.h"

using EventKind = UInt16;
using EventMask = UInt16;
using EventModifiers = UInt16;

// The message is as wide as a pointer: update and activate events carry the window there.
struct EventRecord {
    EventKind what;
    unsigned long message;
    UInt32 when;
    Point where;
    EventModifiers modifiers;
};

enum : EventKind {
    nullEvent = 0,
    mouseDown = 1,
    mouseUp = 2,
    keyDown = 3,
    keyUp = 4,
    autoKey = 5,
    updateEvt = 6,
    diskEvt = 7,
    activateEvt = 8,
    osEvt = 15,
    kHighLevelEvent = 23,
};

enum : EventMask {
    mDownMask = 1 << mouseDown,
    mUpMask = 1 << mouseUp,
    keyDownMask = 1 << keyDown,
    keyUpMask = 1 << keyUp,
    autoKeyMask = 1 << autoKey,
    updateMask = 1 << updateEvt,
    diskMask = 1 << diskEvt,
    activMask = 1 << activateEvt,
    highLevelEventMask = 0x0400,
    osMask = 1 << osEvt,
    everyEvent = 0xFFFF,
};

enum : EventModifiers {
    activeFlag = 1 << 0,
    btnState = 1 << 7,
    cmdKey = 1 << 8,
    shiftKey = 1 << 9,
    alphaLock = 1 << 10,
    optionKey = 1 << 11,
    controlKey = 1 << 12,
};

enum : UInt32 {
    charCodeMask = 0x000000FF,
    keyCodeMask = 0x0000FF00,
    osEvtMessageMask = 0xFF000000,
    suspendResumeMessage = 0x01,
    mouseMovedMessage = 0xFA,
    resumeFlag = 1,
};

// Character codes of the keys that have a role of their own: moving, deleting, confirming and
// cancelling.
enum : UInt16 {
    char_Home = 0x01,
    char_Enter = 0x03,
    char_End = 0x04,
    char_Backspace = 0x08,
    char_Tab = 0x09,
    char_PageUp = 0x0B,
    char_PageDown = 0x0C,
    char_Return = 0x0D,
    char_Escape = 0x1B,
    char_LeftArrow = 0x1C,
    char_RightArrow = 0x1D,
    char_UpArrow = 0x1E,
    char_DownArrow = 0x1F,
    char_FwdDelete = 0x7F,
};

struct MacRegion;
using RgnHandle = MacRegion**;

// Waits up to `sleep` ticks for a classic event of the mask, running the event loop meanwhile.
// False with a null event (time, mouse and modifiers filled in) when none came.
Boolean WaitNextEvent(EventMask eventMask, EventRecord* theEvent, UInt32 sleep, RgnHandle mouseRgn);
Boolean GetNextEvent(EventMask eventMask, EventRecord* theEvent);
// Like GetNextEvent, but leaves the event in the queue.
Boolean EventAvail(EventMask eventMask, EventRecord* theEvent);
// Removes the classic events of `whichMask`, stopping at the first event of `stopMask`.
// Update events stay: they go when their window is drawn.
void FlushEvents(EventMask whichMask, EventMask stopMask);

// The mouse and modifier state last reported by the window server.
void GetGlobalMouse(Point* globalMouse);
UInt32 GetCurrentKeyModifiers();
Boolean Button();
// The button is down and no mouse-up waits in the queue: the press that began a drag goes on.
Boolean StillDown();
// Like StillDown, but takes the mouse-up that ended the press out of the queue.
Boolean WaitMouseUp();
// The mouse in the current port's local coordinates.
void GetMouse(Point* mouseLoc);
// The longest gap between the two clicks of a double click, and the caret's blink interval,
// in ticks.
UInt32 GetDblTime();
UInt32 GetCaretTime();

struct OpaqueEventRef;
// The classic record of a Carbon event; false for an event without a classic form.
Boolean ConvertEventRefToEventRecord(OpaqueEventRef* inEvent, EventRecord* outEvent);

namespace fv::events {

// The window server reports the mouse position, modifiers and button state here.
void SetInputState(Point globalMouse, UInt32 modifiers, bool buttonDown);

} // namespace fv::events
