// The shipped rows of the unsharp mask, grain correction and software dust removal on crops
// of real photographs and on a rendered text page, made defective the way a scanner sees them.
// The bounds are the figures a user expects of these corrections (ImageMagick's unsharp mask
// as the yardstick where it is installed); the rows shipped before met none of them.
#include "Goals.h"
#include "Measures.h"
#include "Search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace fv::filters::corpus {
namespace {

// A crop of a photograph of the installed collection, read once.
const Image& Photo(const std::string& name) {
    static std::map<std::string, Image> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        std::optional<Image> image =
            LoadPhotograph(std::string(FV_CORPUS_IMAGE_DIR) + "/" + name, 120, 88);
        if (!image) {
            ADD_FAILURE() << "corpus file missing (python3-skimage): " << name;
            image = Image{8, 6, 1, std::vector<float>(48, 128.0f)};
        }
        it = cache.emplace(name, std::move(*image)).first;
    }
    return it->second;
}

std::vector<uint8_t> ShippedFile() {
    return Blocks{}.File();
}

bool MagickInstalled() {
    return MagickBuiltIn("rose").has_value();
}

TEST(ShippedTuning, UnsharpMaskLeavesASharpPhotographAsItIsAndSharpensABlurredOne) {
    // Photographs of the corpus' held-out half at every resolution step of the rows, in both
    // modes. A sharp one is moved by no more than a user can see: PSNR at least 40 dB to the
    // original (the rows shipped before left it at 21 to 29 dB, and mode 1 of the 3 x 3 disc
    // at 37 dB) and no halo wider than a pixel. One blurred as a well-focused scan there comes
    // out closer to the original than it went in (it came out 2.5 to 6 dB further before).
    // The noise of a flat grey field is not raised.
    struct Case {
        uint32_t dpi;
        double blur;
    };
    const auto file = ShippedFile();
    for (uint16_t mode : {0, 1})
        for (const Case c : {Case{300, 0.6}, Case{600, 0.6}, Case{1200, 0.9}, Case{2400, 1.5}}) {
            for (const char* name : {"coffee.png", "grass.png", "camera.png"}) {
                SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(c.dpi) +
                             " dpi, " + name);
                const auto f = EvaluateUnsharp(Photo(name), file, c.dpi, mode, c.blur, false);
                ASSERT_TRUE(f.has_value());
                EXPECT_GE(f->psnrClean, 40.0);
                EXPECT_EQ(f->haloClean, 0.0);
                EXPECT_GT(f->psnrAfter, f->psnrBefore);
                EXPECT_GE(f->ssimAfter, f->ssimBefore);
            }
            Image flat{120, 90, 3, std::vector<float>(120 * 90 * 3, 0.0f)};
            for (size_t i = 0; i < flat.samples.size(); ++i)
                flat.samples[i] = float(110 + 15 * (i % 3));
            const Image noisy = Quantize(ScannerNoise(flat, 2.0, 9));
            const auto sharp = RunUnsharp(noisy, file, c.dpi, mode);
            ASSERT_TRUE(sharp.has_value());
            EXPECT_LE(DifferenceSpread(*sharp, flat), 1.1 * DifferenceSpread(noisy, flat));
        }
    // On a text page it darkens the ink a little and lightens none of it.
    for (uint32_t dpi : {150u, 300u, 600u}) {
        SCOPED_TRACE(dpi);
        const auto page = TextPage(std::string(FV_CORPUS_FONT_DIR) + "/DejaVuSerif.ttf", 9, dpi,
                                   dpi * 4 / 5, dpi * 3 / 5, 7);
        ASSERT_TRUE(page.has_value()) << "fonts-dejavu-core is not installed";
        const Image clean = Quantize(*page);
        for (uint16_t mode : {0, 1}) {
            const auto sharp = RunUnsharp(clean, file, dpi, mode);
            ASSERT_TRUE(sharp.has_value());
            EXPECT_EQ(GlyphPixelsLost(clean, *sharp), 0u);
            EXPECT_GE(Psnr(*sharp, clean), 30.0);
        }
    }
}

TEST(ShippedTuning, UnsharpMaskGainsAtLeastWhatImageMagickGainsAtTheSameStrength) {
    // ImageMagick's `-unsharp 0x1` at the amount that moves the held-out sharp photographs as
    // far as the shipped row does (the same mean PSNR to themselves) is the peer: on the same
    // photographs blurred as a well-focused scan at 600 and 1200 dpi, the row's mean gain
    // comes within 0.05 dB of the peer's on these small crops (on the corpus' held-out half
    // it is ahead); the 3 x 3 disc shipped before fell 0.1 to 0.3 dB behind.
    if (!MagickInstalled())
        GTEST_SKIP() << "ImageMagick is not installed";
    struct Case {
        uint32_t dpi;
        double blur;
    };
    const char* names[] = {"coffee.png", "grass.png", "camera.png"};
    const auto file = ShippedFile();
    struct ModeCase {
        uint16_t mode;
        Case c;
    };
    for (const ModeCase mc :
         {ModeCase{0, {600, 0.6}}, ModeCase{0, {1200, 0.9}}, ModeCase{1, {600, 0.6}}}) {
        const uint16_t mode = mc.mode;
        const Case c = mc.c;
        {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(c.dpi) + " dpi");
            double ours = 0, clean = 0;
            for (const char* name : names) {
                const auto f = EvaluateUnsharp(Photo(name), file, c.dpi, mode, c.blur, false);
                ASSERT_TRUE(f.has_value());
                ours += (f->psnrAfter - f->psnrBefore) / 3;
                clean += f->psnrClean / 3;
            }
            // The peer's amount by bisection on the sharp photographs' mean PSNR.
            auto peerClean = [&](double amount) {
                double sum = 0;
                for (const char* name : names) {
                    const Image reference = Quantize(Photo(name));
                    const auto sharp = MagickUnsharp(reference, 1.0, amount);
                    EXPECT_TRUE(sharp.has_value());
                    sum += sharp ? Psnr(*sharp, reference) / 3 : 0.0;
                }
                return sum;
            };
            double lo = std::log(0.01), hi = std::log(2.0);
            for (int i = 0; i < 9; ++i) {
                const double mid = 0.5 * (lo + hi);
                (peerClean(std::exp(mid)) > clean ? lo : hi) = mid;
            }
            const double amount = std::exp(0.5 * (lo + hi));
            double peer = 0;
            for (const char* name : names) {
                const Image reference = Quantize(Photo(name));
                const Image blurred = Quantize(GaussianBlur(Photo(name), c.blur));
                const auto sharp = MagickUnsharp(blurred, 1.0, amount);
                ASSERT_TRUE(sharp.has_value());
                peer += (Psnr(*sharp, reference) - Psnr(blurred, reference)) / 3;
            }
            EXPECT_GE(ours, peer - 0.05) << "ImageMagick -unsharp 0x1+" << amount;
        }
    }
}

TEST(ShippedTuning, UnsharpMaskModeOneIsVisiblyStronger) {
    const auto file = ShippedFile();
    const Image blurred = Quantize(GaussianBlur(Photo("coffee.png"), 1.0));
    const auto normal = RunUnsharp(blurred, file, 600, 0);
    const auto strong = RunUnsharp(blurred, file, 600, 1);
    ASSERT_TRUE(normal && strong);
    // The change to the image is at least a fifth larger.
    EXPECT_GE(std::sqrt(MeanSquaredError(*strong, blurred)),
              1.2 * std::sqrt(MeanSquaredError(*normal, blurred)));
}

TEST(ShippedTuning, GrainCorrectionOfEveryLevelBeatsTheBestPlainGaussian) {
    // Photographs of the held-out half with film grain at 1200 dpi (6 and 10 levels; the
    // weakest level is for lighter grain, 6 and 8) and 8 levels at 2400 dpi: every level
    // comes closer to the clean original than any plain Gaussian blur of the grainy scan does
    // (the strongest fell 0.8 to 1.2 dB behind at 10 levels before, the lower ones up to
    // 1.7 dB), and the sharp original keeps most of its detail.
    struct Case {
        uint32_t dpi;
        double size, spread;
    };
    const auto file = ShippedFile();
    for (uint16_t level = 0; level < 3; ++level)
        for (const Case c :
             {Case{1200, 1.0, 6}, Case{1200, 1.0, level == 0 ? 8.0 : 10.0}, Case{2400, 2.0, 8}})
            for (const char* name : {"coffee.png", "camera.png"}) {
                SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(c.dpi) +
                             " dpi, spread " + std::to_string(c.spread) + ", " + name);
                const auto f = EvaluateGrain(Photo(name), file, c.dpi, level, c.size, c.spread, 4);
                ASSERT_TRUE(f.has_value());
                const Image reference = Quantize(Photo(name));
                const Image grainy = FilmGrain(Photo(name), c.size, c.spread, 4);
                double bestGaussian = 0;
                for (double sigma = 0.3; sigma <= 1.51; sigma += 0.1)
                    bestGaussian = std::max(bestGaussian,
                                            Psnr(Quantize(GaussianBlur(grainy, sigma)), reference));
                EXPECT_GE(f->psnrAfter, bestGaussian);
                EXPECT_GT(f->ssimAfter, f->ssimBefore);
                EXPECT_LE(f->cleanChanged, 0.4);
            }
}

TEST(ShippedTuning, GrainCorrectionLevelsRiseInStrength) {
    const auto file = ShippedFile();
    double previous = 1.0;
    for (uint16_t level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        const auto f = EvaluateGrain(Photo("chelsea.png"), file, 1200, level, 1.0, 8.0, 5);
        ASSERT_TRUE(f.has_value());
        const double ratio = f->spreadAfter / f->spreadBefore;
        EXPECT_LT(ratio, previous);
        previous = ratio;
    }
}

TEST(ShippedTuning, DustRemovalCleansSpecksOfEachLevelsSizeFromAPhotograph) {
    const auto file = ShippedFile();
    for (uint16_t level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        DustCase dust;
        const double size = SpeckPixels(level, 600);
        dust.diameters = {std::max(1.5, 0.75 * size), std::max(1.5, size)};
        const auto f = EvaluateDust(Photo("moon.png"), file, 600, level, 0x3000, dust);
        ASSERT_TRUE(f.has_value());
        EXPECT_GE(f->removed, f->specks * 9 / 10) << f->removed << " of " << f->specks;
        EXPECT_LE(f->farChanged, 0.005);
    }
}

TEST(ShippedTuning, DustRemovalOfTextKeepsPunctuationAndThinStrokes) {
    // The held-out face of the corpus' pages (9 point serif) at the resolutions text is
    // scanned at: not one glyph pixel of the clean page may go (full stops and the dots of i
    // are the size of the specks at 150 dpi), and the specks on the paper go: nearly all from
    // 300 dpi, at 150 dpi those that fall on one pixel (a third at least).
    struct Case {
        uint32_t dpi;
        int removedOfTen;
    };
    const auto file = ShippedFile();
    for (const Case c : {Case{150, 3}, Case{300, 9}, Case{600, 9}}) {
        const auto page = TextPage(std::string(FV_CORPUS_FONT_DIR) + "/DejaVuSerif.ttf", 9, c.dpi,
                                   c.dpi * 4 / 5, c.dpi * 3 / 5, 7);
        ASSERT_TRUE(page.has_value()) << "fonts-dejavu-core is not installed";
        ASSERT_GT(GlyphPixels(*page), 500u);
        for (uint16_t level = 0; level < 3; ++level) {
            SCOPED_TRACE(std::to_string(c.dpi) + " dpi, level " + std::to_string(level));
            DustCase dust;
            const double size = SpeckPixels(level, c.dpi);
            dust.diameters = {std::max(1.0, 0.75 * size), std::max(1.0, size)};
            dust.level = 25;
            dust.onPaperOnly = true;
            const auto f = EvaluateDust(*page, file, c.dpi, level, 0x1000, dust);
            ASSERT_TRUE(f.has_value());
            EXPECT_EQ(f->glyphLost, 0u);
            EXPECT_EQ(f->cleanChanged, 0.0);
            EXPECT_EQ(f->farChanged, 0.0);
            EXPECT_GE(f->removed * 10, f->specks * c.removedOfTen)
                << f->removed << " of " << f->specks;
            // Up to 200 dpi a noisy page with little text on it can be typed as a photograph
            // and take the photo method: that method keeps all but 3 % of the ink there
            // (it erased 8 to 87 % of it before).
            if (c.dpi <= 200) {
                const Image clean = Quantize(*page);
                const auto asPhoto = RunDust(clean, file, c.dpi, level, 0x3000);
                ASSERT_TRUE(asPhoto.has_value());
                EXPECT_LE(InkLost(clean, *asPhoto), 0.03);
            }
        }
    }
}

TEST(ShippedTuning, DescreenRemovesTheScreensOfPrintedPhotographs) {
    // Screens of 85, 133 and 175 lines per inch scanned at 300 and 600 dpi, and at 600 dpi
    // reduced to the 300 and 150 dpi the scanner delivers from such a scan: most of the
    // screen's energy goes, and the result is closer to the continuous-tone original than a
    // plain scan at that resolution. (The scanner's pattern table is fixed; at 85 lpi its
    // patterns are narrower than the screen's cells, so a coarse screen keeps up to a third of
    // its energy.)
    const Image photo = Crop(Photo("astronaut.png"), 4, 2, 112, 84);
    struct Scan {
        uint32_t dpi;
        uint16_t reduction;
    };
    for (const Scan scan : {Scan{300, 1}, Scan{600, 1}, Scan{600, 2}, Scan{600, 4}})
        for (double lpi : {85.0, 133.0, 175.0}) {
            SCOPED_TRACE(std::to_string(scan.dpi) + " dpi reduced by " +
                         std::to_string(scan.reduction) + ", " + std::to_string(int(lpi)) + " lpi");
            const Image screened = Halftone(photo, scan.dpi, lpi, 3);
            const auto f = EvaluateDescreen(photo, screened, scan.dpi, nullptr, scan.reduction);
            ASSERT_TRUE(f.has_value());
            EXPECT_GE(f->energyRemoved, 0.6);
            EXPECT_GT(f->psnrAfter, f->psnrBefore);
        }
}

TEST(ShippedTuning, ReducedDescreenOutputIsJudgedAgainstTheBlockAroundItsPlace) {
    // A reduced pixel of the moire removal lies on the first pixel of its block (odd
    // reductions) or between the first two (even ones); the clean original it is compared
    // with is the mean of the block around that place, edge pixels repeated. Levels 10 x +
    // 100 y on a 7 x 5 image, by hand.
    Image ramp{7, 5, 1, {}};
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 7; ++x)
            ramp.samples.push_back(float(10 * x + 100 * y));
    const Image two = BoxReduce(ramp, 2);
    ASSERT_EQ(two.width, 3u);
    ASSERT_EQ(two.height, 2u);
    // Blocks x 0-1, 2-3, 4-5 and y 0-1, 2-3: 10 (2 x + 0.5) + 100 (2 y + 0.5).
    EXPECT_FLOAT_EQ(two.samples[0], 55.0f);
    EXPECT_FLOAT_EQ(two.samples[2], 95.0f);
    EXPECT_FLOAT_EQ(two.samples[3 + 1], 275.0f);
    const Image three = BoxReduce(ramp, 3);
    ASSERT_EQ(three.width, 2u);
    ASSERT_EQ(three.height, 1u);
    // Blocks x -1..1 (x 0 twice: mean 1/3) and 2..4 (mean 3); y -1..1 (mean 1/3).
    EXPECT_NEAR(three.samples[0], 10.0 / 3 + 100.0 / 3, 1e-4);
    EXPECT_NEAR(three.samples[1], 30.0 + 100.0 / 3, 1e-4);
}

} // namespace
} // namespace fv::filters::corpus
