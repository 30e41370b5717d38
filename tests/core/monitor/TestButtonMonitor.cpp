// A stand-in for the background button monitor, for the data source's handshake tests.
//
//     fv_test_button_monitor <process name> <yes|no|silent|foreign|foreign-effective>
//
// It registers as the monitor ('APPL', creator 'QMB%') under the name and answers the request
// to let go of the scanner with true (yes) or false (no); "silent" does not answer until its
// standard input is closed. It counts the requests and both kinds of give-back and reports
// them to the test's status event 'CFV%'/'FVst' (keys 'open', 'clos', 'ucls', 'held': the
// requests still held). 'aevt'/'quit' ends it. It prints "ready" once its channel is open.
//
// "foreign" plays a monitor of another user: it registers under the name and holds its
// channel socket as user nobody (the test runs as root for it; "no-uid" otherwise);
// "foreign-effective" changes only its effective user, so that its process still looks like
// the user's own while its socket does not. It answers nothing; when its standard input
// closes it prints "connections N bytes M", what reached it, and ends.
#include "toolbox/AppleEvents.h"
#include "toolbox/EventQueue.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Processes.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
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

constexpr uid_t kNobody = 65534;

// Binds the channel socket where the data source looks for this process while still root (the
// folder is closed to others), then listens as nobody: the listener's credentials are taken
// when it starts listening.
int ForeignMonitor(bool effectiveOnly) {
    std::optional<std::string> folder = fv::processes::PrivateRuntimeFolder("quelmora-events");
    if (!folder)
        return 5;
    const std::string path = *folder + "/" + std::to_string(getpid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return 5;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return 6;
    const uid_t real = effectiveOnly ? getuid() : kNobody;
    const gid_t realGroup = effectiveOnly ? getgid() : kNobody;
    if (setresgid(realGroup, kNobody, kNobody) != 0 || setresuid(real, kNobody, kNobody) != 0) {
        std::puts("no-uid");
        std::fflush(stdout);
        return 0;
    }
    if (listen(listener, 8) != 0)
        return 7;
    std::puts("ready");
    std::fflush(stdout);
    int connections = 0;
    long bytes = 0;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {listener, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            return 8;
        if (fds[1].revents & POLLIN) {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd >= 0) {
                ++connections;
                // The sender writes at once or closes at once: read until it closes.
                char buffer[512];
                ssize_t n = 0;
                while ((n = read(fd, buffer, sizeof buffer)) > 0)
                    bytes += n;
                close(fd);
            }
        }
        if (fds[0].revents) {
            char c;
            if (read(STDIN_FILENO, &c, 1) <= 0)
                break;
        }
    }
    std::printf("connections %d bytes %ld\n", connections, bytes);
    std::fflush(stdout);
    unlink(path.c_str());
    return 0;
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
    if (std::strcmp(argv[2], "foreign") == 0)
        return ForeignMonitor(false);
    if (std::strcmp(argv[2], "foreign-effective") == 0)
        return ForeignMonitor(true);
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
