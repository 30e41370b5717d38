/*
 * Scores filter parameters by damaging a clean image in a known way, running the filter and
 * measuring how close the result comes to the original. The unsharp, grain and dust evaluations
 * also filter the undamaged image, as does the descreen one, so that harm done to good input shows
 * beside the gain. References are rounded to whole levels first, which keeps rounding from
 * counting as a change. An evaluation gives no figures if one of its filter runs fails, while a
 * failed ImageMagick run only leaves out its own figures. BoxReduce and GaussianPsnr share one
 * convention for where a reduced pixel lies, and the descreen scores depend on it.
 */
#include "Goals.h"

#include "Measures.h"

#include "imaging/filters/Dera2.h"
#include "imaging/filters/ParamFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fv::filters::corpus {

namespace {

} // namespace

// ImageMagick's `-unsharp 0x<sigma>+<amount>` on an image, through files of a private folder;
// nothing when ImageMagick is not installed.
std::optional<Image> MagickUnsharp(const Image& image, double sigma, double amount) {
    // mkdtemp replaces the X characters in place, so the path has to be in a string that can be
    // written to, and `folder` holds the real name only after the call.
    std::string folder = (std::filesystem::temp_directory_path() / "filter-corpus-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
        return std::nullopt;
    // Deletes the folder with both pictures on whichever return follows. The result has been read
    // into memory by then, and the error code overload keeps a failed removal from throwing in the
    // destructor.
    struct Remover {
        std::string path;
        ~Remover() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } remover{folder};
    const std::string in = folder + "/in.png", out = folder + "/out.png";
    if (!WritePng(image, in))
        return std::nullopt;
    char geometry[64];
    std::snprintf(geometry, sizeof geometry, "0x%.3f+%.4f", sigma, amount);
    // The folder is our own, made by mkdtemp: no outside text reaches the command.
    const std::string command =
        "convert '" + in + "' -unsharp " + geometry + " '" + out + "' 2>/dev/null";
    // A status other than 0 covers both a shell that finds no `convert` and a conversion that
    // failed.
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    std::optional<Image> result = fv::autotone::corpus::ReadPngFile(out);
    // The measures compare sample by sample, so the shape must match. ImageMagick may, for
    // example, write a colour picture that holds only greys as a grey PNG.
    if (!result || result->width != image.width || result->height != image.height ||
        result->colors != image.colors)
        return std::nullopt;
    return result;
}

namespace {

// True when every pixel within `clearance` of the speck is paper in the clean image.
bool OnPaper(const Image& clean, const std::vector<uint32_t>& speck, uint32_t clearance) {
    // Made signed so that the loops below can start at a negative offset.
    const int64_t c = int64_t(clearance);
    for (uint32_t p : speck) {
        const int64_t x = p % clean.width, y = p / clean.width;
        for (int64_t dy = -c; dy <= c; ++dy)
            for (int64_t dx = -c; dx <= c; ++dx) {
                const int64_t xx = x + dx, yy = y + dy;
                // A speck closer to the border than the clearance does not count as on paper,
                // since its surroundings cannot be checked in full.
                if (xx < 0 || yy < 0 || xx >= clean.width || yy >= clean.height)
                    return false;
                // Brightness is judged by the second channel of a three-colour image and by the
                // first of others; a level of 200 still passes as paper, 199 does not.
                if (clean.At(uint32_t(xx), uint32_t(yy), clean.colors == 3 ? 1 : 0) < 200)
                    return false;
            }
    }
    return true;
}

// Takes the root so that the result is in levels: a mean squared error of 9 gives 3.
double RmsDifference(const Image& a, const Image& b) {
    return std::sqrt(MeanSquaredError(a, b));
}

} // namespace

// Compares each filtered sample with the range of the original's 3 x 3 neighbourhood, cut off at
// the borders, and counts those that leave it by more than `levels`. With `levels` at 5 and
// neighbours from 100 to 108, a filtered 114 counts and 113 does not. The samples are expected
// within 0 to 255, where the search for the range starts.
double HaloShare(const Image& original, const Image& filtered, float levels) {
    size_t halo = 0;
    for (uint32_t y = 0; y < original.height; ++y)
        for (uint32_t x = 0; x < original.width; ++x)
            for (int c = 0; c < original.colors; ++c) {
                float lo = 255, hi = 0;
                for (uint32_t yy = y ? y - 1 : 0; yy <= std::min(y + 1, original.height - 1); ++yy)
                    for (uint32_t xx = x ? x - 1 : 0; xx <= std::min(x + 1, original.width - 1);
                         ++xx) {
                        lo = std::min(lo, original.At(xx, yy, c));
                        hi = std::max(hi, original.At(xx, yy, c));
                    }
                // A pixel next to an edge has both sides in its neighbourhood and may overshoot
                // (a halo one pixel wide); one whose neighbourhood is flat lies farther out, so
                // an overshoot there is a halo wider than a pixel.
                if (hi - lo > 2 * levels)
                    continue;
                const float v = filtered.At(x, y, c);
                halo += v > hi + levels || v < lo - levels ? 1 : 0;
            }
    // The share is taken over all samples, including those skipped near edges, so a picture with
    // many edges can reach only a lower share.
    return double(halo) / double(original.samples.size());
}

// Runs the mask on three inputs: the blurred image for the gain in sharpness, the same image with
// noise for the noise it amplifies, and the unblurred reference for the damage to an image that
// needed no sharpening.
std::optional<UnsharpFigures> EvaluateUnsharp(const Image& clean, const std::vector<uint8_t>& file,
                                              uint32_t dpi, uint16_t mode, double blurSigma,
                                              bool withMagick, double magickSigma,
                                              double magickAmount) {
    const Image reference = Quantize(clean);
    const Image blurred = Quantize(GaussianBlur(clean, blurSigma));
    // Noise goes on top of the blurred image, so the two inputs differ by noise alone. The seed is
    // fixed, which lets parameter trials be compared on the same noise.
    const Image noisy = Quantize(ScannerNoise(blurred, 2.0, 77));
    const std::optional<Image> sharp = RunUnsharp(blurred, file, dpi, mode);
    const std::optional<Image> sharpNoisy = RunUnsharp(noisy, file, dpi, mode);
    const std::optional<Image> sharpClean = RunUnsharp(reference, file, dpi, mode);
    if (!sharp || !sharpNoisy || !sharpClean)
        return std::nullopt;
    UnsharpFigures f;
    f.psnrClean = Psnr(*sharpClean, reference);
    f.psnrBefore = Psnr(blurred, reference);
    f.psnrAfter = Psnr(*sharp, reference);
    f.ssimBefore = Ssim(blurred, reference);
    f.ssimAfter = Ssim(*sharp, reference);
    // Subtracting two sharpened images cancels the sharpening they share and leaves the noise. If
    // the inputs differ by 2 levels and the outputs by 3, the gain is 1.5; below 1 the mask has
    // smoothed noise.
    f.noiseGain = RmsDifference(*sharpNoisy, *sharp) / RmsDifference(noisy, blurred);
    f.haloClean = HaloShare(reference, *sharpClean, kHaloLevels);
    if (withMagick) {
        const std::optional<Image> magick = MagickUnsharp(blurred, magickSigma, magickAmount);
        const std::optional<Image> magickNoisy = MagickUnsharp(noisy, magickSigma, magickAmount);
        // Both ImageMagick runs must succeed, because the noise gain needs the pair. Otherwise
        // these figures keep their initial values and the rest is still returned.
        if (magick && magickNoisy) {
            f.psnrMagick = Psnr(*magick, reference);
            f.noiseGainMagick =
                RmsDifference(*magickNoisy, *magick) / RmsDifference(noisy, blurred);
        }
    }
    return f;
}

// The spread and similarity figures come from the grainy image before and after correction.
// `cleanChanged` comes from the grain-free reference and shows how much real detail the filter
// takes for grain, counting changes beyond 2 levels.
std::optional<GrainFigures> EvaluateGrain(const Image& clean, const std::vector<uint8_t>& file,
                                          uint32_t dpi, uint16_t level, double size, double spread,
                                          uint32_t seed) {
    const Image reference = Quantize(clean);
    const Image grainy = FilmGrain(clean, size, spread, seed);
    const std::optional<Image> corrected = RunGrain(grainy, file, dpi, level, false);
    const std::optional<Image> cleanCorrected = RunGrain(reference, file, dpi, level, false);
    if (!corrected || !cleanCorrected)
        return std::nullopt;
    GrainFigures f;
    f.spreadBefore = DifferenceSpread(grainy, reference);
    f.spreadAfter = DifferenceSpread(*corrected, reference);
    f.psnrBefore = Psnr(grainy, reference);
    f.psnrAfter = Psnr(*corrected, reference);
    f.ssimBefore = Ssim(grainy, reference);
    f.ssimAfter = Ssim(*corrected, reference);
    f.cleanChanged = ChangedShare(*cleanCorrected, reference, 2.0);
    return f;
}

std::optional<DustFigures> EvaluateDust(const Image& clean, const std::vector<uint8_t>& file,
                                        uint32_t dpi, uint16_t level, uint16_t documentCode,
                                        const DustCase& dust) {
    // The spacing grows with the last diameter in the list: 10 pixels give a grid of 64. The list
    // must therefore not be empty, and the largest speck should come last for the grid to leave
    // room for it.
    const Image reference = Quantize(clean);
    Defective d = DustSpecks(reference, dust.diameters, 24.0 + 4 * dust.diameters.back(),
                             dust.level, dust.seed);
    // Hairs and scratches are added to the same Defective that holds the specks, so DustSpecks has
    // to run first. Their shifted seeds keep them from repeating the samples drawn for the specks.
    if (dust.hairs > 0)
        AddHairs(d, dust.hairs, dust.hairWidth, dust.level, dust.seed + 1);
    if (dust.scratches > 0)
        AddScratches(d, dust.scratches, 1.0, dust.level, dust.seed + 2);
    const std::optional<Image> cleaned = RunDust(d.image, file, dpi, level, documentCode);
    const std::optional<Image> cleanCleaned = RunDust(reference, file, dpi, level, documentCode);
    tagDERA2_PARAM param;
    // Dera2Param is reached only when both runs succeeded, and it fills `param`, which the reach
    // below depends on.
    if (!cleaned || !cleanCleaned ||
        Dera2Param(&param, dpi, level, documentCode, kFilterProductId, file.data(),
                   uint32_t(file.size())) != 0)
        return std::nullopt;
    DustFigures f;
    const int colors = reference.colors;
    for (const std::vector<uint32_t>& speck : d.specks) {
        // Specks near print are left out of the count here, but their pixels stay in the mask and
        // so still weigh in the PSNR figures.
        if (dust.onPaperOnly && !OnPaper(reference, speck, dust.clearance))
            continue;
        double before = 0, after = 0;
        for (uint32_t p : speck)
            for (int c = 0; c < colors; ++c) {
                const size_t i = size_t(p) * colors + size_t(c);
                before += std::fabs(d.image.samples[i] - reference.samples[i]);
                after += std::fabs(cleaned->samples[i] - reference.samples[i]);
            }
        ++f.specks;
        // A speck counts as removed when at most a quarter of its total error is left. One that
        // was 1000 levels off over its samples may keep 250.
        f.removed += after <= 0.25 * before ? 1 : 0;
    }
    f.psnrInsideBefore = Psnr(d.image, reference, &d.mask, Region::Inside);
    f.psnrInsideAfter = Psnr(*cleaned, reference, &d.mask, Region::Inside);
    f.psnrOutsideBefore = Psnr(d.image, reference, &d.mask, Region::Outside);
    f.psnrOutsideAfter = Psnr(*cleaned, reference, &d.mask, Region::Outside);
    const double radius = param.method == 2 ? param.textRadius : param.photoRadius;
    // The photo method replaces a run of radius + 1 pixels from where it starts; the text
    // method repaints its window around the spot.
    f.reach = uint32_t(radius) + (param.method == 1 ? 1 : 0);
    // Pixels within the filter's reach of a defect may change as part of the repair, so only those
    // farther away are tested for stray changes. The distance is measured before any pixel is
    // judged, as it depends on the whole mask.
    const std::vector<uint32_t> distance =
        DistanceToMask(d.mask, reference.width, reference.height);
    size_t far = 0, farChanged = 0;
    for (size_t p = 0; p < distance.size(); ++p) {
        if (distance[p] <= f.reach)
            continue;
        ++far;
        bool moved = false;
        for (int c = 0; c < colors; ++c) {
            const size_t i = p * colors + size_t(c);
            // The comparison is with the dusty input and not the reference, so that only what the
            // filter itself did is counted. One channel moving by more than 2 levels is enough,
            // and a pixel counts once.
            moved = moved || std::fabs(cleaned->samples[i] - d.image.samples[i]) > 2;
        }
        farChanged += moved ? 1 : 0;
    }
    // When the reach of the defects covers the whole image there is no far pixel, and the share is
    // 0 instead of a division by zero.
    f.farChanged = far ? double(farChanged) / double(far) : 0.0;
    // The last three figures come from the image that had no dust, so whatever they show is good
    // content the filter altered or lost.
    f.cleanChanged = ChangedShare(*cleanCleaned, reference, 2.0);
    f.inkChanged = InkLost(reference, *cleanCleaned);
    f.glyphLost = uint32_t(GlyphPixelsLost(reference, *cleanCleaned));
    return f;
}

std::optional<DescreenFigures> EvaluateDescreen(const Image& clean, const Image& screened,
                                                uint32_t dpi, const MoirePattern* pattern,
                                                uint16_t reduction) {
    const Image reference = Quantize(clean);
    std::optional<Image> filtered, filteredClean;
    // A given pattern is tried directly; a null one leaves the choice to the library's built-in
    // table. The screened and the clean image take the same route, which the comparison of the two
    // below relies on.
    if (pattern) {
        filtered = ApplyPattern(screened, *pattern, reduction, reduction);
        filteredClean = ApplyPattern(reference, *pattern, reduction, reduction);
    } else {
        filtered = RunDescreen(screened, dpi, reduction, reduction);
        filteredClean = RunDescreen(reference, dpi, reduction, reduction);
    }
    if (!filtered || !filteredClean)
        return std::nullopt;
    // What the output is judged against: the clean original at the output's resolution, and
    // the screened scan as a plain scan at that resolution would see it.
    const Image target = Quantize(BoxReduce(reference, reduction));
    const Image plain = Quantize(BoxReduce(screened, reduction));
    // The reduced size comes from the filter on one side and from BoxReduce on the other, and the
    // measures need both to agree.
    if (filtered->width != target.width || filtered->height != target.height)
        return std::nullopt;
    DescreenFigures f;
    f.psnrBefore = Psnr(plain, target);
    f.psnrAfter = Psnr(*filtered, target);
    f.ssimBefore = Ssim(plain, target);
    f.ssimAfter = Ssim(*filtered, target);
    const double screen = MeanSquaredError(screened, reference);
    f.psnrClean = Psnr(*filteredClean, target);
    // Measures how much of the screen is left by comparing the filtered scan with the equally
    // filtered clean image, so blur from the filter itself does not count. With a squared error of
    // 400 before and 20 after, 0.95 of the energy is gone. An input without any screen counts as
    // fully removed.
    f.energyRemoved = screen > 0 ? 1.0 - MeanSquaredError(*filtered, *filteredClean) / screen : 1.0;
    return f;
}

// Gives the PSNR that a plain Gaussian blur followed by the same reduction would reach, as a
// yardstick for the patterns. `reduction` must be at least 1.
double GaussianPsnr(const Image& clean, const Image& screened, double sigma, uint16_t reduction) {
    const Image blurred = GaussianBlur(screened, sigma);
    Image taken;
    taken.width = blurred.width / reduction;
    taken.height = blurred.height / reduction;
    taken.colors = blurred.colors;
    taken.samples.resize(size_t(taken.width) * taken.height * taken.colors);
    // Where the scanner's reduced pixel lies: on the first pixel of its block for an odd
    // reduction, between the first two for an even one (the table's patterns are centred so).
    const uint32_t step = reduction % 2 ? 0 : 1;
    for (uint32_t y = 0; y < taken.height; ++y)
        for (uint32_t x = 0; x < taken.width; ++x)
            for (int c = 0; c < taken.colors; ++c) {
                const auto at = [&](uint32_t sx, uint32_t sy) {
                    sx = std::min(sx, blurred.width - 1);
                    sy = std::min(sy, blurred.height - 1);
                    return blurred
                        .samples[(size_t(sy) * blurred.width + sx) * blurred.colors + size_t(c)];
                };
                const uint32_t x0 = x * reduction, y0 = y * reduction;
                // For an odd reduction the four reads hit the same pixel and the average changes
                // nothing. For a reduction of 2, output column 3 averages columns 6 and 7, over
                // two rows likewise.
                taken.samples[(size_t(y) * taken.width + x) * taken.colors + size_t(c)] =
                    (at(x0, y0) + at(x0 + step, y0) + at(x0, y0 + step) +
                     at(x0 + step, y0 + step)) /
                    4;
            }
    return Psnr(Quantize(taken), Quantize(BoxReduce(clean, reduction)));
}

// Averages blocks that are centred on the reduced pixel's place, not blocks that start there, so
// that the target lines up with filtered output. A mismatch would show up as a lower PSNR that has
// nothing to do with the filter.
Image BoxReduce(const Image& image, uint16_t reduction) {
    Image out;
    out.width = image.width / reduction;
    out.height = image.height / reduction;
    out.colors = image.colors;
    out.samples.resize(size_t(out.width) * out.height * out.colors);
    const double area = double(reduction) * reduction;
    // The block around the reduced pixel's place (see GaussianPsnr), repeating the edge pixels.
    const int64_t back = (reduction - 1) / 2;
    const auto clampTo = [](int64_t v, uint32_t size) {
        return size_t(std::clamp<int64_t>(v, 0, int64_t(size) - 1));
    };
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x)
            for (int c = 0; c < out.colors; ++c) {
                double sum = 0;
                for (int64_t dy = 0; dy < reduction; ++dy)
                    for (int64_t dx = 0; dx < reduction; ++dx) {
                        // Clamping repeats the border, so the divisor stays the full area. At a
                        // reduction of 4, output column 0 reads columns 0, 0, 1 and 2.
                        const size_t sy = clampTo(int64_t(y) * reduction - back + dy, image.height);
                        const size_t sx = clampTo(int64_t(x) * reduction - back + dx, image.width);
                        sum += image.samples[(sy * image.width + sx) * image.colors + size_t(c)];
                    }
                out.samples[(size_t(y) * out.width + x) * out.colors + size_t(c)] =
                    float(sum / area);
            }
    return out;
}

} // namespace fv::filters::corpus
