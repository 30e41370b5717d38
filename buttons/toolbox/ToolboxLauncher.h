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
// How long a launched application may take to appear in the process list.
constexpr uint64_t kAppearLimitMicros = 5'000'000;

struct LauncherSetup {
    std::string name; // the record's name text
    // The toolbox application's program, looked up at each press.
    std::function<std::optional<std::string>()> findApplication;
    std::function<void()> beep;
};

class ToolboxLauncher {
public:
    explicit ToolboxLauncher(LauncherSetup setup);
    ~ToolboxLauncher();
    ToolboxLauncher(const ToolboxLauncher&) = delete;
    ToolboxLauncher& operator=(const ToolboxLauncher&) = delete;

    void SerchAppl(uint32_t code);
    const GestaltStateRecord& record() const { return record_; }

private:
    // A running toolbox application, brought to the front and sent the event: true.
    bool ChkAppl();
    OSErr ToolBoxLaunch(const std::string& program, pid_t& pid);
    void SendAppleEventToScannerApp(const ProcessSerialNumber& psn);
    void ReapChildren();

    LauncherSetup setup_;
    GestaltStateRecord record_;
    std::vector<pid_t> children_;
};

} // namespace fv::buttons
