// A scanner held by another program is busy, not missing: fvscan, run as a user runs it on the
// emulator daemon's scanner, ends with code 5 and says the scanner is busy while another
// program's connection holds the claim, and with code 4 ("cannot be found") once the scanner
// is pulled out. No button monitor runs: the hand-over plays no part.
#include "EmulatorServer.h"

#include "emulator/EmulatorBus.h"
#include "support/TestEnvironment.h"
#include "usb/DaemonLink.h"
#include "usb/ScannerTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace fv::usb;
using fv::test::ScopedEnv;
using fv::test::TempDir;

namespace {

constexpr uint16_t kVendor = fv::emulator::EmulatedScanner::kVendorId;
constexpr uint16_t kProduct = fv::emulator::EmulatedScanner::kProductId;

struct Outcome {
    int status = -1; // the exit code; 128 + the signal; -1 when it had to be killed
    std::string messages;
};

// fvscan as a process of its own, its standard error kept; killed after two minutes.
Outcome RunFvscan(const std::string& errors, std::vector<std::string> argv) {
    argv.insert(argv.begin(), FV_FVSCAN);
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    Outcome outcome;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << args[0];
        return outcome;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() >= until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "fvscan did not end";
            outcome.messages = fv::test::ReadFile(errors);
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.messages = fv::test::ReadFile(errors);
    return outcome;
}

class BusyScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        chmod(run_.path().c_str(), 0700);
        fv::emulator::EmulatorBus::Instance().Plug();
        std::string error;
        server_ = fv::fvemu::EmulatorServer::Start(error);
        ASSERT_TRUE(server_) << error;
        thread_ = std::thread([this] { server_->Run(); });
    }
    void TearDown() override {
        if (server_) {
            server_->Stop();
            thread_.join();
        }
        fv::emulator::EmulatorBus::Instance().Plug();
    }

    Outcome Scan() {
        return RunFvscan(out_ / "errors.txt",
                         {"-o", out_ / "scan.png", "--resolution", "75", "--mode", "Gray", "-l",
                          "10", "-t", "10", "-x", "20", "-y", "15"});
    }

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
    std::unique_ptr<fv::fvemu::EmulatorServer> server_;
    std::thread thread_;
};

TEST_F(BusyScannerTest, AScannerHeldByAnotherProgramIsBusyAndAMissingOneIsNotFound) {
    {
        // Another program's claim, on a connection of its own.
        const std::unique_ptr<DaemonLink> other = DaemonLink::Open(kVendor, kProduct);
        ASSERT_TRUE(other);
        // The transport's own answer: busy, not missing.
        int status = kTransportOK;
        EXPECT_EQ(DaemonLink::Open(kVendor, kProduct, &status), nullptr);
        EXPECT_EQ(status, kTransportBusy);

        const Outcome busy = Scan();
        EXPECT_EQ(busy.status, 5) << busy.messages;
        EXPECT_NE(busy.messages.find("the scanner is busy (in use by another program"),
                  std::string::npos)
            << busy.messages;
        EXPECT_EQ(busy.messages.find("cannot be found"), std::string::npos) << busy.messages;
    }
    // The claim given back, the scanner is free again; pulled out, it is missing.
    auto control = daemon::Connection::Open();
    ASSERT_TRUE(control);
    ASSERT_EQ(control->Call(daemon::Op::kUnplug).status, kTransportOK);
    int status = kTransportOK;
    EXPECT_EQ(DaemonLink::Open(kVendor, kProduct, &status), nullptr);
    EXPECT_EQ(status, kTransportNoDevice);
    const Outcome missing = Scan();
    EXPECT_EQ(missing.status, 4) << missing.messages;
    EXPECT_EQ(missing.messages.find("busy"), std::string::npos) << missing.messages;
}

} // namespace
