// Colour matching of an 8-bit RGB scan from one working space to another (Adobe RGB (1998)
// compatible to sRGB, the usual case of a scan matched to the display) through our colour
// matching on a generated photograph of 4000 x 3000 pixels, one core. Beside it, libvips's
// vips_icc_transform in the same process with one thread on the same pixels in memory, from the
// same profiles' bytes written to files, 8 bits in and out, relative colorimetric intent (what
// the matrix profiles' own intent gives our matching). Counters: the CPU seconds of each and
// ours / theirs (below 1: ours is faster), and the largest difference of a sample between the two
// results (like for like: rounding only).
#include "GeneratedPhoto.h"
#include "Measure.h"
#include "VipsSupport.h"
#include "colorsync/BuiltInProfiles.h"
#include "colorsync/ColorSync.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr uint32_t kWidth = 4000;
constexpr uint32_t kHeight = 3000;
constexpr const char* kSourceProfile = "Compatible with Adobe RGB 1998.icc";

using fv::bench::ProcessCpuSeconds;

CMProfileRef OpenBytes(const std::vector<uint8_t>& bytes) {
    CMProfileLocation where{};
    where.locType = cmBufferBasedProfile;
    where.u.bufferLoc.buffer = bytes.data();
    where.u.bufferLoc.size = uint32_t(bytes.size());
    CMProfileRef profile = nullptr;
    return CMOpenProfile(&profile, &where) == 0 ? profile : nullptr;
}

// A matched copy of `rgb` (24-bit pixels) through our matching; false on failure.
bool MatchOurs(const std::vector<uint8_t>& source, const std::vector<uint8_t>& destination,
               std::vector<uint8_t>& rgb, std::vector<uint8_t>& out) {
    CMProfileRef src = OpenBytes(source), dst = OpenBytes(destination);
    CMWorldRef world = nullptr;
    bool ok = src && dst && NCWNewColorWorld(&world, src, dst) == 0;
    if (ok) {
        CMBitmap in{reinterpret_cast<char*>(rgb.data()), long(kWidth), long(kHeight),
                    long(kWidth) * 3, 24, cmRGB24Space, 0, 0};
        CMBitmap matched = in;
        matched.image = reinterpret_cast<char*>(out.data());
        ok = CWMatchBitmap(world, &in, nullptr, nullptr, &matched) == 0;
        CWDisposeColorWorld(world);
    }
    if (src)
        CMCloseProfile(src);
    if (dst)
        CMCloseProfile(dst);
    return ok;
}

// What making the scan's colour world costs: from a scanner profile (tabulated curves with
// the scanner's levels) to the system's sRGB (4,096-entry curves, as a version 2 profile stores
// sRGB), the 16-bit transform a scan matches through. Beside it the same transform made by
// Little CMS from the two profiles alone, which reverses sRGB's curves by its own search.
// Counters: world_ms and little_cms_ms, CPU milliseconds of one each.
void ColourWorldToSystemProfile(benchmark::State& state) {
    fv::colorsync::MatrixProfileSpec scanner{
        "Scanner", 'scnr', {0.3127, 0.3290}, {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}, 1.8};
    for (int c = 0; c < 3; ++c)
        scanner.levels[c] = {0.02, 0.98 - 0.02 * c};
    const std::vector<uint8_t> source = fv::colorsync::MakeMatrixProfile(scanner);
    const std::vector<uint8_t>* destination =
        fv::colorsync::BuiltInProfileBytes(fv::colorsync::kSystemProfileFileName);
    CMProfileRef src = source.empty() ? nullptr : OpenBytes(source);
    CMProfileRef dst = destination ? OpenBytes(*destination) : nullptr;
    double ours = 0, stock = 0;
    for (auto _ : state) {
        double start = ProcessCpuSeconds();
        CMWorldRef world = nullptr;
        if (!src || !dst || NCWNewColorWorld(&world, src, dst) != 0) {
            state.SkipWithError("no colour world");
            break;
        }
        CWDisposeColorWorld(world);
        const double oursThisTime = ProcessCpuSeconds() - start;
        ours += oursThisTime;

        start = ProcessCpuSeconds();
        cmsHPROFILE a = cmsOpenProfileFromMem(source.data(), cmsUInt32Number(source.size()));
        cmsHPROFILE b =
            cmsOpenProfileFromMem(destination->data(), cmsUInt32Number(destination->size()));
        cmsHTRANSFORM t = cmsCreateTransform(a, TYPE_RGB_16, b, TYPE_RGB_16,
                                             cmsGetHeaderRenderingIntent(a), cmsFLAGS_NOCACHE);
        if (t)
            cmsDeleteTransform(t);
        cmsCloseProfile(a);
        cmsCloseProfile(b);
        stock += ProcessCpuSeconds() - start;
        state.SetIterationTime(oursThisTime);
    }
    if (src)
        CMCloseProfile(src);
    if (dst)
        CMCloseProfile(dst);
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["world_ms"] = 1000.0 * ours / n;
    state.counters["little_cms_ms"] = 1000.0 * stock / n;
}
BENCHMARK(ColourWorldToSystemProfile)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

#ifdef FV_BENCH_LIBVIPS
std::string WriteProfile(const std::string& folder, const char* name,
                         const std::vector<uint8_t>& bytes) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

void ColourMatchingBesideLibvips(benchmark::State& state) {
    if (!fv::bench::StartVips()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const std::vector<uint8_t>* source = fv::colorsync::BuiltInProfileBytes(kSourceProfile);
    const std::vector<uint8_t>* destination =
        fv::colorsync::BuiltInProfileBytes(fv::colorsync::kSystemProfileFileName);
    if (!source || !destination || source->empty() || destination->empty()) {
        state.SkipWithError("no built-in profiles");
        return;
    }
    char pattern[] = "/tmp/fv-colourbench-XXXXXX";
    const std::string folder = mkdtemp(pattern) ? pattern : "";
    const std::string sourcePath = WriteProfile(folder, "source.icc", *source);
    const std::string destinationPath = WriteProfile(folder, "destination.icc", *destination);

    std::vector<uint8_t> rgb = fv::bench::Photo(kWidth, kHeight).Bytes(8);
    std::vector<uint8_t> out(rgb.size());
    double ours = 0, theirs = 0;
    int largestDifference = 0;
    for (auto _ : state) {
        double start = ProcessCpuSeconds();
        if (!MatchOurs(*source, *destination, rgb, out)) {
            state.SkipWithError("our matching failed");
            break;
        }
        const double oursThisTime = ProcessCpuSeconds() - start;
        ours += oursThisTime;

        start = ProcessCpuSeconds();
        VipsImage* in = vips_image_new_from_memory(rgb.data(), rgb.size(), int(kWidth),
                                                   int(kHeight), 3, VIPS_FORMAT_UCHAR);
        VipsImage* matched = nullptr;
        void* pixels = nullptr;
        size_t size = 0;
        const bool ok = in &&
                        vips_icc_transform(in, &matched, destinationPath.c_str(), "input_profile",
                                           sourcePath.c_str(), "embedded", FALSE, "intent",
                                           VIPS_INTENT_RELATIVE, "depth", 8, nullptr) == 0 &&
                        (pixels = vips_image_write_to_memory(matched, &size)) != nullptr;
        theirs += ProcessCpuSeconds() - start;
        // Like for like: the two results differ by rounding only.
        if (pixels && size == out.size()) {
            const auto* v = static_cast<const uint8_t*>(pixels);
            for (size_t i = 0; i < size; ++i)
                largestDifference = std::max(largestDifference, std::abs(int(v[i]) - int(out[i])));
        }
        g_free(pixels);
        if (matched)
            g_object_unref(matched);
        if (in)
            g_object_unref(in);
        if (!ok) {
            state.SkipWithError("vips_icc_transform failed");
            break;
        }
        state.SetIterationTime(oursThisTime);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rgb.size()));
    state.counters["ours_cpu_s"] = ours / n;
    state.counters["vips_cpu_s"] = theirs / n;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["largest_difference"] = largestDifference;
    // A match that changed nothing would measure nothing.
    size_t changed = 0;
    for (size_t i = 0; i < rgb.size(); ++i)
        changed += rgb[i] != out[i] ? 1 : 0;
    state.counters["changed_share"] = double(changed) / double(std::max<size_t>(1, rgb.size()));
}
BENCHMARK(ColourMatchingBesideLibvips)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
#endif

} // namespace
