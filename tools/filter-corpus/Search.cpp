/*
 * Measures how well filter parameters repair damage made on purpose, and searches for better ones.
 * Photographs and text pages are blurred, grained, dusted or screened, run through a filter and
 * compared with their originals; summaries collect the figures over one half of the corpus. The
 * reports print both halves for given parameters. The searches for unsharp mask, grain and dust
 * write trial values into a parameter block, turn it into file bytes and score those on half 0,
 * while half 1 is only printed as a check; the descreen search compares ready-made patterns. Seeds
 * are counted by position, so competing settings meet the same seeds.
 */
#include "Search.h"

#include "Measures.h"

#include "imaging/filters/Moire.h"
#include "imaging/filters/MoireTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace fv::filters::corpus {

namespace {

constexpr uint32_t kCropWidth = 256, kCropHeight = 192;
constexpr double kRulings[] = {85, 133, 175};
constexpr uint32_t kScreenResolutions[] = {300, 600, 1200};
// Text pages are scanned from 150 dpi (a fax-like copy) to 600 dpi.
constexpr uint32_t kPageResolutions[] = {150, 300, 600};

// The font faces of the text pages, with the size in points they are set in.
struct PageFace {
    const char* file;
    double points;
};
constexpr PageFace kPageFaces[] = {
    {"DejaVuSans.ttf", 8},  {"DejaVuSerif.ttf", 9},      {"DejaVuSansMono.ttf", 8},
    {"DejaVuSans.ttf", 10}, {"DejaVuSerif-Bold.ttf", 7}, {"DejaVuSansCondensed.ttf", 9},
};

// Collects a mean with its extremes. `worst` is simply the largest value and `least` the smallest,
// so which one is the bad end depends on the measure: the largest for noise, the smallest for
// PSNR. With nothing added the mean is 0 and the extremes stay infinite, so check n where an empty
// set matters.
struct Mean {
    double sum = 0;
    double worst = -std::numeric_limits<double>::infinity();
    double least = std::numeric_limits<double>::infinity();
    int n = 0;
    void Add(double v) {
        sum += v;
        worst = std::max(worst, v);
        least = std::min(least, v);
        ++n;
    }
    double Value() const { return n ? sum / n : 0.0; }
};

// Looks up the key under which rows for a document type are filed. Only the top four bits of the
// code count, so 0x3000 and 0x3012 find the same row. The result is 0 when no row has the type.
uint8_t DocumentKey(const AusmParameterBlock& b, uint16_t code) {
    for (const AusmDocumentRow& d : b.documents)
        if (d.code == (code & 0xF000))
            return d.key;
    return 0;
}

// The reflective unsharp-mask rows of photographs for a maximum resolution and mode.
void SetUnsharpRows(AusmParameterBlock& b, uint32_t maxResolution, uint16_t mode,
                    const std::function<void(AusmParameterRow&)>& set) {
    const uint8_t key = DocumentKey(b, 0x3000);
    for (AusmParameterRow& r : b.rows)
        if (r.sourceKind == 0 && r.documentKey == key && r.mode == mode &&
            r.maxResolution == maxResolution)
            set(r);
}

// Half 0 or 1 of the photographs.
std::vector<const Source*> Half(const Corpus& corpus, int half) {
    // The pointers refer into the corpus, which must outlive them and keep its vector unchanged.
    // They stay in corpus order, and the seeds counted along this list depend on that: reordering
    // it gives a photograph other damage.
    std::vector<const Source*> out;
    for (const Source& s : corpus.photographs)
        if (s.half == half)
            out.push_back(&s);
    return out;
}

// Unsharp-mask cases: resolution, the blur of the scan there, the row it takes. Each
// resolution has a light blur (a well-focused scan: sigma 0.6 pixel at 600 dpi) and the
// optics' usual one.
struct UnsharpCase {
    uint32_t dpi;
    double blur;
    uint32_t row;
};
// The last number is the maximum resolution of the row that serves the case, so 300 and 600 dpi
// share row 600. Cases of one row must stay next to each other, because SearchUnsharp recognises a
// row it has done by comparing with the previous one only.
constexpr UnsharpCase kUnsharpCases[] = {{300, 0.6, 600},   {600, 0.6, 600},   {600, 1.0, 600},
                                         {1200, 0.9, 1200}, {1200, 1.5, 1200}, {2400, 1.5, 2400},
                                         {2400, 2.5, 2400}};
// What a user cannot see on a sharp photograph: the filtered original stays at least this
// close to it, and no more than this share of its samples carries a halo wider than a pixel.
constexpr double kSharpPsnr = 40.0, kSharpHalo = 0.001;
// The search keeps this much PSNR in hand on the choosing half for pictures it never saw.
constexpr double kSharpMargin = 3.0;

struct UnsharpSummary {
    Mean gain, gainMagick, noise, noiseMagick, ssimGain, psnrClean, halo;
    double flatNoise = 0;
    double magickAmount = 0; // of ImageMagick's unsharp mask matched in strength
    // Judged on the extremes, not the means: a single photograph under 40 dB, or with more than
    // 0.1 % of halo samples, condemns the setting.
    bool Harms() const { return psnrClean.least < kSharpPsnr || halo.worst > kSharpHalo; }
};

// Noise gain on a flat grey field (levels 118, 128, 140) with scanner noise of sigma 2.
double FlatNoiseGain(const std::vector<uint8_t>& file, uint32_t dpi, uint16_t mode) {
    Image flat;
    flat.width = 160;
    flat.height = 120;
    flat.colors = 3;
    flat.samples.resize(size_t(flat.width) * flat.height * 3);
    // The sample index modulo 3 is the channel, so each pixel holds 118, 129 and 140.
    for (size_t i = 0; i < flat.samples.size(); ++i)
        flat.samples[i] = float(118 + 11 * (i % 3));
    const Image noisy = Quantize(ScannerNoise(flat, 2.0, 5));
    const auto sharp = RunUnsharp(noisy, file, dpi, mode);
    // Both spreads are taken against the noiseless field. A result of 1.5 means the noise grew by
    // half, 1 that it was left alone. A refusal by the filter gives 0, which is no measurement.
    return sharp ? DifferenceSpread(*sharp, flat) / DifferenceSpread(noisy, flat) : 0.0;
}

// The amount of ImageMagick's `-unsharp 0x1` that moves the sharp photographs as far as the
// filter does (the same mean PSNR to the original): its strength matched to ours. Nothing
// when ImageMagick is not installed.
std::optional<double> MatchedMagickAmount(const std::vector<const Source*>& sources,
                                          double psnrClean) {
    auto meanPsnr = [&](double amount) -> std::optional<double> {
        Mean m;
        for (const Source* src : sources) {
            const Image reference = Quantize(src->image);
            const auto sharp = MagickUnsharp(reference, 1.0, amount);
            if (!sharp)
                return std::nullopt;
            m.Add(Psnr(*sharp, reference));
        }
        return m.Value();
    };
    // Bisects on the logarithm of the amount, so that steps are even in ratio: the first trial is
    // sqrt(0.01 * 4) = 0.2. It relies on the PSNR falling as the amount grows. A PSNR above the
    // target means too little sharpening, so the lower end moves up. Nine halvings narrow the
    // factor of 400 to about 1.2 %. A target outside the range ends near one of its limits.
    double lo = std::log(0.01), hi = std::log(4.0);
    for (int i = 0; i < 9; ++i) {
        const double mid = 0.5 * (lo + hi);
        const auto p = meanPsnr(std::exp(mid));
        if (!p)
            return std::nullopt;
        (*p > psnrClean ? lo : hi) = mid;
    }
    return std::exp(0.5 * (lo + hi));
}

// ImageMagick's `-unsharp 0x1` over a range of amounts on a set of photographs: for each
// amount the mean PSNR of the sharp photographs to themselves and the mean gain on the blurred
// ones. A row is set against it at the same mean PSNR of the sharp photographs, that is at
// the strength that moves them as far. Empty when ImageMagick is not installed.
struct MagickFrontier {
    std::vector<std::pair<double, double>> points; // (sharp PSNR, gain), the PSNR falling
    // Gives ImageMagick's gain at the strength that leaves sharp photographs at this PSNR. Beyond
    // either end of the curve the end point's gain is returned, with no extrapolation.
    std::optional<double> GainAt(double psnrClean) const {
        if (points.empty())
            return std::nullopt;
        if (psnrClean >= points.front().first)
            return points.front().second;
        // The PSNR falls along the list, so the first point at or below the wanted one closes the
        // interval. Between (50 dB, gain 1) and (40 dB, gain 3), a wanted 45 dB gives 3 + (1 - 3)
        // * 5 / 10 = 2.
        for (size_t i = 1; i < points.size(); ++i)
            if (psnrClean >= points[i].first) {
                const auto& [p0, g0] = points[i - 1];
                const auto& [p1, g1] = points[i];
                return g1 + (g0 - g1) * (psnrClean - p1) / (p0 - p1);
            }
        return points.back().second;
    }
};
// What the search keeps in hand over ImageMagick on the choosing half, dB.
constexpr double kPeerMargin = 0.02;

MagickFrontier MagickCurve(const std::vector<const Source*>& sources, const UnsharpCase& c) {
    MagickFrontier f;
    // Growing by a fifth each time gives 21 amounts, from 0.02 to about 0.77. They must rise,
    // because GainAt expects the PSNR to fall from point to point.
    for (double amount = 0.02; amount < 0.8; amount *= 1.2) {
        Mean clean, gain;
        for (const Source* src : sources) {
            const Image reference = Quantize(src->image);
            const Image blurred = Quantize(GaussianBlur(src->image, c.blur));
            const auto sharpClean = MagickUnsharp(reference, 1.0, amount);
            const auto sharp = MagickUnsharp(blurred, 1.0, amount);
            // One failed run drops the whole curve, points already made included, so callers see
            // either a complete curve or an empty one.
            if (!sharpClean || !sharp)
                return {};
            clean.Add(Psnr(*sharpClean, reference));
            gain.Add(Psnr(*sharp, reference) - Psnr(blurred, reference));
        }
        f.points.push_back({clean.Value(), gain.Value()});
    }
    return f;
}

// Averages the unsharp mask's figures over the photographs of one case. When a peer is wanted it
// works in two passes: the first finds how far our filter moves the sharp photographs, from which
// ImageMagick's amount is matched, and the second measures both at that strength. Searches pass
// magick false and no stream, which spares the first pass and the printing.
UnsharpSummary SummariseUnsharp(const std::vector<const Source*>& sources,
                                const std::vector<uint8_t>& file, const UnsharpCase& c,
                                uint16_t mode, bool magick, FILE* out) {
    UnsharpSummary s;
    s.flatNoise = FlatNoiseGain(file, c.dpi, mode);
    if (magick) {
        Mean clean;
        for (const Source* src : sources)
            if (const auto f = EvaluateUnsharp(src->image, file, c.dpi, mode, c.blur, false))
                clean.Add(f->psnrClean);
        // Assume no peer until an amount has been matched. If ImageMagick cannot run, the flag
        // stays false and the second pass measures our filter alone.
        magick = false;
        if (const auto amount = MatchedMagickAmount(sources, clean.Value())) {
            s.magickAmount = *amount;
            magick = true;
        }
    }
    for (const Source* src : sources) {
        const auto f =
            EvaluateUnsharp(src->image, file, c.dpi, mode, c.blur, magick, 1.0, s.magickAmount);
        // A photograph the filter refuses is left out of each mean, so a summary may rest on fewer
        // pictures than it was given.
        if (!f)
            continue;
        s.gain.Add(f->psnrAfter - f->psnrBefore);
        s.noise.Add(f->noiseGain);
        s.ssimGain.Add(f->ssimAfter - f->ssimBefore);
        s.psnrClean.Add(f->psnrClean);
        s.halo.Add(f->haloClean);
        // Both peer figures are read once the PSNR is there, so the evaluation has to set the two
        // together.
        if (f->psnrMagick) {
            s.gainMagick.Add(*f->psnrMagick - f->psnrBefore);
            s.noiseMagick.Add(*f->noiseGainMagick);
        }
        if (out)
            std::fprintf(out,
                         "  %-22s half %d  PSNR %6.2f -> %6.2f (magick %6.2f)  SSIM %.4f -> %.4f"
                         "  noise x%.2f (magick x%.2f)  sharp kept at %.2f dB, halo %.3f %%\n",
                         src->name.c_str(), src->half, f->psnrBefore, f->psnrAfter,
                         f->psnrMagick.value_or(0), f->ssimBefore, f->ssimAfter, f->noiseGain,
                         f->noiseGainMagick.value_or(0), f->psnrClean, 100 * f->haloClean);
    }
    return s;
}

void PrintUnsharpSummary(FILE* out, int half, const UnsharpSummary& s) {
    // Least and worst are single photographs, the other figures means over the half. Without
    // ImageMagick its means are empty and print as 0, so the difference against it is then simply
    // our own gain.
    std::fprintf(out,
                 "  half %d: gain %.2f dB (least %.2f); ImageMagick matched (-unsharp 0x1+%.3f) "
                 "%.2f dB (least %.2f), ours %+.2f dB against it; SSIM gain %+.4f; noise x%.2f "
                 "(worst %.2f), magick x%.2f; flat field x%.2f; sharp photograph kept at %.1f dB "
                 "(least %.1f), halo wider than 1 px on %.3f %% (worst %.3f %%)%s\n",
                 half, s.gain.Value(), s.gain.least, s.magickAmount, s.gainMagick.Value(),
                 s.gainMagick.least, s.gain.Value() - s.gainMagick.Value(), s.ssimGain.Value(),
                 s.noise.Value(), s.noise.worst, s.noiseMagick.Value(), s.flatNoise,
                 s.psnrClean.Value(), s.psnrClean.least, 100 * s.halo.Value(), 100 * s.halo.worst,
                 s.Harms() ? "  HARMS A SHARP PHOTOGRAPH" : "");
}

// Grain cases: resolution of the film scan and the grain's size there.
struct GrainCase {
    uint32_t dpi;
    double size;
    double spread; // levels
};
// The grain is given in pixels and grows with the resolution: 1 at 1200 dpi, 2 at 2400, 3 at 4800.
// The spread varies at 1200 dpi alone, so the row serving that resolution has to suit three
// strengths at once.
constexpr GrainCase kGrainCases[] = {
    {1200, 1.0, 6}, {1200, 1.0, 8}, {1200, 1.0, 10}, {2400, 2.0, 8}, {4800, 3.0, 8}};

struct GrainSummary {
    Mean spreadRatio, cleanChanged, psnrGain, ssimGain, psnrAfter;
};

// The plain Gaussian that serves the grainy photographs of a case best, and its mean PSNR:
// the peer of grain correction.
std::pair<double, double> BestGrainGaussian(const std::vector<const Source*>& sources,
                                            const GrainCase& c) {
    std::pair<double, double> best{0, -1};
    // Tries sigma 0.3 to 2.5 in steps of 0.1. The limit of 2.51 allows for the rounding that
    // repeated addition of 0.1 gathers, which could otherwise drop the last step.
    for (double sigma = 0.3; sigma <= 2.51; sigma += 0.1) {
        Mean m;
        // The seed restarts for each sigma, so the sigmas compete on the same grain.
        // SummariseGrain also starts at 11 and counts along the same list, which keeps filter and
        // peer comparable; change both together.
        uint32_t seed = 11;
        for (const Source* src : sources) {
            const Image reference = Quantize(src->image);
            const Image grainy = FilmGrain(src->image, c.size, c.spread, seed++);
            m.Add(Psnr(Quantize(GaussianBlur(grainy, sigma)), reference));
        }
        if (m.Value() > best.second)
            best = {sigma, m.Value()};
    }
    return best;
}

GrainSummary SummariseGrain(const std::vector<const Source*>& sources,
                            const std::vector<uint8_t>& file, const GrainCase& c, uint16_t level,
                            FILE* out) {
    GrainSummary s;
    uint32_t seed = 11;
    for (const Source* src : sources) {
        // The seed advances even when the filter refuses a photograph, so the pictures after it
        // keep the seeds they have in BestGrainGaussian.
        const auto f = EvaluateGrain(src->image, file, c.dpi, level, c.size, c.spread, seed++);
        if (!f)
            continue;
        // Below 1 the grain became weaker: a spread of 8 brought down to 4 adds 0.5. The largest
        // ratio is therefore the worst picture.
        s.spreadRatio.Add(f->spreadAfter / f->spreadBefore);
        s.cleanChanged.Add(f->cleanChanged);
        s.psnrGain.Add(f->psnrAfter - f->psnrBefore);
        s.psnrAfter.Add(f->psnrAfter);
        s.ssimGain.Add(f->ssimAfter - f->ssimBefore);
        if (out)
            std::fprintf(out,
                         "  %-22s half %d  spread %5.2f -> %5.2f  PSNR %6.2f -> %6.2f  SSIM "
                         "%.4f -> %.4f  clean moved >2: %5.1f %%\n",
                         src->name.c_str(), src->half, f->spreadBefore, f->spreadAfter,
                         f->psnrBefore, f->psnrAfter, f->ssimBefore, f->ssimAfter,
                         100 * f->cleanChanged);
    }
    return s;
}

void PrintGrainSummary(FILE* out, int half, const GrainSummary& s) {
    std::fprintf(out,
                 "  half %d: grain spread x%.2f (worst %.2f); clean moved >2 levels %.1f %% "
                 "(worst %.1f %%); PSNR %+.2f dB, SSIM %+.4f\n",
                 half, s.spreadRatio.Value(), s.spreadRatio.worst, 100 * s.cleanChanged.Value(),
                 100 * s.cleanChanged.worst, s.psnrGain.Value(), s.ssimGain.Value());
}

// Speck diameters of a dust case: from half the level's size up to it, at least a pixel.
std::vector<double> SpeckDiameters(uint16_t level, uint32_t dpi) {
    // A size of 4 pixels gives specks of 2, 3 and 4. At low resolutions the floor takes over: a
    // size of 1.2 pixels gives 1, 1 and 1.2.
    const double size = SpeckPixels(level, dpi);
    return {std::max(1.0, 0.5 * size), std::max(1.0, 0.75 * size), std::max(1.0, size)};
}

// Holds the result for photographs or for text pages. The glyph, ink and photo method fields are
// filled for pages alone, and PrintDustSummary tells the two kinds apart by whether the photo
// method's mean has values.
struct DustSummary {
    int specks = 0, removed = 0;
    uint32_t glyphLost = 0;                // on the clean pages
    Mean photoMethodMoved, photoMethodInk; // the photo method on the same clean pages
    Mean insideGain, outsideGain, farChanged, cleanChanged, inkChanged;
    // The rate is taken over the specks of the whole half together, so a picture with more specks
    // weighs more than one with few.
    double Rate() const { return specks ? double(removed) / specks : 0.0; }
};

DustSummary SummariseDustOnPhotographs(const std::vector<const Source*>& sources,
                                       const std::vector<uint8_t>& file, uint32_t dpi,
                                       uint16_t level, FILE* out) {
    DustSummary s;
    uint32_t seed = 21;
    for (const Source* src : sources) {
        DustCase dc;
        dc.diameters = SpeckDiameters(level, dpi);
        dc.hairs = 3;
        // The hair width follows the speck size of level 0 whatever level is tested, so at one
        // resolution the three levels face hairs of the same width.
        dc.hairWidth = std::max(1.0, SpeckPixels(0, dpi) / 2);
        dc.scratches = 1;
        dc.seed = seed++;
        const auto f = EvaluateDust(src->image, file, dpi, level, 0x3000, dc);
        if (!f)
            continue;
        s.specks += f->specks;
        s.removed += f->removed;
        // The gain inside the dirt shows the repair, the one outside it what the filter costs the
        // rest of the picture. A setting has to be read on both, since heavy smoothing can raise
        // the first while lowering the second.
        s.insideGain.Add(f->psnrInsideAfter - f->psnrInsideBefore);
        s.outsideGain.Add(f->psnrOutsideAfter - f->psnrOutsideBefore);
        s.farChanged.Add(f->farChanged);
        s.cleanChanged.Add(f->cleanChanged);
        if (out)
            std::fprintf(out,
                         "  %-22s half %d  specks %2d/%2d  inside PSNR %6.2f -> %6.2f  outside "
                         "%6.2f -> %6.2f  beyond reach %u moved %.2f %%  clean moved %.2f %%\n",
                         src->name.c_str(), src->half, f->removed, f->specks, f->psnrInsideBefore,
                         f->psnrInsideAfter, f->psnrOutsideBefore, f->psnrOutsideAfter, f->reach,
                         100 * f->farChanged, 100 * f->cleanChanged);
    }
    return s;
}

DustSummary SummariseDustOnPages(const Corpus& corpus, int half, const std::vector<uint8_t>& file,
                                 uint32_t dpi, uint16_t level, FILE* out) {
    DustSummary s;
    uint32_t seed = 31;
    for (const Page& page : corpus.pages) {
        // Pages exist at 150, 300 and 600 dpi only. Any other resolution matches none and gives an
        // empty summary, which is why callers skip pages above 600 dpi.
        if (page.dpi != dpi || page.source.half != half)
            continue;
        DustCase dc;
        dc.diameters = SpeckDiameters(level, dpi);
        dc.level = 25;
        dc.seed = seed++;
        dc.onPaperOnly = true;
        const auto f = EvaluateDust(page.source.image, file, dpi, level, 0x1000, dc);
        if (!f)
            continue;
        s.specks += f->specks;
        s.removed += f->removed;
        s.insideGain.Add(f->psnrInsideAfter - f->psnrInsideBefore);
        s.farChanged.Add(f->farChanged);
        s.cleanChanged.Add(f->cleanChanged);
        s.inkChanged.Add(f->inkChanged);
        s.glyphLost += f->glyphLost;
        // What the photo method would do to the same page were it typed as a photograph.
        const Image reference = Quantize(page.source.image);
        const auto asPhoto = RunDust(reference, file, dpi, level, 0x3000);
        double photoMoved = 0, photoInk = 0;
        // A refusal by the photo method prints as 0 in the page's line but is kept out of the
        // means.
        if (asPhoto) {
            photoMoved = ChangedShare(*asPhoto, reference, 2.0);
            photoInk = InkLost(reference, *asPhoto);
            s.photoMethodMoved.Add(photoMoved);
            s.photoMethodInk.Add(photoInk);
        }
        if (out)
            std::fprintf(out,
                         "  %-28s half %d  specks on paper %2d/%2d  beyond reach moved %.2f %%  "
                         "clean page moved %.2f %%  glyph pixels lost %u (%.2f %%); photo method "
                         "moves %.1f %%, loses %.1f %% of the ink\n",
                         page.source.name.c_str(), half, f->removed, f->specks, 100 * f->farChanged,
                         100 * f->cleanChanged, f->glyphLost, 100 * f->inkChanged, 100 * photoMoved,
                         100 * photoInk);
    }
    return s;
}

void PrintDustSummary(FILE* out, int half, const char* what, const DustSummary& s) {
    std::fprintf(out,
                 "  half %d %s: specks removed %d/%d (%.0f %%); inside PSNR %+.2f dB, outside "
                 "%+.2f dB; beyond reach moved %.2f %% (worst %.2f %%); clean moved %.2f %% "
                 "(worst %.2f %%)",
                 half, what, s.removed, s.specks, 100 * s.Rate(), s.insideGain.Value(),
                 s.outsideGain.Value(), 100 * s.farChanged.Value(), 100 * s.farChanged.worst,
                 100 * s.cleanChanged.Value(), 100 * s.cleanChanged.worst);
    // Only page summaries have photo method values, so photographs end their line without the text
    // figures. A single lost glyph pixel in the whole half is enough for the warning.
    if (s.photoMethodMoved.n > 0)
        std::fprintf(out,
                     "; glyph pixels lost %u%s; the photo method would move %.1f %% and lose "
                     "%.1f %% of the ink",
                     s.glyphLost, s.glyphLost == 0 ? "" : "  HARMS TEXT",
                     100 * s.photoMethodMoved.Value(), 100 * s.photoMethodInk.Value());
    std::fprintf(out, "\n");
}

// A screened photograph and its clean original.
struct Screened {
    // Points into the corpus without owning it, while the screened image is held here. The corpus
    // has to outlive the list.
    const Source* source;
    double lpi;
    Image image;
};

std::vector<Screened> ScreenedPhotographs(const std::vector<const Source*>& sources, uint32_t dpi) {
    std::vector<Screened> out;
    // The seed counts on through photographs and rulings: the first photograph gets 41, 42 and 43
    // for 85, 133 and 175 lpi, the second starts at 44. The halves and resolutions each start
    // again at 41.
    uint32_t seed = 41;
    for (const Source* src : sources)
        for (double lpi : kRulings)
            out.push_back({src, lpi, Halftone(src->image, dpi, lpi, seed++)});
    return out;
}

struct DescreenSummary {
    Mean psnrGain, energy, ssimGain, psnrAfter, psnrClean;
};

// Averages the descreen figures over the photographs screened at one ruling. The reports pass no
// pattern and SearchDescreen passes a particular one; the reduction is 1 unless a reduced output
// is measured.
DescreenSummary SummariseDescreen(const std::vector<Screened>& screened, uint32_t dpi, double lpi,
                                  const MoirePattern* pattern, uint16_t reduction = 1) {
    DescreenSummary s;
    for (const Screened& sc : screened) {
        // Comparing doubles exactly works here because both sides are unaltered copies of the
        // values in kRulings. A ruling that had been computed might match nothing.
        if (sc.lpi != lpi)
            continue;
        const auto f = EvaluateDescreen(sc.source->image, sc.image, dpi, pattern, reduction);
        if (!f)
            continue;
        s.psnrGain.Add(f->psnrAfter - f->psnrBefore);
        s.psnrAfter.Add(f->psnrAfter);
        s.psnrAfter.Add(f->psnrAfter);
        s.energy.Add(f->energyRemoved);
        s.ssimGain.Add(f->ssimAfter - f->ssimBefore);
        s.psnrClean.Add(f->psnrClean);
    }
    return s;
}

// The single Gaussian that serves the screened photographs of one ruling best, and its mean
// PSNR.
std::pair<double, double> BestGaussian(const std::vector<Screened>& screened, double lpi,
                                       uint16_t reduction = 1) {
    std::pair<double, double> best{0, -1};
    // Steps of 0.25 are exact in binary, so the loop covers 0.5 to 4.0 without gathering rounding.
    // The start of -1 for the best PSNR lets the first sigma win over the empty result.
    for (double sigma = 0.5; sigma <= 4.01; sigma += 0.25) {
        Mean m;
        for (const Screened& sc : screened)
            if (sc.lpi == lpi)
                m.Add(GaussianPsnr(sc.source->image, sc.image, sigma, reduction));
        if (m.Value() > best.second)
            best = {sigma, m.Value()};
    }
    return best;
}

// Asks the moire table which pattern it holds for a scan with equal resolution and reduction on
// both axes. The number appears in printed lines only and does not steer a measurement.
int TablePattern(uint32_t dpi, uint16_t reduction = 1) {
    return MoireGetTable(dpi, dpi, reduction, reduction, kFilterProductId);
}

// The lower output resolutions as the scanner serves them with descreen on: it scans at 600
// dpi and the moire removal reduces (the 300 dpi rows of the table are never asked for).
constexpr uint16_t kServedReductions[] = {2, 3, 4, 8};

// Coordinate search: each value list tried in turn, the best kept, three rounds.
struct Axis {
    const char* name;
    std::vector<int> values;
    // Points at a variable of the searching function. The score reads the same variable through
    // its apply step, so writing here is what changes the setting under test; the variable has to
    // outlive the axis.
    int* field;
};

// Improves one value at a time while the others hold still. The result is never scored below the
// start, but it may be a local best, as two values that help only together are not found. On
// return the variables hold the best setting while the parameter block still holds the last one
// tried, so callers must apply once more before using the block.
void CoordinateSearch(std::vector<Axis>& axes, const std::function<double()>& score, FILE* out) {
    double best = score();
    for (int round = 0; round < 3; ++round) {
        bool moved = false;
        for (Axis& axis : axes) {
            const int kept = *axis.field;
            int chosen = kept;
            for (int v : axis.values) {
                // The kept value is already covered by `best`, so scoring it again would only cost
                // time. A start value that is not in its list is scored at the outset but cannot
                // be returned to once the axis has left it.
                if (v == kept)
                    continue;
                *axis.field = v;
                const double s = score();
                // The small margin makes ties stay with the earlier value and keeps rounding from
                // counting as progress, which would call for a further round. With a kept value
                // scoring 2.0 and trials scoring 2.3, 2.1 and 2.3, the first 2.3 is chosen.
                if (s > best + 1e-9) {
                    best = s;
                    chosen = v;
                    moved = true;
                }
            }
            *axis.field = chosen;
        }
        std::fprintf(out, "    round %d: score %.4f:", round, best);
        for (const Axis& axis : axes)
            std::fprintf(out, " %s %d", axis.name, *axis.field);
        std::fprintf(out, "\n");
        std::fflush(out);
        // A round without a change would repeat exactly, since each axis has just been tried
        // against the same other values.
        if (!moved)
            break;
    }
}

} // namespace

double SpeckPixels(uint16_t level, uint32_t dpi) {
    // An inch has 25400 microns, so a speck of 254 microns covers 3 pixels at 300 dpi. Levels
    // above 2 take the size of level 2, which also keeps the index within the table.
    return kDustSpeckMicrons[std::min<uint16_t>(level, 2)] * dpi / 25400.0;
}

// Loads the photographs and typesets one page for each font face and resolution. What cannot be
// loaded is named in `missing` and left out, so the corpus may be smaller than planned; a font
// that fails is named once for each page it would have made.
Corpus MakeCorpus(const SourceFolders& folders, std::vector<std::string>& missing) {
    Corpus corpus;
    corpus.photographs = LoadPhotographs(folders, kCropWidth, kCropHeight, missing);
    // The seed advances for a failed page too, so the remaining pages keep their seeds. The
    // counter n advances for finished pages alone, so the halves go on alternating. With the fonts
    // all present, each resolution has six pages, three in each half.
    uint32_t seed = 1;
    int n = 0;
    for (uint32_t dpi : kPageResolutions)
        for (const PageFace& face : kPageFaces) {
            const std::string path = folders.fontFolder + "/" + face.file;
            // About an inch and a quarter by one of paper, at least 240 x 200 pixels.
            const uint32_t width = std::max(240u, dpi * 6 / 5), height = std::max(200u, dpi);
            std::optional<Image> page = TextPage(path, face.points, dpi, width, height, seed++);
            if (!page) {
                missing.push_back(face.file);
                continue;
            }
            corpus.pages.push_back(
                {{std::string(face.file) + " " + std::to_string(int(face.points)) + "pt@" +
                      std::to_string(dpi),
                  n++ % 2, std::move(*page)},
                 dpi});
        }
    return corpus;
}

void ReportUnsharp(const Corpus& corpus, const Blocks& blocks, FILE* out) {
    // The bytes are built once, as the blocks do not change during a report. A search has to build
    // them anew after each change.
    const std::vector<uint8_t> file = blocks.File();
    for (const UnsharpCase& c : kUnsharpCases)
        for (uint16_t mode : {0, 1}) {
            std::fprintf(out, "unsharp mask, mode %u, %u dpi, blur sigma %.1f:\n", mode, c.dpi,
                         c.blur);
            for (int half : {0, 1}) {
                // Half 0 chose the values and half 1 did not, so a gain that shows on half 0 alone
                // points to values fitted to those pictures.
                const auto s = SummariseUnsharp(Half(corpus, half), file, c, mode, true, out);
                PrintUnsharpSummary(out, half, s);
            }
        }
}

void ReportDescreen(const Corpus& corpus, FILE* out) {
    for (uint32_t dpi : kScreenResolutions) {
        for (int half : {0, 1}) {
            // The screens are made once per resolution and half, then shared by the three rulings
            // and by the Gaussian peer, which thus works on the very same images.
            const std::vector<Screened> screened = ScreenedPhotographs(Half(corpus, half), dpi);
            for (double lpi : kRulings) {
                const auto s = SummariseDescreen(screened, dpi, lpi, nullptr);
                const auto g = BestGaussian(screened, lpi);
                std::fprintf(
                    out,
                    "descreen %4u dpi, %3.0f lpi (pattern %d), half %d: screen energy "
                    "removed %.1f %% (least %.1f %%); PSNR %+.2f dB to %.2f, best single "
                    "Gaussian (sigma %.2f) %.2f; SSIM %+.4f; clean original kept at %.1f dB\n",
                    dpi, lpi, TablePattern(dpi), half, 100 * s.energy.Value(), 100 * s.energy.least,
                    s.psnrGain.Value(), s.psnrAfter.Value(), g.first, g.second, s.ssimGain.Value(),
                    s.psnrClean.Value());
            }
        }
    }
    // The same figures for reduced output from a 600 dpi scan: reductions of 2, 3, 4 and 8 give
    // 300, 200, 150 and 75 dpi. The Gaussian peer gets the same reduction, or the two PSNR figures
    // could not be compared.
    for (uint16_t reduction : kServedReductions)
        for (int half : {0, 1}) {
            const std::vector<Screened> screened = ScreenedPhotographs(Half(corpus, half), 600);
            for (double lpi : kRulings) {
                const auto s = SummariseDescreen(screened, 600, lpi, nullptr, reduction);
                const auto g = BestGaussian(screened, lpi, reduction);
                std::fprintf(out,
                             "descreen %4u dpi as served (600 dpi scan reduced by %u), %3.0f lpi "
                             "(pattern %d), half %d: screen energy removed %.1f %% (least %.1f "
                             "%%); PSNR %+.2f dB to %.2f, best single Gaussian (sigma %.2f) "
                             "%.2f; SSIM %+.4f\n",
                             600 / reduction, reduction, lpi, TablePattern(600, reduction), half,
                             100 * s.energy.Value(), 100 * s.energy.least, s.psnrGain.Value(),
                             s.psnrAfter.Value(), g.first, g.second, s.ssimGain.Value());
            }
        }
}

void ReportGrain(const Corpus& corpus, const Blocks& blocks, FILE* out) {
    const std::vector<uint8_t> file = blocks.File();
    for (const GrainCase& c : kGrainCases) {
        // The peer does not depend on the level, so its slow search over sigma runs once per case
        // and serves three levels. The index is the half.
        const std::pair<double, double> peer[2] = {BestGrainGaussian(Half(corpus, 0), c),
                                                   BestGrainGaussian(Half(corpus, 1), c)};
        for (uint16_t level = 0; level < 3; ++level) {
            std::fprintf(out, "grain, level %u, %u dpi, grain %.1f px, spread %.0f levels:\n",
                         level, c.dpi, c.size, c.spread);
            for (int half : {0, 1}) {
                const GrainSummary s = SummariseGrain(Half(corpus, half), file, c, level, out);
                PrintGrainSummary(out, half, s);
                std::fprintf(out,
                             "  half %d: PSNR %.2f dB, best plain Gaussian (sigma %.1f) %.2f dB: "
                             "%+.2f dB against it\n",
                             half, s.psnrAfter.Value(), peer[half].first, peer[half].second,
                             s.psnrAfter.Value() - peer[half].second);
            }
        }
    }
}

void ReportDust(const Corpus& corpus, const Blocks& blocks, FILE* out) {
    const std::vector<uint8_t> file = blocks.File();
    for (uint32_t dpi : {150u, 300u, 600u, 1200u})
        for (uint16_t level = 0; level < 3; ++level) {
            std::fprintf(out, "dust, level %u, %u dpi, specks up to %.1f px:\n", level, dpi,
                         SpeckPixels(level, dpi));
            for (int half : {0, 1}) {
                PrintDustSummary(
                    out, half, "photographs",
                    SummariseDustOnPhotographs(Half(corpus, half), file, dpi, level, out));
                // The corpus has no pages at 1200 dpi, so only photographs are reported there.
                if (dpi <= 600)
                    PrintDustSummary(out, half, "text pages",
                                     SummariseDustOnPages(corpus, half, file, dpi, level, out));
            }
        }
}

// Searches the rows for 600, 1200 and 2400 dpi one after the other in one set of blocks. The local
// variables are the current setting, `apply` writes them into the rows, and `score` applies,
// builds the file and measures half 0. Results of one row stay in the blocks while the next is
// searched.
void SearchUnsharp(const Corpus& corpus, FILE* out) {
    Blocks blocks;
    const auto choose = Half(corpus, 0), check = Half(corpus, 1);
    uint32_t searchedRow = 0;
    for (const UnsharpCase& c : kUnsharpCases) {
        // Each row is searched once, on its resolution's light blur; the 600 dpi row serves
        // 300 dpi too, the 2400 dpi row's values go to the last step as well.
        if (c.dpi == 300 || c.row == searchedRow)
            continue;
        searchedRow = c.row;
        const std::vector<uint32_t> rows =
            c.row == 2400 ? std::vector<uint32_t>{2400, 9600} : std::vector<uint32_t>{c.row};
        int kind = 0, radius = 15, a = 0, cAmount = 15, t1 = 0, t2 = 10, t3 = 240;
        // Starts from the rows already in the blocks, reading the second of the three channel sets
        // as the model for all of them. The numbers above hold only if no row matches.
        SetUnsharpRows(blocks.unsharp, c.row, 0, [&](AusmParameterRow& r) {
            kind = r.filterKind;
            radius = r.ausmRadius;
            a = r.sets[1].a;
            cAmount = r.sets[1].c;
            t1 = r.sets[1].t1;
            t2 = r.sets[1].t2;
            t3 = r.sets[1].t3;
        });
        // Mode 0's set is searched; mode 1 takes its stronger form, as the shipped rows do.
        auto apply = [&]() {
            // The thresholds are forced into rising order, as the search may try any combination:
            // t1 20, t2 10 and t3 10 become 20, 20 and 20. The variables themselves stay as tried,
            // so a printed threshold can be lower than the one in the row.
            const AusmChannelSetRow set{uint16_t(a),
                                        0,
                                        uint16_t(cAmount),
                                        uint16_t(t1),
                                        uint16_t(std::max(t1, t2)),
                                        uint16_t(std::max({t1, t2, t3}))};
            for (uint32_t row : rows)
                for (uint16_t mode : {0, 1})
                    SetUnsharpRows(blocks.unsharp, row, mode, [&](AusmParameterRow& r) {
                        r.filterKind = uint8_t(kind);
                        r.ausmRadius = uint16_t(radius);
                        const AusmChannelSetRow s = mode == 0 ? set : StrongerAusmSet(set);
                        r.sets = {s, s, s};
                    });
        };
        std::fprintf(out, "unsharp search, row up to %u dpi (blur %.1f at %u dpi):\n", c.row,
                     c.blur, c.dpi);
        // The peer's curve depends on the photographs and the blur, not on our values, so it is
        // made once before the search and only looked up in the score.
        const MagickFrontier frontier = MagickCurve(choose, c);
        if (frontier.points.empty())
            std::fprintf(out, "  ImageMagick is not installed: the search has no peer\n");
        // Sums both modes, so a setting must also work in its stronger form. The factors act as
        // near limits: a sharp photograph at 42.5 dB, half a decibel under the 43 wanted, costs
        // 50, far more than sharpening is likely to gain. A noise gain of 1.55 costs 1, and a halo
        // share of 0.002 costs 1 as well.
        auto score = [&]() {
            apply();
            const auto file = blocks.File();
            double total = 0;
            for (uint16_t mode : {0, 1}) {
                const auto s = SummariseUnsharp(choose, file, c, mode, false, nullptr);
                // The gain, at least ImageMagick's at the same strength, within what a sharp
                // photograph may be moved (the stronger mode too), and noise kept low.
                total += s.gain.Value() - 10 * std::max(0.0, s.noise.Value() - 1.45) -
                         100 * std::max(0.0, kSharpPsnr + kSharpMargin - s.psnrClean.least) -
                         1000 * std::max(0.0, s.halo.worst - kSharpHalo);
                // With a peer gain of 1.50 dB and ours at 1.40, the shortfall with the margin is
                // 0.12 dB and costs 0.6. Being ahead of the peer earns nothing extra beyond the
                // gain already counted.
                if (const auto peer = frontier.GainAt(s.psnrClean.Value()))
                    total -= 5 * std::max(0.0, *peer + kPeerMargin - s.gain.Value());
            }
            return total;
        };
        // The two filter families differ in kind, not degree: each gets a search of its own.
        double bestScore = -std::numeric_limits<double>::infinity();
        std::array<int, 7> best{};
        for (int k : {0, 1}) {
            // Only the kind is set here. The second search starts from the radius, amounts and
            // thresholds at which the first one ended, so the order of the two kinds can influence
            // the result.
            kind = k;
            std::vector<Axis> axes{
                {"radius", {15, 18, 20, 23, 25, 29, 30, 40}, &radius},
                {"c", {4, 6, 8, 10, 12, 15, 20, 25, 30, 40, 50, 60, 80, 100}, &cAmount},
                {"a", {0, 5, 10, 20, 40}, &a},
                {"t1", {0, 5, 10, 20}, &t1},
                {"t2", {0, 5, 10, 20, 30, 40, 60, 80, 120}, &t2},
                {"t3", {10, 20, 40, 60, 80, 120, 160, 240, 400}, &t3}};
            std::fprintf(out, "  kind %d:\n", k);
            CoordinateSearch(axes, score, out);
            // Scores the final variables afresh, because the search does not return its best
            // score.
            const double s = score();
            if (s > bestScore) {
                bestScore = s;
                best = {kind, radius, cAmount, a, t1, t2, t3};
            }
        }
        // The order has to match the array filled above: kind, radius, c, a, t1, t2, t3. Going
        // back to the better kind is needed because the variables hold the second kind's values by
        // now, and so do the rows until `apply` runs.
        kind = best[0], radius = best[1], cAmount = best[2], a = best[3], t1 = best[4];
        t2 = best[5], t3 = best[6];
        apply();
        const auto file = blocks.File();
        for (uint16_t mode : {0, 1})
            for (int half : {0, 1}) {
                std::fprintf(out, "  mode %u:", mode);
                PrintUnsharpSummary(
                    out, half,
                    SummariseUnsharp(half ? check : choose, file, c, mode, true, nullptr));
            }
    }
}

// Tries each pattern of the moire filter at each resolution and prints the figures for both
// halves. Unlike the other searches it selects nothing and writes no parameters; the choice is
// left to the reader, with the table's present pattern named in the heading.
void SearchDescreen(const Corpus& corpus, FILE* out) {
    for (uint32_t dpi : kScreenResolutions) {
        const std::vector<Screened> choose = ScreenedPhotographs(Half(corpus, 0), dpi);
        const std::vector<Screened> check = ScreenedPhotographs(Half(corpus, 1), dpi);
        std::fprintf(out, "descreen search, %u dpi (table pattern %d):\n", dpi, TablePattern(dpi));
        for (int p = 0; p < kMoirePatternCount; ++p) {
            // The means run over the three rulings, each ruling being a mean over photographs
            // itself. The printed least is thus the weakest ruling, not the weakest picture.
            Mean psnr, energy, psnrCheck, energyCheck;
            for (double lpi : kRulings) {
                const auto s = SummariseDescreen(choose, dpi, lpi, &MoireFilterPattern(p));
                const auto t = SummariseDescreen(check, dpi, lpi, &MoireFilterPattern(p));
                psnr.Add(s.psnrAfter.Value());
                energy.Add(s.energy.Value());
                psnrCheck.Add(t.psnrAfter.Value());
                energyCheck.Add(t.energy.Value());
            }
            std::fprintf(out,
                         "  pattern %2d: half 0 PSNR %.2f, energy removed %.1f %% (least ruling "
                         "%.1f %%); half 1 PSNR %.2f, %.1f %% (least %.1f %%)\n",
                         p, psnr.Value(), 100 * energy.Value(), 100 * energy.least,
                         psnrCheck.Value(), 100 * energyCheck.Value(), 100 * energyCheck.least);
        }
        for (double lpi : kRulings) {
            const auto g0 = BestGaussian(choose, lpi), g1 = BestGaussian(check, lpi);
            std::fprintf(out,
                         "  best single Gaussian at %.0f lpi: half 0 sigma %.2f PSNR %.2f; "
                         "half 1 sigma %.2f PSNR %.2f\n",
                         lpi, g0.first, g0.second, g1.first, g1.second);
        }
    }
}

// Searches the film rows of grain correction by resolution step and level. A negative onlyLevel
// searches the three levels; 0 to 2 picks one, and the rows of the others then keep their default
// values.
void SearchGrain(const Corpus& corpus, FILE* out, int onlyLevel) {
    Blocks blocks;
    const auto choose = Half(corpus, 0), check = Half(corpus, 1);
    // Film rows for every resolution step the cases use.
    std::vector<GercGParameterRow> rows;
    // Keeps the rows of kind 0 and replaces the others by a full grid of kind 1: two sub-kinds,
    // three levels and three resolution steps make 18 rows. They hold defaults until `apply` fills
    // them.
    for (const GercGParameterRow& r : blocks.grain.rows)
        if (r.kind == 0)
            rows.push_back(r);
    for (uint8_t sub = 0; sub < 2; ++sub)
        for (uint8_t level = 0; level < 3; ++level)
            for (uint32_t maxResolution : {1200u, 2400u, 6400u}) {
                GercGParameterRow r;
                r.kind = 1;
                r.subKind = sub;
                r.level = level;
                r.maxResolution = maxResolution;
                rows.push_back(r);
            }
    blocks.grain.rows = rows;
    for (uint32_t row : {1200u, 2400u, 6400u}) {
        // The grain cases this row serves, with the best plain Gaussian of each on both halves.
        std::vector<GrainCase> cases;
        std::vector<std::pair<double, double>> peers[2];
        // Each case goes to the first step that reaches its resolution, so 4800 dpi belongs to
        // 6400. The peers are stored in the order of the cases and are read with the same index,
        // so both lists must grow together.
        for (const GrainCase& c : kGrainCases)
            if ((c.dpi <= 1200 ? 1200u : c.dpi <= 2400 ? 2400u : 6400u) == row) {
                cases.push_back(c);
                peers[0].push_back(BestGrainGaussian(choose, c));
                peers[1].push_back(BestGrainGaussian(check, c));
            }
        for (uint16_t level = 0; level < 3; ++level) {
            if (onlyLevel >= 0 && level != onlyLevel)
                continue;
            // Every value the rows leave open: both radii, the extreme ratio and the whole
            // weight curve (full weight up to `full`, `middle` thousandths at `half`, none
            // from `zero` on, on the difference scale in thousandths).
            int seepRadius = 15, histogramRadius = 20, numerator = 2;
            int full = 10, half = 20, zero = 40, middle = 500;
            // Each search appends one weight curve of its own and refers to it by index. An index
            // stays valid when a later push_back moves the vector's storage, where a pointer or
            // reference would not.
            const auto index = uint32_t(blocks.grain.seeps.size());
            blocks.grain.seeps.push_back({});
            auto apply = [&]() {
                // The curve's positions must rise strictly: full 60, half 8 and zero 16 become 60,
                // 61 and 62. The cap of 999 keeps the fourth position under the closing 1000.
                const int h = std::max(half, full + 1), z = std::max(zero, h + 1);
                blocks.grain.seeps[index] = {
                    {1000, 1000, uint16_t(middle), 0, 0},
                    {0, uint16_t(full), uint16_t(h), uint16_t(std::min(z, 999)), 1000}};
                // The sub-kind is not tested, so both sub-kinds receive the same values. The ratio
                // is counted in eighths: a numerator of 2 means a quarter.
                for (GercGParameterRow& r : blocks.grain.rows)
                    if (r.kind == 1 && r.level == level && r.maxResolution == row) {
                        r.function = 1;
                        r.seepRadius = uint16_t(seepRadius);
                        r.histogramRadius = uint16_t(histogramRadius);
                        r.ratioNumerator = uint8_t(numerator);
                        r.ratioDenominator = 8;
                        r.seepIndex = index;
                    }
            };
            // The goal: at least as close to the clean original as the best plain Gaussian
            // on every grain case of the row, with a margin that grows by the level (the
            // levels stay apart in strength), for the fewest samples of any clean photograph
            // moved by more than 2 levels.
            const double margin = 0.15 + 0.35 * level;
            // The margins come to 0.15, 0.50 and 0.85 dB for levels 0 to 2. At level 1, with a
            // peer at 30.00 dB and a result of 30.30, the shortfall is 0.20; if the worst clean
            // photograph has a tenth of its samples moved, the score is -0.1 - 0.4 = -0.5.
            auto score = [&]() {
                apply();
                const auto file = blocks.File();
                double shortfall = 0, moved = 0;
                for (size_t i = 0; i < cases.size(); ++i) {
                    const auto s = SummariseGrain(choose, file, cases[i], level, nullptr);
                    // No photograph gave a figure, so the empty means would look like a picture
                    // left untouched. Minus infinity keeps such a setting from being chosen over
                    // any that works.
                    if (s.spreadRatio.n == 0) // refused by the filter
                        return -std::numeric_limits<double>::infinity();
                    shortfall += std::max(0.0, peers[0][i].second + margin - s.psnrAfter.Value());
                    moved = std::max(moved, s.cleanChanged.worst);
                }
                return -moved - 2 * shortfall;
            };
            std::fprintf(out, "grain search, level %u, row up to %u dpi:\n", level, row);
            std::vector<Axis> axes{{"seep", {15, 20, 25, 30, 40, 50}, &seepRadius},
                                   {"hist", {15, 20, 25, 30, 35, 40, 50, 80}, &histogramRadius},
                                   {"ratio/8", {1, 2, 3, 4, 5, 6}, &numerator},
                                   {"full", {1, 4, 8, 12, 16, 20, 30, 40, 60}, &full},
                                   {"half", {8, 12, 16, 20, 30, 40, 50, 60, 80, 120}, &half},
                                   {"zero", {16, 24, 32, 40, 60, 80, 120, 160, 240}, &zero},
                                   {"middle", {0, 250, 500, 750, 1000}, &middle}};
            CoordinateSearch(axes, score, out);
            // The search leaves the last tried setting in the blocks; this writes the chosen one
            // before the file for the final figures is built.
            apply();
            const auto file = blocks.File();
            for (size_t i = 0; i < cases.size(); ++i)
                for (int h : {0, 1}) {
                    const auto s =
                        SummariseGrain(h ? check : choose, file, cases[i], level, nullptr);
                    std::fprintf(out, "  grain %.1f px, spread %.0f:", cases[i].size,
                                 cases[i].spread);
                    PrintGrainSummary(out, h, s);
                    std::fprintf(out, "    PSNR %.2f dB, best plain Gaussian %.2f: %+.2f dB\n",
                                 s.psnrAfter.Value(), peers[h][i].second,
                                 s.psnrAfter.Value() - peers[h][i].second);
                }
        }
    }
}

// Searches the dust rows by resolution and level, first the photo method and then, up to 600 dpi,
// the text method. A negative onlyLevel and an onlyDpi of 0 or less mean no restriction. Both
// methods work on the same blocks, so what one search leaves there is present during the next.
void SearchDust(const Corpus& corpus, FILE* out, int onlyLevel, int onlyDpi) {
    Blocks blocks;
    const auto choose = Half(corpus, 0), check = Half(corpus, 1);
    for (uint32_t dpi : {150u, 300u, 600u, 1200u})
        for (uint16_t level = 0; level < 3; ++level) {
            if ((onlyLevel >= 0 && level != onlyLevel) || (onlyDpi > 0 && int(dpi) != onlyDpi))
                continue;
            // A text page the document type misses takes the photo method: up to 200 dpi,
            // where noise hides a sparse page's kind, that method may take no glyph pixel of
            // the choosing half's pages.
            auto photoMethodGlyphsLost = [&](const std::vector<uint8_t>& file) {
                // Runs the photo method on clean pages, so whatever ink disappears is the filter's
                // doing and not due to specks. Pages the filter refuses add nothing.
                size_t lost = 0;
                for (const Page& page : corpus.pages)
                    if (page.dpi == dpi && page.source.half == 0) {
                        const Image reference = Quantize(page.source.image);
                        if (const auto asPhoto = RunDust(reference, file, dpi, level, 0x3000))
                            lost += GlyphPixelsLost(reference, *asPhoto);
                    }
                return lost;
            };
            // The photo method, with every value its rows leave open (the gamma ratio of the
            // band tables is one for the whole block and is searched with each row). Two
            // searches: the tuning (specks removed against pixels moved where no speck is),
            // and the most specks the rows can remove at all, whatever they move elsewhere.
            int nearD = 1, farD = 2, start = 150, band = 32, uniformity = 60, radius = 25,
                median = 40, gamma = 10;
            auto applyPhoto = [&]() {
                // This ratio belongs to the whole block, so each trial also changes it for the
                // rows searched before. Their printed figures hold for the ratio that was set at
                // the time.
                blocks.dust.gammaNumerator = uint8_t(gamma);
                blocks.dust.gammaDenominator = 10;
                for (Dera2PhotoEntry& e : blocks.dust.photo)
                    if (e.resolution == dpi && e.level == level) {
                        e.nearDistance = uint8_t(nearD);
                        // Keeps the far distance from falling below the near one: near 4 with far
                        // 2 becomes 4 and 4. One band value serves the three colours, and its
                        // largest trial, 255, is the most the byte can hold.
                        e.farDistance = uint8_t(std::max(nearD, farD));
                        e.startThreshold = uint16_t(start);
                        e.redBand = e.greenBand = e.blueBand = uint8_t(band);
                        e.uniformity = uint8_t(uniformity);
                        e.radius = uint16_t(radius);
                        e.medianThreshold = uint8_t(median);
                    }
            };
            // The variables live outside this loop, so the second search starts where the first
            // ended. Its result is also what remains in the blocks, in place of the tuned values.
            for (bool bound : {false, true}) {
                if (bound && dpi <= 200)
                    continue; // the goal there is the text a mistyped page keeps
                auto photoScore = [&]() {
                    applyPhoto();
                    const auto s =
                        SummariseDustOnPhotographs(choose, blocks.File(), dpi, level, nullptr);
                    if (bound)
                        return s.Rate();
                    const double glyphs =
                        dpi <= 200 ? double(photoMethodGlyphsLost(blocks.File())) : 0.0;
                    // Up to a rate of 0.92 each further hundredth is worth 0.055, beyond it only
                    // 0.005, so the last few specks cannot buy much damage. One hundredth of the
                    // samples moved, either beyond the reach of specks or on clean pictures, costs
                    // 0.3. At 150 dpi each lost glyph pixel costs 0.05.
                    return 5 * std::min(s.Rate(), 0.92) + 0.5 * s.Rate() -
                           30 * s.farChanged.Value() - 30 * s.cleanChanged.Value() - 0.05 * glyphs;
                };
                std::fprintf(out,
                             "dust search, photo method, level %u, %u dpi (specks up to %.1f "
                             "px)%s:\n",
                             level, dpi, SpeckPixels(level, dpi),
                             bound ? ", most specks at any cost" : "");
                std::vector<Axis> photoAxes{
                    {"radius", {10, 15, 20, 25, 30, 40, 50, 60, 80}, &radius},
                    {"near", {1, 2, 3, 4}, &nearD},
                    {"far", {1, 2, 3, 4, 6, 8}, &farD},
                    {"start", {15, 30, 60, 90, 120, 150, 200, 300}, &start},
                    {"band", {8, 16, 24, 32, 48, 64, 96, 128, 255}, &band},
                    {"uniformity", {0, 10, 20, 40, 50, 60, 70, 80}, &uniformity},
                    {"median", {5, 10, 20, 30, 40, 60, 80}, &median},
                    {"gamma/10", {5, 7, 10, 14, 20}, &gamma}};
                CoordinateSearch(photoAxes, photoScore, out);
                // Needed before the file is built, since the rows still hold the last trial and
                // not the setting chosen.
                applyPhoto();
                const auto file = blocks.File();
                for (int half : {0, 1})
                    PrintDustSummary(out, half, "photographs",
                                     SummariseDustOnPhotographs(half ? check : choose, file, dpi,
                                                                level, nullptr));
                if (dpi <= 600)
                    for (int half : {0, 1})
                        PrintDustSummary(
                            out, half, "text pages",
                            SummariseDustOnPages(corpus, half, file, dpi, level, nullptr));
            }
            auto file = blocks.File();
            // The text method is judged on pages, and there are none above 600 dpi.
            if (dpi > 600)
                continue;
            // The text method.
            int textRadius = 25, contrast = 100, background = 40, keep = 20, percentage = 70;
            auto applyText = [&]() {
                for (Dera2TextEntry& e : blocks.dust.text)
                    if (e.resolution == dpi && e.level == level) {
                        e.radius = uint16_t(textRadius);
                        // Keeps the three levels in order, with keep no higher than background and
                        // background no higher than contrast: contrast 40, background 80 and keep
                        // 40 become 40, 40 and 40. Bright and dark specks share one set, so the
                        // search does not tell them apart.
                        const int bg = std::min(background, contrast);
                        const std::array<uint8_t, 4> g{uint8_t(contrast), uint8_t(bg),
                                                       uint8_t(std::min(keep, bg)),
                                                       uint8_t(percentage)};
                        e.bright = g;
                        e.dark = g;
                    }
            };
            auto textScore = [&]() {
                applyText();
                const auto s = SummariseDustOnPages(corpus, 0, blocks.File(), dpi, level, nullptr);
                // The same reward for specks as in the photo search, but ink weighs most: one per
                // cent of the glyph pixels lost costs 2, as much as 36 points of removal rate
                // bring below 0.92. Samples moved beyond the specks' reach cost 0.3 per hundredth.
                return 5 * std::min(s.Rate(), 0.92) + 0.5 * s.Rate() - 200 * s.inkChanged.Value() -
                       30 * s.farChanged.Value();
            };
            std::fprintf(out, "dust search, text method, level %u, %u dpi:\n", level, dpi);
            std::vector<Axis> textAxes{{"radius", {10, 15, 20, 25, 30, 40, 50, 60}, &textRadius},
                                       {"contrast", {40, 60, 80, 100, 120, 160}, &contrast},
                                       {"background", {20, 30, 40, 60, 80}, &background},
                                       {"keep", {5, 10, 20, 30, 40}, &keep},
                                       {"percentage", {30, 50, 60, 70, 80, 90}, &percentage}};
            CoordinateSearch(textAxes, textScore, out);
            applyText();
            // The earlier bytes were built before the text search, so the file is made again for
            // the chosen text rows.
            file = blocks.File();
            for (int half : {0, 1})
                PrintDustSummary(out, half, "text pages",
                                 SummariseDustOnPages(corpus, half, file, dpi, level, nullptr));
        }
}

} // namespace fv::filters::corpus
