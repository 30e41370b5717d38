// What the button monitor costs the machine while it waits: the monitor and the emulator daemon
// run as the user has them, in a runtime folder of their own, and the monitor's CPU time is read
// from /proc over a quiet stretch. Counters: the monitor's CPU seconds per minute, with the
// scanner pulled out (the goal: under 0.1 s; the monitor rests until the daemon tells of an
// arrival) and with the scanner there (a poll of the buttons every tenth of a second).
#include "ChildProcess.h"
#include "Measure.h"
#include "support/TestEnvironment.h"
#include "usb/EmulatorDaemon.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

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

    fv::bench::ChildProcess emulator({FV_BENCH_EMULATOR_DAEMON});
    if (!Await(std::chrono::seconds(10), [] { return State().has_value(); })) {
        state.SkipWithError("the emulator daemon did not start");
        return;
    }
    fv::bench::ChildProcess monitor({FV_BENCH_BUTTON_MONITOR});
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
        const double cpuStart = fv::bench::ProcessCpuSeconds(monitor.pid());
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(20));
        wall = std::chrono::duration<double>(Clock::now() - start).count();
        cpu = fv::bench::ProcessCpuSeconds(monitor.pid()) - cpuStart;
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
