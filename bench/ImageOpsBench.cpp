// The pixel steps of the final chain on bands of 48-bit colour lines of 20416 pixels (2400
// ppi across the glass), one core: the second-order masking matrix, the 16-bit user gamma
// (one and two stages), 16 to 8 bits, colour to gray and the 180° rotation. Bytes processed
// are the bytes of the band that goes in.
#include "pipeline/imageops/UImage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kWidth = 20416;
constexpr uint32_t kBandLines = 32;
// Three samples of two bytes make 6 bytes a pixel, so a band is 3,919,872 bytes.
constexpr uint32_t kBandBytes = kWidth * 6 * kBandLines;

// param points into samples, so a copied Band would still describe the memory of the one it was
// copied from. Each benchmark builds its own.
struct Band {
    std::vector<uint16_t> samples;
    SImageParam param{};
    Band() : samples(size_t(kWidth) * 3 * kBandLines) {
        // The fixed seed gives every benchmark the same input in every run.
        std::mt19937 rng(7);
        for (auto& s : samples)
            s = uint16_t(rng());
        param = SImageParam{48, kWidth, kBandLines, kWidth * 6,
                            reinterpret_cast<unsigned char*>(samples.data())};
    }
};

// A full table with one entry per 16-bit value, so any sample can index it. The ends stay at 0 and
// 65535, and gamma 1.8 lifts 32768 to about 44590.
std::vector<uint16_t> Curve(double gamma) {
    std::vector<uint16_t> t(65536);
    for (uint32_t i = 0; i < 65536; ++i)
        t[i] = uint16_t(65535 * std::pow(i / 65535.0, 1 / gamma));
    return t;
}

void Finish(benchmark::State& state) {
    // Widened before multiplying, because the product passes 32 bits after 1096 rounds.
    state.SetBytesProcessed(int64_t(state.iterations()) * kBandBytes);
}

void BM_MaskingSecondOrder48(benchmark::State& state) {
    Band band;
    SMasking m{};
    m.count = 9;
    const int32_t rows[3][9] = {{9000, -600, -200, 40, -10, 5, 12, -8, 3},
                                {-500, 9100, -400, -6, 30, 2, -4, 9, -7},
                                {-100, -700, 9000, 4, 8, 25, -3, 6, -11}};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            m.m[c][k] = rows[c][k];
    for (auto _ : state) {
        UImage::DoMaskingImage(band.param, &m);
        // Makes the compiler assume the results in memory are read, so the writes cannot be
        // dropped. The band is not refilled between rounds, so anything a step writes into it is
        // the next round's input.
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_MaskingSecondOrder48);

void BM_UserGamma48(benchmark::State& state) {
    Band band;
    const auto t = Curve(1.8);
    for (auto _ : state) {
        UImage::DoApply16bitUserGamma(band.param, t.data(), t.data(), t.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_UserGamma48);

void BM_UserGammaTwoStages48(benchmark::State& state) {
    Band band;
    const auto a = Curve(1.8);
    const auto b = Curve(1.2);
    for (auto _ : state) {
        // The 1.2 curve goes in the first three table arguments and the 1.8 curve in the last
        // three. They are separate tables of 128 KiB each, so both compete for the cache.
        UImage::DoApply16bitUserGamma(band.param, b.data(), b.data(), b.data(), a.data(), a.data(),
                                      a.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_UserGammaTwoStages48);

void BM_SixteenToEight48(benchmark::State& state) {
    Band band;
    std::vector<uint16_t> copy(band.samples);
    for (auto _ : state) {
        // Refilling the copy is kept out of the measured time. Each round starts from the same
        // 16-bit samples and a fresh parameter block, whatever the call does to them.
        state.PauseTiming();
        copy = band.samples;
        SImageParam p = band.param;
        p.data = reinterpret_cast<unsigned char*>(copy.data());
        state.ResumeTiming();
        benchmark::DoNotOptimize(UImage::Do16bitTo8bit(p, false));
    }
    Finish(state);
}
BENCHMARK(BM_SixteenToEight48);

void BM_ColorToGray48(benchmark::State& state) {
    Band band;
    std::vector<uint16_t> gray(size_t(kWidth) * kBandLines);
    // One 16-bit sample a pixel, hence 2 bytes. The rate reported still counts the colour input,
    // three times the size of this output.
    const SImageParam dst{16, kWidth, kBandLines, kWidth * 2,
                          reinterpret_cast<unsigned char*>(gray.data())};
    for (auto _ : state) {
        UImage::DoColorToGray(band.param, dst, false);
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_ColorToGray48);

void BM_RotateHalf48(benchmark::State& state) {
    Band band;
    // A half turn keeps width and height, so the output needs exactly the bytes of the input.
    std::vector<unsigned char> out(kBandBytes);
    for (auto _ : state) {
        UImage::DoRotate(band.param, 2, out.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_RotateHalf48);

} // namespace
