// The button monitor's polling state machine and its reactions to the data source, the sleep
// queue and device notifications. Everything runs on one thread: a timer calls BM_Event every
// 6 ticks, the handlers change the same state between two ticks.
#pragma once

#include "buttons/bridge/DriverPort.h"
#include "buttons/monitor/DeviceDirectory.h"
#include "buttons/monitor/HostWatch.h"

#include <cstdint>
#include <functional>
#include <string>

namespace fv::buttons {

// The device name property that marks the supported scanner (with its terminating zero).
constexpr char kScannerDeviceName[] = "Quelmora 7300K/7100K";
// Longest the monitor keeps reading a property that answers "reply not yet arrived".
constexpr uint64_t kPropertyReadLimitMicros = 3'000'000;
// Messages of the sleep queue the monitor acts on.
constexpr int kSleepDemand = 2;
constexpr int kSleepWakeUp = 3;
// InitializeScanner statuses.
constexpr uint8_t kStatusBusy = 150;
constexpr uint8_t kStatusCarriageLocked = 179;

// The button's event code from the second byte of the button record: 1, 2, 4, 8 give 2000 to
// 2003, anything else 0.
uint32_t ButtonEventCode(uint8_t buttonBits);

struct MonitorState {
    uint8_t gADDEvent = 0;
    uint8_t gADDScanner = 0;
    DeviceObject Myobject = 0;
    uint8_t findcount = 15;
    uint8_t gContinuePolling = 1;
    uint8_t gDriverLoaded = 0;
    uint8_t gScannerFound = 0;
    uint8_t gInitializePolling = 0;
    uint8_t gTreminate = 0;
    int8_t gUIOpenCount = 0;
    int16_t gPollingInterval = 6;
    int16_t sBeforeInterval = 60;
};

struct MonitorSetup {
    std::string transportPath; // the USB transport bundle handed to FindScannerEx
    // Deletes the state file; called at removal.
    std::function<void()> deleteStateFile;
    // The reaction to a press: find the toolbox application and send it the code.
    std::function<void(uint32_t code)> onPress;
};

class ButtonMonitor {
public:
    ButtonMonitor(DeviceDirectory& devices, DriverPort& driver, MonitorSetup setup);
    ~ButtonMonitor();
    ButtonMonitor(const ButtonMonitor&) = delete;
    ButtonMonitor& operator=(const ButtonMonitor&) = delete;

    // One step of the polling state machine.
    void BM_Event();

    // A scanning user interface opened in process `host` (0: unknown): the device is released
    // inside the call. Answers the reply flag: false only when terminating the driver failed.
    // The host is watched: should it end without closing, its end counts as the close.
    bool UIOpened(pid_t host = 0);
    // A scanning user interface of process `host` (0: unknown) closed.
    void UIClosed(pid_t host = 0);
    void DeviceAdded(DeviceObject device);
    void HandleDeviceRemoved(DeviceObject device);
    // Hands the device list's arrivals and removals to DeviceAdded and HandleDeviceRemoved, and
    // the ends of hosts that never closed their interfaces to UIClosed.
    void DeliverNotifications();
    // A sleep-queue message; the answer is always 0.
    int SleepMessage(int message);

    const MonitorState& state() const { return s_; }

    int checkdevice();
    int CheckMyScanner(DeviceObject device);

private:
    int FindDev();
    bool InitializePolling();
    void PushPollingButton();
    // Terminates the driver unless it already is; answers the driver's status.
    uint8_t TerminateOnce();
    void Unload();

    DeviceDirectory& devices_;
    MonitorSetup setup_;
    DriverPort& bridge_;
    MonitorState s_;
    HostWatch hosts_;
};

} // namespace fv::buttons
