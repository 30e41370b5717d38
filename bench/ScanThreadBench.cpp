// Final scans of the emulated scanner through the model device, the driver plug-in, the scan
// thread (spool file, band walk, final chain) and the line buffer, drained as the memory
// transfer drains it, on simulated time. Two scans: the whole glass at 600 dpi in colour, and
// a 2400 dpi window of one square inch. Counters: the delivered bytes per second of wall time
// (the software path: the device's time is simulated), the simulated scan time, and the peak
// resident memory of the scan itself (the high-water mark is reset before each scan), which
// should not grow with the scan's size.
//
// What a user pays: whole-glass colour scans at 75, 300 and 600 dpi on the emulated scanner
// running at its own speed (real time), with the process's CPU seconds per scan beside the wall
// time, and the CPU of the same scan on simulated time (the software path alone: driver, scan
// thread, chain and transfer, with nothing to wait for) for comparison.
#include "pipeline/threads/ScanThreadHarness.h"

#include "Measure.h"

#include "classlib/LEventDispatcher.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "core/messages/ShowMessage.h"
#include "emulator/EmulatorBus.h"
#include "imaging/filters/AusmParameterData.h"
#include "imaging/filters/GercGParameterData.h"
#include "imaging/filters/ParamFile.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/Clock.h"
#include "toolbox/Resources.h"
#include "toolbox/Timer.h"
#include "tools/mkparams/ParamFileWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string TwainFolder() {
    if (const char* twain = std::getenv("FV_TWAIN_DIR"))
        return twain;
    return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "lib" /
            "twain")
        .string();
}

std::vector<uint8_t> ParamFile() {
    auto subBlock = [](uint32_t module, uint32_t timeStamp, std::vector<uint8_t> bytes) {
        fv::mkparams::ParamSubBlock block{module, {}, 0, timeStamp, std::move(bytes)};
        std::memcpy(block.productId.data(), fv::filters::kFilterProductId, block.productId.size());
        return block;
    };
    return fv::mkparams::BuildParamFile(
        {subBlock(fv::filters::kModuleUnsharpMask, fv::filters::kAusmShippedTimeStamp,
                  fv::filters::ShippedAusmParameters().Serialize()),
         subBlock(fv::filters::kModuleGrain, fv::filters::kGercGShippedTimeStamp,
                  fv::filters::ShippedGercGParameters().Serialize())});
}

// A private folder for preferences and temporary files, the framework's resources, a
// controller and the emulated scanner, removed at exit.
class ScanBenchEnvironment {
public:
    ScanBenchEnvironment() {
        char pattern[] = "/tmp/fv-scanthread-XXXXXX";
        root_ = mkdtemp(pattern) ? pattern : "";
        setenv("HOME", root_.c_str(), 1);
        setenv("FV_LOCAL_PREFERENCES_DIR", (root_ + "/prefs").c_str(), 1);
        // The device calibrates before its first scan; its files stay in the bench's folder.
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        setenv("FV_USB_BACKEND", "emulator", 1);
        // The device finds its driver plug-in in the TWAIN folder.
        setenv("FV_TWAIN_DIR", TwainFolder().c_str(), 0);
        temp_ = root_ + "/temp";
        std::filesystem::create_directories(temp_);
        const std::string folder = root_ + "/prefs/Quelmora 7100K";
        std::filesystem::create_directories(folder);
        const auto file = ParamFile();
        std::ofstream(folder + "/QVR7731P.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        const std::string resources =
            TwainFolder() + "/Quelmora 7100K.ds/Contents/Frameworks/FVKT101.framework/Contents/"
                            "Resources/FVKT101.rsrc";
        FSRef ref{};
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(resources.c_str()), &ref, nullptr) ==
                noErr &&
            FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &res_) == noErr)
            UseResFile(res_);
        fv::clock::UseSimulatedTime(0, 1000);
        fv::messages::SetAlertsDisplayed(false);
        UControlRegistry::RegisterClasses();
        CThread::SetMainThreadID(0);
        iop_ = std::make_unique<fv::test::TempFolderIop>(temp_);
        UImage::Initialize();
        scanner_ = fv::emulator::EmulatorBus::Instance().Plug();
    }
    ~ScanBenchEnvironment() {
        UImage::Terminate();
        CThread::CleanupThreads();
        iop_.reset();
        URegistrar::DisposeClassTable();
        if (res_ != kResFileNotOpened)
            CloseResFile(res_);
        fv::clock::UseRealTime();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

private:
    std::string root_;
    std::string temp_;
    ResFileRefNum res_ = kResFileNotOpened;
    LEventDispatcher dispatcher_;
    std::unique_ptr<CIop> iop_;
    std::shared_ptr<fv::emulator::EmulatedScanner> scanner_;
};

ScanBenchEnvironment& Environment() {
    static ScanBenchEnvironment env;
    return env;
}

using fv::bench::ProcessCpuSeconds;
using fv::bench::ResetPeak;
using fv::bench::StatusKiB;

// args: resolution, left, top, width, height (pixels at the resolution).
void ScanThroughTheThread(benchmark::State& state) {
    Environment();
    const uint32_t resolution = uint32_t(state.range(0));
    CScanFlow flow;
    flow.Change(SFlowHeader{6, 0, kFlowColor24});
    CFV101 device;
    if (!device.Find(false) || device.Initialize() != 0) {
        state.SkipWithError("no scanner");
        return;
    }
    SScanParam r{};
    r.xResolution = r.yResolution = float(resolution);
    r.area = TRect<double>(double(state.range(1)), double(state.range(2)),
                           double(state.range(1) + state.range(3)),
                           double(state.range(2) + state.range(4)));
    r.scanClass = r.outputClass = 2;
    r.scanBits = r.outputBits = 24;
    r.dustRemoval = 3;
    r.threshold = 128;

    uint64_t bytes = 0;
    double simulated = 0, wall = 0;
    long peak = 0;
    for (auto _ : state) {
        device.SetScanParam(&r, false, 0, 0);
        ResetPeak();
        const UInt32 startTicks = TickCount();
        const auto start = std::chrono::steady_clock::now();
        const fv::test::DrainResult result = fv::test::ScanAndDrain(device, {}, false);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        simulated += (TickCount() - startTicks) / 60.0;
        peak = std::max(peak, StatusKiB("VmHWM:"));
        if (result.error != 0 || result.RowCount() != uint64_t(state.range(4))) {
            state.SkipWithError("the scan failed");
            break;
        }
        bytes += result.RowCount() * result.rowBytes;
    }
    device.CloseDriver();
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["wall_s"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
    state.counters["software_MBps"] = benchmark::Counter(wall > 0 ? bytes / wall / 1e6 : 0);
    state.counters["simulated_s"] =
        benchmark::Counter(simulated, benchmark::Counter::kAvgIterations);
    state.counters["peak_MiB"] = benchmark::Counter(double(peak) / 1024);
}

// The whole glass (8.5 x 11.7 inches) at 600 dpi, and one square inch at 2400 dpi an inch in.
BENCHMARK(ScanThroughTheThread)
    ->Args({600, 0, 0, 5104, 7016})
    ->Args({2400, 2400, 2400, 2400, 2400})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

struct ScanCost {
    bool ok = false;
    double cpu = 0;
    double wall = 0;
    uint64_t bytes = 0;
    long sleeps = 0;
};

ScanCost TimedScan(CFV101& device, const SScanParam& r, uint64_t rows) {
    ScanCost cost;
    SScanParam request = r;
    device.SetScanParam(&request, false, 0, 0);
    const double cpuStart = ProcessCpuSeconds();
    const long sleepsStart = fv::bench::ProcessSleeps();
    const auto start = std::chrono::steady_clock::now();
    const fv::test::DrainResult result = fv::test::ScanAndDrain(device, {}, false);
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = ProcessCpuSeconds() - cpuStart;
    cost.sleeps = fv::bench::ProcessSleeps() - sleepsStart;
    cost.ok = result.error == 0 && result.RowCount() == rows;
    cost.bytes = result.RowCount() * result.rowBytes;
    return cost;
}

// arg: the resolution of a whole-glass colour scan. Its figures are taken in a process of its
// own (--benchmark_filter=WholeGlassScanCost): after the image benchmarks the process holds
// gigabytes of generated pictures and their controllers, and the real-time scan's CPU was then
// measured up to 0.9 s higher at 600 dpi.
void WholeGlassScanCost(benchmark::State& state) {
    Environment();
    const uint32_t resolution = uint32_t(state.range(0));
    CScanFlow flow;
    flow.Change(SFlowHeader{6, 0, kFlowColor24});
    CFV101 device;
    if (!device.Find(false) || device.Initialize() != 0) {
        state.SkipWithError("no scanner");
        return;
    }
    SScanParam r{};
    r.xResolution = r.yResolution = float(resolution);
    const uint32_t width = 5104 * resolution / 600;
    const uint32_t height = 7016 * resolution / 600;
    r.area = TRect<double>(0, 0, width, height);
    r.scanClass = r.outputClass = 2;
    r.scanBits = r.outputBits = 24;
    // Dust removal off, as a reflective scan has it: its module is not in the bench's
    // parameter file.
    r.dustRemoval = 3;
    r.threshold = 128;

    ScanCost real, software;
    for (auto _ : state) {
        // A first scan on simulated time leaves the lamp warm and the calibration done, as a
        // user's second scan finds them; the software path is then timed on a scan like the
        // real one, without the warm-up and calibration the real scan does not have.
        if (!TimedScan(device, r, height).ok) {
            state.SkipWithError("the first scan failed");
            break;
        }
        software = TimedScan(device, r, height);
        fv::clock::UseRealTime();
        real = TimedScan(device, r, height);
        fv::clock::UseSimulatedTime(fv::clock::NowMicros(), 1000);
        if (!software.ok || !real.ok) {
            state.SkipWithError("the scan failed");
            break;
        }
        state.SetIterationTime(real.wall);
    }
    device.CloseDriver();
    state.SetBytesProcessed(int64_t(real.bytes));
    state.counters["cpu_s"] = real.cpu;
    state.counters["wall_s"] = real.wall;
    state.counters["software_cpu_s"] = software.cpu;
    state.counters["cpu_ratio"] = software.cpu > 0 ? real.cpu / software.cpu : 0;
    // Threads put to sleep during the scan: the cooperative threads' hand-offs and the waits
    // for the scanner (real time), the hand-offs alone (simulated time).
    state.counters["sleeps"] = double(real.sleeps);
    state.counters["software_sleeps"] = double(software.sleeps);
}

BENCHMARK(WholeGlassScanCost)
    ->Arg(75)
    ->Arg(300)
    ->Arg(600)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

} // namespace
