// The image correction filters on a generated 10000 x 4000 RGB photograph, 8 and 16 bits per
// sample, one core, fed in bands of 32 lines. Bytes processed are the source bytes that go in.
// The unsharp mask is measured beside libvips in the same process, on the same pixels in
// memory, with one worker thread: vips_sharpen (its own unsharp mask, through its Lab space)
// and, like for like, a per-channel 3 x 3 integer vips_conv; the ratios are counters.
#include "GeneratedPhoto.h"
#include "Measure.h"
#include "VipsSupport.h"
#include "imaging/filters/Ausm.h"
#include "imaging/filters/AusmParameterData.h"
#include "imaging/filters/Dera2.h"
#include "imaging/filters/Dera2ParameterData.h"
#include "imaging/filters/GercG.h"
#include "imaging/filters/GercGParameterData.h"
#include "imaging/filters/Moire.h"
#include "imaging/filters/ParamFile.h"
#include "tools/mkparams/ParamFileWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>


namespace {

constexpr uint32_t kWidth = 10000;
constexpr uint32_t kHeight = 4000;
constexpr uint32_t kBand = 32;

// A parameter file holding one module's shipped block, laid out by the scanner file's own
// generator.
std::vector<uint8_t> ShippedFile(uint32_t module, const std::vector<uint8_t>& sub) {
    fv::mkparams::ParamSubBlock block{module, {}, 0, fv::filters::kAusmShippedTimeStamp, sub};
    std::memcpy(block.productId.data(), fv::filters::kFilterProductId, block.productId.size());
    return fv::mkparams::BuildParamFile({block});
}

// The generated photograph as bytes of `bits`, made once per depth.
const std::vector<uint8_t>& Image(int bits) {
    static std::vector<uint8_t> eight, sixteen;
    std::vector<uint8_t>& image = bits == 8 ? eight : sixteen;
    if (image.empty())
        image = fv::bench::Photo(kWidth, kHeight).Bytes(bits);
    return image;
}

// The unsharp mask with the shipped row: reflective (sharpening only) or negative film
// (smoothing, then sharpening), at 600 dpi (the disc) and 2400 dpi (the four-point rings).
void UnsharpMask(benchmark::State& state) {
    const int bits = int(state.range(0));
    const uint8_t source = uint8_t(state.range(1));
    const auto dpi = uint32_t(state.range(2));
    const uint32_t bpl = kWidth * 3 * uint32_t(bits / 8);
    const tagAUSM_IMAGE_INFO image{kWidth, bpl, kHeight, dpi, dpi, 3, uint8_t(bits)};
    const tagAUSM_PARAM request{source, 0, source, 0, 0, 1};
    const std::vector<uint8_t> file =
        ShippedFile(fv::filters::kModuleUnsharpMask, fv::filters::ShippedAusmParameters().Serialize());
    const std::vector<uint8_t>& photo = Image(bits);
    std::vector<uint8_t> in(size_t(bpl) * kBand), out(size_t(bpl) * kBand);
    for (auto _ : state) {
        if (AusmInit(file.data(), uint32_t(file.size()), fv::filters::kFilterProductId, &request,
                     &image, &image) != 0) {
            state.SkipWithError("AusmInit failed");
            break;
        }
        uint32_t fed = 0, produced = 0;
        while (produced < kHeight) {
            tagAUSM_IMAGE_INFO info = image;
            info.lines = std::min(kBand, kHeight - fed);
            if (info.lines > 0)
                std::memcpy(in.data(), photo.data() + size_t(fed) * bpl, size_t(bpl) * info.lines);
            fed += info.lines;
            if (AusmExec(in.data(), uint32_t(in.size()), &info, out.data(), uint32_t(out.size()),
                         &info) != 0) {
                state.SkipWithError("AusmExec failed");
                break;
            }
            produced += info.lines;
            benchmark::DoNotOptimize(out.data());
        }
        AusmEnd();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bpl * kHeight);
}
BENCHMARK(UnsharpMask)
    ->ArgsProduct({{8, 16}, {0, 1}, {600, 2400}})
    ->ArgNames({"bits", "film", "dpi"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Grain correction of a negative film scan with the shipped rows at 2400 dpi, levels 1 to 3,
// one line per call.
void GrainCorrection(benchmark::State& state) {
    const int bits = int(state.range(0));
    const auto level = uint16_t(state.range(1));
    const uint32_t bpl = kWidth * 3 * uint32_t(bits / 8);
    const tagGERCG_DOCUMENT_INFO document{1, 1, 0x3000};
    const tagGERCG_IMAGE_INFO image{kWidth, kHeight, 2400, 2400, 3, uint16_t(bits)};
    const std::vector<uint8_t> file =
        ShippedFile(fv::filters::kModuleGrain, fv::filters::ShippedGercGParameters().Serialize());
    const std::vector<uint8_t>& photo = Image(bits);
    std::vector<uint8_t> out(bpl);
    for (auto _ : state) {
        tagGERCG_LINE_INFO line;
        if (GercGInit(file.data(), uint32_t(file.size()), fv::filters::kFilterProductId,
                      &document, &image, level, &line) != 0) {
            state.SkipWithError("GercGInit failed");
            break;
        }
        line.output = out.data();
        uint32_t fed = 0, produced = 0;
        while (produced < kHeight) {
            if (line.input != nullptr) {
                std::memcpy(line.input, photo.data() + size_t(fed) * bpl, bpl);
                ++fed;
            }
            if (GercGLine(&line) != 0) {
                state.SkipWithError("GercGLine failed");
                break;
            }
            produced += line.outputFlag;
            benchmark::DoNotOptimize(out.data());
        }
        GercGEnd();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bpl * kHeight);
}
BENCHMARK(GrainCorrection)
    ->ArgsProduct({{8, 16}, {0, 2}})
    ->ArgNames({"bits", "level"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The photograph as a scan of a dusty print: 6000 specks of 2 to 5 pixels across at 600 dpi
// (80 to 200 µm, the sizes the levels aim at), most dark (dust shadows), some bright (lint),
// at fixed random places. The filter pays for every speck it finds, so a clean image would
// understate its cost.
const std::vector<uint8_t>& DustyImage(int bits) {
    static std::vector<uint8_t> eight, sixteen;
    std::vector<uint8_t>& image = bits == 8 ? eight : sixteen;
    if (!image.empty())
        return image;
    image = Image(bits);
    const size_t bytes = size_t(bits / 8);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 6000; ++i) {
        const double cx = 8 + unit(rng) * (kWidth - 16), cy = 8 + unit(rng) * (kHeight - 16);
        const double radius = 1.0 + 1.5 * unit(rng);
        const bool dark = unit(rng) < 0.8;
        const double level = dark ? 0.05 + 0.15 * unit(rng) : 0.85 + 0.15 * unit(rng);
        for (int y = int(cy - radius); y <= int(cy + radius); ++y)
            for (int x = int(cx - radius); x <= int(cx + radius); ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius)
                    continue;
                for (size_t k = 0; k < 3; ++k) {
                    uint8_t* at = image.data() + ((size_t(y) * kWidth + size_t(x)) * 3 + k) * bytes;
                    const uint16_t v = uint16_t(level * (bytes == 1 ? 255 : 65535));
                    if (bytes == 1)
                        *at = uint8_t(v);
                    else
                        std::memcpy(at, &v, 2);
                }
            }
    }
    return image;
}

// Software dust removal with the shipped rows at 600 dpi, level 2: the photo method
// (document class 0) and the text method (class 0x1000), in bands of 32 lines, on the dusty
// photograph. Counter: the share of samples the filter changed (it must find the specks).
void DustRemoval(benchmark::State& state) {
    const int bits = int(state.range(0));
    const auto documentCode = uint16_t(state.range(1));
    const uint32_t bpl = kWidth * 3 * uint32_t(bits / 8);
    const std::vector<uint8_t> file = ShippedFile(
        fv::filters::kModuleSoftwareDust, fv::filters::ShippedDera2Parameters().Serialize());
    const std::vector<uint8_t>& photo = DustyImage(bits);
    uint32_t height = 0;
    if (Dera2BandHeight(&height, 600, 600, 2, documentCode, fv::filters::kFilterProductId,
                        file.data(), uint32_t(file.size())) != 0) {
        state.SkipWithError("Dera2BandHeight failed");
        return;
    }
    std::vector<uint8_t> out(size_t(kBand + height) * bpl);
    uint64_t changed = 0;
    for (auto _ : state) {
        changed = 0;
        for (uint32_t band = 0; band < kHeight / kBand; ++band) {
            const uint16_t flags = uint16_t((band == 0 ? kDera2FirstBand : 0) |
                                            (band + 1 == kHeight / kBand ? kDera2LastBand : 0));
            tagDERA2_IMAGE_INFO src{kWidth, bpl, kBand, 0, 0xFFFFFFFFu, 600, 600,
                                    uint16_t(3 * bits), flags};
            tagDERA2_IMAGE_INFO dest;
            if (Dera2Execute(&dest, out.data(), &src,
                             photo.data() + size_t(band) * kBand * bpl, 2,
                             documentCode, fv::filters::kFilterProductId, file.data(),
                             uint32_t(file.size())) != 0) {
                state.SkipWithError("Dera2Execute failed");
                break;
            }
            benchmark::DoNotOptimize(out.data());
            state.PauseTiming();
            const uint8_t* before = photo.data() + size_t(dest.yOrigin) * bpl;
            for (size_t i = 0; i < size_t(dest.lines) * bpl; ++i)
                changed += out[i] != before[i] ? 1 : 0;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bpl * kHeight);
    state.counters["changed_share"] = double(changed) / (double(bpl) * kHeight);
}
BENCHMARK(DustRemoval)
    ->ArgsProduct({{8, 16}, {0x0000, 0x1000}})
    ->ArgNames({"bits", "document"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Moire removal by table row: 1200 dpi (pattern 13), 600 dpi (pattern 0), 600 dpi reduced
// 2 x 2 (pattern 1), in bands of 32 lines.
void Descreen(benchmark::State& state) {
    const int bits = int(state.range(0));
    const uint32_t dpi = uint32_t(state.range(1));
    const auto reduction = uint16_t(state.range(2));
    const uint32_t bpl = kWidth * 3 * uint32_t(bits / 8);
    const std::vector<uint8_t>& photo = Image(bits);
    tagMOIRE_IMAGE_INFO src{3, uint16_t(bits), kWidth, bpl, kBand, dpi, dpi, 1}, dest = src;
    const uint32_t size = MoireCalcDestImage(&dest, &src, reduction, reduction);
    std::vector<uint8_t> out(size + 20 * size_t(dest.bytesPerLine));
    for (auto _ : state) {
        for (uint32_t band = 0; band < kHeight / kBand; ++band) {
            tagMOIRE_IMAGE_INFO d = src;
            if (MoireExecute(&d, out.data(), &src,
                             photo.data() + size_t(band) * kBand * bpl, reduction,
                             reduction, band == 0, band + 1 == kHeight / kBand,
                             fv::filters::kFilterProductId) != 0) {
                state.SkipWithError("MoireExecute failed");
                break;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    MoireCancel();
    state.SetBytesProcessed(int64_t(state.iterations()) * bpl * kHeight);
}
BENCHMARK(Descreen)
    ->Args({8, 1200, 1})
    ->Args({8, 600, 1})
    ->Args({8, 600, 2})
    ->Args({16, 1200, 1})
    ->Args({16, 600, 1})
    ->Args({16, 600, 2})
    ->ArgNames({"bits", "dpi", "reduction"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

#ifdef FV_BENCH_LIBVIPS
// The process's CPU seconds (every thread, libvips' worker included) of one pass of `run`:
// on a shared machine a far steadier measure than the wall clock.
template <class Run>
double Seconds(Run&& run) {
    const double start = fv::bench::ProcessCpuSeconds();
    run();
    return fv::bench::ProcessCpuSeconds() - start;
}

using fv::bench::Materialise;

// The shipped unsharp mask (reflective) and libvips on the same pixels in memory, one thread
// each, in one run: vips_sharpen with its defaults, and a per-channel 3 x 3 integer
// convolution (a sharpening kernel of sum 1, cast back to the samples' depth) as the like for
// like. Counters: the CPU seconds of each and the ratios ours / theirs (below 1: ours is
// faster); the time shown is ours.
void UnsharpMaskBesideLibvips(benchmark::State& state) {
    const int bits = int(state.range(0));
    if (!fv::bench::StartVips()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const std::vector<uint8_t>& photo = Image(bits);
    const uint32_t bpl = kWidth * 3 * uint32_t(bits / 8);
    const VipsBandFormat format = bits == 8 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_USHORT;
    VipsImage* wrapped = vips_image_new_from_memory(photo.data(), photo.size(), int(kWidth),
                                                    int(kHeight), 3, format);
    VipsImage* in = nullptr;
    if (!wrapped || vips_copy(wrapped, &in, "interpretation",
                              bits == 8 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_RGB16,
                              nullptr) != 0) {
        state.SkipWithError("the image cannot be handed to libvips");
        if (wrapped)
            g_object_unref(wrapped);
        return;
    }
    VipsImage* mask = vips_image_new_matrixv(3, 3, -1.0, -1.0, -1.0, -1.0, 16.0, -1.0, -1.0, -1.0,
                                             -1.0);
    vips_image_set_double(mask, "scale", 8.0);

    const tagAUSM_IMAGE_INFO info{kWidth, bpl, kHeight, 600, 600, 3, uint8_t(bits)};
    const tagAUSM_PARAM request{0, 0, 0, 0, 0, 1};
    const std::vector<uint8_t> file =
        ShippedFile(fv::filters::kModuleUnsharpMask, fv::filters::ShippedAusmParameters().Serialize());
    std::vector<uint8_t> out(size_t(bpl) * kBand);
    double ours = 0, sharpen = 0, conv = 0;
    bool failed = false;
    for (auto _ : state) {
        const double oursThisTime = Seconds([&] {
            if (AusmInit(file.data(), uint32_t(file.size()), fv::filters::kFilterProductId,
                         &request, &info, &info) != 0) {
                failed = true;
                return;
            }
            uint32_t fed = 0, produced = 0;
            std::vector<uint8_t> in(size_t(bpl) * kBand);
            while (produced < kHeight && !failed) {
                tagAUSM_IMAGE_INFO band = info;
                band.lines = std::min(kBand, kHeight - fed);
                if (band.lines > 0)
                    std::memcpy(in.data(), photo.data() + size_t(fed) * bpl,
                                size_t(bpl) * band.lines);
                fed += band.lines;
                failed = AusmExec(in.data(), uint32_t(in.size()), &band, out.data(),
                                  uint32_t(out.size()), &band) != 0;
                produced += band.lines;
                benchmark::DoNotOptimize(out.data());
            }
            AusmEnd();
        });
        ours += oursThisTime;
        sharpen += Seconds([&] {
            VipsImage* sharpened = nullptr;
            failed |= vips_sharpen(in, &sharpened, nullptr) != 0 || !Materialise(sharpened);
            if (sharpened)
                g_object_unref(sharpened);
        });
        conv += Seconds([&] {
            VipsImage* convolved = nullptr;
            VipsImage* cast = nullptr;
            failed |= vips_conv(in, &convolved, mask, "precision", VIPS_PRECISION_INTEGER,
                                nullptr) != 0 ||
                      vips_cast(convolved, &cast, format, nullptr) != 0 || !Materialise(cast);
            if (cast)
                g_object_unref(cast);
            if (convolved)
                g_object_unref(convolved);
        });
        if (failed) {
            state.SkipWithError("a pass failed");
            break;
        }
        state.SetIterationTime(oursThisTime);
    }
    g_object_unref(mask);
    g_object_unref(in);
    g_object_unref(wrapped);
    const double n = double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * bpl * kHeight);
    state.counters["ours_cpu_s"] = ours / n;
    state.counters["vips_sharpen_cpu_s"] = sharpen / n;
    state.counters["vips_conv3x3_cpu_s"] = conv / n;
    state.counters["ratio_sharpen"] = sharpen > 0 ? ours / sharpen : 0;
    state.counters["ratio_conv3x3"] = conv > 0 ? ours / conv : 0;
}
BENCHMARK(UnsharpMaskBesideLibvips)
    ->Arg(8)
    ->Arg(16)
    ->ArgName("bits")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
#endif

} // namespace
