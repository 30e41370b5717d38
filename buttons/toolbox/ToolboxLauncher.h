// The reaction to a button press: find the toolbox application, start it when it is not
// running, and send it the 'QMB%' 'Butt' event carrying the state record of the press.
#pragma once

#include "buttons/toolbox/StateRecord.h"

#include "toolbox/AppleEvents.h"
#include "toolbox/Processes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace fv::buttons {

constexpr OSType kToolboxCreator = 'QMTX';
constexpr AEEventClass kButtonEventClass = 'QMB%';
constexpr AEEventID kButtonEvent = 'Butt';
// The environment variable that carries a launched application's launch parameters: the
// data of its launch-parameters descriptor (the flat form of its open-application event), in
// hexadecimal.
constexpr char kLaunchParametersVariable[] = "FV_LAUNCH_PARAMETERS";
// Presses kept for a launched application that has not yet registered; more are dropped.
constexpr size_t kMaxWaitingPresses = 8;

struct LauncherSetup {
    std::string name; // the record's name text
    // The toolbox application's program, looked up at each press.
    std::function<std::optional<std::string>()> findApplication;
    std::function<void()> beep;
};

// Nothing here waits: a launched program is watched through its process at each Poll, on the
// monitor's one thread, so that a hand-over or a press is never held up by a program starting.
class ToolboxLauncher {
public:
    explicit ToolboxLauncher(LauncherSetup setup);
    ~ToolboxLauncher();
    ToolboxLauncher(const ToolboxLauncher&) = delete;
    ToolboxLauncher& operator=(const ToolboxLauncher&) = delete;

    // The reaction to a press: sent to the running toolbox application; kept for the one this
    // launcher started while it has yet to register (one copy at a time, never a second);
    // otherwise the application is started with the record as its launch parameter.
    void SerchAppl(uint32_t code);
    // Between two ticks: reaps every child that ended, and hands the presses kept for a launched
    // application to it once it registered (dropped when it ended without registering).
    void Poll();
    const GestaltStateRecord& record() const { return record_; }
    // The started application still starting (running, not yet registered); 0 when none.
    pid_t launching() const { return launch_ ? launch_->pid : 0; }

private:
    struct Launch {
        pid_t pid = 0;
        std::vector<GestaltStateRecord> waiting; // the presses it is to receive, in order
    };

    // The first running toolbox application ('APPL', 'QMTX').
    bool FindToolbox(ProcessSerialNumber& psn);
    // A running toolbox application, brought to the front and sent the record: true.
    bool ChkAppl(const GestaltStateRecord& record);
    OSErr ToolBoxLaunch(const std::string& program, pid_t& pid);
    void SendAppleEventToScannerApp(const ProcessSerialNumber& psn,
                                    const GestaltStateRecord& record);
    void ReapChildren();

    LauncherSetup setup_;
    GestaltStateRecord record_;
    std::vector<pid_t> children_;
    std::optional<Launch> launch_;
};

} // namespace fv::buttons
