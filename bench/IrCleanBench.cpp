// The infrared dust removal on a 35 mm frame at 2400 dpi: 3300 x 2200 pixels of 16-bit RGB
// with its 8-bit infrared twin, under the 20 MiB budget the data source gives at 2400 dpi.
// Reports the run time (the library runs on one core) and the growth of the peak resident
// memory during the run (the frame is written to disk row by row beforehand, so the peak is
// the library's).
//
// Then the same frame as a user gets it: fvscan scanning frame 1 of the emulated negative strip
// at 2400 dpi through the data source, with and without infrared cleaning (the film preview,
// the frame search, the visible and infrared scans, the library, the final chain and the TIFF
// file). The scanner runs on simulated time, so the wall time is the software's own (the
// emulator's work included) and the simulated time is what the scanner itself would take; the
// software's share is the one over the sum. The peak is the process's resident high-water mark
// above what was resident before the scan (the goal: the library's budget plus 64 MiB).
//
// Figures (release build, the machine under a load of about 30 on 8 cores, two runs): plain
// cpu_s 1.40-1.60, cleaned cpu_s 2.11-2.14 (2.25 last measured), peak growth 25 MiB plain and
// 21 MiB cleaned against the goal of 84. Frames asked for below the cleaning scan's resolution
// are reduced in linear light before the tone curve; a 2400 dpi frame is not reduced, and its
// path is the same.
#include "Measure.h"
#include "Scan.h"
#include "emulator/EmulatorBus.h"
#include "irclean/Dera1.h"
#include "toolbox/Clock.h"
#include "irclean/IrParameterData.h"
#include "tools/mkparams/ParamFileWriter.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 3300;
constexpr uint32_t kHeight = 2200;
constexpr uint32_t kDpi = 2400;
constexpr uint32_t kVisPos = 6000;
constexpr uint32_t kBudget = 0x1400000;

struct Speck {
    double x, y, r;
};

long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

uint8_t Quiet(uint8_t) {
    return 0;
}

class Frame {
public:
    Frame() {
        dir_ = std::filesystem::temp_directory_path() / ("irbench" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> ux(40, kWidth - 40), uy(40, kHeight - 40), ur(2, 7);
        for (int i = 0; i < 80; ++i)
            specks_.push_back({ux(rng), uy(rng), ur(rng)});
        for (int i = 0; i < 3; ++i) { // scratches as rows of small specks
            double x = ux(rng), y = uy(rng);
            for (int k = 0; k < 300 && y < kHeight - 40; ++k, y += 1.5, x += 0.3)
                specks_.push_back({x, y, 1.2});
        }
        vis_ = Info(kWidth, 3, 16, kVisPos);
        ir_ = Info(kWidth + 240, 1, 8, kVisPos - 120);
        WriteFiles();
        auto sub = fv::irclean::IrParameterSubBlocks().front();
        params_ = fv::mkparams::BuildParamFile(
            {{sub.moduleId, sub.productId, sub.deviceOption, sub.timeStamp, sub.bytes}});
    }
    ~Frame() { std::filesystem::remove_all(dir_); }

    void Restore() const {
        std::filesystem::copy_file(dir_ / "pristine", dir_ / "vis",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    uint8_t Run() const {
        FSSpec vis{}, ir{};
        fv::files::PathToSpec((dir_ / "vis").string(), vis);
        fv::files::PathToSpec((dir_ / "ir").string(), ir);
        return Dera1Execute(&vis, &vis_, &ir, &ir_, kBudget, params_.data(),
                            uint32_t(params_.size()), fv::irclean::kIrProductId, 1, 10, &Quiet);
    }

private:
    static tagDERA1_IMAGE_INFO Info(uint32_t width, uint8_t channels, uint8_t bits, uint32_t pos) {
        tagDERA1_IMAGE_INFO i{};
        i.dwWidth = width;
        i.dwHeight = kHeight;
        i.dwResX = i.dwResY = kDpi;
        i.dwRowBytes = width * channels * bits / 8;
        i.dwPosX = pos;
        i.cChannels = channels;
        i.cBits = bits;
        i.cInterleaved = 1;
        return i;
    }
    bool Dust(double x, double y) const {
        for (const Speck& s : specks_)
            if (std::fabs(x - s.x) <= s.r && std::fabs(y - s.y) <= s.r &&
                std::hypot(x - s.x, y - s.y) <= s.r)
                return true;
        return false;
    }
    void WriteFiles() const {
        std::FILE* vis = std::fopen((dir_ / "pristine").c_str(), "wb");
        std::FILE* ir = std::fopen((dir_ / "ir").c_str(), "wb");
        std::vector<uint8_t> row(vis_.dwRowBytes), irRow(ir_.dwRowBytes);
        std::vector<std::vector<uint32_t>> near(kHeight);
        for (uint32_t i = 0; i < specks_.size(); ++i)
            for (int y = int(specks_[i].y - specks_[i].r) - 2;
                 y <= int(specks_[i].y + specks_[i].r) + 2; ++y)
                if (y >= 0 && y < int(kHeight))
                    near[y].push_back(i);
        for (uint32_t y = 0; y < kHeight; ++y) {
            auto dusty = [&](double x, double yy) {
                for (uint32_t i : near[y])
                    if (std::hypot(x - specks_[i].x, yy - specks_[i].y) <= specks_[i].r)
                        return true;
                return false;
            };
            for (uint32_t x = 0; x < kWidth; ++x)
                for (uint32_t k = 0; k < 3; ++k) {
                    double v = 120 + 60 * std::sin(x / 90.0 + k) * std::cos(y / 70.0) +
                               20 * std::sin(x / 3.0);
                    uint32_t s = dusty(x, y) ? 25 * 257 : uint32_t(std::clamp(v, 0.0, 255.0) * 257);
                    row[6 * x + 2 * k] = uint8_t(s);
                    row[6 * x + 2 * k + 1] = uint8_t(s >> 8);
                }
            for (uint32_t x = 0; x < ir_.dwWidth; ++x)
                irRow[x] = dusty(double(x) - 120 + 2, y) ? 40 : uint8_t(200 + (x * 7 + y) % 3);
            std::fwrite(row.data(), 1, row.size(), vis);
            std::fwrite(irRow.data(), 1, irRow.size(), ir);
        }
        std::fclose(vis);
        std::fclose(ir);
    }

    std::filesystem::path dir_;
    std::vector<Speck> specks_;
    tagDERA1_IMAGE_INFO vis_{}, ir_{};
    std::vector<uint8_t> params_;
};

void IrClean35mmFrame2400(benchmark::State& state) {
    const Frame frame;
    long grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        frame.Restore();
        const long before = PeakKiB();
        state.ResumeTiming();
        const uint8_t rc = frame.Run();
        state.PauseTiming();
        grown = std::max(grown, PeakKiB() - before);
        state.ResumeTiming();
        if (rc != 0) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    state.counters["peak_rss_growth_MiB"] = double(grown) / 1024.0;
    state.counters["budget_MiB"] = double(kBudget) / (1 << 20);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 6);
}
BENCHMARK(IrClean35mmFrame2400)->Unit(benchmark::kMillisecond)->Iterations(3);

// One environment variable for the object's life.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The data source as a user has it installed, in a home of the benchmark's own: the driver's
// data and the scanner's profiles from the build, the emulated scanner with its film adapter
// and dusty negative strip, temporary files in the home.
class InstalledSource {
public:
    InstalledSource()
        : home_(std::filesystem::temp_directory_path() / ("irsource" + std::to_string(getpid()))),
          homeVar_("HOME", home_.string()), runtimeVar_("XDG_RUNTIME_DIR", home_.string()),
          prefsVar_("FV_LOCAL_PREFERENCES_DIR", (home_ / "local-prefs").string()),
          profilesVar_("FV_LOCAL_PROFILES_DIR", (home_ / "profiles").string()),
          tmpVar_("TMPDIR", (home_ / "tmp").string()), backendVar_("FV_USB_BACKEND", "emulator"),
          twainVar_("FV_TWAIN_DIR", FV_BENCH_TWAIN_DIR), dsmVar_("FV_TWAIN_DSM", FV_BENCH_DSM),
          adapterVar_("FV_EMULATOR_ADAPTER", "attached"), dustVar_("FV_EMULATOR_DUST", "visible") {
        namespace fs = std::filesystem;
        const char* driver = "Quelmora 7100K";
        fs::create_directories(home_ / "local-prefs" / driver);
        fs::copy(fs::path(FV_BENCH_DRIVER_DATA) / driver, home_ / "local-prefs" / driver);
        fs::create_directories(home_ / "profiles");
        fs::create_directories(home_ / "tmp");
        for (const char* kind : {"Reflective", "Negative", "Positive"}) {
            const std::string name = std::string(driver) + " " + kind + ".icc";
            fs::copy_file(fs::path(FV_BENCH_PROFILES) / name, home_ / "profiles" / name);
        }
        unsetenv("XDG_CONFIG_HOME");
    }
    ~InstalledSource() { std::filesystem::remove_all(home_); }
    const std::filesystem::path& Home() const { return home_; }

private:
    std::filesystem::path home_;
    ScopedVariable homeVar_, runtimeVar_, prefsVar_, profilesVar_, tmpVar_, backendVar_,
        twainVar_, dsmVar_, adapterVar_, dustVar_;
};

// fvscan's whole scan of frame 1 at 2400 dpi; argument 1 cleans it with the infrared.
void FilmFrame2400ThroughTheSource(benchmark::State& state) {
    const bool clean = state.range(0) != 0;
    const InstalledSource installed;
    const fv::clock::ScopedSimulatedTime time;
    const std::string output = (installed.Home() / "frame.tiff").string();
    std::vector<std::string> args{"--source", "negative", "--frame", "1", "--resolution", "2400",
                                  "--no-color-matching", "-o", output};
    if (clean)
        args.insert(args.begin(), "--ir-clean");
    std::FILE* messages = std::tmpfile();
    auto scan = [&] {
        fv::emulator::EmulatorBus::Instance().Plug();
        return fv::scan::RunCommand(args, fv::scan::ScanEnvironment{messages, messages});
    };
    // The first session calibrates the adapter and keeps the results: the measured ones use
    // them, as a user's later scans do.
    if (scan() != fv::scan::ExitCode::kSuccess) {
        state.SkipWithError("the first scan failed");
        std::fclose(messages);
        return;
    }
    double wall = 0, cpu = 0, scanner = 0;
    long peak = 0;
    for (auto _ : state) {
        std::filesystem::remove(output);
        fv::bench::ResetPeak();
        const long before = fv::bench::StatusKiB("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = fv::bench::ProcessCpuSeconds();
        const uint64_t simulatedStart = fv::clock::NowMicros();
        const fv::scan::ExitCode code = scan();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        wall += seconds;
        cpu += fv::bench::ProcessCpuSeconds() - cpuStart;
        scanner += double(fv::clock::NowMicros() - simulatedStart) / 1e6;
        peak = std::max(peak, fv::bench::StatusKiB("VmHWM:") - before);
        if (code != fv::scan::ExitCode::kSuccess) {
            state.SkipWithError("the scan failed");
            break;
        }
    }
    std::fclose(messages);
    // The frame delivered: 24 x 36 mm at 2400 dpi is about 2268 x 3402 pixels.
    if (TIFF* tiff = TIFFOpen(output.c_str(), "r")) {
        uint32_t width = 0, length = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
        TIFFClose(tiff);
        state.counters["width"] = width;
        state.counters["length"] = length;
    }
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["wall_s"] = wall / n;
    state.counters["cpu_s"] = cpu / n;
    state.counters["scanner_s"] = scanner / n;
    state.counters["software_share"] = wall / std::max(1e-9, wall + scanner);
    state.counters["peak_growth_MiB"] = double(peak) / 1024.0;
    state.counters["goal_MiB"] = clean ? double(kBudget) / (1 << 20) + 64 : 0;
}
BENCHMARK(FilmFrame2400ThroughTheSource)
    ->ArgName("ir_clean")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

} // namespace
