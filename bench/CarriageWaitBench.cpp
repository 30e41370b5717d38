// What the driver costs while the carriage moves and no data comes: the chip object sends the
// carriage 8 inches out and home again on the emulated scanner running at its own speed (real
// time), waiting for each move as a scan's set-up does. Counters: the CPU seconds the process
// spent, the wall time, and the CPU as a share of one core (the goal: under 5 %), and the
// scanner's requests per second of waiting.
#include "driver/engine/CGenesys841.h"
#include "emulator/EmulatorBus.h"
#include "toolbox/Clock.h"
#include "usb/TransportLocation.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <sys/resource.h>

namespace {

constexpr int16_t kOutSteps = 19200; // 8 inches
constexpr double kMoveSpeed = 0.01;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void CarriageMovingCost(benchmark::State& state) {
    setenv("FV_USB_BACKEND", "emulator", 1);
    auto scanner = fv::emulator::EmulatorBus::Instance().Plug();
    scanner->SetTracing(true);
    CGenesys841 chip;
    if (!chip.CheckScannerLinked(fv::usb::TransportBundlePath().c_str())) {
        state.SkipWithError("the chip layer did not find the emulated scanner");
        return;
    }
    chip.InitiateAsic();
    if (!chip.GetConnectStatus()) {
        state.SkipWithError("the chip did not come up");
        return;
    }
    double cpu = 0, wall = 0, farthest = 0;
    size_t requests = 0;
    for (auto _ : state) {
        scanner->TakeTrace();
        const double cpuStart = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        chip.AutoRunMotor(kMoveSpeed, kOutSteps);
        farthest = scanner->CarriagePosition();
        chip.StartAutoGoHome(kMoveSpeed);
        chip.CheckCanAutoGoHome();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += CpuSeconds() - cpuStart;
        wall += seconds;
        requests += scanner->TakeTrace().size();
        state.SetIterationTime(seconds);
    }
    if (farthest < kOutSteps / 2 || !chip.GetConnectStatus())
        state.SkipWithError("the carriage did not move");
    chip.ClearOffAsic();
    chip.CloseScannerLinked();
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["wall_s"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
    state.counters["core_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["requests_per_s"] = wall > 0 ? double(requests) / wall : 0;
    state.counters["farthest_inch"] = farthest / 2400.0;
}

BENCHMARK(CarriageMovingCost)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

} // namespace
