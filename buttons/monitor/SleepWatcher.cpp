#include "buttons/monitor/SleepWatcher.h"

#include "buttons/monitor/ButtonMonitor.h"

#include <dbus/dbus.h>

#include <chrono>
#include <string>

namespace fv::buttons {
namespace {

// The rule names the sender by its well-known name: the bus itself delivers only the signals
// of the name's owner (on the system bus, logind alone may own it).
std::string MatchRule() {
    return std::string("type='signal',sender='") + kLogindName + "',interface='" + kLogindManager +
           "',member='" + kPrepareForSleep + "',path='" + kLogindPath + "'";
}

} // namespace

// A connection of the monitor's own: nothing else in the process shares or closes it.
SleepWatcher::SleepWatcher() : bus_(fv::dbus::Connection::System()) {
    if (bus_.connected() && !bus_.AddMatch(MatchRule()))
        bus_.Disconnect();
}

void SleepWatcher::Deliver(const std::function<void(int)>& message) {
    // Takes what the socket holds, without blocking; a bus that went away gives nothing more.
    for (;;) {
        fv::dbus::Message incoming = bus_.Next(std::chrono::milliseconds(0));
        if (!incoming)
            break;
        if (!incoming.IsSignal(kLogindManager, kPrepareForSleep) || incoming.Path() != kLogindPath)
            continue;
        dbus_bool_t sleeping = false;
        if (!dbus_message_get_args(incoming.get(), nullptr, DBUS_TYPE_BOOLEAN, &sleeping,
                                   DBUS_TYPE_INVALID))
            continue; // a damaged signal is dropped
        message(sleeping ? kSleepDemand : kSleepWakeUp);
    }
}

} // namespace fv::buttons
