// Two programs on one emulated scanner, as a user runs them: the emulator daemon fvemu serves
// the scanner, the button monitor polls it, fvscan opens the data source and scans, and a button
// pressed on the scanner reaches a stand-in toolbox application. Each program runs as a process
// of its own; every wait has a time-out and every child is killed when the test ends.
#include "usb/EmulatorDaemon.h"
#include "usb/ScannerTransport.h"

#include "support/TestEnvironment.h"
#include "toolbox/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace fv::usb;
using fv::test::ScopedEnv;
using fv::test::TempDir;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A child process, killed and reaped with the object unless it ended.
class Child {
public:
    explicit Child(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0)
            pid_ = -1;
    }
    ~Child() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }

    // The exit status once the child ends within `limit`, else none.
    std::optional<int> Wait(std::chrono::seconds limit) {
        const auto until = Clock::now() + limit;
        int status = 0;
        for (;;) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() >= until)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

// Polls `done` every 20 ms for at most `limit`.
bool Within(std::chrono::seconds limit, const std::function<bool()>& done) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// Whether a process (not a child of this one) has ended: gone, or a zombie its parent has yet
// to reap.
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

std::optional<daemon::DeviceState> State() {
    auto connection = daemon::Connection::Open();
    if (!connection)
        return std::nullopt;
    return daemon::DecodeState(connection->Call(daemon::Op::kState).payload);
}

bool ClaimedBy(pid_t pid) {
    const auto state = State();
    return state && state->claimed && state->claimerPid == pid;
}

// Waits until the button lines were read `reads` more times: the monitor polls them once a
// tick, so a second read shows a whole poll after this moment (the first may have been under
// way already).
bool ButtonsReadAgain(uint32_t reads = 2) {
    const auto before = State();
    if (!before)
        return false;
    return Within(std::chrono::seconds(30), [&] {
        const auto now = State();
        return now && now->buttonReads - before->buttonReads >= reads;
    });
}

// A record file as the stand-in wrote it, its file specification's directory id cleared: a
// directory id means something only inside the process that made it (the monitor's).
std::vector<uint8_t> ReadRecord(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    if (bytes.size() == 152)
        std::fill(bytes.begin() + 80, bytes.begin() + 84, 0);
    return bytes;
}

// Bytes as hexadecimal, to show where two records differ.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char pair[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%02x%s", bytes[i], i % 16 == 15 ? "\n" : " ");
        text += pair;
    }
    return text;
}

// The record the toolbox application should receive for a press of `code`, laid out by hand:
// big-endian header, the name, the application's file specification in host order (volume,
// directory id, name), the code.
std::vector<uint8_t> ExpectedRecord(uint32_t code, const std::string& name, const FSSpec& app) {
    std::vector<uint8_t> r(152, 0);
    const uint8_t head[] = {0x00, 0x02, 0x00, 0x98, 0x00, 0x00, 0x00,
                            0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(r.data(), head, sizeof head);
    std::memcpy(r.data() + 14, name.data(), name.size());
    std::memcpy(r.data() + 78, &app.vRefNum, 2);
    // The directory id at 80 stays clear (see ReadRecord).
    std::memcpy(r.data() + 84, app.name, 64);
    r[148] = uint8_t(code >> 24);
    r[149] = uint8_t(code >> 16);
    r[150] = uint8_t(code >> 8);
    r[151] = uint8_t(code);
    return r;
}

class TwoProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        chmod(run_.path().c_str(), 0700);
        const fs::path model = fs::path(config_.path()) / "Quelmora 7100K";
        fs::create_directories(model);
        std::ofstream(model / "QVLR7731_ButtonManager.conf")
            << "ToolboxApplication=" << FV_TEST_TOOLBOX << "\n";
        fs::permissions(model / "QVLR7731_ButtonManager.conf",
                        fs::perms::owner_read | fs::perms::owner_write);
    }

    // Holds `buttons` down until Release, as a person holds a button until the application
    // shows: a press is seen however long the monitor takes to poll again after a scan.
    void Press(uint8_t buttons) {
        auto connection = daemon::Connection::Open();
        ASSERT_TRUE(connection);
        EXPECT_EQ(
            connection->Call(daemon::Op::kPress, daemon::Packer().U8(buttons).U64(0).bytes).status,
            kTransportOK);
    }
    void Release() { Press(0); }

    TempDir run_, config_, home_, out_;
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", run_.path()};
    ScopedEnv configHome_{"XDG_CONFIG_HOME", config_.path()};
    ScopedEnv home_env_{"HOME", home_.path()};
    ScopedEnv backend_{"FV_USB_BACKEND", "emulator"};
    ScopedEnv daemon_{"FV_EMULATOR", "daemon"};
    ScopedEnv twain_{"FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR};
    ScopedEnv manager_{"FV_TWAIN_DSM", FV_DSM_LIBRARY};
    ScopedEnv prefs_{"FV_LOCAL_PREFERENCES_DIR", FV_DRIVER_DATA_DIR};
    ScopedEnv profiles_{"FV_LOCAL_PROFILES_DIR", FV_PROFILES_BUILD_DIR};
    ScopedEnv toolboxOut_{"FV_TEST_TOOLBOX_OUT", out_ / "toolbox"};
    ScopedEnv toolboxEvents_{"FV_TEST_TOOLBOX_EVENTS", "2"};
};

TEST_F(TwoProcessTest, TheMonitorYieldsToAScanAndPassesPressesOn) {
    Child emulator({FV_EMULATOR_DAEMON});
    ASSERT_TRUE(Within(std::chrono::seconds(10), [] { return State().has_value(); }));

    // The monitor finds the scanner, loads the driver and polls: it holds the claim.
    Child monitor({FV_BUTTON_MONITOR});
    ASSERT_TRUE(Within(std::chrono::seconds(30), [&] { return ClaimedBy(monitor.pid()); }))
        << "the monitor never took the scanner";
    // A second monitor of the same user leaves the scanner to the first.
    Child second({FV_BUTTON_MONITOR});
    EXPECT_EQ(second.Wait(std::chrono::seconds(20)), 0);
    EXPECT_TRUE(ClaimedBy(monitor.pid()));

    // fvscan opens the source: the monitor lets go at the data source's request, the scan
    // takes the scanner and completes.
    const std::string image = out_ / "scan.png";
    Child scan({FV_FVSCAN, "-o", image, "--format", "png", "--resolution", "75", "--mode", "Gray",
                "-l", "10", "-t", "10", "-x", "20", "-y", "15"});
    bool scanHeldIt = false;
    std::optional<int> scanStatus;
    const auto until = Clock::now() + std::chrono::seconds(120);
    while (!scanStatus && Clock::now() < until) {
        scanHeldIt = scanHeldIt || ClaimedBy(scan.pid());
        scanStatus = scan.Wait(std::chrono::seconds(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(scanStatus, 0);
    EXPECT_TRUE(scanHeldIt);
    EXPECT_GT(fs::file_size(image), 0u);

    // The source closed: the monitor takes the scanner back.
    ASSERT_TRUE(Within(std::chrono::seconds(30), [&] { return ClaimedBy(monitor.pid()); }))
        << "the monitor did not resume";

    // A press launches the toolbox application, which gets the record in its launch
    // parameters and in the 'Butt' event.
    FSSpec app{};
    ASSERT_EQ(fv::files::PathToSpec(FV_TEST_TOOLBOX, app), noErr);
    const std::string toolbox = out_ / "toolbox";
    Press(0x1);
    ASSERT_TRUE(Within(std::chrono::seconds(30), [&] { return fs::exists(toolbox + ".butt"); }));
    Release();
    const std::vector<uint8_t> first = ExpectedRecord(2000, "Quelmora 7100K", app);
    EXPECT_EQ(Hex(ReadRecord(toolbox + ".launch")), Hex(first));
    EXPECT_EQ(Hex(ReadRecord(toolbox + ".butt")), Hex(first));
    fs::remove(toolbox + ".butt");

    // A second press, of button 2, goes to the running application: no second launch. It
    // comes once the monitor saw the buttons up, as a person's would: the driver reports a
    // press only when it saw the buttons up before.
    ASSERT_TRUE(ButtonsReadAgain()) << "the monitor stopped polling";
    Press(0x2);
    ASSERT_TRUE(Within(std::chrono::seconds(30), [&] { return fs::exists(toolbox + ".butt"); }));
    Release();
    EXPECT_EQ(Hex(ReadRecord(toolbox + ".butt")), Hex(ExpectedRecord(2001, "Quelmora 7100K", app)));
    std::ifstream starts(toolbox + ".starts");
    const std::string startLog{std::istreambuf_iterator<char>(starts),
                               std::istreambuf_iterator<char>()};
    EXPECT_EQ(std::count(startLog.begin(), startLog.end(), '\n'), 1) << startLog;
    // The stand-in ends after its second event: let it end before its parent does.
    const pid_t standIn = pid_t(std::atoi(startLog.c_str()));
    EXPECT_TRUE(Within(std::chrono::seconds(20), [&] { return Ended(standIn); }));

    // Pulled out and plugged in again: the monitor hears of both (its active search is long
    // over; a device plugged in anew is a new device however soon it comes) and takes the new
    // device.
    auto control = daemon::Connection::Open();
    ASSERT_TRUE(control);
    const auto before = State();
    ASSERT_TRUE(before);
    ASSERT_EQ(control->Call(daemon::Op::kUnplug).status, kTransportOK);
    ASSERT_EQ(control->Call(daemon::Op::kPlug).status, kTransportOK);
    const auto replugged = State();
    ASSERT_TRUE(replugged);
    EXPECT_EQ(replugged->plugCount, before->plugCount + 1);
    EXPECT_TRUE(Within(std::chrono::seconds(30), [&] { return ClaimedBy(monitor.pid()); }))
        << "the monitor did not take the scanner plugged in again";

    // Stopped as a user unit is stopped: it lets the scanner go and ends cleanly.
    kill(monitor.pid(), SIGTERM);
    EXPECT_EQ(monitor.Wait(std::chrono::seconds(20)), 0);
    const auto after = State();
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->claimed);
}

// Whether a process is gone for good: ended and reaped, no zombie left behind.
bool Reaped(pid_t pid) {
    return !fs::exists("/proc/" + std::to_string(pid));
}

// The toolbox program as many users have it: a plain program that never registers with the
// monitor and keeps running (here until the test lets it end). The monitor goes on polling and
// hands the scanner over meanwhile, starts no second copy for a later press, and reaps the
// program once it ends; the next press starts it again.
TEST_F(TwoProcessTest, APlainToolboxProgramThatKeepsRunningHoldsNothingUp) {
    const std::string toolbox = out_ / "toolbox";
    const fs::path script = out_ / "plain-toolbox";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "echo $$ >> '" << toolbox << ".starts'\n"
                          << "while [ ! -e '" << toolbox << ".go' ] && [ -d '" << out_.path()
                          << "' ]; do sleep 0.05; done\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(fs::path(config_.path()) / "Quelmora 7100K" / "QVLR7731_ButtonManager.conf",
                  std::ios::trunc)
        << "ToolboxApplication=" << script.string() << "\n";
    // The lines of the program's start log: one per copy started.
    const auto starts = [&] {
        std::ifstream in(toolbox + ".starts");
        std::vector<pid_t> pids;
        for (std::string line; std::getline(in, line);)
            pids.push_back(pid_t(std::atoi(line.c_str())));
        return pids;
    };
    // Whatever happens, no copy outlives the test.
    struct LetGo {
        std::string go;
        ~LetGo() { std::ofstream{go}; }
    } letGo{toolbox + ".go"};

    Child emulator({FV_EMULATOR_DAEMON});
    ASSERT_TRUE(Within(std::chrono::seconds(10), [] { return State().has_value(); }));
    Child monitor({FV_BUTTON_MONITOR});
    ASSERT_TRUE(Within(std::chrono::seconds(30), [&] { return ClaimedBy(monitor.pid()); }))
        << "the monitor never took the scanner";

    // A press starts the program, which keeps running.
    Press(0x1);
    ASSERT_TRUE(Within(std::chrono::seconds(30), [&] { return starts().size() == 1; }));
    Release();
    const pid_t first = starts()[0];

    // The monitor polls on and sees the buttons up; a second press starts no second copy.
    ASSERT_TRUE(ButtonsReadAgain()) << "the monitor stopped polling while the program runs";
    Press(0x2);
    ASSERT_TRUE(ButtonsReadAgain()) << "the monitor stopped polling after the second press";
    Release();
    ASSERT_TRUE(ButtonsReadAgain());
    EXPECT_EQ(starts().size(), 1u) << "a second copy was started";
    EXPECT_FALSE(Ended(first)) << "the program is still running";

    // A scan meanwhile gets the scanner from the monitor and completes; the monitor takes it back.
    const std::string image = out_ / "scan.png";
    Child scan({FV_FVSCAN, "-o", image, "--format", "png", "--resolution", "75", "--mode", "Gray",
                "-l", "10", "-t", "10", "-x", "20", "-y", "15"});
    EXPECT_EQ(scan.Wait(std::chrono::seconds(120)), 0);
    EXPECT_GT(fs::file_size(image), 0u);
    ASSERT_TRUE(Within(std::chrono::seconds(30), [&] { return ClaimedBy(monitor.pid()); }))
        << "the monitor did not resume";

    // The program ends: the monitor reaps it (no zombie under the running monitor), and the
    // next press starts it anew.
    std::ofstream{toolbox + ".go"};
    EXPECT_TRUE(Within(std::chrono::seconds(30), [&] { return Reaped(first); }))
        << "the ended program was left a zombie";
    fs::remove(toolbox + ".go");
    ASSERT_TRUE(ButtonsReadAgain());
    Press(0x1);
    EXPECT_TRUE(Within(std::chrono::seconds(30), [&] { return starts().size() == 2; }));
    Release();

    kill(monitor.pid(), SIGTERM);
    EXPECT_EQ(monitor.Wait(std::chrono::seconds(20)), 0);
}

// A scanning program killed outright mid-scan (SIGKILL: no close reaches the monitor): the
// monitor sees its process end and takes the scanner back.
TEST_F(TwoProcessTest, TheMonitorTakesTheScannerBackFromAScanKilledMidway) {
    Child emulator({FV_EMULATOR_DAEMON});
    ASSERT_TRUE(Within(std::chrono::seconds(10), [] { return State().has_value(); }));
    Child monitor({FV_BUTTON_MONITOR});
    ASSERT_TRUE(Within(std::chrono::seconds(30), [&] { return ClaimedBy(monitor.pid()); }))
        << "the monitor never took the scanner";

    const std::string image = out_ / "scan.png";
    Child scan(
        {FV_FVSCAN, "-o", image, "--format", "png", "--resolution", "300", "--mode", "Color"});
    ASSERT_TRUE(Within(std::chrono::seconds(120), [&] { return ClaimedBy(scan.pid()); }))
        << "the scan never took the scanner";
    kill(scan.pid(), SIGKILL);
    EXPECT_EQ(scan.Wait(std::chrono::seconds(20)), 128 + SIGKILL);

    EXPECT_TRUE(Within(std::chrono::seconds(30), [&] { return ClaimedBy(monitor.pid()); }))
        << "the monitor did not resume after the scan was killed";
    kill(monitor.pid(), SIGTERM);
    EXPECT_EQ(monitor.Wait(std::chrono::seconds(20)), 0);
}

} // namespace
