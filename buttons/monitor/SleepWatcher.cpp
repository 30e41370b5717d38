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

// How long the monitor's thread waits for the bus to say who owns logind's name.
constexpr std::chrono::milliseconds kOwnerQueryLimit{1000};

} // namespace

std::string SleepWatcher::LogindOwner() {
    fv::dbus::Message call = fv::dbus::Message::MethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner");
    if (!call)
        return {};
    const char* name = kLogindName;
    if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
        return {};
    fv::dbus::Message reply = bus_.Call(call, kOwnerQueryLimit);
    const char* owner = nullptr;
    if (!reply || reply.IsError() ||
        !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID) ||
        !owner)
        return {}; // nobody owns the name: no signal is logind's
    return owner;
}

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
        // The match rule filters only broadcasts: a signal sent to this connection by name
        // reaches it whatever the rule says. Only the name's owner is logind.
        const std::string sender = incoming.Sender();
        if (sender.empty() || sender != LogindOwner())
            continue;
        dbus_bool_t sleeping = false;
        if (!dbus_message_get_args(incoming.get(), nullptr, DBUS_TYPE_BOOLEAN, &sleeping,
                                   DBUS_TYPE_INVALID))
            continue; // a damaged signal is dropped
        message(sleeping ? kSleepDemand : kSleepWakeUp);
    }
}

} // namespace fv::buttons
