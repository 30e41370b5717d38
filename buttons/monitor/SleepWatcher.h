// The sleep queue of the monitor: systemd-logind's PrepareForSleep signal on the system bus
// (true before the machine sleeps, false after it woke) turned into the sleep procedure's
// messages 2 and 3. Only the signal of the bus name's owner counts (its unique name checked
// against the owner of org.freedesktop.login1, for broadcasts and signals sent to the monitor
// alike), so that no other client of the bus can make the monitor let go of the scanner. Without a
// system bus the monitor runs on and never hears of sleep.
#pragma once

#include "dbus/DBus.h"

#include <functional>
#include <string>

namespace fv::buttons {

constexpr char kLogindName[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";
constexpr char kPrepareForSleep[] = "PrepareForSleep";

class SleepWatcher {
public:
    // Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS when set) and asks for the signal.
    SleepWatcher();
    SleepWatcher(const SleepWatcher&) = delete;
    SleepWatcher& operator=(const SleepWatcher&) = delete;

    bool connected() const { return bus_.connected(); }
    // Why there is no connection.
    const std::string& problem() const { return bus_.problem(); }

    // Hands each signal that came in since the last call to `message` (2 sleep demand, 3
    // wake-up), without waiting.
    void Deliver(const std::function<void(int)>& message);

private:
    // The unique name that owns logind's well-known name now; empty when none does.
    std::string LogindOwner();

    fv::dbus::Connection bus_;
};

} // namespace fv::buttons
