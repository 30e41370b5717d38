#include "FilmPreview.h"
#include "TestImage.h"

#include "imaging/regions/film/CapsHolder.h"
#include "imaging/regions/film/CapsStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using fv::test::STestImage;

TEST(FilmStatistics, LuminanceAndRectanglesClippedToThePreview) {
    EXPECT_EQ(CalcLuminance(Pixel48{1000, 2000, 3000}), 1800);
    EXPECT_EQ(CalcLuminance(Pixel48{1, 1, 1}), 1);

    // Left half luminance 100, right half 300 (4 x 2 preview).
    STestImage img(4, 2, 100);
    img.Gray(2, 0, 4, 2, 300);
    const uint8_t* px = img.Pixels();
    const CAPS2_IMAGE_INFO* info = &img.info;
    struct SCase {
        int64_t x0, y0, x1, y1;
        int32_t max, min;
        double mean, sigma;
    };
    const SCase cases[] = {
        {0, 0, 4, 2, 300, 100, 200.0, 100.0},   {0, 0, 2, 2, 100, 100, 100.0, 0.0},
        {1, 1, 1, 2, 0, 65535, 0.0, 0.0},       // x1 = x0: nothing read
        {-5, -5, 9, 9, 300, 100, 200.0, 100.0}, // clipped to the preview first
        {3, 0, 100, 1, 300, 300, 300.0, 0.0},   {4, 0, 8, 2, 0, 65535, 0.0, 0.0}, // wholly outside
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CalcMax(px, info, c.x0, c.y0, c.x1, c.y1), c.max);
        EXPECT_EQ(CalcMin(px, info, c.x0, c.y0, c.x1, c.y1), c.min);
        EXPECT_DOUBLE_EQ(CalcMean(px, info, c.x0, c.y0, c.x1, c.y1), c.mean);
        EXPECT_NEAR(CalcSigma(px, info, c.x0, c.y0, c.x1, c.y1), c.sigma, 1e-9);
    }

    STestImage rgb(2, 1);
    rgb.Set(0, 0, 1000, 50, 7);
    rgb.Set(1, 0, 10, 4000, 8);
    EXPECT_EQ(CalcMaxRGB(rgb.Pixels(), &rgb.info, 0, 0, 2, 1), (CapsColour{1000, 4000, 8, 2700}));
    EXPECT_EQ(CalcMinRGB(rgb.Pixels(), &rgb.info, 0, 0, 2, 1), (CapsColour{10, 50, 7, 33}));
    EXPECT_EQ(CalcMeanRGB(rgb.Pixels(), &rgb.info, 0, 0, 2, 1), (CapsColour{505, 2025, 7, 1367}));
    EXPECT_EQ(CalcMaxRGB(rgb.Pixels(), &rgb.info, 0, 0, 0, 1), (CapsColour{0, 0, 0, 0}));
    EXPECT_EQ(CalcMinRGB(rgb.Pixels(), &rgb.info, 0, 0, 0, 1),
              (CapsColour{65535, 65535, 65535, 65535}));
}

TEST(FilmStatistics, RotateImageTransposes) {
    STestImage img(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            img.Set(x, y, uint16_t(10 * x + y), 0, 0);
    CAPS2_IMAGE_INFO info = img.info;
    info.bytesPerLine = 24; // lines may be longer than their pixels
    std::vector<uint8_t> wide(48, 0);
    for (int y = 0; y < 2; ++y)
        std::memcpy(&wide[size_t(y) * 24], &img.px[size_t(y) * 18], 18);
    auto copy = RotateImage(wide.data(), &info);
    ASSERT_TRUE(copy);
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.bytesPerLine, 12);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(CapsPixel(copy.Get(), &info, x, y).red, 10 * y + x);
}

// A parameter record with templates given as 0/255 masks over the reduced preview.
std::unique_ptr<CapsParameter> WithTemplates(const std::vector<std::vector<uint8_t>>& masks) {
    auto p = std::make_unique<CapsParameter>();
    p->FilmGuideNumber = int32_t(masks.size());
    for (size_t g = 0; g < masks.size(); ++g) {
        const std::vector<uint8_t> runs = fv::test::EncodeGuideMask(masks[g]);
        std::copy(runs.begin(), runs.end(), p->FilmGuide[g]);
        p->FilmGuideLength[g] = int32_t(runs.size());
    }
    return p;
}

TEST(FilmHolder, TheTemplateWithTheDarkestOpenCellsWins) {
    // 100 x 32 pixels: 6 x 2 reduced cells; the last 4 columns take no part.
    STestImage img(100, 32, 62000);
    img.Gray(0, 0, 48, 32, 300); // cells 0 to 2 of each row dark
    img.Gray(96, 0, 100, 32, 0); // ignored columns
    const std::vector<uint8_t> left = {0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255};
    const std::vector<uint8_t> right = {0, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0};
    const std::vector<uint8_t> first = {0, 255, 255, 255, 255, 255, 0, 255, 255, 255, 255, 255};
    struct SCase {
        std::vector<std::vector<uint8_t>> masks;
        int kind;
    };
    const SCase cases[] = {
        {{right, left}, kHolderMount},    // template 1's open cells see the dark holder
        {{left, first}, kHolderSleeve35}, // equal means: the lower index
        {{right, right, left}, kHolderSleeve120},
        {{right, right, right, left}, kHolderLarge},
    };
    for (const SCase& c : cases) {
        auto p = WithTemplates(c.masks);
        EXPECT_EQ(DetectFilmGuide(img.Pixels(), &img.info, p.get()), c.kind);
    }
    // Open cells in the light: no holder.
    STestImage light(100, 32, 62000);
    EXPECT_EQ(DetectFilmGuide(light.Pixels(), &light.info, WithTemplates({left, right}).get()),
              kHolderNone);
    // Runs that stop before the mask is full take no part; debug rectangles come first.
    auto p = WithTemplates({left, right});
    p->FilmGuideLength[0] = 3;
    EXPECT_EQ(DetectFilmGuide(img.Pixels(), &img.info, p.get()), kHolderMount);
    p->Debug_flag = 1;
    EXPECT_EQ(DetectFilmGuide(img.Pixels(), &img.info, p.get()), kHolderDebug);
}

TEST(FilmHolder, TheRollFilmSetModelTellsItsTwoLargeHolders) {
    // 51 x 132 reduced cells; template 3 opens only column 0, the others columns 0 and 1.
    const int32_t rw = 51, rh = 132;
    std::vector<uint8_t> narrow(size_t(rw * rh), 255), wide(size_t(rw * rh), 255);
    for (int32_t r = 0; r < rh; ++r) {
        narrow[size_t(r * rw)] = 0;
        wide[size_t(r * rw)] = wide[size_t(r * rw + 1)] = 0;
    }
    struct SCase {
        int32_t scanner;
        bool darkA; // else region B (reduced rows 131.., column 50) is dark
        int kind;
    };
    for (const SCase& c : {SCase{kScannerRollFilmSet, true, kHolderLarge},
                           SCase{kScannerRollFilmSet, false, kHolderLargeSetFor120},
                           SCase{0, false, kHolderLarge}}) {
        STestImage img(rw * 16, rh * 16, 50000);
        img.Gray(0, 0, 16, rh * 16, 300);
        if (c.darkA)
            img.Gray(30 * 16, 10 * 16, 51 * 16, 101 * 16, 300);
        else
            img.Gray(50 * 16, 131 * 16, 51 * 16, 132 * 16, 300);
        auto p = WithTemplates({wide, wide, wide, narrow});
        p->Scanner = c.scanner;
        EXPECT_EQ(DetectFilmGuide(img.Pixels(), &img.info, p.get()), c.kind) << c.darkA;
    }
}

TEST(FilmHolder, NegativeOrPositiveByTheFrameColours) {
    // Frame rectangle 0..14 (half-open); its inner part 2..12 holds 100 pixels.
    auto frameImage = [](uint16_t r, uint16_t g, uint16_t b) {
        STestImage img(16, 16, 0);
        img.Fill(0, 0, 14, 14, r, g, b);
        return img;
    };
    FilmPosition in{};
    in.count = 1;
    in.frame[0] = {0, 0, 14, 14, 1.0, 2.0, 3.0, 4.0};
    in.film_format[0] = 8;
    in.film_type[0] = kFilmNegative;

    // Mean 18000, 5000, 2000 (luminance 8600), minimum red 60, maximum red 35940: 8 points.
    STestImage negative = frameImage(18000, 5000, 2000);
    negative.Set(3, 3, 60, 5000, 2000);
    negative.Set(4, 4, 35940, 5000, 2000);
    auto typed = DetectNegPosType(negative.Pixels(), &negative.info, &in);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->count, 1);
    EXPECT_EQ(typed->film_type[0], kFilmNegative);
    EXPECT_EQ(typed->film_format[0], 8);
    EXPECT_EQ(typed->frame[0].right_diff, 2.0);
    EXPECT_EQ(typed->base[0], (CapsColour{0, 0, 0, 0}));

    // Grey film: luminance ratio 1, 3 points.
    STestImage grey = frameImage(40000, 40000, 40000);
    grey.Set(3, 3, 30000, 30000, 30000);
    typed = DetectNegPosType(grey.Pixels(), &grey.info, &in);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->count, 1);
    EXPECT_EQ(typed->film_type[0], kFilmPositive);

    // Flat (a range of 299 at most), empty light and dark frames give no frame.
    STestImage flat = frameImage(18000, 5000, 2000);
    flat.Set(3, 3, 18299, 5299, 2299);
    STestImage light = frameImage(60000, 58000, 58000);
    light.Set(3, 3, 0, 0, 0);
    STestImage dark = frameImage(900, 900, 900);
    dark.Set(0, 0, 20000, 0, 0);
    for (STestImage* img : {&flat, &light, &dark}) {
        typed = DetectNegPosType(img->Pixels(), &img->info, &in);
        ASSERT_TRUE(typed);
        EXPECT_EQ(typed->count, 0);
    }
}

} // namespace
