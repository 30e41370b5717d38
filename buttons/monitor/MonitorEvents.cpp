/*
 * Connects Apple events to the button monitor. The constructor installs the handlers of one table
 * and the destructor removes the same entries; the data source's open and close events reach the
 * monitor through the context pointer, so the monitor must outlive this object.
 */
#include "buttons/monitor/MonitorEvents.h"

#include "toolbox/EventQueue.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Processes.h"

namespace fv::buttons {
namespace {

OSErr AEOpenHandler(const AppleEvent*, AppleEvent*, SRefCon) {
    return noErr;
}

OSErr AEQuitHandler(const AppleEvent*, AppleEvent*, SRefCon) {
    QuitApplicationEventLoop();
    return noErr;
}

OSErr AENotHandled(const AppleEvent*, AppleEvent*, SRefCon) {
    return errAEEventNotHandled;
}

// The process that sent the event, as the event channel found it from the connection's
// credentials; 0 when the event does not say.
pid_t Sender(const AppleEvent* event) {
    // The process id travels in the high half of the serial number, with the low half 0. With an
    // answer of 0 the opening is still counted, but its host is not watched.
    ProcessSerialNumber from{};
    DescType type = 0;
    if (AEGetAttributePtr(event, keyOriginalAddressAttr, typeProcessSerialNumber, &type, &from,
                          sizeof from, nullptr) != noErr ||
        type != typeProcessSerialNumber || from.lowLongOfPSN != 0)
        return 0;
    return pid_t(from.highLongOfPSN);
}

OSErr AEFVOpenHandler(const AppleEvent* event, AppleEvent* reply, SRefCon refcon) {
    auto* monitor = static_cast<ButtonMonitor*>(refcon);
    // UIOpened releases the driver before it returns, so by the time the reply is filled in the
    // attempt is over and the flag tells its result.
    const Boolean released = monitor->UIOpened(Sender(event)) ? 1 : 0;
    return AEPutParamPtr(reply, keyDirectObject, typeBoolean, &released, sizeof released);
}

OSErr AEFVCloseHandler(const AppleEvent* event, AppleEvent*, SRefCon refcon) {
    static_cast<ButtonMonitor*>(refcon)->UIClosed(Sender(event));
    return noErr;
}

struct Entry {
    AEEventClass eventClass;
    AEEventID eventID;
    AEEventHandlerProcPtr proc;
};

constexpr Entry kHandlers[] = {
    {kCoreEventClass, kAEOpenApplication, AEOpenHandler},
    {kCoreEventClass, kAEQuitApplication, AEQuitHandler},
    {kCoreEventClass, kAEOpenDocuments, AENotHandled},
    {kCoreEventClass, kAEPrintDocuments, AENotHandled},
    {kDataSourceEventClass, kUIOpenedEvent, AEFVOpenHandler},
    {kDataSourceEventClass, kUIClosedEvent, AEFVCloseHandler},
    {kDataSourceEventClass, kUIClosedByUserEvent, AEFVCloseHandler},
};

} // namespace

MonitorEvents::MonitorEvents(ButtonMonitor& monitor) : monitor_(monitor) {
    for (const Entry& e : kHandlers) {
        OSErr err = AEInstallEventHandler(e.eventClass, e.eventID, NewAEEventHandlerUPP(e.proc),
                                          static_cast<SRefCon>(&monitor_), false);
        // The first error is kept, and the remaining handlers are still installed.
        if (err != noErr && status_ == noErr)
            status_ = err;
    }
}

MonitorEvents::~MonitorEvents() {
    for (const Entry& e : kHandlers)
        AERemoveEventHandler(e.eventClass, e.eventID, NewAEEventHandlerUPP(e.proc), false);
}

} // namespace fv::buttons
