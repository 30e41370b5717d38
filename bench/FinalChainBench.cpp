// The final chain on 2400 dpi scans of 48-bit colour (20416 pixels a line), one core, for the
// usual path: resampling to 600 dpi, soft masking, tone curves, 8-bit output and the unsharp
// mask. Bytes processed are the device's bytes that go in. The argument is the number of
// bands; resident memory after the run and the process's peak are reported as counters, so
// that runs of few and many bands show that memory does not grow with the image.
#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "imaging/filters/AusmParameterData.h"
#include "imaging/filters/GercGParameterData.h"
#include "imaging/filters/ParamFile.h"
#include "pipeline/imageops/UImage.h"
#include "pipeline/processing/CFinalChain.h"
#include "toolbox/Files.h"
#include "toolbox/Resources.h"
#include "tools/mkparams/ParamFileWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr uint32_t kWidth = 20416;
constexpr uint32_t kRowBytes = kWidth * 6;
constexpr uint32_t kPatternRows = 48;

std::string TwainFolder() {
    if (const char* twain = std::getenv("FV_TWAIN_DIR"))
        return twain;
    // The build tree's TWAIN folder, beside the benchmark's own folder.
    return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "lib" /
            "twain")
        .string();
}

std::vector<uint8_t> ShippedParamFile() {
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

// A controller, the framework's resources and a preferences folder with the parameter file,
// all in a private folder removed at exit.
class BenchEnvironment {
public:
    BenchEnvironment() {
        char pattern[] = "/tmp/fv-finalchain-XXXXXX";
        root_ = mkdtemp(pattern) ? pattern : "";
        setenv("HOME", root_.c_str(), 1);
        setenv("FV_LOCAL_PREFERENCES_DIR", (root_ + "/prefs").c_str(), 1);
        temp_ = root_ + "/temp";
        std::filesystem::create_directories(temp_);
        const std::string folder = root_ + "/prefs/Quelmora 7100K";
        std::filesystem::create_directories(folder);
        const auto file = ShippedParamFile();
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
        iop_ = std::make_unique<CIop>();
        UImage::Initialize();
    }
    ~BenchEnvironment() {
        UImage::Terminate();
        iop_.reset();
        if (res_ != kResFileNotOpened)
            CloseResFile(res_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::string& Temp() const { return temp_; }

private:
    std::string root_;
    std::string temp_;
    ResFileRefNum res_ = kResFileNotOpened;
    std::unique_ptr<CIop> iop_;
    StDisableErr silent_;
};

BenchEnvironment& Environment() {
    static BenchEnvironment env;
    return env;
}

// The device: a photograph-like pattern of rows, repeated.
class SyntheticScanner : public CFinalChainHost {
public:
    short GetImageData(unsigned long lines, unsigned char* buffer,
                       unsigned long rowBytes) override {
        static const std::vector<uint8_t> pattern = MakePattern();
        for (unsigned long i = 0; i < lines; ++i, ++mNext)
            std::memcpy(buffer + i * rowBytes,
                        pattern.data() + size_t(mNext % kPatternRows) * kRowBytes, rowBytes);
        return 0;
    }

private:
    static std::vector<uint8_t> MakePattern() {
        std::vector<uint8_t> pattern(size_t(kPatternRows) * kRowBytes);
        std::mt19937 rng(7);
        auto* s = reinterpret_cast<uint16_t*>(pattern.data());
        for (uint32_t y = 0; y < kPatternRows; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                for (uint32_t k = 0; k < 3; ++k)
                    *s++ = uint16_t(((x / 300 + y / 20) % 2 ? 42000 : 12000) + k * 3000 +
                                    (x % 600) * 20 + rng() % 1500);
        return pattern;
    }

    uint64_t mNext = 0;
};

struct ToneTables {
    std::vector<uint16_t> user, stad;
    SMasking masking{};
    ToneTables() : user(65536), stad(65536) {
        for (uint32_t v = 0; v < 65536; ++v) {
            user[v] = uint16_t(std::lround(std::pow(v / 65535.0, 1 / 1.8) * 65535));
            stad[v] = uint16_t(std::min<uint32_t>(65535, v + v / 16));
        }
        // A mild colour correction with small second-order terms.
        const int32_t rows[3][9] = {{9000, -600, -200, 40, -20, 0, 0, 10, 0},
                                    {-400, 8900, -300, 0, 30, -10, 0, 0, 10},
                                    {-100, -700, 9000, 0, 0, 20, 10, 0, 0}};
        masking.count = 9;
        std::memcpy(masking.m, rows, sizeof(rows));
    }
};

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void FinalChainUsualPath(benchmark::State& state) {
    BenchEnvironment& env = Environment();
    static const ToneTables tables;
    const uint32_t band = CFinalChain::CalcBandPixel(kRowBytes);
    const uint32_t height = uint32_t(state.range(0)) * band;

    SFinalChainSettings settings;
    settings.deviceName = fv::filters::kFilterProductId;
    settings.tempFolder = env.Temp();
    settings.row.softMasking = 1;
    settings.row.softGamma = 1;
    settings.softMasking = &tables.masking;
    for (int k = 0; k < 3; ++k) {
        settings.userGamma[k] = tables.user.data();
        settings.stadGamma[k] = tables.stad.data();
    }
    settings.unsharp = true;

    SImageInfo scanInfo{0, 2400, 2400, kWidth, height, 0, 0};
    CFinalChain::SetImageInfo(kClassColor, 48, scanInfo);
    SImageInfo outputInfo{0, 600, 600, kWidth / 4, height / 4, 0, 0};
    CFinalChain::SetImageInfo(kClassColor, 48, outputInfo);
    SImageInfo finalInfo = outputInfo;
    CFinalChain::SetImageInfo(kClassColor, 24, finalInfo);

    uint64_t delivered = 0;
    for (auto _ : state) {
        SyntheticScanner scanner;
        CFinalChain chain(scanner, settings);
        if (chain.Prepare(scanInfo, outputInfo, finalInfo) != 0) {
            state.SkipWithError("prepare failed");
            break;
        }
        const short err = chain.ProcessScan([&](const FImage& image) -> short {
            delivered += image.GetHeight();
            benchmark::DoNotOptimize(image.GetImage());
            return 0;
        });
        if (err != 0) {
            state.SkipWithError("scan failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * height * kRowBytes);
    state.counters["rows_out"] =
        double(delivered) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["rss_MiB"] = double(ResidentKiB()) / 1024.0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(FinalChainUsualPath)
    ->Arg(8)
    ->Arg(40)
    ->Arg(160)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
