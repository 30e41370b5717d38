// The button-monitor handshake against a stand-in monitor process.
#include "core/controller/StBMInit.h"
#include "FrameworkFixture.h"
#include "core/controller/CIop.h"
#include "toolbox/AppleEvents.h"
#include "toolbox/Clock.h"
#include "toolbox/Processes.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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

std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "{opens " << c.opens << ", closes " << c.closes << ", by user " << c.userCloses
              << ", held " << c.held << "}";
}

// The stand-in monitor, running for the scope.
class Monitor {
public:
    Monitor(const char* name, const char* mode) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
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
        stdin_ = in[1];
        char line[16] = {};
        ready_ = read(out[0], line, 5) == 5 && std::string(line, 5) == "ready";
        close(out[0]);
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

class ButtonMonitorHandshake : public fv::test::FrameworkFixture {
protected:
    void TearDown() override {
        CIop::sUICloseFlag = false;
        FrameworkFixture::TearDown();
    }

    fv::test::TempDir runtime_;
    fv::test::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path()};
};

} // namespace

TEST_F(ButtonMonitorHandshake, PausesTheMonitorAndGivesTheScannerBack) {
    Monitor monitor(kFirstMonitor, "yes");
    ASSERT_TRUE(monitor.ready());
    {
        unsigned char ok = 0;
        StBMInit guard(&ok);
        EXPECT_EQ(ok, 1);
        EXPECT_TRUE(guard.IsConnected());
        EXPECT_EQ(monitor.Status(), (Counts{1, 0, 0, 1})) << "paused while the guard lives";
    }
    EXPECT_EQ(monitor.CountsWhen({1, 1, 0, 0}), (Counts{1, 1, 0, 0}));

    // After the user closed the main window the give-back says so, once: a successful request
    // forgets an earlier close.
    {
        StBMInit guard(nullptr);
        CIop::sUICloseFlag = true;
    }
    EXPECT_EQ(monitor.CountsWhen({2, 1, 1, 0}), (Counts{2, 1, 1, 0}));
    {
        StBMInit guard(nullptr);
        CIop::sUICloseFlag = false;
    }
    EXPECT_EQ(monitor.CountsWhen({3, 2, 1, 0}), (Counts{3, 2, 1, 0}));
}

TEST_F(ButtonMonitorHandshake, MonitorThatKeepsTheScannerFailsTheRequestButIsResumed) {
    Monitor monitor(kFirstMonitor, "no");
    ASSERT_TRUE(monitor.ready());
    {
        unsigned char ok = 1;
        StBMInit guard(&ok);
        EXPECT_EQ(ok, 0);
        EXPECT_FALSE(guard.IsConnected());
        // The monitor counted the request: it gets its give-back at once, not left paused.
        EXPECT_EQ(monitor.CountsWhen({1, 1, 0, 0}), (Counts{1, 1, 0, 0}));
    }
    // The failed guard owes nothing more.
    EXPECT_EQ(monitor.Status(), (Counts{1, 1, 0, 0}));
}

TEST_F(ButtonMonitorHandshake, SilentMonitorTimesOutAfter3000Ticks) {
    Monitor monitor(kFirstMonitor, "silent");
    ASSERT_TRUE(monitor.ready());
    unsigned char ok = 1;
    {
        fv::clock::ScopedSimulatedTime simulated;
        const uint64_t start = fv::clock::NowMicros();
        StBMInit guard(&ok);
        const uint64_t waited = fv::clock::NowMicros() - start;
        // 3000 ticks of 1/60 s: 50 s, and not much more.
        EXPECT_GE(waited, 50'000'000u);
        EXPECT_LT(waited, 51'000'000u);
        EXPECT_FALSE(guard.IsConnected());
    }
    EXPECT_EQ(ok, 0);
    // Once it handles what it holds, the give-back sent after the time-out reaches it too.
    monitor.Release();
    EXPECT_EQ(monitor.CountsWhen({1, 1, 0, 0}), (Counts{1, 1, 0, 0}));
}

TEST_F(ButtonMonitorHandshake, NoMonitorUnderTheNamesCountsAsSuccess) {
    // A process of the monitor's type and creator under another name is not asked.
    Monitor stranger("Some Other Monitor", "no");
    ASSERT_TRUE(stranger.ready());
    {
        unsigned char ok = 0;
        StBMInit guard(&ok);
        EXPECT_EQ(ok, 1);
        EXPECT_TRUE(guard.IsConnected());
    }
    EXPECT_EQ(stranger.Status(), (Counts{}));
}

TEST_F(ButtonMonitorHandshake, BothMonitorsAreAskedAndEachMustLetGo) {
    struct Case {
        const char* first;
        const char* second;
        unsigned char ok;
    };
    const Case cases[] = {{"yes", "yes", 1}, {"no", "yes", 0}, {"yes", "no", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "/" + c.second);
        Monitor first(kFirstMonitor, c.first);
        Monitor second(kSecondMonitor, c.second);
        ASSERT_TRUE(first.ready() && second.ready());
        {
            unsigned char ok = 2;
            StBMInit guard(&ok);
            EXPECT_EQ(ok, c.ok);
        }
        // Whatever the answers, each monitor is given the scanner back exactly once.
        EXPECT_EQ(first.CountsWhen({1, 1, 0, 0}), (Counts{1, 1, 0, 0}));
        EXPECT_EQ(second.CountsWhen({1, 1, 0, 0}), (Counts{1, 1, 0, 0}));
    }
}
