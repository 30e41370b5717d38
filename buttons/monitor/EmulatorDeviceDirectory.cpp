/*
 * Turns the emulator daemon's plug state into device objects and a queue of arrivals and removals.
 * RegisterNotification takes the starting state and launches the watcher thread, which passes each
 * state it learns to Now; Now queues the difference and wakes the monitor, which collects it with
 * TakeChanges. The queue, the current object and the watched socket are shared between the two
 * threads under lock_.
 */
#include "buttons/monitor/EmulatorDeviceDirectory.h"

#include "buttons/monitor/ButtonMonitor.h"

#include "toolbox/MacErrors.h"

#include "usb/EmulatorDaemon.h"
#include "usb/ScannerTransport.h"

#include <chrono>
#include <sys/socket.h>

namespace fv::buttons {
namespace {

using usb::daemon::Connection;
using usb::daemon::DeviceState;
using usb::daemon::Op;

// How long the watcher waits before asking a vanished daemon again. While the daemon is there
// the watcher sleeps until it tells of a change (or the directory ends the wait).
constexpr auto kReconnectWait = std::chrono::seconds(1);

// The plug count serves as identity, so a scanner unplugged and plugged in again is a different
// object even if the watcher missed the gap.
DeviceObject ObjectOf(const DeviceState& state) {
    return state.plugged ? DeviceObject(state.plugCount) : 0;
}

std::optional<DeviceState> AskState() {
    std::unique_ptr<Connection> connection = Connection::Open();
    if (!connection)
        return std::nullopt;
    const usb::daemon::Reply reply = connection->Call(Op::kState);
    if (reply.status != usb::kTransportOK)
        return std::nullopt;
    return usb::daemon::DecodeState(reply.payload);
}

} // namespace

EmulatorDeviceDirectory::~EmulatorDeviceDirectory() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
        // Shutting the socket down ends the watcher's unlimited wait in NextChange; without it the
        // join below could hang.
        if (watchSocket_ >= 0)
            shutdown(watchSocket_, SHUT_RDWR);
    }
    stopped_.notify_all();
    if (watcher_.joinable())
        watcher_.join();
}

OSErr EmulatorDeviceDirectory::RegisterNotification() {
    if (watcher_.joinable())
        return noErr;
    const std::optional<DeviceState> state = AskState();
    if (!state)
        return -1;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The scanner already present is recorded without queuing an arrival; the monitor's own
        // search through Devices finds it.
        current_ = ObjectOf(*state);
    }
    watcher_ = std::thread([this] { Watch(); });
    return noErr;
}

void EmulatorDeviceDirectory::Now(DeviceObject device) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (device == current_)
            return;
        // The removal goes in before the arrival, because the monitor ignores an arrival while it
        // still has a scanner. Going from object 3 to 4 queues "removed 3", then "added 4".
        if (current_ != 0)
            changes_.push_back({DeviceChange::kRemoved, current_});
        if (device != 0)
            changes_.push_back({DeviceChange::kAdded, device});
        current_ = device;
    }
    // Called after the lock is released, so the callback may itself call TakeChanges.
    Wake();
}

void EmulatorDeviceDirectory::Watch() {
    while (!stop_) {
        std::unique_ptr<Connection> connection = Connection::Open();
        if (connection && connection->Call(Op::kWatch).status == usb::kTransportOK) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                // The destructor sets stop_ under the same lock: either it finds the socket and
                // shuts it down, or the watcher sees stop_ here and does not start waiting.
                if (stop_)
                    break;
                watchSocket_ = connection->fd();
            }
            // Whatever changed while nobody watched.
            if (const std::optional<DeviceState> state = AskState())
                Now(ObjectOf(*state));
            while (!stop_) {
                const std::optional<DeviceState> change = connection->NextChange(-1);
                if (change)
                    Now(ObjectOf(*change));
                else if (connection->Broken())
                    break;
            }
            // The socket is withdrawn while the connection still exists, so the destructor cannot
            // shut down a descriptor that has since been reused.
            std::lock_guard<std::mutex> guard(lock_);
            watchSocket_ = -1;
        }
        if (stop_)
            break;
        Now(0); // no daemon, no scanner
        std::unique_lock<std::mutex> hold(lock_);
        stopped_.wait_for(hold, kReconnectWait, [this] { return stop_.load(); });
    }
}

std::vector<DeviceChange> EmulatorDeviceDirectory::TakeChanges() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<DeviceChange> changes(changes_.begin(), changes_.end());
    changes_.clear();
    return changes;
}

std::vector<DeviceObject> EmulatorDeviceDirectory::Devices() {
    // The monitor's active search asks before the watcher runs: ask the daemon itself.
    const std::optional<DeviceState> state = AskState();
    const DeviceObject device = state ? ObjectOf(*state) : 0;
    if (device == 0)
        return {};
    return {device};
}

} // namespace fv::buttons
