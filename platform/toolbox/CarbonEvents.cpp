/*
 * Keeps events as reference-counted objects with byte-copied parameters and delivers them through
 * a snapshot of handlers. A send takes the registry lock only to check the target and build the
 * chain, then runs the chain unlocked, so a handler may install or remove handlers or send further
 * events. The dispatcher is an ordinary target whose standard handler works out the destination
 * and sends the event again. Handler and target references are plain pointers, looked up in the
 * registry before they are dereferenced.
 */
#include "toolbox/CarbonEvents.h"

#include "toolbox/Clock.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct OpaqueEventRef {
    struct Param {
        EventParamType type;
        std::vector<uint8_t> bytes;
    };
    // Only the count is atomic. The other fields have no lock, so threads sharing an event must
    // not change it at the same time.
    std::atomic<UInt32> retainCount{1};
    UInt32 eventClass = 0;
    UInt32 kind = 0;
    EventTime when = 0;
    EventAttributes attributes = kEventAttributeNone;
    std::map<EventParamName, Param> params;
};

struct OpaqueEventHandlerRef {
    EventHandlerUPP proc = nullptr;
    void* userData = nullptr;
    // An empty list matches nothing, so such a handler stays idle until AddEventTypesToHandler
    // gives it types.
    std::vector<EventTypeSpec> types;
    OpaqueEventTargetRef* target = nullptr;
    // Set on removal or when the target is disposed. A chain already running still holds the
    // handler and checks this flag just before calling it.
    bool removed = false;

    bool Wants(UInt32 eventClass, UInt32 kind) const {
        return std::any_of(types.begin(), types.end(), [&](const EventTypeSpec& t) {
            return t.eventClass == eventClass && t.eventKind == kind;
        });
    }
};

struct OpaqueEventTargetRef {
    // Most recently installed first.
    std::vector<std::shared_ptr<OpaqueEventHandlerRef>> handlers;
    OpaqueEventTargetRef* parent = nullptr;
    EventHandlerUPP standard = nullptr;
    void* standardData = nullptr;
};

namespace {

// One link of a handler chain: an installed handler, or a target's standard handler.
struct ChainLink {
    // Shared ownership keeps the handler's memory valid if it is removed while the chain runs. It
    // is null for a standard handler, which uses the two fields below instead.
    std::shared_ptr<OpaqueEventHandlerRef> handler;
    EventHandlerUPP proc = nullptr;
    void* userData = nullptr;
};
using Chain = std::vector<ChainLink>;

} // namespace

// Lives on the stack of RunChainFrom for one handler call, so a handler must not keep the
// reference after it returns.
struct OpaqueEventHandlerCallRef {
    const Chain* chain;
    size_t next;
    bool passedOn;
};

namespace {

OSStatus RouteFromDispatcher(EventHandlerCallRef, EventRef event, void*);

struct TargetRegistry {
    std::mutex lock;
    OpaqueEventTargetRef application;
    OpaqueEventTargetRef dispatcher;
    // Keyed by the raw pointer, so a stale or foreign target reference can be rejected without
    // reading through it.
    std::unordered_map<OpaqueEventTargetRef*, std::unique_ptr<OpaqueEventTargetRef>> owned;
    std::unordered_set<OpaqueEventHandlerRef*> liveHandlers;
    fv::events::DispatchRouter router;

    TargetRegistry() { dispatcher.standard = RouteFromDispatcher; }

    bool IsLive(OpaqueEventTargetRef* t) const {
        return t == &application || t == &dispatcher || owned.count(t) != 0;
    }
};

// The registry is allocated once and never deleted, so destructors of static objects can still use
// it at exit.
TargetRegistry& Targets() {
    static TargetRegistry* registry = new TargetRegistry;
    return *registry;
}

// Calls the links from index on until one ends the event. A result of eventNotHandledErr moves to
// the next link only if the handler did not pass the event on itself; otherwise the later handlers
// would run twice. With links A, B and C, if A calls CallNextEventHandler, B and C run inside that
// call, and the loop stops at A whatever it returns.
OSStatus RunChainFrom(const Chain& chain, size_t index, EventRef event) {
    for (; index < chain.size(); ++index) {
        const ChainLink& link = chain[index];
        EventHandlerUPP proc = link.proc;
        void* userData = link.userData;
        if (link.handler) {
            // Checked here and not just in BuildChain, because an earlier handler of this same
            // chain may have removed this one.
            if (link.handler->removed)
                continue;
            proc = link.handler->proc;
            userData = link.handler->userData;
        }
        OpaqueEventHandlerCallRef call{&chain, index + 1, false};
        OSStatus result = proc(&call, event, userData);
        if (result != eventNotHandledErr || call.passedOn)
            return result;
    }
    return eventNotHandledErr;
}

// The caller must hold the registry lock, since handler lists and parent links are read here. For
// a control inside a window the order is the control's matching handlers, its standard handler,
// the window's matching handlers, its standard handler, then the application target's.
Chain BuildChain(TargetRegistry& r, OpaqueEventTargetRef* target, UInt32 eventClass, UInt32 kind) {
    Chain chain;
    // The parent walk is bounded by the number of targets, so a cycle cannot hang it.
    size_t limit = r.owned.size() + 2;
    for (OpaqueEventTargetRef* t = target; t && limit > 0; t = t->parent, --limit) {
        for (const auto& h : t->handlers) {
            if (!h->removed && h->Wants(eventClass, kind))
                chain.push_back({h, nullptr, nullptr});
        }
        // A standard handler is not filtered by class and kind: it is offered each event that gets
        // this far and must return eventNotHandledErr for those it does not want.
        if (t->standard)
            chain.push_back({nullptr, t->standard, t->standardData});
    }
    return chain;
}

OSStatus RouteFromDispatcher(EventHandlerCallRef, EventRef event, void*) {
    EventTargetRef destination = nullptr;
    if (GetEventParameter(event, kEventParamPostTarget, typeEventTargetRef, nullptr,
                          sizeof(destination), nullptr, &destination) != noErr)
        destination = nullptr;
    if (!destination) {
        // The router is copied under the lock and called after the lock is released. It may look
        // up or change targets itself, and the mutex is not recursive.
        TargetRegistry& r = Targets();
        fv::events::DispatchRouter router;
        {
            std::lock_guard guard(r.lock);
            router = r.router;
        }
        if (router)
            destination = router(event);
    }
    if (!destination)
        destination = GetApplicationEventTarget();
    // This send checks the destination again, so a post target disposed since the event was made
    // gives paramErr.
    return SendEventToEventTarget(event, destination);
}

} // namespace

EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) {
    return proc;
}

void DisposeEventHandlerUPP(EventHandlerUPP) {}

EventTime GetCurrentEventTime() {
    // Microseconds become seconds: 1500000 gives 1.5.
    return EventTime(fv::clock::NowMicros()) / 1e6;
}

OSStatus CreateEvent(CFAllocatorRef, UInt32 inClassID, UInt32 inKind, EventTime inWhen,
                     EventAttributes inAttributes, EventRef* outEvent) {
    if (!outEvent)
        return paramErr;
    auto* e = new OpaqueEventRef;
    e->eventClass = inClassID;
    e->kind = inKind;
    e->when = inWhen == 0 ? GetCurrentEventTime() : inWhen;
    e->attributes = inAttributes;
    *outEvent = e;
    return noErr;
}

EventRef CopyEvent(EventRef inOther) {
    if (!inOther)
        return nullptr;
    auto* e = new OpaqueEventRef;
    e->eventClass = inOther->eventClass;
    e->kind = inOther->kind;
    e->when = inOther->when;
    e->attributes = inOther->attributes;
    // Copies the parameter bytes too, so later changes to either event do not show in the other. A
    // pointer stored as a parameter still refers to the same object in both.
    e->params = inOther->params;
    return e;
}

EventRef RetainEvent(EventRef inEvent) {
    if (inEvent)
        inEvent->retainCount.fetch_add(1);
    return inEvent;
}

void ReleaseEvent(EventRef inEvent) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (inEvent && inEvent->retainCount.fetch_sub(1) == 1)
        delete inEvent;
}

UInt32 GetEventRetainCount(EventRef inEvent) {
    return inEvent ? inEvent->retainCount.load() : 0;
}
UInt32 GetEventClass(EventRef inEvent) {
    return inEvent ? inEvent->eventClass : 0;
}
UInt32 GetEventKind(EventRef inEvent) {
    return inEvent ? inEvent->kind : 0;
}
EventTime GetEventTime(EventRef inEvent) {
    return inEvent ? inEvent->when : 0;
}

OSStatus SetEventTime(EventRef inEvent, EventTime inTime) {
    if (!inEvent)
        return paramErr;
    inEvent->when = inTime;
    return noErr;
}

EventAttributes GetEventAttributes(EventRef inEvent) {
    return inEvent ? inEvent->attributes : kEventAttributeNone;
}

OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType,
                           UInt32 inSize, const void* inDataPtr) {
    if (!inEvent || (inSize > 0 && !inDataPtr))
        return paramErr;
    auto bytes = static_cast<const uint8_t*>(inDataPtr);
    // Replaces both type and bytes of a parameter already set under this name. A size of 0 with
    // null data stores an empty parameter, which still counts as present.
    inEvent->params[inName] = {inType, std::vector<uint8_t>(bytes, bytes + inSize)};
    return noErr;
}

OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, UInt32 inBufferSize,
                           UInt32* outActualSize, void* outData) {
    if (!inEvent)
        return paramErr;
    auto it = inEvent->params.find(inName);
    if (it == inEvent->params.end())
        return eventParameterNotFoundErr;
    const OpaqueEventRef::Param& p = it->second;
    if (inDesiredType != typeWildCard && inDesiredType != p.type)
        return paramErr;
    if (outActualType)
        *outActualType = p.type;
    // Reports the full stored size even when the buffer is smaller. An 8-byte parameter read into
    // a 4-byte buffer copies 4 bytes, reports 8 and returns noErr, so callers must compare sizes
    // to notice truncation. Passing null data asks for the size alone.
    if (outActualSize)
        *outActualSize = UInt32(p.bytes.size());
    if (outData) {
        size_t n = std::min<size_t>(inBufferSize, p.bytes.size());
        if (n)
            std::memcpy(outData, p.bytes.data(), n);
    }
    return noErr;
}

EventTargetRef GetApplicationEventTarget() {
    return &Targets().application;
}

EventTargetRef GetEventDispatcherTarget() {
    return &Targets().dispatcher;
}

OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, UInt32 inNumTypes,
                             const EventTypeSpec* inList, void* inUserData,
                             EventHandlerRef* outRef) {
    if (outRef)
        *outRef = nullptr;
    if (!inTarget || !inHandler || (inNumTypes > 0 && !inList))
        return paramErr;
    TargetRegistry& r = Targets();
    std::lock_guard guard(r.lock);
    if (!r.IsLive(inTarget))
        return paramErr;
    auto h = std::make_shared<OpaqueEventHandlerRef>();
    h->proc = inHandler;
    h->userData = inUserData;
    h->types.assign(inList, inList + inNumTypes);
    h->target = inTarget;
    // Inserting at the front gives the newest handler the first call. Installing the same
    // procedure twice makes two independent handlers.
    inTarget->handlers.insert(inTarget->handlers.begin(), h);
    r.liveHandlers.insert(h.get());
    if (outRef)
        *outRef = h.get();
    return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef) {
    TargetRegistry& r = Targets();
    std::lock_guard guard(r.lock);
    // Erasing from the live set is both the validity check and the removal, so a second call with
    // the same reference returns paramErr without touching freed memory.
    if (!inHandlerRef || !r.liveHandlers.erase(inHandlerRef))
        return paramErr;
    inHandlerRef->removed = true;
    auto& list = inHandlerRef->target->handlers;
    // May drop the last owner and free the handler, so the flag is set and the target's list
    // fetched beforehand; the comparison uses only the pointer's value.
    std::erase_if(list, [&](const auto& h) { return h.get() == inHandlerRef; });
    return noErr;
}

OSStatus AddEventTypesToHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes,
                                const EventTypeSpec* inList) {
    TargetRegistry& r = Targets();
    std::lock_guard guard(r.lock);
    if (!inHandlerRef || !r.liveHandlers.count(inHandlerRef) || (inNumTypes > 0 && !inList))
        return paramErr;
    // Duplicates are kept but harmless: a handler enters the chain once however many entries
    // match, and removing a type erases all its copies.
    inHandlerRef->types.insert(inHandlerRef->types.end(), inList, inList + inNumTypes);
    return noErr;
}

OSStatus RemoveEventTypesFromHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes,
                                     const EventTypeSpec* inList) {
    TargetRegistry& r = Targets();
    std::lock_guard guard(r.lock);
    if (!inHandlerRef || !r.liveHandlers.count(inHandlerRef) || (inNumTypes > 0 && !inList))
        return paramErr;
    for (UInt32 i = 0; i < inNumTypes; ++i) {
        std::erase_if(inHandlerRef->types, [&](const EventTypeSpec& t) {
            return t.eventClass == inList[i].eventClass && t.eventKind == inList[i].eventKind;
        });
    }
    return noErr;
}

OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent) {
    if (!inCallRef || !inEvent)
        return paramErr;
    inCallRef->passedOn = true;
    // Resumes just after the calling handler and returns the result to it, so the caller can act
    // on the event before and after the rest of the chain.
    return RunChainFrom(*inCallRef->chain, inCallRef->next, inEvent);
}

OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget) {
    if (!inEvent || !inTarget)
        return paramErr;
    TargetRegistry& r = Targets();
    Chain chain;
    {
        std::lock_guard guard(r.lock);
        if (!r.IsLive(inTarget))
            return paramErr;
        chain = BuildChain(r, inTarget, inEvent->eventClass, inEvent->kind);
    }
    // Holds the event for the whole chain, in case a handler releases the reference the sender
    // relied on.
    RetainEvent(inEvent);
    OSStatus result = RunChainFrom(chain, 0, inEvent);
    ReleaseEvent(inEvent);
    return result;
}

namespace fv::events {

EventTargetRef NewEventTarget(EventTargetRef parent) {
    TargetRegistry& r = Targets();
    std::lock_guard guard(r.lock);
    auto t = std::make_unique<OpaqueEventTargetRef>();
    // A null or unknown parent falls back to the application target, so a new target's events can
    // still reach it.
    t->parent = parent && r.IsLive(parent) ? parent : &r.application;
    EventTargetRef ref = t.get();
    r.owned.emplace(ref, std::move(t));
    return ref;
}

void DisposeEventTarget(EventTargetRef target) {
    TargetRegistry& r = Targets();
    std::lock_guard guard(r.lock);
    auto it = r.owned.find(target);
    if (it == r.owned.end())
        return;
    for (const auto& h : target->handlers) {
        h->removed = true;
        r.liveHandlers.erase(h.get());
    }
    // Targets contained in this one now lead straight to its own parent.
    for (auto& [ref, t] : r.owned) {
        if (t->parent == target)
            t->parent = target->parent;
    }
    // Must come last: it destroys the target, whose handlers and parent the loops above still
    // read.
    r.owned.erase(it);
}

void SetEventTargetParent(EventTargetRef target, EventTargetRef parent) {
    TargetRegistry& r = Targets();
    std::lock_guard guard(r.lock);
    if (!r.owned.count(target))
        return;
    // A target cannot be its own parent; that request, like a null or unknown parent, attaches it
    // to the application target.
    target->parent = parent && parent != target && r.IsLive(parent) ? parent : &r.application;
}

void SetEventTargetStandardHandler(EventTargetRef target, EventHandlerUPP handler, void* userData) {
    TargetRegistry& r = Targets();
    std::lock_guard guard(r.lock);
    // The dispatcher is refused, because its standard handler is what does the routing.
    if (!r.owned.count(target) && target != &r.application)
        return;
    target->standard = handler;
    target->standardData = userData;
}

void SetDispatchRouter(DispatchRouter router) {
    TargetRegistry& r = Targets();
    std::lock_guard guard(r.lock);
    r.router = std::move(router);
}

} // namespace fv::events
