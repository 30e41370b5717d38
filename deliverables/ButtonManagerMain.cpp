// QVLR7731_ButtonManager: the background button monitor. It polls the scanner's buttons through
// the driver plug-in while no scanning interface holds the scanner, and passes each press on to
// the toolbox application named in its configuration.
#include "buttons/bridge/DriverBridge.h"
#include "buttons/monitor/ApplicationEvents.h"
#include "buttons/monitor/ButtonMonitor.h"
#include "buttons/monitor/EmulatorDeviceDirectory.h"
#include "buttons/monitor/LinkFile.h"
#include "buttons/monitor/MonitorEvents.h"
#include "buttons/monitor/PollingTimer.h"
#include "buttons/monitor/ProductTable.h"
#include "buttons/monitor/ReachableScannerDirectory.h"
#include "buttons/monitor/SleepWatcher.h"
#include "buttons/monitor/StateFile.h"
#include "buttons/monitor/UsbDeviceDirectory.h"
#include "buttons/toolbox/ToolboxConfig.h"
#include "buttons/toolbox/ToolboxLauncher.h"

#include "toolbox/EventQueue.h"
#include "toolbox/Processes.h"
#include "usb/EmulatorDaemon.h"
#include "usb/ScannerTransport.h"
#include "usb/TransportLocation.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Set by SIGTERM or SIGINT (a user unit being stopped, a session ending): the loop ends at the
// next tick, so that the driver lets the scanner go in good order.
std::atomic<bool> gStopRequested{false};

void RequestStop(int) {
    gStopRequested = true;
}

// The driver plug-in inside the installed data source, found beside this program (the build
// tree lays it out the same way), never from the environment.
std::string PlugInPath() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "lib/twain/Quelmora 7100K.ds/Contents/Plugins" /
            "QVLR7731_Library.plugin")
        .string();
}

// Whether a monitor of this user runs already (the autostart entry and the user unit both
// turned on, or a second start by hand): two would fight over the scanner.
bool AnotherMonitorRuns() {
    ProcessSerialNumber self{}, psn{0, kNoProcess};
    GetCurrentProcess(&self);
    while (GetNextProcess(&psn) == noErr) {
        ProcessInfoRec info{};
        info.processInfoLength = sizeof info;
        Boolean same = false;
        if (GetProcessInformation(&psn, &info) == noErr && info.processType == 'APPL' &&
            info.processSignature == 'QMB%' && SameProcess(&psn, &self, &same) == noErr && !same)
            return true;
    }
    return false;
}

// The scanners the monitor follows: the same the driver's transport reaches (see
// usb/ScannerTransport.h): the emulator daemon's, the one emulated in this process, or real
// ones on the USB buses.
std::unique_ptr<fv::buttons::DeviceDirectory> ScannerDirectory() {
    const char* backend = std::getenv("FV_USB_BACKEND");
    if (backend && std::string_view(backend) == "emulator") {
        if (fv::usb::daemon::DaemonWanted())
            return std::make_unique<fv::buttons::EmulatorDeviceDirectory>();
        return std::make_unique<fv::buttons::ReachableScannerDirectory>();
    }
    uint16_t vendorId = 0x1209, productId = 0x7731;
    if (!fv::usb::RealDeviceIds(vendorId, productId)) {
        vendorId = 0x1209;
        productId = 0x7731;
        std::fputs("QVLR7731_ButtonManager: FV_USB_DEVICE is not vvvv:pppp; ignored\n", stderr);
    }
    return std::make_unique<fv::buttons::UsbDeviceDirectory>(vendorId, productId);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("QVLR7731_ButtonManager 1.0.0");
        return 0;
    }
    using namespace fv::buttons;
    if (AnotherMonitorRuns()) {
        std::fputs("QVLR7731_ButtonManager: already running for this user\n", stderr);
        return 0;
    }
    DeleteFile(kStateFileName);
    FlushEventQueue(GetMainEventQueue());
    SleepWatcher sleep;
    if (!sleep.connected())
        std::fprintf(stderr, "QVLR7731_ButtonManager: not told of sleep: %s\n",
                     sleep.problem().c_str());

    std::unique_ptr<DeviceDirectory> devices = ScannerDirectory();
    // While no scanner is there the monitor rests; an arrival wakes it.
    devices->SetWake(&PollingTimer::Wake);
    DriverBridge driver(PlugInPath());
    std::vector<std::string> bundleIds;
    GetBundleIDFromLinkFile(bundleIds);
    const ProductEntry product = ReadProductTable();
    (void)product; // kept as the monitor keeps it; nothing of this system reads it yet
    ToolboxLauncher launcher(LauncherSetup{"Quelmora 7100K",
                                           [&bundleIds] { return ToolboxApplication(bundleIds); },
                                           [] { std::fputs("\a", stderr); }});
    ButtonMonitor monitor(*devices, driver,
                          MonitorSetup{fv::usb::TransportBundlePath(),
                                       [] { DeleteFile(kStateFileName); },
                                       [&launcher](uint32_t code) { launcher.SerchAppl(code); }});
    MonitorEvents events(monitor);
    if (events.status() != noErr) {
        std::fprintf(stderr, "QVLR7731_ButtonManager: cannot receive events (%d)\n",
                     int(events.status()));
        return 1;
    }
    ApplicationEvents applicationEvents;
    // Found by the data source only once its events can arrive.
    Str255 name;
    fv::pstr::FromC("QVLR7731_ButtonManager", name);
    fv::processes::SetCurrentProcessIdentity('APPL', 'QMB%', name);
    struct sigaction stop {};
    stop.sa_handler = RequestStop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    PollingTimer timer(monitor, [&sleep, &monitor, &launcher] {
        sleep.Deliver([&monitor](int message) { monitor.SleepMessage(message); });
        // A started toolbox application is watched here, never waited for.
        launcher.Poll();
        if (gStopRequested)
            QuitApplicationEventLoop();
    });
    RunApplicationEventLoop();
    return 0;
}
