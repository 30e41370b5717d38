// The backlight and fading corrections on 48-bit colour images of 20416 pixels a line (a
// 2400 dpi scan of the glass), one core. Bytes processed are the source bytes that go in.
// The backlight correction runs file to file with the scan thread's row budget of 80 KB (it
// reads the source twice and writes the destination once) and in memory; the fading
// correction runs line by line.
#include "makerlibs/FDMEND7731.h"
#include "makerlibs/Lufex7731.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr uint32_t kWidth = 20416;
constexpr uint32_t kRows = 600;
constexpr uint32_t kRowBytes = kWidth * 6;

// A dark subject in the middle third against a bright field, with a little texture.
std::vector<uint8_t> BacklitImage() {
    std::vector<uint8_t> image(size_t(kRowBytes) * kRows);
    for (uint32_t y = 0; y < kRows; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const bool subject = x > kWidth / 3 && x < 2 * kWidth / 3 && y > kRows / 4;
            const uint16_t v = uint16_t((subject ? 9000 : 52000) + (x * 7 + y * 13) % 2000);
            for (uint32_t c = 0; c < 3; ++c)
                std::memcpy(&image[size_t(y) * kRowBytes + (size_t(x) * 3 + c) * 2], &v, 2);
        }
    return image;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

LUFEX_IMAGE_INFO ImageInfo(uint16_t storage) {
    return LUFEX_IMAGE_INFO{uint16_t(kWidth), uint16_t(kRows), 0, 0, 0, 0,
                            storage,          kLufexColourRGB, 16};
}

void BM_BacklightFileToFile(benchmark::State& state) {
    char folder[] = "/tmp/fv-lufex-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string source = std::string(folder) + "/src",
                      destination = std::string(folder) + "/dst";
    if (!WriteFile(source, BacklitImage())) {
        state.SkipWithError("cannot write the source");
        return;
    }
    std::vector<uint64_t> work((LUFEX_WORK_SIZE() + 7) / 8);
    const LUFEX_IMAGE_INFO image = ImageInfo(kLufexInFile);
    const LUFEX_DATA src{source.c_str(), 0, kLufexInFile, 0};
    const LUFEX_DATA dst{destination.c_str(), 0, kLufexInFile, 0};
    for (auto _ : state) {
        LUFEX_Initialize(work.data(), kLufexKindFlatbed, 1, 0, "bench", &image, 0, nullptr);
        const int32_t err = LUFEX_Correction(work.data(), kLufexKindFlatbed, 1, 0, "bench", &src,
                                             &dst, &image, nullptr, nullptr, 80, 0, nullptr);
        LUFEX_Terminate(work.data());
        if (err != kLufexNoErr) {
            state.SkipWithError("correction failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRowBytes * kRows);
    unlink(source.c_str());
    unlink(destination.c_str());
    rmdir(folder);
}
BENCHMARK(BM_BacklightFileToFile)->Unit(benchmark::kMillisecond);

void BM_BacklightInMemory(benchmark::State& state) {
    const std::vector<uint8_t> original = BacklitImage();
    std::vector<uint8_t> pixels = original;
    std::vector<uint64_t> work((LUFEX_WORK_SIZE() + 7) / 8);
    const LUFEX_IMAGE_INFO image = ImageInfo(kLufexInMemory);
    const LUFEX_DATA data{pixels.data(), 0, kLufexInMemory, 0};
    for (auto _ : state) {
        state.PauseTiming();
        pixels = original;
        state.ResumeTiming();
        LUFEX_Initialize(work.data(), kLufexKindFlatbed, 1, 0, "bench", &image, 0, nullptr);
        LUFEX_Correction(work.data(), kLufexKindFlatbed, 1, 0, "bench", &data, &data, &image,
                         nullptr, nullptr, 500, 0, nullptr);
        LUFEX_Terminate(work.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRowBytes * kRows);
}
BENCHMARK(BM_BacklightInMemory)->Unit(benchmark::kMillisecond);

void BM_FadingLine(benchmark::State& state) {
    // The record comes from an analysis of a faded picture: lifted blacks, lowered whites.
    const uint32_t w = 256, h = 64;
    std::vector<uint8_t> small(size_t(w) * h * 6);
    for (uint32_t i = 0; i < w * h * 3; ++i) {
        const uint16_t v = uint16_t(12000 + (i * 40503u) % 38000);
        std::memcpy(&small[size_t(i) * 2], &v, 2);
    }
    std::vector<uint8_t> record(kGERCCRecordPairSize);
    const tagGERCC_REQUEST request{0, 0, 0};
    const tagGERCC_IMAGE_INFO info{w, h, w * 6, 0, 3, 16};
    if (GERCCInciry(nullptr, 0, "bench", &request, record.data(), 2, &info, small.data()) != 0) {
        state.SkipWithError("analysis failed");
        return;
    }
    const std::vector<uint8_t> image = BacklitImage();
    std::vector<uint8_t> out(kRowBytes);
    const tagGERCC_LINE_INFO line{kWidth, kRowBytes, 3, 16};
    uint32_t y = 0;
    for (auto _ : state) {
        GERCCExecute(record.data(), &line, image.data() + size_t(y) * kRowBytes, out.data());
        benchmark::DoNotOptimize(out.data());
        y = (y + 1) % kRows;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRowBytes);
}
BENCHMARK(BM_FadingLine);

} // namespace
