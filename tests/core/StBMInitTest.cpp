// The button-monitor handshake against a stand-in monitor process.
#include "core/controller/StBMInit.h"
#include "ButtonMonitorStandIn.h"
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

using fv::test::Counts;
using fv::test::kFirstMonitor;
using fv::test::kSecondMonitor;
using fv::test::Monitor;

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

namespace {

// A monitor of another user, registered under the first monitor's name: the stand-in in one of
// its "foreign" modes. Tells what reached its channel once its standard input closes.
class ForeignMonitor {
public:
    explicit ForeignMonitor(const char* mode) {
        int out = -1;
        pid_ = fv::test::StartStandIn(kFirstMonitor, mode, stdin_, out);
        if (pid_ <= 0)
            return;
        out_ = fdopen(out, "r");
        char line[64] = {};
        if (out_ && std::fgets(line, sizeof line, out_))
            first_ = line;
    }
    ~ForeignMonitor() {
        Finish();
        if (out_)
            std::fclose(out_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    ForeignMonitor(const ForeignMonitor&) = delete;
    ForeignMonitor& operator=(const ForeignMonitor&) = delete;

    const std::string& firstLine() const { return first_; }

    // Ends the monitor; its account of the connections and bytes it received.
    std::string Finish() {
        if (stdin_ < 0)
            return {};
        close(stdin_);
        stdin_ = -1;
        char line[64] = {};
        if (!out_ || !std::fgets(line, sizeof line, out_))
            return {};
        return line;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    FILE* out_ = nullptr;
    std::string first_;
};

} // namespace

TEST_F(ButtonMonitorHandshake, MonitorOfAnotherUserIsNeverSentTheRequest) {
    fv::clock::ScopedSimulatedTime simulated;
    const struct {
        const char* mode;
        // A process of another user is no monitor of ours and is passed over; one that only
        // holds its socket as another user is found, but refused once the source sees whose
        // socket it reached, so the request fails.
        unsigned char ok;
        bool reached;
    } cases[] = {{"foreign", 1, false}, {"foreign-effective", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ForeignMonitor monitor(c.mode);
        if (monitor.firstLine() == "no-uid\n")
            GTEST_SKIP() << "needs root to hold a socket as another user";
        ASSERT_EQ(monitor.firstLine(), "ready\n");
        {
            unsigned char ok = 2;
            StBMInit guard(&ok);
            EXPECT_EQ(ok, c.ok);
            EXPECT_EQ(guard.IsConnected(), c.ok == 1);
        }
        // Nothing of the request ever reaches the other user's socket.
        const std::string account = monitor.Finish();
        EXPECT_EQ(account.find("connections 0 ") == std::string::npos, c.reached) << account;
        EXPECT_NE(account.find(" bytes 0\n"), std::string::npos) << account;
    }
}
