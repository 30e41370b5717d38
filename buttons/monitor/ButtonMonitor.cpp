/*
 * Advances the scanner driver one stage per timer tick, so that button presses are reported while
 * no scanning interface holds the device. BM_Event takes the stages in order: register for
 * notifications, search, load the plug-in, find the scanner, prepare the button, read it. The
 * handlers for interfaces, sleep and device changes set flags in s_ and release the driver where
 * needed, and the following tick acts on what they left. Terminating comes before unloading
 * throughout.
 */
#include "buttons/monitor/ButtonMonitor.h"

#include "toolbox/Clock.h"

#include <cstring>
#include <utility>

namespace fv::buttons {

uint32_t ButtonEventCode(uint8_t buttonBits) {
    // The mask drops the high four bits: 0x14 counts as 4 and gives 2002, while two buttons
    // together, such as 3, give 0.
    switch (buttonBits & 0x0F) {
    case 1:
        return 2000;
    case 2:
        return 2001;
    case 4:
        return 2002;
    case 8:
        return 2003;
    default:
        return 0;
    }
}

ButtonMonitor::ButtonMonitor(DeviceDirectory& devices, DriverPort& driver, MonitorSetup setup)
    : devices_(devices), setup_(std::move(setup)), bridge_(driver) {}

ButtonMonitor::~ButtonMonitor() {
    if (s_.gDriverLoaded) {
        TerminateOnce();
        Unload();
    }
}

uint8_t ButtonMonitor::TerminateOnce() {
    // The flag makes a second termination answer 0 without reaching the driver. FindDev clears it
    // once the scanner is found again.
    if (s_.gTreminate)
        return 0;
    s_.gTreminate = 1;
    return bridge_.exec_TerminateDriver();
}

void ButtonMonitor::Unload() {
    bridge_.unload_plugin();
    s_.gDriverLoaded = 0;
}

void ButtonMonitor::DeliverNotifications() {
    // TakeEnded has already dropped these openings, so UIClosed gets no host and just lowers the
    // open count, once for each.
    for (int ended = hosts_.TakeEnded(); ended > 0; --ended)
        UIClosed();
    if (!s_.gADDEvent)
        return;
    for (const DeviceChange& change : devices_.TakeChanges()) {
        if (change.kind == DeviceChange::kAdded)
            DeviceAdded(change.device);
        else
            HandleDeviceRemoved(change.device);
    }
}

void ButtonMonitor::BM_Event() {
    if (!s_.gADDEvent) {
        if (devices_.RegisterNotification() == 0)
            s_.gADDEvent = 1;
        return;
    }
    // The search runs for at most 15 ticks. A hit sets findcount to 0, so the inner test keeps the
    // unsigned counter from wrapping to 255. Later arrivals come through DeviceAdded.
    if (s_.findcount > 0 && !s_.gADDScanner) {
        checkdevice();
        if (s_.findcount > 0)
            --s_.findcount;
    }
    if (!s_.gContinuePolling) {
        s_.gPollingInterval = 6;
        if (s_.gDriverLoaded)
            Unload();
        return;
    }
    if (s_.gDriverLoaded) {
        s_.gPollingInterval = 6;
        // With the scanner present from the start and no failure, tick 1 registers, tick 2 finds
        // the device and loads the plug-in, tick 3 runs FindDev, tick 4 InitializePolling, and
        // tick 5 reads the button for the first time.
        if (s_.gScannerFound) {
            if (s_.gInitializePolling)
                PushPollingButton();
            else
                s_.gInitializePolling = InitializePolling() ? 1 : 0;
        } else {
            FindDev();
        }
        return;
    }
    if (s_.gADDScanner) {
        if (bridge_.load_plugin() == 0)
            s_.gDriverLoaded = 1;
    }
}

int ButtonMonitor::checkdevice() {
    for (DeviceObject device : devices_.Devices()) {
        if (CheckMyScanner(device) == 0) {
            s_.gADDScanner = 1;
            s_.Myobject = device;
            // A scanning user interface still open keeps the device with the data source.
            if (s_.gUIOpenCount == 0)
                s_.gContinuePolling = 1;
            s_.findcount = 0;
            return 0;
        }
    }
    return -1;
}

// Runs on the monitor's thread and holds it: a wait of 100 ms for each device, then up to about 3
// s for each text property that keeps answering "not yet arrived".
int ButtonMonitor::CheckMyScanner(DeviceObject device) {
    clock::WaitMicros(100'000);
    const int count = devices_.PropertyCount(device);
    for (int i = 0; i < count; ++i) {
        OSType type = 0;
        if (devices_.PropertyType(device, i, type) != 0 || type != 'TEXT')
            continue;
        uint8_t buffer[256] = {};
        // A device that never answers must not hold the monitor (and with it the data
        // source's hand-over) for ever.
        const uint64_t start = clock::NowMicros();
        OSErr err = devices_.ReadProperty(device, i, buffer, sizeof buffer);
        while (err == kReplyNotArrived && clock::NowMicros() - start < kPropertyReadLimitMicros) {
            clock::WaitMicros(10'000);
            err = devices_.ReadProperty(device, i, buffer, sizeof buffer);
        }
        // The comparison includes the terminating zero, so a longer name that merely starts the
        // same is refused. The zeroed buffer supplies that byte when the property comes without
        // one.
        if (err == 0 && std::memcmp(buffer, kScannerDeviceName, sizeof kScannerDeviceName) == 0)
            return 0;
    }
    return -1;
}

int ButtonMonitor::FindDev() {
    if (bridge_.exec_FindScannerEx(setup_.transportPath.c_str()) != 0) {
        // gADDScanner stays set, so the next tick loads the plug-in afresh and the search starts
        // over.
        TerminateOnce();
        s_.gInitializePolling = 0;
        s_.gScannerFound = 0;
        Unload();
        return 0;
    }
    s_.gTreminate = 0;
    // On failure gScannerFound is still 0 and the plug-in stays loaded, so the next tick calls
    // FindDev again.
    if (bridge_.exec_InitializeDriver() != 0)
        return 0;
    s_.gScannerFound = 1;
    // After an interface or sleep gave the scanner back, gInitializePolling is still 1 and
    // BM_Event skips InitializePolling; the button is prepared here instead.
    if (s_.gInitializePolling) {
        BUTTONINFO info{};
        bridge_.exec_InitialButton(&info);
    }
    return 0;
}

bool ButtonMonitor::InitializePolling() {
    BUTTONINFO info{};
    if (bridge_.exec_InitialButton(&info) != 0) {
        TerminateOnce();
        s_.gScannerFound = 0; // find and initialise the driver again at the next tick
        return false;
    }
    const uint8_t status = bridge_.exec_InitializeScanner();
    // A locked carriage does not stop the buttons from being polled, so it counts as success.
    if (status == 0 || status == kStatusCarriageLocked)
        return true;
    if (status == kStatusBusy)
        return false; // asked again at the next tick, driver left as it is
    TerminateOnce();
    s_.gScannerFound = 0;
    return false;
}

void ButtonMonitor::PushPollingButton() {
    READBUTTONINDEX index{};
    // Bit 7 of the first byte marks a press. Bytes 0x80 and 0x02 report code 2001; 0x00 and 0x02
    // report nothing.
    if (bridge_.exec_ReadPushButton(&index) != 0 || !(index.bytes[0] & 0x80))
        return;
    const uint32_t code = ButtonEventCode(index.bytes[1]);
    if (setup_.onPress)
        setup_.onPress(code);
}

bool ButtonMonitor::UIOpened(pid_t host) {
    bool released = true;
    hosts_.Opened(host);
    // Counted whatever the attachment: an interface opened before the scanner arrived still
    // holds the device when it does.
    if (s_.gUIOpenCount < INT8_MAX)
        ++s_.gUIOpenCount;
    s_.gContinuePolling = 0;
    if (s_.gADDScanner) {
        // Without a found, unterminated scanner there is nothing to terminate, and the answer
        // stays true.
        if (s_.gScannerFound && !s_.gTreminate)
            released = TerminateOnce() == 0;
        if (s_.gDriverLoaded)
            Unload();
        s_.gScannerFound = 0;
    }
    return released;
}

void ButtonMonitor::UIClosed(pid_t host) {
    hosts_.Closed(host);
    if (s_.gUIOpenCount > 0)
        --s_.gUIOpenCount;
    if (s_.gUIOpenCount == 0)
        s_.gContinuePolling = 1;
}

void ButtonMonitor::DeviceAdded(DeviceObject device) {
    if (s_.gADDScanner || CheckMyScanner(device) != 0)
        return;
    s_.gADDScanner = 1;
    s_.Myobject = device;
    if (s_.gUIOpenCount == 0)
        s_.gContinuePolling = 1;
}

void ButtonMonitor::HandleDeviceRemoved(DeviceObject device) {
    // Removal of another device must not disturb the scanner in use.
    if (!s_.gADDScanner || device != s_.Myobject)
        return;
    s_.gADDScanner = 0;
    s_.Myobject = 0;
    s_.gInitializePolling = 0;
    s_.gScannerFound = 0;
    // The open count follows the data source's interfaces, not the device: it stays.
    if (setup_.deleteStateFile)
        setup_.deleteStateFile();
    if (s_.gDriverLoaded) {
        TerminateOnce();
        s_.gContinuePolling = 0;
        Unload();
    }
}

int ButtonMonitor::SleepMessage(int message) {
    if (message == kSleepDemand) {
        s_.gContinuePolling = 0;
        if (s_.gInitializePolling && !s_.gTreminate)
            TerminateOnce();
        if (s_.gDriverLoaded)
            Unload();
        // gADDScanner survives sleep, so after waking the ticks reload the plug-in and find the
        // scanner again without a new arrival.
        s_.gScannerFound = 0;
    } else if (message == kSleepWakeUp) {
        if (s_.gUIOpenCount == 0)
            s_.gContinuePolling = 1;
    }
    return 0;
}

} // namespace fv::buttons
