// The emulated scanner's line production: raw colour lines of 16-bit samples across the full
// glass (20416/2400 inch), with shading on, while the carriage moves over the test chart.
// Bytes processed are the raw line bytes the chip delivers.
#include "emulator/ScanEngine.h"
#include "emulator/Scene.h"
#include "emulator/TestChart.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

namespace emu = fv::emulator;

void ProduceLines(benchmark::State& state) {
    const auto dpi = uint32_t(state.range(0));
    const auto pitch = int32_t(2400 / dpi);
    emu::ImageSettings image;
    image.pixels = uint32_t(emu::chart::kGlass.width / pitch);
    image.firstX = emu::chart::kGlass.x;
    image.pitchX = pitch;
    image.staggered = pitch == 1;
    image.sampleBytes = 2;
    image.shading = true;
    emu::ScanSetup setup;
    setup.firstRow = emu::chart::kPaper.y;
    setup.pitch = pitch;
    for (size_t c = 0; c < 3; ++c) {
        setup.response[c] = emu::MakeResponse(1.0f, 128, 80);
        setup.dark[c].assign(image.pixels, 1500);
        setup.gain[c].assign(image.pixels, 9000);
    }
    const emu::Scene scene;
    emu::ScanEngine engine(scene, image, setup);
    std::vector<uint8_t> line(engine.BytesPerLine());
    const uint32_t lines = uint32_t(emu::chart::kPaper.height / pitch);
    uint32_t k = 0;
    for (auto _ : state) {
        engine.ProduceLine(k, line);
        benchmark::DoNotOptimize(line.data());
        k = (k + 1) % lines;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
}

} // namespace

BENCHMARK(ProduceLines)->Arg(2400)->Arg(600)->Unit(benchmark::kMicrosecond);
