// The final chain on 2400 dpi scans of 48-bit colour (20416 pixels a line) of a generated
// photograph, one core, for the usual path: resampling to 600 dpi, soft masking, tone curves,
// 8-bit output and the unsharp mask. Bytes processed are the device's bytes that go in. The
// argument is the number of bands. The resident high-water mark is reset before each size's
// run, so that its peak (above what was resident before it) is that size's own: runs of few
// and many bands show whether memory grows with the image.
//
// Beside it, the same steps through libvips in the same process on the same pixels in memory
// with one thread: vips_shrink (4 x 4), vips_recomb (the masking's first-order terms),
// vips_maplut (the tone curve) to 8 bits and a 3 x 3 vips_conv; the ratio is a counter.
#include "GeneratedPhoto.h"
#include "Measure.h"
#include "VipsSupport.h"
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

#include <unistd.h>


namespace {

constexpr uint32_t kWidth = 20416;
constexpr uint32_t kRowBytes = kWidth * 6;
// The largest scan of the runs: 160 bands of the chain's band height.
constexpr uint32_t kMostBands = 160;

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

uint32_t BandRows() {
    return CFinalChain::CalcBandPixel(kRowBytes);
}

// The generated photograph the device scans, as tall as the largest run.
const fv::bench::GeneratedPhoto& Scene() {
    return fv::bench::Photo(kWidth, kMostBands * BandRows());
}

// The device: the photograph's rows from the top, 48 bits a pixel.
class PhotoScanner : public CFinalChainHost {
public:
    short GetImageData(unsigned long lines, unsigned char* buffer,
                       unsigned long rowBytes) override {
        const fv::bench::GeneratedPhoto& photo = Scene();
        for (unsigned long i = 0; i < lines; ++i, ++mNext)
            std::memcpy(buffer + i * rowBytes,
                        photo.samples.data() + size_t(mNext % photo.height) * kWidth * 3,
                        std::min<unsigned long>(rowBytes, kRowBytes));
        return 0;
    }

private:
    uint64_t mNext = 0;
};

using fv::bench::ProcessCpuSeconds;
using fv::bench::ResetPeak;
using fv::bench::StatusKiB;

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

const ToneTables& Tables() {
    static const ToneTables tables;
    return tables;
}

// The usual path's settings.
SFinalChainSettings UsualSettings(BenchEnvironment& env) {
    const ToneTables& tables = Tables();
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
    return settings;
}

// One scan of `height` rows through the chain: 0, or the step that failed; `delivered` counts
// the rows out.
const char* RunChain(const SFinalChainSettings& settings, uint32_t height, uint64_t& delivered) {
    SImageInfo scanInfo{0, 2400, 2400, kWidth, height, 0, 0};
    CFinalChain::SetImageInfo(kClassColor, 48, scanInfo);
    SImageInfo outputInfo{0, 600, 600, kWidth / 4, height / 4, 0, 0};
    CFinalChain::SetImageInfo(kClassColor, 48, outputInfo);
    SImageInfo finalInfo = outputInfo;
    CFinalChain::SetImageInfo(kClassColor, 24, finalInfo);
    PhotoScanner scanner;
    CFinalChain chain(scanner, settings);
    if (chain.Prepare(scanInfo, outputInfo, finalInfo) != 0)
        return "prepare failed";
    const short err = chain.ProcessScan([&](const FImage& image) -> short {
        delivered += image.GetHeight();
        benchmark::DoNotOptimize(image.GetImage());
        return 0;
    });
    return err != 0 ? "scan failed" : nullptr;
}

void FinalChainUsualPath(benchmark::State& state) {
    BenchEnvironment& env = Environment();
    const SFinalChainSettings settings = UsualSettings(env);
    const uint32_t height = uint32_t(state.range(0)) * BandRows();

    Scene(); // made before the peak is reset
    ResetPeak();
    const long before = StatusKiB("VmHWM:");
    uint64_t delivered = 0;
    for (auto _ : state) {
        if (const char* failed = RunChain(settings, height, delivered)) {
            state.SkipWithError(failed);
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * height * kRowBytes);
    state.counters["rows_out"] =
        double(delivered) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["rss_MiB"] = double(StatusKiB("VmRSS:")) / 1024.0;
    // This size's own peak, above what was resident before its run.
    state.counters["peak_MiB"] = double(StatusKiB("VmHWM:") - before) / 1024.0;
}
BENCHMARK(FinalChainUsualPath)
    ->Arg(8)
    ->Arg(40)
    ->Arg(160)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef FV_BENCH_LIBVIPS
using fv::bench::Materialise;

// The images of one libvips pipeline, released at the end of the scope.
struct VipsImages {
    std::vector<VipsImage*> made;
    VipsImage** Next() {
        made.push_back(nullptr);
        return &made.back();
    }
    ~VipsImages() {
        for (VipsImage* image : made)
            if (image)
                g_object_unref(image);
    }
};

// The usual path's steps through libvips, one thread, on the same 40 bands of the photograph
// in memory: shrink 4 x 4, the masking's first-order terms as a 3 x 3 recombination, the tone
// curve as a look-up table to 8 bits, a 3 x 3 sharpening convolution. Counters: the CPU
// seconds (every thread) of each and ours / theirs (below 1: ours is faster); the time shown
// is ours.
void FinalChainBesideLibvips(benchmark::State& state) {
    if (!fv::bench::StartVips()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const ToneTables& tables = Tables();
    BenchEnvironment& env = Environment();
    const SFinalChainSettings settings = UsualSettings(env);
    const uint32_t height = uint32_t(state.range(0)) * BandRows();
    const fv::bench::GeneratedPhoto& photo = Scene();

    // The tone curve (user over automatic) to 8 bits, as a one-row table.
    std::vector<uint8_t> curve(65536);
    for (uint32_t v = 0; v < 65536; ++v)
        curve[v] = uint8_t(tables.user[tables.stad[v]] >> 8);
    double ours = 0, theirs = 0;
    uint64_t delivered = 0;
    for (auto _ : state) {
        double start = ProcessCpuSeconds();
        if (const char* failed = RunChain(settings, height, delivered)) {
            state.SkipWithError(failed);
            break;
        }
        const double oursThisTime = ProcessCpuSeconds() - start;
        ours += oursThisTime;

        start = ProcessCpuSeconds();
        VipsImages v;
        VipsImage* in = vips_image_new_from_memory(photo.samples.data(),
                                                   size_t(height) * kWidth * 3 * 2, int(kWidth),
                                                   int(height), 3, VIPS_FORMAT_USHORT);
        v.made.push_back(in);
        VipsImage* matrix = vips_image_new_matrix(3, 3);
        v.made.push_back(matrix);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                *VIPS_MATRIX(matrix, c, r) = tables.masking.m[r][c] / 8192.0;
        VipsImage* lut = vips_image_new_from_memory(curve.data(), curve.size(), 65536, 1, 1,
                                                    VIPS_FORMAT_UCHAR);
        v.made.push_back(lut);
        VipsImage* mask = vips_image_new_matrixv(3, 3, -1.0, -1.0, -1.0, -1.0, 16.0, -1.0, -1.0,
                                                 -1.0, -1.0);
        v.made.push_back(mask);
        vips_image_set_double(mask, "scale", 8.0);
        VipsImage **shrunk = v.Next(), **recombined = v.Next(), **wide = v.Next(),
                  **toned = v.Next(), **sharpened = v.Next(), **out = v.Next();
        const bool ok =
            in && vips_shrink(in, shrunk, 4.0, 4.0, nullptr) == 0 &&
            vips_recomb(*shrunk, recombined, matrix, nullptr) == 0 &&
            vips_cast(*recombined, wide, VIPS_FORMAT_USHORT, nullptr) == 0 &&
            vips_maplut(*wide, toned, lut, nullptr) == 0 &&
            vips_conv(*toned, sharpened, mask, "precision", VIPS_PRECISION_INTEGER, nullptr) == 0 &&
            vips_cast(*sharpened, out, VIPS_FORMAT_UCHAR, nullptr) == 0 && Materialise(*out);
        theirs += ProcessCpuSeconds() - start;
        if (!ok) {
            state.SkipWithError("the libvips pipeline failed");
            break;
        }
        state.SetIterationTime(oursThisTime);
    }
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * height * kRowBytes);
    state.counters["ours_cpu_s"] = ours / n;
    state.counters["vips_cpu_s"] = theirs / n;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(FinalChainBesideLibvips)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
#endif

} // namespace
