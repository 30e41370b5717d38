// A stand-in for the background button monitor, for the data source's handshake tests.
//
//     fv_test_button_monitor <process name> <yes|no|silent>
//
// It registers as the monitor ('APPL', creator 'QMB%') under the name and answers the request
// to let go of the scanner with true (yes) or false (no); "silent" does not answer until its
// standard input is closed. It counts the requests and both kinds of give-back and reports
// them to the test's status event 'CFV%'/'FVst' (keys 'open', 'clos', 'ucls', 'held': the
// requests still held). 'aevt'/'quit' ends it. It prints "ready" once its channel is open.
#include "toolbox/AppleEvents.h"
#include "toolbox/EventQueue.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Processes.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

enum class Mode { kYes, kNo, kSilent };

Mode gMode = Mode::kYes;
SInt32 gOpens = 0;
SInt32 gCloses = 0;
SInt32 gUserCloses = 0;
SInt32 gHeld = 0;

OSErr OnOpen(const AppleEvent*, AppleEvent* reply, SRefCon) {
    ++gOpens;
    ++gHeld;
    if (gMode == Mode::kSilent) {
        char c;
        while (read(STDIN_FILENO, &c, 1) > 0) {
        }
    }
    const Boolean released = gMode != Mode::kNo;
    return AEPutParamPtr(reply, keyDirectObject, typeBoolean, &released, sizeof released);
}

void GiveBack() {
    if (gHeld > 0)
        --gHeld;
}

OSErr OnClose(const AppleEvent*, AppleEvent*, SRefCon) {
    ++gCloses;
    GiveBack();
    return noErr;
}

OSErr OnCloseByUser(const AppleEvent*, AppleEvent*, SRefCon) {
    ++gUserCloses;
    GiveBack();
    return noErr;
}

OSErr OnStatus(const AppleEvent*, AppleEvent* reply, SRefCon) {
    AEPutParamPtr(reply, FourCC("open"), typeSInt32, &gOpens, 4);
    AEPutParamPtr(reply, FourCC("clos"), typeSInt32, &gCloses, 4);
    AEPutParamPtr(reply, FourCC("ucls"), typeSInt32, &gUserCloses, 4);
    return AEPutParamPtr(reply, FourCC("held"), typeSInt32, &gHeld, 4);
}

OSErr OnQuit(const AppleEvent*, AppleEvent*, SRefCon) {
    QuitApplicationEventLoop();
    return noErr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    if (std::strcmp(argv[2], "no") == 0)
        gMode = Mode::kNo;
    else if (std::strcmp(argv[2], "silent") == 0)
        gMode = Mode::kSilent;
    Str255 name;
    fv::pstr::FromC(argv[1], name);
    if (fv::processes::SetCurrentProcessIdentity(FourCC("APPL"), FourCC("QMB%"), name) != noErr)
        return 3;
    const AEEventClass monitorClass = FourCC("CFV%");
    AEInstallEventHandler(monitorClass, FourCC("FVOp"), OnOpen, nullptr, false);
    AEInstallEventHandler(monitorClass, FourCC("FVCl"), OnClose, nullptr, false);
    AEInstallEventHandler(monitorClass, FourCC("FVcl"), OnCloseByUser, nullptr, false);
    AEInstallEventHandler(monitorClass, FourCC("FVst"), OnStatus, nullptr, false);
    AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, OnQuit, nullptr, false);
    if (fv::appleevents::OpenEventChannel() != noErr)
        return 4;
    std::puts("ready");
    std::fflush(stdout);
    RunApplicationEventLoop();
    return 0;
}
