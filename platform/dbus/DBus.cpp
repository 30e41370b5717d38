/*
 * Wraps libdbus handles in objects that release them, and turns libdbus failures into null or
 * false results, mostly with a text in problem_. A Connection comes from System, Session or Open;
 * Send and Call write Messages to it, and Next takes up what arrives in between. No main loop runs
 * here, so messages move only inside these calls. A later success does not clear problem_, so it
 * is worth reading only right after a failure.
 */
#include "dbus/DBus.h"

#include <dbus/dbus.h>

#include <climits>
#include <cstdlib>
#include <utility>

namespace fv::dbus {

namespace {

// An error record, freed at the end of the scope.
class StError {
public:
    StError() { dbus_error_init(&error_); }
    ~StError() { dbus_error_free(&error_); }
    StError(const StError&) = delete;
    StError& operator=(const StError&) = delete;
    DBusError* get() { return &error_; }
    bool set() const { return dbus_error_is_set(&error_); }
    std::string text(const char* fallback) const {
        return error_.message ? error_.message : fallback;
    }

private:
    DBusError error_;
};

// libdbus gives negative time-outs a meaning of their own (a default, or waiting without end), so
// a time already past becomes 0; a count beyond int is capped instead of being cut to a wrong
// value.
int Millis(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    return ms < 0 ? 0 : ms > INT_MAX ? INT_MAX : int(ms);
}

std::string OrEmpty(const char* text) {
    return text ? text : "";
}

} // namespace

// --- Message --------------------------------------------------------------------------------

Message::~Message() {
    if (message_)
        dbus_message_unref(message_);
}

Message::Message(Message&& other) noexcept : message_(std::exchange(other.message_, nullptr)) {}

Message& Message::operator=(Message&& other) noexcept {
    if (this != &other) {
        // The inner exchange empties other, the outer one installs its message here, and old
        // leaves the scope with the previous message and releases it.
        Message old(std::exchange(message_, std::exchange(other.message_, nullptr)));
    }
    return *this;
}

Message Message::MethodCall(const char* destination, const char* path, const char* interface,
                            const char* member) {
    return Message(dbus_message_new_method_call(destination, path, interface, member));
}

Message Message::Signal(const char* path, const char* interface, const char* member) {
    return Message(dbus_message_new_signal(path, interface, member));
}

bool Message::IsSignal(const char* interface, const char* member) const {
    return message_ && dbus_message_is_signal(message_, interface, member);
}

bool Message::IsError() const {
    return message_ && dbus_message_get_type(message_) == DBUS_MESSAGE_TYPE_ERROR;
}

std::string Message::ErrorText() const {
    if (!IsError())
        return {};
    std::string text = OrEmpty(dbus_message_get_error_name(message_));
    const char* detail = nullptr;
    // detail points into the message and is not freed. An error without a leading string argument
    // leaves just the name; with one the text reads "name: detail".
    if (dbus_message_get_args(message_, nullptr, DBUS_TYPE_STRING, &detail, DBUS_TYPE_INVALID) &&
        detail)
        text += std::string(": ") + detail;
    return text;
}

std::string Message::Path() const {
    return message_ ? OrEmpty(dbus_message_get_path(message_)) : std::string();
}

std::string Message::Sender() const {
    return message_ ? OrEmpty(dbus_message_get_sender(message_)) : std::string();
}

// --- Connection -----------------------------------------------------------------------------

Connection Connection::Bus(int type, const char* variable, const char* none) {
    // The address is read anew each time (libdbus reads it once per process), so that a bus
    // that moved is found where it is now.
    if (const char* address = std::getenv(variable); address && *address)
        return Open(address);
    // An unset or empty variable leaves the choice of address to libdbus. dbus_bus_get_private
    // also registers the connection, which Open has to do itself.
    StError error;
    DBusConnection* c = dbus_bus_get_private(DBusBusType(type), error.get());
    Connection made(c);
    if (!c) {
        made.problem_ = error.text(none);
        return made;
    }
    // libdbus turns this flag on for connections from dbus_bus_get_private, and would end the
    // process when the bus drops.
    dbus_connection_set_exit_on_disconnect(c, false);
    return made;
}

Connection Connection::System() {
    return Bus(DBUS_BUS_SYSTEM, "DBUS_SYSTEM_BUS_ADDRESS", "no system bus");
}

Connection Connection::Session() {
    return Bus(DBUS_BUS_SESSION, "DBUS_SESSION_BUS_ADDRESS", "no session bus");
}

Connection Connection::Open(const std::string& address) {
    StError error;
    DBusConnection* c = dbus_connection_open_private(address.c_str(), error.get());
    Connection made(c);
    if (!c) {
        made.problem_ = error.text("the bus cannot be reached");
        return made;
    }
    dbus_connection_set_exit_on_disconnect(c, false);
    // A bus serves a connection only after this registration, which also obtains its unique name.
    // After a refusal Close drops the handle, while problem_ goes back to the caller.
    if (!dbus_bus_register(c, error.get())) {
        made.problem_ = error.text("the bus refused the connection");
        made.Close();
    }
    return made;
}

Connection::~Connection() {
    Close();
}

Connection::Connection(Connection&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)), problem_(std::move(other.problem_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        Close();
        connection_ = std::exchange(other.connection_, nullptr);
        problem_ = std::move(other.problem_);
    }
    return *this;
}

void Connection::Close() {
    if (!connection_)
        return;
    // libdbus requires a private connection to be closed before its last reference goes. The null
    // afterwards makes a second Close, such as the destructor's after Disconnect, do nothing.
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
    connection_ = nullptr;
}

bool Connection::alive() const {
    return connection_ && dbus_connection_get_is_connected(connection_);
}

std::string Connection::UniqueName() const {
    return connection_ ? OrEmpty(dbus_bus_get_unique_name(connection_)) : std::string();
}

bool Connection::AddMatch(const std::string& rule) {
    if (!connection_)
        return false;
    StError error;
    // Passing an error record makes libdbus wait for the bus's answer; RemoveMatch passes null and
    // does not wait.
    dbus_bus_add_match(connection_, rule.c_str(), error.get());
    if (!error.set())
        return true;
    problem_ = error.text("the bus refused the match rule");
    return false;
}

void Connection::RemoveMatch(const std::string& rule) {
    if (connection_)
        dbus_bus_remove_match(connection_, rule.c_str(), nullptr);
}

bool Connection::Send(const Message& message) {
    if (!connection_ || !message)
        return false;
    if (!dbus_connection_send(connection_, message.get(), nullptr)) {
        problem_ = "out of memory";
        return false;
    }
    // dbus_connection_send only queues the message; the flush writes it out before returning.
    dbus_connection_flush(connection_);
    return true;
}

Message Connection::Call(const Message& call, std::chrono::milliseconds timeout) {
    if (!connection_ || !call)
        return Message();
    DBusPendingCall* pending = nullptr;
    if (!dbus_connection_send_with_reply(connection_, call.get(), &pending, Millis(timeout)) ||
        !pending) {
        problem_ = "the bus connection is closed";
        return Message();
    }
    dbus_connection_flush(connection_);
    // The reply (or libdbus's own time-out error) arrives within the time-out.
    dbus_pending_call_block(pending);
    // Stealing hands over the reply's reference, which Message then owns; the pending call is
    // released separately.
    Message reply(dbus_pending_call_steal_reply(pending));
    dbus_pending_call_unref(pending);
    if (!reply)
        problem_ = "no reply";
    else if (reply.IsError())
        problem_ = reply.ErrorText();
    return reply;
}

Message Connection::Next(std::chrono::milliseconds timeout) {
    if (!connection_)
        return Message();
    // Messages that came in while a Call waited for its reply are already queued, and are answered
    // without waiting.
    if (DBusMessage* queued = dbus_connection_pop_message(connection_))
        return Message(queued);
    // One round of reading may end without a whole message, so null can come before the time-out.
    if (!dbus_connection_read_write(connection_, Millis(timeout)))
        return Message();
    return Message(dbus_connection_pop_message(connection_));
}

} // namespace fv::dbus
