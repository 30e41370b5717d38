// The film-exposure library on a 35 mm negative frame: the live preview's case (a 75 dpi
// preview of the frame, every pixel) and a 2400 dpi frame read on the sampling grid. Bytes
// processed are the frame's source bytes.
#include "makerlibs/QXAM7731.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A negative frame of w x h pixels: an orange base, densities rising across the frame.
std::vector<uint16_t> NegativeFrame(uint32_t w, uint32_t h) {
    std::vector<uint16_t> px(size_t(w) * h * 3);
    const double base[3] = {52000, 30000, 14000};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < 3; ++c) {
                const double d = 0.1 + 1.2 * double((x * 7 + y * 3) % w) / w;
                px[(size_t(y) * w + x) * 3 + c] = uint16_t(base[c] * std::pow(10.0, -d));
            }
    return px;
}

void RunFrame(benchmark::State& state, uint32_t w, uint32_t h, uint8_t hq) {
    const std::vector<uint16_t> px = NegativeFrame(w, h);
    std::vector<uint16_t> a(kQXAMEntries * 3), b(kQXAMEntries * 3), ag(kQXAMAgWords, 4096);
    const QXAM_IMAGE_INFO info{0, 0, w, h, 3, 16, 75, 75, 1, 1, w * 6};
    const QXAM_SCAN_INFO scan{2400, 2400, 16, 3402, 2268};
    for (auto _ : state) {
        const int32_t err = DoAgFunc(px.data(), &info, ag.data(), a.data(), b.data(), &scan, 0,
                                     &hq, 100, 0, 0, 0);
        if (err != kQXAMNoErr) {
            state.SkipWithError("DoAgFunc failed");
            return;
        }
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(px.size() * 2));
}

// 36 x 24 mm at 75 dpi, every pixel (the live preview of a thumbnail).
void BM_ExposurePreviewFrame(benchmark::State& state) {
    RunFrame(state, 106, 71, 1);
}
BENCHMARK(BM_ExposurePreviewFrame);

// 36 x 24 mm at 2400 dpi, sampled.
void BM_ExposureFullFrameSampled(benchmark::State& state) {
    RunFrame(state, 3402, 2268, 0);
}
BENCHMARK(BM_ExposureFullFrameSampled)->Unit(benchmark::kMillisecond);

} // namespace
