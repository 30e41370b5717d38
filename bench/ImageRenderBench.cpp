// The render of a 1000 × 1400 flatbed colour preview into its offscreen, one core: after a
// tone change (the fixed steps come from the last render, only the curves, the narrowing to
// 8 bits and the drawing are done again), and after new pixels (the whole chain).
#include "pipeline/image/CImage.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/Files.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 1400;

// The image cache in a folder of its own for the run.
class Preview {
public:
    Preview() {
        char pattern[] = "/tmp/fv_render_bench_XXXXXX";
        if (const char* dir = ::mkdtemp(pattern))
            mDir = dir;
        int32_t dirID = 0;
        fv::files::DirIDForPath(mDir, dirID);
        CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
        UImage::Initialize();
        image = std::make_unique<CImage>(Rect{0, 0, kHeight, kWidth}, 75, 8, 3, 0,
                                         kImageClassFlatbed, 0);
        pixels[0] = Pixels(1);
        pixels[1] = Pixels(2);
        image->SetRawData(0, kHeight, pixels[0].data());
        for (int k = 0; k < 2; ++k) {
            tones[k].resize(3 * CImage::kGammaEntries);
            const double gamma = k ? 1.4 : 0.8;
            for (uint32_t v = 0; v < CImage::kGammaEntries; ++v)
                tones[k][v] = tones[k][CImage::kGammaEntries + v] =
                    tones[k][2 * CImage::kGammaEntries + v] =
                        uint16_t(65535 * std::pow(v / 65535.0, gamma));
        }
    }
    ~Preview() {
        image.reset();
        CImage::ReleaseImageCache();
        std::error_code ignored;
        std::filesystem::remove_all(mDir, ignored);
    }
    short SetTone(int k) {
        const uint16_t* t = tones[k].data();
        return image->SetToneCurve(t, t + CImage::kGammaEntries, t + 2 * CImage::kGammaEntries,
                                   true);
    }

    std::unique_ptr<CImage> image;
    std::vector<unsigned char> pixels[2];
    std::vector<uint16_t> tones[2];

private:
    static std::vector<unsigned char> Pixels(unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<unsigned char> p(size_t(kWidth) * kHeight * 3);
        for (auto& b : p)
            b = uint8_t(rng());
        return p;
    }
    std::string mDir;
};

void BM_ReRenderAfterToneChange(benchmark::State& state) {
    Preview preview;
    preview.SetTone(0);
    int k = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(preview.SetTone(k));
        k ^= 1;
    }
    state.counters["reused"] = double(preview.image->GetRenderReuseCount());
}
BENCHMARK(BM_ReRenderAfterToneChange)->Unit(benchmark::kMillisecond);

void BM_RenderNewPixels(benchmark::State& state) {
    Preview preview;
    preview.SetTone(0);
    int k = 1;
    for (auto _ : state) {
        state.PauseTiming();
        preview.image->SetRawData(0, kHeight, preview.pixels[k].data());
        k ^= 1;
        state.ResumeTiming();
        benchmark::DoNotOptimize(preview.image->ImageProcessing(0, kHeight, 1, 1));
    }
}
BENCHMARK(BM_RenderNewPixels)->Unit(benchmark::kMillisecond);

} // namespace
