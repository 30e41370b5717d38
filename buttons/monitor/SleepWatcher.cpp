#include "buttons/monitor/SleepWatcher.h"

#include "buttons/monitor/ButtonMonitor.h"

#include <dbus/dbus.h>

#include <string>

namespace fv::buttons {
namespace {

// The rule names the sender by its well-known name: the bus itself delivers only the signals
// of the name's owner (on the system bus, logind alone may own it).
std::string MatchRule() {
    return std::string("type='signal',sender='") + kLogindName + "',interface='" + kLogindManager +
           "',member='" + kPrepareForSleep + "',path='" + kLogindPath + "'";
}

// A message a caller owns, unreferenced at the end of the scope.
class OwnedMessage {
public:
    explicit OwnedMessage(DBusMessage* message) : message_(message) {}
    ~OwnedMessage() {
        if (message_)
            dbus_message_unref(message_);
    }
    OwnedMessage(const OwnedMessage&) = delete;
    OwnedMessage& operator=(const OwnedMessage&) = delete;
    DBusMessage* get() const { return message_; }

private:
    DBusMessage* message_;
};

} // namespace

SleepWatcher::SleepWatcher() {
    DBusError error;
    dbus_error_init(&error);
    // A connection of the monitor's own: nothing else in the process shares or closes it.
    connection_ = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (!connection_) {
        problem_ = error.message ? error.message : "no system bus";
        dbus_error_free(&error);
        return;
    }
    dbus_connection_set_exit_on_disconnect(connection_, false);
    dbus_bus_add_match(connection_, MatchRule().c_str(), &error);
    if (dbus_error_is_set(&error)) {
        problem_ = error.message ? error.message : "the bus refused the match rule";
        dbus_error_free(&error);
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
        connection_ = nullptr;
    }
}

SleepWatcher::~SleepWatcher() {
    if (connection_) {
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
}

void SleepWatcher::Deliver(const std::function<void(int)>& message) {
    if (!connection_)
        return;
    // Reads what the socket holds, without blocking; a bus that went away gives nothing more.
    if (!dbus_connection_read_write(connection_, 0))
        return;
    for (;;) {
        OwnedMessage incoming(dbus_connection_pop_message(connection_));
        if (!incoming.get())
            break;
        if (!dbus_message_is_signal(incoming.get(), kLogindManager, kPrepareForSleep) ||
            !dbus_message_has_path(incoming.get(), kLogindPath))
            continue;
        dbus_bool_t sleeping = false;
        DBusError error;
        dbus_error_init(&error);
        if (!dbus_message_get_args(incoming.get(), &error, DBUS_TYPE_BOOLEAN, &sleeping,
                                   DBUS_TYPE_INVALID)) {
            dbus_error_free(&error); // a damaged signal is dropped
            continue;
        }
        message(sleeping ? kSleepDemand : kSleepWakeUp);
    }
}

} // namespace fv::buttons
