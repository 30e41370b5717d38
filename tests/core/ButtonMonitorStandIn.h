// A stand-in button monitor: a child process registered under a monitor's name that answers
// the data source's requests as told ("yes", "no" or "silent") and reports what it handled.
#pragma once

#include "toolbox/AppleEvents.h"
#include "toolbox/Processes.h"

#include <csignal>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fv::test {

// The monitor names of the framework's process-name lists (item 5).
constexpr const char* kFirstMonitor = "QVLR7731_ButtonManager";
constexpr const char* kSecondMonitor = "QVLR7731_ButtonManager 7300K";

struct Counts {
    SInt32 opens = 0;
    SInt32 closes = 0;
    SInt32 userCloses = 0;
    SInt32 held = 0;
    bool operator==(const Counts&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "{opens " << c.opens << ", closes " << c.closes << ", by user " << c.userCloses
              << ", held " << c.held << "}";
}

// Starts the stand-in monitor program under `name` in `mode`, its standard input and output on
// pipes: the child's pid (-1 when it could not start), the write end of its input and the read
// end of its output.
inline pid_t StartStandIn(const char* name, const char* mode, int& toChild, int& fromChild) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execl(FV_TEST_BUTTON_MONITOR, FV_TEST_BUTTON_MONITOR, name, mode,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    fromChild = out[0];
    return pid;
}

// The stand-in monitor, running for the scope.
class Monitor {
public:
    Monitor(const char* name, const char* mode) {
        int out = -1;
        pid_ = StartStandIn(name, mode, stdin_, out);
        if (pid_ <= 0)
            return;
        char line[16] = {};
        ready_ = read(out, line, 5) == 5 && std::string(line, 5) == "ready";
        close(out);
    }
    ~Monitor() {
        if (pid_ <= 0)
            return;
        Release();
        Send(FourCC("aevt"), FourCC("quit"));
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, &status, 0);
        }
    }
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    bool ready() const { return ready_; }

    // Lets a silent monitor answer what it holds.
    void Release() {
        if (stdin_ >= 0)
            close(stdin_);
        stdin_ = -1;
    }

    // What the monitor has handled. A give-back is sent without waiting, so it may reach the
    // monitor after a later status request: ask again until the counts match, or give up.
    Counts CountsWhen(const Counts& expected) {
        Counts c;
        for (int i = 0; i < 200 && !(c == expected); ++i)
            c = Status();
        return c;
    }

    Counts Status() {
        Counts c;
        AEDesc reply;
        AEInitializeDesc(&reply);
        if (Send(FourCC("CFV%"), FourCC("FVst"), &reply) == noErr) {
            AEGetParamPtr(&reply, FourCC("open"), typeSInt32, nullptr, &c.opens, 4, nullptr);
            AEGetParamPtr(&reply, FourCC("clos"), typeSInt32, nullptr, &c.closes, 4, nullptr);
            AEGetParamPtr(&reply, FourCC("ucls"), typeSInt32, nullptr, &c.userCloses, 4, nullptr);
            AEGetParamPtr(&reply, FourCC("held"), typeSInt32, nullptr, &c.held, 4, nullptr);
        }
        AEDisposeDesc(&reply);
        return c;
    }

private:
    OSErr Send(AEEventClass eventClass, AEEventID id, AEDesc* reply = nullptr) {
        const ProcessSerialNumber psn{UInt32(pid_), 0};
        AEDesc address;
        AEDesc event;
        AEDesc none;
        AEInitializeDesc(&address);
        AEInitializeDesc(&event);
        AEInitializeDesc(&none);
        OSErr err = AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &address);
        if (err == noErr)
            err = AECreateAppleEvent(eventClass, id, &address, kAutoGenerateReturnID,
                                     kAnyTransactionID, &event);
        if (err == noErr)
            err = AESend(&event, reply ? reply : &none, kAEWaitReply, kAENormalPriority, 600,
                         nullptr, nullptr);
        AEDisposeDesc(&none);
        AEDisposeDesc(&event);
        AEDisposeDesc(&address);
        return err;
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    bool ready_ = false;
};

} // namespace fv::test
