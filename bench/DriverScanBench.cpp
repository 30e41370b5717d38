// A full-glass 300 dpi colour scan through the driver's interface, as the data source makes it:
// the plug-in loaded through the plug-in service from the build tree, the emulated scanner
// behind the transport bundle, simulated time (the scanner's mechanics and line period cost
// nothing; the figure is the driver's and the emulator's own work). Lines are read in strips of
// 64 into one reused buffer, as a client does.
//
// Counters: bytes processed (the delivered image), and the process's peak resident memory after
// the scans, absolute and above what it was before the first scan.
#include "cf/CFPlugIn.h"
#include "cf/CFString.h"
#include "cf/CFURL.h"
#include "driver/plugin/DriverInterface.h"
#include "driver/plugin/DriverUUIDs.h"
#include "toolbox/Clock.h"
#include "toolbox/Timer.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kResolution = 300;
constexpr uint32_t kStripLines = 64;
constexpr int kMostWarmUpCalls = 200;
constexpr UInt32 kRetryTicks = 30;

// The build tree the benchmark runs from: <build>/bench/bench_pipeline.
fs::path BuildDir() {
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? fs::path(std::string(exe, size_t(n))).parent_path().parent_path() : fs::path();
}

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

PlugInInterfaceTable* LoadDriver(const fs::path& build) {
    const std::string path =
        (build / "lib/twain/Quelmora 7100K.ds/Contents/Plugins/QVLR7731_Library.plugin").string();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.c_str()), CFIndex(path.size()),
        true);
    CFPlugInRef plugIn = CFPlugInCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    if (!plugIn)
        return nullptr;
    auto** instance = static_cast<IUnknownVTbl**>(CFPlugInInstanceCreate(
        kCFAllocatorDefault, fv::driver::DriverFactoryUUID(), fv::driver::DriverPlugInTypeUUID()));
    if (!instance)
        return nullptr;
    LPVOID out = nullptr;
    (*instance)->QueryInterface(instance, fv::driver::kDriverInterfaceUUIDBytes, &out);
    (*instance)->Release(instance);
    return out ? *static_cast<PlugInHeaderInterface*>(out) : nullptr;
}

// The scan parameters as the data source lays them out (host order, fixed offsets): the whole
// glass in 24-bit colour.
SCANPARAMETER FullGlassColour() {
    SCANPARAMETER p{};
    auto store = [&](size_t at, uint16_t v) { std::memcpy(p.bytes + at, &v, sizeof v); };
    store(0, kResolution);
    store(2, kResolution);
    store(8, fv::driver::kFlatbedWidth);
    store(10, fv::driver::kFlatbedHeight);
    p.bytes[16] = 4;  // colour
    p.bytes[18] = 24; // bits per pixel
    p.bytes[19] = 1;
    p.bytes[22] = 1;
    p.bytes[23] = 255;
    p.bytes[25] = 2;
    return p;
}

uint8_t Status(PlugInInterfaceTable* api) {
    uint8_t status = 0;
    api->GetScannerStatus(&status);
    return status;
}

// SetTPUMode until the lamp is ready, calling again half a second later as the data source
// does.
bool WarmUp(PlugInInterfaceTable* api) {
    tagTPUParameter mode{};
    for (int i = 0; i < kMostWarmUpCalls; ++i) {
        if (api->SetTPUMode(&mode))
            return true;
        const uint8_t s = Status(api);
        if (s != 164 && s != 150)
            return false;
        Delay(kRetryTicks, nullptr);
    }
    return false;
}

void FullGlassColourScan(benchmark::State& state) {
    fv::clock::UseSimulatedTime(0, 1000);
    setenv("FV_USB_BACKEND", "emulator", 1);
    const fs::path build = BuildDir();
    PlugInInterfaceTable* api = LoadDriver(build);
    const std::string transport = (build / "lib/QVLR7731/QVLR7731_Driver.bundle").string();
    if (!api || !api->FindScannerEx(transport.c_str()) || !api->InitializeDriver() ||
        !api->InitializeScanner()) {
        state.SkipWithError("the driver did not find the emulated scanner");
        return;
    }

    SCANPARAMETER parameter = FullGlassColour();
    const uint32_t lineBytes = uint32_t(fv::driver::kFlatbedWidth) * kResolution / 2400 * 3;
    const uint32_t lines = uint32_t(fv::driver::kFlatbedHeight) * kResolution / 2400;
    std::vector<uint8_t> strip(size_t(lineBytes) * kStripLines);
    const long before = PeakResidentKiB();
    uint64_t delivered = 0;

    for (auto _ : state) {
        if (!WarmUp(api) || !api->SetScanParameter(&parameter) || !api->StartScan()) {
            state.SkipWithError("the scan did not start");
            break;
        }
        uint32_t read = 0;
        while (read < lines) {
            const uint32_t n = std::min(kStripLines, lines - read);
            uint8_t done = 0;
            if (!api->ReadScan(&done, strip.data(), n * lineBytes) || !done)
                break;
            benchmark::DoNotOptimize(strip.data());
            read += n;
        }
        api->StopScan();
        if (read != lines) {
            state.SkipWithError("the scan ended early");
            break;
        }
        delivered += uint64_t(read) * lineBytes;
    }
    api->TerminateDriver();
    fv::clock::UseRealTime();

    state.SetBytesProcessed(int64_t(delivered));
    const long after = PeakResidentKiB();
    state.counters["peak_rss_MiB"] = double(after) / 1024.0;
    state.counters["peak_rss_growth_MiB"] = double(after - before) / 1024.0;
}

} // namespace

BENCHMARK(FullGlassColourScan)->Unit(benchmark::kMillisecond)->Iterations(2);
