// What a scan costs the machine as a user runs it: fvscan as a process of its own over the
// emulated scanner (the driver data and profiles from the build, a home of its own), its CPU
// time (user and system, every thread) from the kernel when it ends. The scans run in real
// time, as a user's do, so the figures include the driver's waits for the carriage.
// Counters:
// - WholeGlass75: fvscan_cpu_s, a whole-glass colour scan at 75 dpi (the goal: under 0.3 s).
// - Daemon600: one 600 dpi colour scan with the emulated scanner in fvscan's process
//   (in_process_cpu_s) and served by the daemon fvemu (daemon_fvscan_cpu_s and
//   daemon_fvemu_cpu_s, fvemu's share of its time during the scan); daemon_overhead_pct is
//   what the two processes cost over the one (the goal: under 25 %).
// Measured on a shared 8-core machine under a load of about 30 (the figures of a quiet machine
// are lower), before and after the driver's waits polled a moving carriage at most 50 times a
// second instead of 200, the transport stayed loaded from the search for the scanner to its
// opening, the colour world's first transform was the 16-bit one the scan uses, and a control
// write and its confirmation crossed the daemon's socket in one round trip (19,400 round trips
// of the 600 dpi scan became 11,600):
// - WholeGlass75 fvscan_cpu_s 0.48 s before, 0.45 s after.
// - Daemon600 daemon_overhead_pct 73 % before, 37 % after (fvemu 0.62 s before, 0.43 s after).
// Later, at a load of 24-30: WholeGlass75 0.40-0.42 s (3,110 page faults of which the image
// cache's identity curves no longer take 385); Daemon600 (three runs, in_process_cpu_s moving
// between 0.84 and 1.13 s from run to run) fvscan 1.02 s and fvemu 0.43 s. The daemon's
// requests cost two system calls on each side instead of four, with no change in the CPU
// measured the old and new transport alternately (fvscan + fvemu 1.37 / 1.41 / 1.36 s before,
// 1.33 / 1.46 / 1.37 s after): a round trip costs mostly its two wake-ups, so what remains is
// their number, three for each 7 KB piece of scan data (select the port, announce the read,
// read) of the 9,700 round trips.
// The port's selection, the announcement and the read then went as one run (one round trip,
// as did a register's selection and its read): 9,761 round trips of the 600 dpi scan became
// 5,396 (2,859 runs with a line of data, 435 with a register read, the rest single register
// writes and polls). With a calibrating scan first and in-process and daemon scans alternating,
// at a load of 35-43, six pairs: in-process 0.87-1.01 s, fvscan over the daemon 0.71-0.91 s,
// fvemu 0.30-0.32 s (0.43-0.51 s before): daemon_overhead_pct 13-28 % (median 22 %).
// Daemon600 scans once before it measures, so that no measured scan calibrates while the
// other reuses the calibration.
// Where WholeGlass75 goes on this machine: a page touched for the first time costs about 27 us
// of CPU (reusing a touched one about 1 us), so the figure follows the pages the process
// touches more than the instructions it runs. At a load of about 35, a calibrating run (a home
// of its own) and a run that loads its calibration (the second and third iterations) measured
// with perf stat, the old and new builds alternated: the libraries the scan never uses (sound,
// the desktop bus) no longer loaded, single-line reads clearing only what the last line wrote,
// the shading scans of a calibration sharing their buffers, the row store moving rows only
// when cheap, and fvscan keeping the memory it frees for its own reuse (four runs of each,
// single runs spreading over +-20 %):
// - calibrating: 439 ms and 4,098 page faults before, 393 ms and 3,459 after;
// - loading the calibration: 342 ms and 3,100 page faults before, 315 ms and 3,046 after;
// - so WholeGlass75 about 0.37 s before and 0.34 s after at that load; callgrind counts 957
//   million instructions before and 740 million after (almost a third of it is Little CMS
//   inverting the output profile's 4,096-entry curves for the scan's one colour transform).
// Then the colour world made its destination's output direction itself (the curves reversed in
// one pass, the same table to the bit: ColourWorldToSystemProfile 5.9 ms against Little CMS's
// 27.3 ms), colour lines were assembled without a copy call a sample, the device's three equal
// gamma curves computed once, the image cache's unused gamma blocks left uncleared and the
// parameter files swapped a word at a time. Callgrind, a run loading its calibration: 751
// million instructions before, 369 million after; page faults 3,049 before, 2,917 after.
// CPU of such runs, old and new builds alternated, ten pairs at a load of about 30: 0.315 s
// before, 0.286 s after. WholeGlass75 (its first run calibrates) 0.338 s at a load of 28,
// 0.256 s and 0.257 s at loads of 21 and 17. On a quiet machine (load under 7): WholeGlass75
// 0.140 s and 0.149 s; Daemon600 in process 0.454 s, over the daemon fvscan 0.454 s and fvemu
// 0.168 s (daemon_overhead_pct 37 %, against 13-28 % measured under a load of 35-43).
// What remains is mostly not instructions: first-touched pages (the image, the driver's
// gamma and shading tables, about 2,900 faults), loading 47 libraries (the TIFF writer's
// codecs and the toolbox's X11 and FreeType among them) and the thread hand-overs and waits.
// Daemon600 then, at a load of 12-27 (a soak on the machine), counted on the socket: the 600 dpi
// scan made 3,887 round trips (2,773 runs with a line of data, 273 register reads, 199 polls of a
// register still selected, 592 single control writes with their confirmation, 39 bulk writes).
// fvemu's figure counts from just before fvscan starts to its end: not the daemon's own start-up
// (loading, binding its socket, the probe's hello), but the scanner model made at the first claim,
// as the in-process figure does. Each side then slept about once a request and was woken once more
// for nothing (a reading thread asleep in recv is woken when its peer takes the frame it sent):
// context switches of a scan, in-process fvscan 2,800-3,100; over the daemon fvscan 9,200-9,900 and
// fvemu 7,300-7,600. Control writes are now posted (the daemon plays their confirmation rounds; no
// reply, a failure answering the next request that reads) and every wait for a frame polls for
// input alone: 3,324 round trips and 592 posted writes; fvscan 6,100-6,400 and fvemu 4,000-4,200
// context switches. Six pairs of the old and new builds alternated (each pair its own in-process
// scan): the two processes took 4.77 s before and 4.44 s after against 3.31 s in process,
// daemon_overhead_pct 44 % before and 34 % after over the six, single pairs 23-66 % before and
// 15-47 % after (medians 38 % and 37 %: under this load a single run says little). The bench itself
// (three iterations a run), at loads of 15-33: 49 % before (fvscan 0.70 s, fvemu 0.30 s, in process
// 0.67 s), 46 % and 50 % after (fvemu 0.31-0.32 s): no change it can show. The goal of 25 % is not
// shown here, and no quiet machine was to be had. What remains is a round trip for every line the
// driver reads (it reads one line a call) and for every register read or poll, each a sleep and a
// wake on both sides, which this virtual machine makes dear (a task switch enables interrupts
// through the hypervisor). The scans stay the same to the byte over the daemon (600 dpi and
// whole-glass 75 dpi colour, 150 dpi gray, 16-bit colour, a film frame).
// On a quiet machine afterwards (load under 2, two runs): WholeGlass75 0.128 s both; Daemon600
// in process 0.379 s and 0.418 s, over the daemon fvscan 0.390 s and 0.467 s, fvemu 0.143 s and
// 0.151 s: daemon_overhead_pct 41 % and 48 % (37 % in the one quiet run before the posted
// writes): the goal of 25 % is still not met.
#include "ChildProcess.h"
#include "Measure.h"
#include "support/TestEnvironment.h"
#include "usb/EmulatorDaemon.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// fvscan's surroundings as tools/scan gives them, in folders of the benchmark's own.
class ScanEnvironment {
public:
    ScanEnvironment()
        : twain_("FV_TWAIN_DIR", FV_BENCH_TWAIN_DIR), dsm_("FV_TWAIN_DSM", FV_BENCH_DSM),
          prefs_("FV_LOCAL_PREFERENCES_DIR", FV_BENCH_DRIVER_DATA),
          profiles_("FV_LOCAL_PROFILES_DIR", FV_BENCH_PROFILES),
          backend_("FV_USB_BACKEND", "emulator"), home_("HOME", homeDir_.path()),
          config_("XDG_CONFIG_HOME", configDir_.path()),
          runtime_("XDG_RUNTIME_DIR", runtimeDir_.path()), daemon_("FV_EMULATOR", std::nullopt),
          display_("DISPLAY", std::nullopt) {
        chmod(runtimeDir_.path().c_str(), 0700);
    }
    std::string Output() const { return outputDir_ / "scan.tiff"; }

private:
    fv::test::TempDir homeDir_, configDir_, runtimeDir_, outputDir_;
    fv::test::ScopedEnv twain_, dsm_, prefs_, profiles_, backend_, home_, config_, runtime_,
        daemon_, display_;
};

// The CPU seconds of one fvscan run, or nullopt when it failed.
std::optional<double> ScanCpu(const std::vector<std::string>& options, const std::string& output) {
    std::vector<std::string> argv{FV_BENCH_FVSCAN};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-o", output});
    fv::bench::ChildProcess scan(argv);
    rusage usage{};
    if (scan.Wait(&usage) != 0)
        return std::nullopt;
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

void WholeGlass75(benchmark::State& state) {
    const ScanEnvironment environment;
    double cpu = 0;
    for (auto _ : state) {
        const std::optional<double> used = ScanCpu({"--resolution", "75"}, environment.Output());
        if (!used) {
            state.SkipWithError("fvscan failed");
            return;
        }
        cpu += *used;
        state.SetIterationTime(*used);
    }
    state.counters["fvscan_cpu_s"] = cpu / double(state.iterations());
}

void Daemon600(benchmark::State& state) {
    const ScanEnvironment environment;
    const std::vector<std::string> options{"--resolution", "600", "-x", "100", "-y", "100"};
    double inProcess = 0, fvscan = 0, fvemu = 0;
    if (!ScanCpu(options, environment.Output())) {
        state.SkipWithError("fvscan failed");
        return;
    }
    for (auto _ : state) {
        const std::optional<double> alone = ScanCpu(options, environment.Output());
        fv::test::ScopedEnv daemonWanted("FV_EMULATOR", "daemon");
        fv::bench::ChildProcess daemon({FV_BENCH_EMULATOR_DAEMON});
        bool serving = false;
        for (int i = 0; i < 500 && !serving; ++i) {
            serving = fv::usb::daemon::Connection::Open() != nullptr;
            if (!serving)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!alone || !serving) {
            state.SkipWithError(alone ? "the emulator daemon did not start" : "fvscan failed");
            return;
        }
        const double daemonBefore = fv::bench::ProcessCpuSeconds(daemon.pid());
        const std::optional<double> served = ScanCpu(options, environment.Output());
        const double daemonUsed = fv::bench::ProcessCpuSeconds(daemon.pid()) - daemonBefore;
        if (!served) {
            state.SkipWithError("fvscan failed through the daemon");
            return;
        }
        inProcess += *alone;
        fvscan += *served;
        fvemu += daemonUsed;
        state.SetIterationTime(*served + daemonUsed);
    }
    const double n = double(state.iterations());
    state.counters["in_process_cpu_s"] = inProcess / n;
    state.counters["daemon_fvscan_cpu_s"] = fvscan / n;
    state.counters["daemon_fvemu_cpu_s"] = fvemu / n;
    state.counters["daemon_overhead_pct"] = 100.0 * ((fvscan + fvemu) / inProcess - 1.0);
}

BENCHMARK(WholeGlass75)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(Daemon600)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
