// Handlers, dispatch and sending of Apple events.
#include "toolbox/AppleEvents.h"

#include "toolbox/AEChannel.h"
#include "toolbox/AEDescData.h"
#include "toolbox/AEWire.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Processes.h"
#include "toolbox/Timer.h"

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <unistd.h>

using namespace fv::appleevents;

namespace {

// About a minute, as the system's own default time-out.
constexpr SInt32 kDefaultTimeoutTicks = 3600;

// The system flag is part of the key, so an application handler and a system handler for the same
// class and id can be installed side by side.
struct HandlerKey {
    AEEventClass eventClass;
    AEEventID eventID;
    bool system;
    bool operator<(const HandlerKey& o) const {
        return std::tie(system, eventClass, eventID) < std::tie(o.system, o.eventClass, o.eventID);
    }
};

struct HandlerEntry {
    AEEventHandlerUPP handler;
    SRefCon refcon;
};

// The mutex guards both the map and carbonHandler. It is not recursive, so no function that takes
// it may be called while it is held.
struct HandlerTable {
    std::mutex mutex;
    std::map<HandlerKey, HandlerEntry> handlers;
    EventHandlerRef carbonHandler = nullptr;
};

HandlerTable& Handlers() {
    // Allocated once and never deleted, so the table is still usable while static objects are
    // being destroyed at exit.
    static HandlerTable* table = new HandlerTable;
    return *table;
}

// The handler for a class and id: the application's before the system's, exact pairs before
// wildcards.
std::optional<HandlerEntry> FindHandler(AEEventClass eventClass, AEEventID eventID) {
    HandlerTable& table = Handlers();
    // The entry is returned by value and the lock ends with this function, so a handler runs
    // unlocked and may itself install or remove handlers.
    std::lock_guard lock(table.mutex);
    for (bool system : {false, true}) {
        const AEEventClass anyClass = typeWildCard;
        const AEEventID anyID = typeWildCard;
        // Since the outer loop runs over the system flag, even an application handler for
        // {anyClass, anyID} wins over a system handler for the exact pair.
        const std::pair<AEEventClass, AEEventID> keys[] = {
            {eventClass, eventID}, {eventClass, anyID}, {anyClass, eventID}, {anyClass, anyID}};
        for (auto [c, i] : keys) {
            auto it = table.handlers.find({c, i, system});
            if (it != table.handlers.end())
                return it->second;
        }
    }
    return std::nullopt;
}

// Reads an attribute as raw bytes of T, which must be trivially copyable. A missing attribute or
// one of another size gives the fallback; the descriptor type is not checked.
template <typename T>
T AttributeOr(const AEValue& event, AEKeyword key, T fallback) {
    const AEItem* item = FindKey(event.attributes, key);
    if (!item || item->value.bytes.size() != sizeof(T))
        return fallback;
    T v;
    std::memcpy(&v, item->value.bytes.data(), sizeof v);
    return v;
}

AEValue PlainAttribute(DescType type, const void* data, size_t size) {
    AEValue v;
    v.type = type;
    v.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return v;
}

// The reply event to an event: 'aevt' 'ansr' with the event's return and transaction ids.
AEValue ReplyFor(const AEValue& event) {
    AEValue reply;
    reply.type = typeAppleEvent;
    const AEEventClass replyClass = kCoreEventClass;
    const AEEventID replyID = kAEAnswer;
    PutKey(reply.attributes, keyEventClassAttr, PlainAttribute(typeType, &replyClass, 4));
    PutKey(reply.attributes, keyEventIDAttr, PlainAttribute(typeType, &replyID, 4));
    // AESend compares the return id of the answer with that of its event, so it has to be carried
    // over. An id the event lacks is left out of the reply too.
    for (AEKeyword key : {keyReturnIDAttr, keyTransactionIDAttr}) {
        if (const AEItem* item = FindKey(event.attributes, key))
            PutKey(reply.attributes, key, item->value);
    }
    return reply;
}

// Calls the handler for the event; a handler's error goes into the reply as keyErrorNumber,
// unless the handler put one there itself.
OSErr Dispatch(const AppleEvent& event, AppleEvent& reply) {
    // The event must hold a value, as it is dereferenced unchecked: AESend tests this beforehand,
    // and HandleReceived has just filled the descriptor.
    const AEValue* v = ValueOf(&event);
    const AEEventClass eventClass = AttributeOr<AEEventClass>(*v, keyEventClassAttr, 0);
    const AEEventID eventID = AttributeOr<AEEventID>(*v, keyEventIDAttr, 0);
    std::optional<HandlerEntry> entry = FindHandler(eventClass, eventID);
    const OSErr err =
        entry ? entry->handler(&event, &reply, entry->refcon) : OSErr(errAEEventNotHandled);
    // When no reply is wanted the callers pass a typeNull descriptor, and the error is then only
    // returned. A missing handler counts as an error here, so a waiting sender gets
    // errAEEventNotHandled in its reply.
    if (err != noErr && reply.descriptorType == typeAppleEvent) {
        const AEValue* r = ValueOf(&reply);
        if (!FindKey(r->items, keyErrorNumber)) {
            const SInt32 number = err;
            AEPutParamPtr(&reply, keyErrorNumber, typeSInt32, &number, sizeof number);
        }
    }
    return err;
}

// Handles an event that came in on the channel and sends its reply when one is wanted.
OSErr HandleReceived(ReceivedEvent& received) {
    AppleEvent event{typeNull, nullptr};
    AppleEvent reply{typeNull, nullptr};
    // The value is moved out of `received`, so from here on the event is read through the
    // descriptor, as ReplyFor does below.
    SetDesc(&event, std::move(received.event));
    if (received.replyTo.valid())
        SetDesc(&reply, ReplyFor(*ValueOf(&event)));
    OSErr err = Dispatch(event, reply);
    if (const AEValue* r = ValueOf(&reply))
        SendReply(received, *r);
    AEDisposeDesc(&reply);
    AEDisposeDesc(&event);
    return err;
}

// The application target's handler of high-level events posted by the channel.
OSStatus HandleHighLevelEvent(EventHandlerCallRef, EventRef event, void*) {
    UInt32 sequence = 0;
    if (GetEventParameter(event, kEventParamReceivedEvent, typeUInt32, nullptr, sizeof sequence,
                          nullptr, &sequence) != noErr)
        return eventNotHandledErr;
    // The Carbon event carries only a sequence number; the Apple event itself is fetched from the
    // channel by that number. If it is no longer there, nothing is left to do and the Carbon event
    // counts as handled.
    std::optional<ReceivedEvent> received = TakeReceivedEvent(sequence);
    if (!received)
        return noErr;
    // The handler's error is not passed on to Carbon; a sender that wants a reply finds it there.
    HandleReceived(*received);
    return noErr;
}

// Accepts two forms: {0, kCurrentProcess}, and a process id in the high long with a zero low long,
// so process 512 is {512, 0}.
bool IsCurrentProcess(const ProcessSerialNumber& psn) {
    if (psn.highLongOfPSN == 0 && psn.lowLongOfPSN == kCurrentProcess)
        return true;
    return psn.lowLongOfPSN == 0 && psn.highLongOfPSN == UInt32(getpid());
}

std::optional<uint64_t> TimeoutMicros(SInt32 ticks) {
    // Tested before the sign, because kNoTimeOut is itself negative and would otherwise become the
    // default of 3600 ticks. An empty result means waiting without a limit.
    if (ticks == kNoTimeOut)
        return std::nullopt;
    if (ticks < 0)
        ticks = kDefaultTimeoutTicks;
    return TicksToMicros(uint64_t(ticks));
}

} // namespace

OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                            AEEventHandlerUPP handler, SRefCon handlerRefcon,
                            Boolean isSysHandler) {
    if (!handler)
        return paramErr;
    {
        // The lock has a block of its own because OpenEventChannel takes the same mutex and would
        // deadlock if it were still held. Installing under an existing key replaces the old
        // handler and refcon.
        HandlerTable& table = Handlers();
        std::lock_guard lock(table.mutex);
        table.handlers[{theAEEventClass, theAEEventID, isSysHandler != 0}] = {handler,
                                                                              handlerRefcon};
    }
    // Without a channel the handlers still serve events the process sends itself.
    OpenEventChannel();
    return noErr;
}

OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                           AEEventHandlerUPP handler, Boolean isSysHandler) {
    HandlerTable& table = Handlers();
    std::lock_guard lock(table.mutex);
    auto it = table.handlers.find({theAEEventClass, theAEEventID, isSysHandler != 0});
    // A null handler removes whatever is installed under the key; any other must be the one
    // installed.
    if (it == table.handlers.end() || (handler && it->second.handler != handler))
        return errAEHandlerNotFound;
    table.handlers.erase(it);
    return noErr;
}

OSErr AEProcessAppleEvent(const EventRecord* theEventRecord) {
    if (!theEventRecord)
        return paramErr;
    if (theEventRecord->what != kHighLevelEvent)
        return errAEEventNotHandled;
    const AEEventClass eventClass = AEEventClass(theEventRecord->message);
    // The event id is split over the mouse position: 'odoc' (0x6F646F63) arrives as v = 0x6F64 and
    // h = 0x6F63. The UInt16 casts prevent sign extension, which for a negative h would overwrite
    // the upper half with ones.
    const AEEventID eventID =
        (UInt32(UInt16(theEventRecord->where.v)) << 16) | UInt16(theEventRecord->where.h);
    std::optional<ReceivedEvent> received = TakeReceivedEvent(eventClass, eventID);
    if (!received)
        return errAEEventNotHandled;
    return HandleReceived(*received);
}

OSErr AESend(const AppleEvent* theAppleEvent, AppleEvent* reply, AESendMode sendMode,
             AESendPriority, SInt32 timeOutInTicks, AEIdleUPP idleProc, AEFilterUPP filterProc) {
    // The low two bits hold the reply mode; the other bits of sendMode are ignored.
    const AESendMode replyMode = sendMode & 0x3;
    if (!theAppleEvent || idleProc || filterProc || (replyMode == kAEWaitReply && !reply))
        return paramErr;
    // Done before the remaining checks, so that the caller has an empty descriptor on every later
    // error return.
    if (reply)
        AEInitializeDesc(reply);
    if (replyMode != kAENoReply && replyMode != kAEWaitReply)
        return errAEUnknownSendMode;
    const AEValue* event = ValueOf(theAppleEvent);
    if (!event || event->type != typeAppleEvent)
        return errAENotAppleEvent;
    const AEItem* address = FindKey(event->attributes, keyAddressAttr);
    if (!address || address->value.type != typeProcessSerialNumber ||
        address->value.bytes.size() != sizeof(ProcessSerialNumber))
        return errAEUnknownAddressType;
    ProcessSerialNumber target{};
    std::memcpy(&target, address->value.bytes.data(), sizeof target);
    const bool wantReply = replyMode == kAEWaitReply;

    if (IsCurrentProcess(target)) {
        // An event to oneself goes straight to its handler.
        AppleEvent localReply{typeNull, nullptr};
        if (wantReply)
            SetDesc(&localReply, ReplyFor(*event));
        // Runs synchronously, so the time-out does not apply. The handler's error is not returned
        // by AESend: it is in the reply, or dropped when none is wanted.
        Dispatch(*theAppleEvent, localReply);
        // Copying the descriptor hands its data to the caller, who must dispose of it; that is why
        // only the other branch disposes.
        if (wantReply)
            *reply = localReply;
        else
            AEDisposeDesc(&localReply);
        return noErr;
    }

    ProcessInfoRec info;
    info.processInfoLength = sizeof info;
    // Besides checking that the target exists, this fills in processNumber, whose high long is the
    // process id the message is delivered to.
    if (GetProcessInformation(&target, &info) != noErr)
        return procNotFound;
    const std::vector<uint8_t> message =
        EncodeMessage(wantReply ? MessageKind::EventWantingReply : MessageKind::Event, *event);
    AEValue answer;
    if (OSErr err = DeliverMessage(pid_t(info.processNumber.highLongOfPSN), message, wantReply,
                                   TimeoutMicros(timeOutInTicks), answer);
        err != noErr)
        return err;
    if (!wantReply)
        return noErr;
    // The answer must be the reply to this very event.
    if (AttributeOr<AEEventClass>(answer, keyEventClassAttr, 0) != kCoreEventClass ||
        AttributeOr<AEEventID>(answer, keyEventIDAttr, 0) != kAEAnswer ||
        AttributeOr<AEReturnID>(answer, keyReturnIDAttr, 0) !=
            AttributeOr<AEReturnID>(*event, keyReturnIDAttr, 0))
        return errAEReplyNotValid;
    SetDesc(reply, std::move(answer));
    return noErr;
}

// May be called repeatedly, as each AEInstallEventHandler does; the caller must not hold the
// table's mutex.
OSErr fv::appleevents::OpenEventChannel() {
    if (OSErr err = OpenChannel(); err != noErr)
        return err;
    HandlerTable& table = Handlers();
    std::lock_guard lock(table.mutex);
    // One Carbon handler serves all Apple events, since Dispatch picks the real one. A second
    // would run for the same events.
    if (!table.carbonHandler) {
        const EventTypeSpec spec{kEventClassAppleEvent, kEventAppleEvent};
        InstallApplicationEventHandler(HandleHighLevelEvent, 1, &spec, nullptr,
                                       &table.carbonHandler);
    }
    return noErr;
}

// The installed Apple event handlers stay in the table, and events the process sends itself still
// reach them.
void fv::appleevents::CloseEventChannel() {
    CloseChannel();
    HandlerTable& table = Handlers();
    std::lock_guard lock(table.mutex);
    if (table.carbonHandler) {
        RemoveEventHandler(table.carbonHandler);
        // Cleared so that a later OpenEventChannel installs the Carbon handler again.
        table.carbonHandler = nullptr;
    }
}
