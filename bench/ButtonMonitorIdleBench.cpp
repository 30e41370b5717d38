// What the button monitor costs the machine while it waits: the monitor and the emulator daemon
// run as the user has them, in a runtime folder of their own, and the monitor's CPU time is read
// from /proc over a quiet stretch. Counters: the monitor's CPU seconds per minute, with the
// scanner pulled out (the goal: under 0.1 s; the monitor rests until the daemon tells of an
// arrival) and with the scanner there (a poll of the buttons every tenth of a second).
#include "support/TestEnvironment.h"
#include "usb/EmulatorDaemon.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A program of the suite run as a process of its own, ended with the object.
class Program {
public:
    explicit Program(const char* path) {
        char* argv[] = {const_cast<char*>(path), nullptr};
        if (posix_spawn(&pid_, path, nullptr, nullptr, argv, environ) != 0)
            pid_ = -1;
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// The CPU seconds a process has used so far, user and system, every thread.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoul(field);
        if (i == 15)
            system = std::stoul(field);
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

std::optional<fv::usb::daemon::DeviceState> State() {
    auto connection = fv::usb::daemon::Connection::Open();
    if (!connection)
        return std::nullopt;
    return fv::usb::daemon::DecodeState(connection->Call(fv::usb::daemon::Op::kState).payload);
}

bool Await(std::chrono::seconds limit, const std::function<bool()>& done) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void MonitorIdleCost(benchmark::State& state) {
    const bool scannerThere = state.range(0) != 0;
    fv::test::TempDir run, config, home;
    chmod(run.path().c_str(), 0700);
    fv::test::ScopedEnv runtime("XDG_RUNTIME_DIR", run.path());
    fv::test::ScopedEnv configHome("XDG_CONFIG_HOME", config.path());
    fv::test::ScopedEnv homeEnv("HOME", home.path());
    fv::test::ScopedEnv backend("FV_USB_BACKEND", "emulator");
    fv::test::ScopedEnv daemon("FV_EMULATOR", "daemon");
    // No system bus of the machine's: the monitor's sleep watcher finds none and runs on.
    fv::test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + run.path() + "/none");

    Program emulator(FV_BENCH_EMULATOR_DAEMON);
    if (!Await(std::chrono::seconds(10), [] { return State().has_value(); })) {
        state.SkipWithError("the emulator daemon did not start");
        return;
    }
    Program monitor(FV_BENCH_BUTTON_MONITOR);
    if (!Await(std::chrono::seconds(30), [&] {
            return State() && State()->claimed && State()->claimerPid == monitor.pid();
        })) {
        state.SkipWithError("the monitor never took the scanner");
        return;
    }
    if (!scannerThere) {
        auto control = fv::usb::daemon::Connection::Open();
        control->Call(fv::usb::daemon::Op::kUnplug);
    }
    // The monitor settles (the driver let go, the timer at rest), then the quiet stretch.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpuStart = CpuSeconds(monitor.pid());
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(20));
        wall = std::chrono::duration<double>(Clock::now() - start).count();
        cpu = CpuSeconds(monitor.pid()) - cpuStart;
        state.SetIterationTime(wall);
    }
    state.counters["monitor_cpu_s_per_min"] = cpu * 60.0 / wall;
}

BENCHMARK(MonitorIdleCost)
    ->ArgName("scanner_there")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
