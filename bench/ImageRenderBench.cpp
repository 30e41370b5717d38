// The render of a 1000 × 1400 flatbed colour preview of a generated photograph into its
// offscreen, one core: after a tone change (the fixed steps come from the last render, only the
// curves, the narrowing to 8 bits and the drawing are done again), and after new pixels (the
// copy of the new pixels into the image and the whole chain, as a preview scan pays them).
#include "GeneratedPhoto.h"
#include "pipeline/image/CImage.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/Files.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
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
        // Two different photographs, so that no step can reuse the last one's work.
        pixels[0] = fv::bench::Photo(kWidth, kHeight, 1).Bytes(8);
        pixels[1] = fv::bench::Photo(kWidth, kHeight, 2).Bytes(8);
        image->SetRawData(0, kHeight, pixels[0].data());
        for (int k = 0; k < 2; ++k) {
            tones[k].resize(3 * kGammaEntries);
            const double gamma = k ? 1.4 : 0.8;
            for (uint32_t v = 0; v < kGammaEntries; ++v)
                tones[k][v] = tones[k][kGammaEntries + v] =
                    tones[k][2 * kGammaEntries + v] =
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
        return image->SetToneCurve(t, t + kGammaEntries, t + 2 * kGammaEntries,
                                   true);
    }

    std::unique_ptr<CImage> image;
    std::vector<uint8_t> pixels[2];
    std::vector<uint16_t> tones[2];

private:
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
        benchmark::DoNotOptimize(preview.image->SetRawData(0, kHeight, preview.pixels[k].data()));
        k ^= 1;
        benchmark::DoNotOptimize(preview.image->ImageProcessing(0, kHeight, 1, 1));
    }
}
BENCHMARK(BM_RenderNewPixels)->Unit(benchmark::kMillisecond);

} // namespace
