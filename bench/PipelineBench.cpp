// The final-scan path's streaming steps on 2400 dpi lines: 20416 pixels of 16-bit RGB.
// Bytes processed are the source bytes that go in.
#include "pipeline/processing/CFilter.h"
#include "pipeline/processing/kImgZoom.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kWidth = 20416;
constexpr uint32_t kLineBytes = kWidth * 6;
constexpr uint32_t kBand = 64; // source lines per resampler stream

// A fixed seed gives the same noise in every run, so timings compare; the cast keeps the low 16
// bits of each number.
std::vector<uint16_t> MakeLine(uint32_t seed) {
    std::vector<uint16_t> line(size_t(kWidth) * 3);
    std::mt19937 rng(seed);
    for (auto& s : line)
        s = uint16_t(rng());
    return line;
}

// Resamples bands of kBand lines from 2400 dpi to `dpi` in both directions.
void Resample(benchmark::State& state) {
    const uint32_t dpi = uint32_t(state.range(0));
    // Fractions are dropped: 600 dpi gives 5104 x 16 pixels, 1000 dpi gives 8506 x 26.
    const uint32_t dstWidth = uint32_t(uint64_t(kWidth) * dpi / 2400);
    const uint32_t dstHeight = uint32_t(uint64_t(kBand) * dpi / 2400);
    const std::vector<uint16_t> line = MakeLine(1);
    std::vector<uint16_t> out(size_t(dstWidth) * 3);
    for (auto _ : state) {
        // Each iteration opens and closes its own stream, so that cost is part of the time.
        kZoomInfo* z = nullptr;
        if (kImg_ZoomOpen(&z, dstWidth, dstHeight, kWidth, kBand, kZoomFormatRGB16) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        for (uint32_t y = 0; y < kBand; ++y) {
            // A sent line may complete no output line when reducing, or several when enlarging;
            // all that are ready are read before the next is sent.
            uint32_t ready = 0;
            kImg_ZoomSend(z, line.data(), &ready);
            while (ready > 0)
                kImg_ZoomRead(z, out.data(), &ready);
        }
        benchmark::DoNotOptimize(out.data());
        kImg_ZoomClose(&z);
    }
    // Source bytes are counted, 7,839,744 an iteration at every dpi, so the rates of different
    // targets share one base.
    state.SetBytesProcessed(int64_t(state.iterations()) * kBand * kLineBytes);
}
// The first three targets reduce and the last two enlarge; 600 and 4800 are whole ratios (1/4 and
// 2), the others fractional.
BENCHMARK(Resample)->Arg(600)->Arg(1000)->Arg(2000)->Arg(3000)->Arg(4800)->Unit(
    benchmark::kMillisecond);

// The 3 × 3 smoothing kernel of the device layer over a stream of lines.
void BandFilter(benchmark::State& state) {
    // Built once and static, so the address handed to each filter stays valid. The weights add up
    // to 14, 6 of them on the centre.
    static const FilterParam kernel = [] {
        FilterParam p{};
        p.kw = 3;
        p.kh = 3;
        const int8_t w[3][3] = {{1, 1, 1}, {1, 6, 1}, {1, 1, 1}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                p.weights[r][c] = w[r][c];
        return p;
    }();
    const std::vector<uint16_t> source = MakeLine(2);
    std::vector<uint16_t> line(source.size());
    constexpr uint32_t kLines = 64;
    for (auto _ : state) {
        CFilter filter;
        if (filter.Initialize({kLineBytes, kWidth, kLines, 6, &kernel}) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        for (uint32_t y = 0; y < kLines; ++y) {
            // The filter is handed a writable buffer, so the line is refilled before each call;
            // this copy is timed too.
            line = source;
            unsigned long count = 1;
            filter.DoExecuteFilter(reinterpret_cast<unsigned char*>(line.data()), &count);
        }
        benchmark::DoNotOptimize(line.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kLines * kLineBytes);
}
BENCHMARK(BandFilter)->Unit(benchmark::kMillisecond);

} // namespace
