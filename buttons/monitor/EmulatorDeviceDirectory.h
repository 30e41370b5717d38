// The device list of the emulated scanner served by the emulator daemon: one device object
// for each time the scanner is plugged in (its plug count), named as the real scanner is, and
// the daemon's plug and unplug reported as arrival and removal. A daemon that goes away takes
// its scanner with it; one that comes back is watched again.
#pragma once

#include "buttons/monitor/ScannerNamedDirectory.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace fv::buttons {

class EmulatorDeviceDirectory : public ScannerNamedDirectory {
public:
    EmulatorDeviceDirectory() = default;
    ~EmulatorDeviceDirectory() override;
    EmulatorDeviceDirectory(const EmulatorDeviceDirectory&) = delete;
    EmulatorDeviceDirectory& operator=(const EmulatorDeviceDirectory&) = delete;

    // Starts watching; fails while no daemon answers.
    OSErr RegisterNotification() override;
    std::vector<DeviceObject> Devices() override;
    std::vector<DeviceChange> TakeChanges() override;

private:
    void Watch();
    // Records the scanner now plugged in as `device` (0: none), queuing what changed.
    void Now(DeviceObject device);

    std::mutex lock_;
    DeviceObject current_ = 0;
    std::deque<DeviceChange> changes_;
    std::atomic<bool> stop_{false};
    // Under lock_: the socket the watcher waits on for the daemon's next change (-1: none),
    // shut down to end the wait; and the wait before asking a vanished daemon again.
    int watchSocket_ = -1;
    std::condition_variable stopped_;
    std::thread watcher_;
};

} // namespace fv::buttons
