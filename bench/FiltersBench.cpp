// The image correction filters on a 10000 x 4000 RGB image, 8 and 16 bits per sample, one
// core, fed in bands of 32 lines. Bytes processed are the source bytes that go in. The unsharp
// mask is measured beside `vips sharpen` on the same image, run as a command on a temporary
// file in vips' own format with one worker thread.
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
constexpr uint32_t kPatterns = 4; // distinct bands cycled through the image

// A parameter file holding one module's shipped block, laid out by the scanner file's own
// generator.
std::vector<uint8_t> ShippedFile(uint32_t module, const std::vector<uint8_t>& sub) {
    fv::mkparams::ParamSubBlock block{module, {}, 0, fv::filters::kAusmShippedTimeStamp, sub};
    std::memcpy(block.productId.data(), fv::filters::kFilterProductId, block.productId.size());
    return fv::mkparams::BuildParamFile({block});
}

// Photograph-like content: shading, edges every 50 columns and sensor noise.
uint32_t Sample(uint32_t x, uint32_t y, uint32_t k, std::mt19937& rng) {
    const uint32_t base = (x / 50 % 2 ? 170 : 70) + (y % 200) / 4 + k * 5;
    return std::min<uint32_t>(255, base + rng() % 12);
}

std::vector<uint8_t> MakeBand(uint32_t band, int bits) {
    const uint32_t bytes = bits / 8;
    std::vector<uint8_t> data(size_t(kWidth) * 3 * bytes * kBand);
    std::mt19937 rng(band);
    for (uint32_t y = 0; y < kBand; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            for (uint32_t k = 0; k < 3; ++k) {
                const size_t i = (size_t(y) * kWidth + x) * 3 + k;
                const uint32_t v = Sample(x, band * kBand + y, k, rng);
                if (bits == 8) {
                    data[i] = uint8_t(v);
                } else {
                    const uint16_t w = uint16_t(v * 257 + rng() % 256);
                    std::memcpy(&data[2 * i], &w, 2);
                }
            }
    return data;
}

// The unsharp mask with the shipped row: reflective (sharpening only) or negative film
// (smoothing, then sharpening), at 600 dpi.
void UnsharpMask(benchmark::State& state) {
    const int bits = int(state.range(0));
    const uint8_t source = uint8_t(state.range(1));
    const uint32_t bpl = kWidth * 3 * uint32_t(bits / 8);
    const tagAUSM_IMAGE_INFO image{kWidth, bpl, kHeight, 600, 600, 3, uint8_t(bits)};
    const tagAUSM_PARAM request{source, 0, source, 0, 0, 1};
    const std::vector<uint8_t> file =
        ShippedFile(fv::filters::kModuleUnsharpMask, fv::filters::ShippedAusmParameters().Serialize());
    std::vector<std::vector<uint8_t>> bands;
    for (uint32_t i = 0; i < kPatterns; ++i)
        bands.push_back(MakeBand(i, bits));
    std::vector<uint8_t> in(size_t(bpl) * kBand), out(size_t(bpl) * kBand);
    for (auto _ : state) {
        if (AusmInit(file.data(), uint32_t(file.size()), fv::filters::kFilterProductId, &request,
                     &image, &image) != 0) {
            state.SkipWithError("AusmInit failed");
            break;
        }
        uint32_t fed = 0, produced = 0, band = 0;
        while (produced < kHeight) {
            tagAUSM_IMAGE_INFO info = image;
            info.lines = std::min(kBand, kHeight - fed);
            if (info.lines > 0)
                std::memcpy(in.data(), bands[band++ % kPatterns].data(), size_t(bpl) * info.lines);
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
    ->ArgsProduct({{8, 16}, {0, 1}})
    ->ArgNames({"bits", "film"})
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
    std::vector<std::vector<uint8_t>> bands;
    for (uint32_t i = 0; i < kPatterns; ++i)
        bands.push_back(MakeBand(i, bits));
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
                const auto& band = bands[fed / kBand % kPatterns];
                std::memcpy(line.input, band.data() + size_t(fed % kBand) * bpl, bpl);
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

// Software dust removal with the shipped rows at 600 dpi, level 2: the photo method
// (document class 0) and the text method (class 0x1000), in bands of 32 lines.
void DustRemoval(benchmark::State& state) {
    const int bits = int(state.range(0));
    const auto documentCode = uint16_t(state.range(1));
    const uint32_t bpl = kWidth * 3 * uint32_t(bits / 8);
    const std::vector<uint8_t> file = ShippedFile(
        fv::filters::kModuleSoftwareDust, fv::filters::ShippedDera2Parameters().Serialize());
    std::vector<std::vector<uint8_t>> bands;
    for (uint32_t i = 0; i < kPatterns; ++i)
        bands.push_back(MakeBand(i, bits));
    uint32_t height = 0;
    if (Dera2BandHeight(&height, 600, 600, 2, documentCode, fv::filters::kFilterProductId,
                        file.data(), uint32_t(file.size())) != 0) {
        state.SkipWithError("Dera2BandHeight failed");
        return;
    }
    std::vector<uint8_t> out(size_t(kBand + height) * bpl);
    for (auto _ : state) {
        for (uint32_t band = 0; band < kHeight / kBand; ++band) {
            const uint16_t flags = uint16_t((band == 0 ? kDera2FirstBand : 0) |
                                            (band + 1 == kHeight / kBand ? kDera2LastBand : 0));
            tagDERA2_IMAGE_INFO src{kWidth, bpl, kBand, 0, 0xFFFFFFFFu, 600, 600,
                                    uint16_t(3 * bits), flags};
            tagDERA2_IMAGE_INFO dest;
            if (Dera2Execute(&dest, out.data(), &src, bands[band % kPatterns].data(), 2,
                             documentCode, fv::filters::kFilterProductId, file.data(),
                             uint32_t(file.size())) != 0) {
                state.SkipWithError("Dera2Execute failed");
                break;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bpl * kHeight);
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
    std::vector<std::vector<uint8_t>> bands;
    for (uint32_t i = 0; i < kPatterns; ++i)
        bands.push_back(MakeBand(i, bits));
    tagMOIRE_IMAGE_INFO src{3, uint16_t(bits), kWidth, bpl, kBand, dpi, dpi, 1}, dest = src;
    const uint32_t size = MoireCalcDestImage(&dest, &src, reduction, reduction);
    std::vector<uint8_t> out(size + 20 * size_t(dest.bytesPerLine));
    for (auto _ : state) {
        for (uint32_t band = 0; band < kHeight / kBand; ++band) {
            tagMOIRE_IMAGE_INFO d = src;
            if (MoireExecute(&d, out.data(), &src, bands[band % kPatterns].data(), reduction,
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

// The same image through `vips sharpen` (default mask) with one worker thread, from and to
// vips' own uncompressed format in a temporary folder.
void VipsSharpen(benchmark::State& state) {
    const int bits = int(state.range(0));
    const auto dir = std::filesystem::temp_directory_path() /
                     ("filters-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto ppm = dir / "in.ppm", v = dir / "in.v", result = dir / "out.v";
    {
        std::ofstream f(ppm, std::ios::binary);
        f << "P6\n" << kWidth << " " << kHeight << "\n" << (bits == 8 ? 255 : 65535) << "\n";
        for (uint32_t y = 0; y < kHeight; y += kBand) {
            std::vector<uint8_t> band = MakeBand(y / kBand % kPatterns, bits);
            if (bits == 16) // the portable pixmap holds 16-bit samples big-endian
                for (size_t i = 0; i + 1 < band.size(); i += 2)
                    std::swap(band[i], band[i + 1]);
            f.write(reinterpret_cast<const char*>(band.data()), std::streamsize(band.size()));
        }
    }
    const std::string env = "VIPS_CONCURRENCY=1 ";
    if (std::system((env + "vips copy '" + ppm.string() + "' '" + v.string() + "'").c_str()) != 0) {
        state.SkipWithError("vips copy failed");
        std::filesystem::remove_all(dir);
        return;
    }
    const std::string command = env + "vips sharpen '" + v.string() + "' '" + result.string() + "'";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        const auto end = std::chrono::steady_clock::now();
        if (rc != 0) {
            state.SkipWithError("vips sharpen failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * 3 * (bits / 8) * kHeight);
    std::filesystem::remove_all(dir);
}
BENCHMARK(VipsSharpen)
    ->Arg(8)
    ->Arg(16)
    ->ArgName("bits")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace
