// A thin layer over libdbus-1: a private connection to a bus and the messages that travel on
// it, each released at the end of its owner's life. The button monitor hears logind on the
// system bus through it; the file choosers speak to the desktop portal on the session bus.
//
// Connections are private (never the process's shared ones), so that closing one never
// disturbs another part of the host's process, and a bus that goes away never ends the process.
#pragma once

#include <chrono>
#include <string>

struct DBusConnection;
struct DBusMessage;

namespace fv::dbus {

// A message, owned.
class Message {
public:
    Message() = default;
    // Takes over one reference of `message` (may be null).
    explicit Message(DBusMessage* message) : message_(message) {}
    ~Message();
    Message(Message&& other) noexcept;
    Message& operator=(Message&& other) noexcept;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    static Message MethodCall(const char* destination, const char* path, const char* interface,
                              const char* member);
    static Message Signal(const char* path, const char* interface, const char* member);

    DBusMessage* get() const { return message_; }
    explicit operator bool() const { return message_ != nullptr; }

    bool IsSignal(const char* interface, const char* member) const;
    bool IsError() const;
    // The error's name and text of an error reply; empty for any other message.
    std::string ErrorText() const;
    std::string Path() const;
    std::string Sender() const;

private:
    DBusMessage* message_ = nullptr;
};

class Connection {
public:
    // The system bus (DBUS_SYSTEM_BUS_ADDRESS when set) and the session bus
    // (DBUS_SESSION_BUS_ADDRESS); a connection that could not be made says why.
    static Connection System();
    static Connection Session();
    // A bus at an address, registered with it.
    static Connection Open(const std::string& address);

    Connection() = default;
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return connection_ != nullptr; }
    // Whether the bus is still there.
    bool alive() const;
    // Why there is no connection, or why the last request failed.
    const std::string& problem() const { return problem_; }
    // The bus's name for this connection (":1.42").
    std::string UniqueName() const;

    // Closes the connection; the problem stays.
    void Disconnect() { Close(); }

    // Asks the bus for the signals a match rule names; false (with the problem) when refused.
    bool AddMatch(const std::string& rule);
    void RemoveMatch(const std::string& rule);
    // Sends without waiting for a reply.
    bool Send(const Message& message);
    // Sends a method call and waits for its reply (an error reply included) at most `timeout`;
    // null, with the problem, when none came.
    Message Call(const Message& call, std::chrono::milliseconds timeout);
    // Reads what the bus sent, waiting at most `timeout`, and answers the next message that
    // came in; null when none did or the bus went away.
    Message Next(std::chrono::milliseconds timeout);

private:
    explicit Connection(DBusConnection* connection) : connection_(connection) {}
    static Connection Bus(int type, const char* variable, const char* none);
    void Close();

    DBusConnection* connection_ = nullptr;
    std::string problem_;
};

} // namespace fv::dbus
