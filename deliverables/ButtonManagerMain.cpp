// QVLR7731_ButtonManager: the background button monitor. It polls the scanner's buttons through
// the driver plug-in while no scanning interface holds the scanner, and passes each press on to
// the toolbox application named in its configuration.
#include "buttons/bridge/DriverBridge.h"
#include "buttons/monitor/ButtonMonitor.h"
#include "buttons/monitor/MonitorEvents.h"
#include "buttons/monitor/PollingTimer.h"
#include "buttons/monitor/ReachableScannerDirectory.h"
#include "buttons/monitor/StateFile.h"
#include "buttons/toolbox/ToolboxConfig.h"
#include "buttons/toolbox/ToolboxLauncher.h"

#include "toolbox/EventQueue.h"
#include "toolbox/Processes.h"
#include "usb/TransportLocation.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The driver plug-in inside the installed data source, found beside this program (the build
// tree lays it out the same way), never from the environment.
std::string PlugInPath() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "lib/twain/Quelmora 7100K.ds/Contents/Plugins" /
            "QVLR7731_Library.plugin")
        .string();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("QVLR7731_ButtonManager 1.0.0");
        return 0;
    }
    using namespace fv::buttons;
    DeleteFile(kStateFileName);
    FlushEventQueue(GetMainEventQueue());

    ReachableScannerDirectory devices;
    DriverBridge driver(PlugInPath());
    ToolboxLauncher launcher(LauncherSetup{"Quelmora 7100K", ConfiguredToolboxApplication,
                                           [] { std::fputs("\a", stderr); }});
    ButtonMonitor monitor(devices, driver,
                          MonitorSetup{fv::usb::TransportBundlePath(),
                                       [] { DeleteFile(kStateFileName); },
                                       [&launcher](uint32_t code) { launcher.SerchAppl(code); }});
    MonitorEvents events(monitor);
    if (events.status() != noErr) {
        std::fprintf(stderr, "QVLR7731_ButtonManager: cannot receive events (%d)\n",
                     int(events.status()));
        return 1;
    }
    // Found by the data source only once its events can arrive.
    Str255 name;
    fv::pstr::FromC("QVLR7731_ButtonManager", name);
    fv::processes::SetCurrentProcessIdentity('APPL', 'QMB%', name);
    PollingTimer timer(monitor);
    RunApplicationEventLoop();
    return 0;
}
