// Carbon Event Manager: events with classes, kinds and typed parameters, event targets with
// handler chains, and sending an event to a target.
//
// Targets form a containment chain (a control's target leads to its window's, a window's to
// the application's). Sending an event to a target calls the handlers installed for its class
// and kind, most recently installed first, then the target's standard handler, then the same
// along the chain; the first handler that answers anything but eventNotHandledErr ends the
// call. A handler passes an event on explicitly with CallNextEventHandler.
//
// The dispatcher target routes an event to its destination: to the target stored in its
// kEventParamPostTarget parameter, else to the target the window server's router names, else
// to the application target.
//
// Handlers run on the cooperative thread that sends the event; the event objects themselves
// may be made and posted from any thread.
#pragma once

#include "toolbox/MacErrors.h"
#include "toolbox/MacTypes.h"

#include <functional>

using EventTime = double;          // seconds
using EventTimeout = EventTime;    // seconds; kEventDurationForever waits without limit
using EventTimerInterval = double; // seconds
using EventParamName = OSType;
using EventParamType = OSType;
using EventAttributes = UInt32;
using EventPriority = SInt16;

constexpr EventTime kEventDurationSecond = 1.0;
constexpr EventTime kEventDurationMillisecond = kEventDurationSecond / 1000;
constexpr EventTime kEventDurationNoWait = 0.0;
constexpr EventTime kEventDurationForever = -1.0;

enum : EventAttributes {
    kEventAttributeNone = 0,
    kEventAttributeUserEvent = 1 << 0,
};

enum : EventPriority {
    kEventPriorityLow = 0,
    kEventPriorityStandard = 1,
    kEventPriorityHigh = 2,
};

enum : OSStatus {
    eventAlreadyPostedErr = -9860,
    eventTargetBusyErr = -9861,
    eventClassInvalidErr = -9862,
    eventClassIncorrectErr = -9864,
    eventHandlerAlreadyInstalledErr = -9866,
    eventInternalErr = -9868,
    eventKindIncorrectErr = -9869,
    eventParameterNotFoundErr = -9870,
    eventLoopTimedOutErr = -9875,
    eventLoopQuitErr = -9876,
    eventNotInQueueErr = -9877,
};

// Event classes and the kinds the system uses.
enum : UInt32 {
    kEventClassMouse = 'mous',
    kEventClassKeyboard = 'keyb',
    kEventClassTextInput = 'text',
    kEventClassApplication = 'appl',
    kEventClassAppleEvent = 'eppc',
    kEventClassMenu = 'menu',
    kEventClassWindow = 'wind',
    kEventClassControl = 'cntl',
    kEventClassCommand = 'cmds',
};

enum : UInt32 {
    kEventMouseDown = 1,
    kEventMouseUp = 2,
    kEventMouseMoved = 5,
    kEventMouseDragged = 6,
    kEventMouseWheelMoved = 10,
    kEventRawKeyDown = 1,
    kEventRawKeyRepeat = 2,
    kEventRawKeyUp = 3,
    kEventRawKeyModifiersChanged = 4,
    kEventAppActivated = 1,
    kEventAppDeactivated = 2,
    kEventAppleEvent = 1,
    kEventCommandProcess = 1,
    kEventWindowUpdate = 1,
    kEventWindowActivated = 5,
    kEventWindowDeactivated = 6,
    kEventWindowClickDragRgn = 32,
    kEventWindowClickCloseRgn = 35,
    kEventWindowClickZoomRgn = 36,
    kEventWindowClose = 72,
    kEventControlDraw = 4,
    kEventControlTrack = 51,
    kEventWindowFocusAcquired = 200,
};

// Parameter names and types.
enum : OSType {
    kEventParamDirectObject = '----',
    kEventParamPostTarget = 'ptrg',
    kEventParamMouseLocation = 'mloc',
    kEventParamMouseButton = 'mbtn',
    kEventParamClickCount = 'ccnt',
    kEventParamKeyModifiers = 'kmod',
    kEventParamKeyCode = 'kcod',
    kEventParamKeyMacCharCodes = 'kchr',
    kEventParamWindowRef = 'wind',
    kEventParamControlRef = 'ctrl',
    kEventParamControlPart = 'cprt',
    kEventParamAEEventClass = 'eccl',
    kEventParamAEEventID = 'evti',

    typeWildCard = '****',
    typeChar = 'TEXT',
    typeBoolean = 'bool',
    typeSInt16 = 'shor',
    typeSInt32 = 'long',
    typeUInt32 = 'magn',
    typeType = 'type',
    typeQDPoint = 'QDpt',
    typeHICommand = 'hcmd',
    typeMouseButton = 'mbtn',
    typeWindowRef = 'wind',
    typeControlRef = 'ctrl',
    typeControlPartCode = 'cprt',
    typeEventTargetRef = 'etrg',
};

struct EventTypeSpec {
    UInt32 eventClass;
    UInt32 eventKind;
};

// The command record of a command-process event (typeHICommand).
struct HICommand {
    UInt32 attributes;
    UInt32 commandID;
    struct {
        void* menuRef;
        UInt16 menuItemIndex;
    } menu;
};

using EventRef = struct OpaqueEventRef*;
using EventTargetRef = struct OpaqueEventTargetRef*;
using EventHandlerRef = struct OpaqueEventHandlerRef*;
using EventHandlerCallRef = struct OpaqueEventHandlerCallRef*;
using CFAllocatorRef = const struct __CFAllocator*;

using EventHandlerProcPtr = OSStatus (*)(EventHandlerCallRef inHandlerCallRef, EventRef inEvent,
                                         void* inUserData);
using EventHandlerUPP = EventHandlerProcPtr;

EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc);
void DisposeEventHandlerUPP(EventHandlerUPP upp);

// The clock source's time in seconds.
EventTime GetCurrentEventTime();

// Events. A new event has a retain count of 1; `inWhen` 0 stands for now.
OSStatus CreateEvent(CFAllocatorRef inAllocator, UInt32 inClassID, UInt32 inKind, EventTime inWhen,
                     EventAttributes inAttributes, EventRef* outEvent);
EventRef CopyEvent(EventRef inOther);
EventRef RetainEvent(EventRef inEvent);
void ReleaseEvent(EventRef inEvent);
UInt32 GetEventRetainCount(EventRef inEvent);
UInt32 GetEventClass(EventRef inEvent);
UInt32 GetEventKind(EventRef inEvent);
EventTime GetEventTime(EventRef inEvent);
OSStatus SetEventTime(EventRef inEvent, EventTime inTime);
EventAttributes GetEventAttributes(EventRef inEvent);

OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType,
                           UInt32 inSize, const void* inDataPtr);
// Copies at most `inBufferSize` bytes; the parameter must have the desired type unless that is
// typeWildCard (paramErr otherwise). Any out pointer may be null.
OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, UInt32 inBufferSize,
                           UInt32* outActualSize, void* outData);

// Targets.
EventTargetRef GetApplicationEventTarget();
EventTargetRef GetEventDispatcherTarget();

OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, UInt32 inNumTypes,
                             const EventTypeSpec* inList, void* inUserData,
                             EventHandlerRef* outRef);
OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef);
OSStatus AddEventTypesToHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes,
                                const EventTypeSpec* inList);
OSStatus RemoveEventTypesFromHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes,
                                     const EventTypeSpec* inList);

inline OSStatus InstallApplicationEventHandler(EventHandlerUPP inHandler, UInt32 inNumTypes,
                                               const EventTypeSpec* inList, void* inUserData,
                                               EventHandlerRef* outRef) {
    return InstallEventHandler(GetApplicationEventTarget(), inHandler, inNumTypes, inList,
                               inUserData, outRef);
}

// Passes the event to the rest of the chain; eventNotHandledErr when nobody is left.
OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent);
OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget);

namespace fv::events {

// Targets of windows and controls are made by their managers. `parent` is the next target of
// the containment chain (the application target when null).
EventTargetRef NewEventTarget(EventTargetRef parent);
// Removes the target with its handlers; their references become invalid.
void DisposeEventTarget(EventTargetRef target);
void SetEventTargetParent(EventTargetRef target, EventTargetRef parent);
// The target's standard handler, called after its installed handlers (null removes it).
void SetEventTargetStandardHandler(EventTargetRef target, EventHandlerUPP handler, void* userData);

// Chooses the destination of an event sent to the dispatcher that names no post target
// (the window server routes mouse and key events); null leaves it to the application target.
using DispatchRouter = std::function<EventTargetRef(EventRef)>;
void SetDispatchRouter(DispatchRouter router);

} // namespace fv::events
