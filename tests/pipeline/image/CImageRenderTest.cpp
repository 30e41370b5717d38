// The display settings and the render into the offscreen: which setter marks the image dirty
// or renders, renders of small images against values worked out here from the pixels and the
// curves, the one sample format of a film render, and the reuse of a render after a tone
// change.
#include "ImageTestSupport.h"

#include "core/support/CCommonRoutine.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/imageops/UImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using fv::test::ImageCacheTest;
using fv::test::MakeRect;

namespace {

// Counts renders through the progress callback (every render reports its end).
int gRenderCalls = 0;
void CountRender(long done, long total, void*, void*) {
    if (done == total)
        ++gRenderCalls;
}

// The default 16-bit degamma curve, from its definition.
uint16_t RenderDegamma16(uint8_t v) {
    return uint16_t(std::pow(v / 255.0, 1.8) * 65535.0);
}

// Three distinct curves: red inverts, green halves, blue passes.
std::vector<uint16_t> ToneTables() {
    std::vector<uint16_t> t(3 * kGammaEntries);
    for (uint32_t v = 0; v < kGammaEntries; ++v) {
        t[v] = uint16_t(65535 - v);
        t[kGammaEntries + v] = uint16_t(v / 2);
        t[2 * kGammaEntries + v] = uint16_t(v);
    }
    return t;
}

// What a flatbed colour preview shows for an 8-bit sample through channel c of the tone.
int Expected(const std::vector<uint16_t>& tone, int c, uint8_t v) {
    return tone[size_t(c) * kGammaEntries + RenderDegamma16(v)] >> 8;
}

class RecordingImage : public CImage {
public:
    using CImage::CImage;
    struct Seen {
        uint32_t bits, height, rowBytes;
        std::vector<uint16_t> samples; // 16-bit blocks only
    };
    std::vector<Seen> backlight;
    short DoLuFex(SImageParam* block) override {
        Seen s{block->bits, block->height, block->rowBytes, {}};
        if (block->bits == 48) {
            const auto* p = reinterpret_cast<const uint16_t*>(block->data);
            s.samples.assign(p, p + size_t(block->width) * 3 * block->height);
        }
        backlight.push_back(std::move(s));
        return 0;
    }
    // Fading correction is the corrections' business: here it only counts and changes nothing.
    int fadingRuns = 0;
    short DoGERCC(SImageParam*) override {
        ++fadingRuns;
        return 0;
    }
};

class CImageRender : public ImageCacheTest {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0, UImage::Initialize()); }
    void SetUp() override {
        ImageCacheTest::SetUp();
        gRenderCalls = 0;
        CImage::SetProcessingCallback(&CountRender, nullptr, nullptr, 20);
    }
    void TearDown() override {
        CImage::SetProcessingCallback(nullptr, nullptr, nullptr, 20);
        ImageCacheTest::TearDown();
    }

    // A width × height 24-bit flatbed preview whose pixel (x, y) is (x*40+y, 200-y*30, x*y*9).
    static std::vector<unsigned char> Pixels(int width, int height) {
        std::vector<unsigned char> rows(size_t(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned char* p = &rows[(size_t(y) * width + x) * 3];
                p[0] = uint8_t(x * 40 + y), p[1] = uint8_t(200 - y * 30), p[2] = uint8_t(x * y * 9);
            }
        return rows;
    }
    std::unique_ptr<CImage> Flatbed(int width, int height) {
        auto image = std::make_unique<CImage>(MakeRect(0, 0, int16_t(height), int16_t(width)), 75,
                                              8, 3, 0, kImageClassFlatbed, 0);
        EXPECT_EQ(noErr, image->SetRawData(0, height, Pixels(width, height).data()));
        return image;
    }
    static std::vector<unsigned char> Offscreen(CImage& image) {
        std::vector<unsigned char> rgb(image.GetOffscreenImage(nullptr));
        image.GetOffscreenImage(rgb.data());
        return rgb;
    }
    // Compares the offscreen with the expected colour of every raw pixel, placed by `place`
    // (raw x, y → offscreen x, y) in an offscreen `ow` pixels wide.
    void ExpectRender(CImage& image, const std::vector<uint16_t>& tone, int ow,
                      const std::function<std::pair<int, int>(int, int)>& place,
                      bool negative = false) {
        const int width = int(image.GetWidth()), height = int(image.GetHeight());
        const auto raw = Pixels(width, height);
        const auto shown = Offscreen(image);
        ASSERT_EQ(size_t(width) * height * 3, shown.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto [ox, oy] = place(x, y);
                for (int c = 0; c < 3; ++c) {
                    int want = Expected(tone, c, raw[(size_t(y) * width + x) * 3 + c]);
                    if (negative)
                        want = 255 - want;
                    EXPECT_NEAR(want, shown[(size_t(oy) * ow + ox) * 3 + c], 1)
                        << "pixel " << x << "," << y << " channel " << c;
                }
            }
    }
};

// Which setter marks the image dirty and which renders when asked, for a colour preview.
TEST_F(CImageRender, SettersMarkDirtyAndRenderAsTheirRulesSay) {
    struct Case {
        const char* name;
        std::function<void(CImage&, bool refresh)> apply;
        bool dirty;
        bool renders;
    };
    long rotation = 1;
    const std::vector<Case> cases = {
        {"24-bit to 48-bit colour", [](CImage& i, bool r) { i.ConvertColor(kColor16Mode, r); }, false, true},
        {"colour to gray", [](CImage& i, bool r) { i.ConvertColor(kGray8Mode, r); }, true, true},
        {"threshold in colour", [](CImage& i, bool r) { i.SetThreshold(100, r); }, false, false},
        {"same colour setting", [](CImage& i, bool r) { i.SetColorSetting(kColorSettingRecommended, r, nullptr, nullptr); }, false, true},
        {"user curves only", [](CImage& i, bool r) { i.SetColorSetting(kColorSettingUserCurves, r, nullptr, nullptr); }, true, true},
        {"unsharp on", [](CImage& i, bool r) { i.SetUnsharp(true, r); }, true, true},
        {"unsharp stays off", [](CImage& i, bool r) { i.SetUnsharp(false, r); }, false, true},
        {"backlight", [](CImage& i, bool r) { i.SetLuFexImage(EBackLight(2), r, 1); }, true, true},
        {"fading", [](CImage& i, bool r) { i.SetGERCC(EGercC(1), r, 1); }, true, true},
        {"negative", [](CImage& i, bool r) { i.NegaPosiImage(true, r); }, true, true},
        {"mirror", [&](CImage& i, bool r) { i.MirrorImage(true, r, &rotation); }, true, true},
        {"rotate", [](CImage& i, bool r) { i.RotateImage(2, r); }, true, true},
        {"same rotation", [](CImage& i, bool r) { i.RotateImage(0, r); }, false, true},
        {"automatic tone", [](CImage& i, bool r) { i.ApplySTADGamma(1, r); }, false, true},
        {"automatic tone off", [](CImage& i, bool r) { i.ApplySTADGamma(0, r); }, false, true},
        {"tone curve", [](CImage& i, bool r) { i.SetToneCurve(ToneTables().data(), ToneTables().data(), ToneTables().data(), r); }, false, true},
    };
    for (const auto& c : cases) {
        auto image = Flatbed(4, 3);
        c.apply(*image, false);
        EXPECT_EQ(c.dirty, image->IsDirty()) << c.name;
        gRenderCalls = 0;
        auto fresh = Flatbed(4, 3);
        c.apply(*fresh, true);
        EXPECT_EQ(c.renders ? 1 : 0, gRenderCalls) << c.name;
    }
}

TEST_F(CImageRender, ModeThresholdAndMirrorDetails) {
    auto image = Flatbed(4, 3);
    image->ConvertColor(kGray8Mode, false);
    ASSERT_TRUE(image->IsDirty());
    image->ConvertColor(kGray16Mode, false);
    EXPECT_FALSE(image->IsDirty());
    image->ConvertColor(kBlackWhiteMode, false);
    EXPECT_TRUE(image->IsDirty());
    EXPECT_TRUE(image->IsStadStale());

    // In black and white the threshold marks and renders.
    gRenderCalls = 0;
    image->SetThreshold(100, true);
    EXPECT_EQ(100u, image->GetThreshold());
    EXPECT_EQ(1, gRenderCalls);
    image->SetThreshold(90, false);
    EXPECT_TRUE(image->IsDirty());

    // Mirroring exchanges rotations 1 and 3 only when asked to report the rotation.
    ASSERT_EQ(0, image->RotateImage(1, 0));
    long rotation = 0;
    image->MirrorImage(true, false, &rotation);
    EXPECT_EQ(3, rotation);
    EXPECT_EQ(3u, image->GetRotate());
    image->MirrorImage(false, false, nullptr);
    EXPECT_EQ(3u, image->GetRotate());
    EXPECT_EQ(paramErr, image->RotateImage(4, 0));
    EXPECT_EQ(3u, image->GetRotate());
}

// Degamma, the tone curve and the narrowing to 8 bits, drawn in each orientation.
TEST_F(CImageRender, RenderMatchesTheCurvesWorkedByHandInEveryRotation) {
    const int W = 5, H = 4;
    const auto tone = ToneTables();
    struct Case {
        long rotation;
        int ow;
        std::function<std::pair<int, int>(int, int)> place;
    };
    const std::vector<Case> cases = {
        {0, W, [](int x, int y) { return std::pair{x, y}; }},
        {1, H, [](int x, int y) { return std::pair{H - 1 - y, x}; }},
        {2, W, [](int x, int y) { return std::pair{W - 1 - x, H - 1 - y}; }},
        {3, H, [](int x, int y) { return std::pair{y, W - 1 - x}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        auto image = Flatbed(W, H);
        image->SetToneCurve(tone.data(), tone.data() + kGammaEntries,
                            tone.data() + 2 * kGammaEntries, false);
        ASSERT_EQ(0, image->RotateImage(c.rotation, 1));
        ExpectRender(*image, tone, c.ow, c.place);
    }
}

// With automatic tone on, its curve comes first and the user's tone curve after it.
TEST_F(CImageRender, AutomaticToneCurveComesBeforeTheToneCurve) {
    const int W = 4, H = 3;
    const auto tone = ToneTables();
    std::vector<uint16_t> stad(3 * kGammaEntries);
    for (size_t i = 0; i < stad.size(); ++i)
        stad[i] = uint16_t(std::min<size_t>(65535, (i % kGammaEntries) * 3 / 2));
    auto image = Flatbed(W, H);
    image->SetSTADGamma(stad.data());
    image->SetToneCurve(tone.data(), tone.data() + kGammaEntries,
                        tone.data() + 2 * kGammaEntries, false);
    image->ApplySTADGamma(1, 1);
    const auto raw = Pixels(W, H);
    const auto shown = Offscreen(*image);
    ASSERT_EQ(raw.size(), shown.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const size_t c = i % 3;
        const uint16_t afterStad = stad[c * kGammaEntries + RenderDegamma16(raw[i])];
        EXPECT_NEAR(tone[c * kGammaEntries + afterStad] >> 8, shown[i], 1) << i;
    }

    // Another image given these automatic-tone tables reads the same ones back.
    auto other = Flatbed(W, H);
    image->CopyStadGamma(other.get());
    other->ApplySTADGamma(1, 0);
    unsigned short *r = nullptr, *g = nullptr, *b = nullptr;
    other->GetSTADGamma(&r, &g, &b);
    ASSERT_NE(nullptr, b);
    EXPECT_TRUE(std::equal(stad.begin() + 2 * kGammaEntries, stad.end(), b));
    EXPECT_EQ(r + 2 * kGammaEntries, b);
}

// Colour matching between the system profile and itself: the degamma and the 1.8 soft gamma
// undo each other, so the picture shows the raw values again.
TEST_F(CImageRender, ColourMatchingRenderRoundTripsThroughTheSoftGamma) {
    const int W = 4, H = 3;
    auto image = Flatbed(W, H);
    image->SetColorSetting(kColorSettingColorSync, true, nullptr, nullptr);
    ASSERT_NE(nullptr, image->GetScanFlow());
    EXPECT_EQ(3u, image->GetScanFlow()->softGamma);
    const auto raw = Pixels(W, H);
    const auto shown = Offscreen(*image);
    ASSERT_EQ(raw.size(), shown.size());
    for (size_t i = 0; i < raw.size(); ++i)
        EXPECT_NEAR(raw[i], shown[i], 2) << i;
}

// A band already in display orientation lands where its rotation puts it.
TEST_F(CImageRender, UpdateImageDrawsBandsInDisplayOrientation) {
    const int W = 3, H = 4; // raw size; rotation 1 shows 4 wide and 3 high
    auto image = Flatbed(W, H);
    ASSERT_EQ(0, image->RotateImage(1, 1));
    // Two display columns counted from the right: 3 rows of 2 pixels.
    std::vector<unsigned char> band(3 * 2 * 3);
    for (size_t i = 0; i < band.size(); ++i)
        band[i] = uint8_t(100 + i);
    SImageParam block{24, 2, 3, 6, band.data()};
    image->UpdateImage(&block, 1, 2); // columns right - 1 - 2 .. right - 1
    const auto shown = Offscreen(*image);
    const int ow = H;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(band[(size_t(y) * 2 + x) * 3 + c],
                          shown[(size_t(y) * ow + (1 + x)) * 3 + c]);
}

TEST_F(CImageRender, NegativeAndMirrorApplyToTheWholeImageWithBands) {
    const int W = 6, H = 5;
    const auto tone = ToneTables();
    CImage::SetProcessingCallback(&CountRender, nullptr, nullptr, 2); // blocks of 2, 2, 1
    auto image = Flatbed(W, H);
    image->SetToneCurve(tone.data(), tone.data() + kGammaEntries,
                        tone.data() + 2 * kGammaEntries, false);
    image->MirrorImage(true, false, nullptr);
    image->NegaPosiImage(true, true);
    ExpectRender(*image, tone, W, [](int x, int y) { return std::pair{W - 1 - x, y}; }, true);
    EXPECT_FALSE(image->IsDirty());
}

TEST_F(CImageRender, BandRenderLeavesFadingForTheFullRender) {
    const int W = 4, H = 6;
    const auto tone = ToneTables();
    auto image = std::make_unique<RecordingImage>(MakeRect(0, 0, int16_t(H), int16_t(W)), 75, 8,
                                                  3, 0, kImageClassFlatbed, 0);
    ASSERT_EQ(noErr, image->SetRawData(0, H, Pixels(W, H).data()));
    image->SetToneCurve(tone.data(), tone.data() + kGammaEntries,
                        tone.data() + 2 * kGammaEntries, false);
    image->SetGERCC(EGercC(1), false, 1);
    (void)image->IsDirty();
    // The preview thread's first band is drawn at once, without the whole-image step.
    EXPECT_EQ(0, image->ImageProcessing(0, 2, 0, 1));
    EXPECT_TRUE(image->IsDirty());
    EXPECT_EQ(image->fadingRuns, 0);
    const auto raw = Pixels(W, H);
    const auto band = Offscreen(*image);
    ASSERT_EQ(size_t(W) * H * 3, band.size());
    for (size_t i = 0; i < size_t(W) * 2 * 3; ++i)
        EXPECT_NEAR(Expected(tone, int(i % 3), raw[i]), band[i], 1) << i;

    EXPECT_EQ(0, image->ImageProcessing(0, H, 1, 1));
    EXPECT_FALSE(image->IsDirty());
    EXPECT_EQ(image->fadingRuns, 1);
    ExpectRender(*image, tone, W, [](int x, int y) { return std::pair{x, y}; });
}

// A film render with backlight correction sees every line of the image in one 48-bit block,
// whichever way the lines were split into blocks, and the picture still comes out right.
TEST_F(CImageRender, FilmCorrectionSeesOneSampleFormatForAllBlocks) {
    const int W = 3, H = 5;
    std::vector<uint16_t> raw(size_t(W) * H * 3);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint16_t(i * 3000 + 500);
    const auto tone = ToneTables();
    for (unsigned char fullRender : {0, 1}) {
        SCOPED_TRACE(int(fullRender));
        CImage::SetProcessingCallback(&CountRender, nullptr, nullptr, 2);
        RecordingImage image(MakeRect(0, 0, H, W), 75, 16, 3, 0, kImageClassFilm, 0);
        ASSERT_EQ(noErr,
                  image.SetRawData(0, H, reinterpret_cast<const unsigned char*>(raw.data())));
        image.SetToneCurve(tone.data(), tone.data() + kGammaEntries,
                           tone.data() + 2 * kGammaEntries, false);
        image.SetLuFexImage(EBackLight(1), false, 1);
        image.ImageProcessing(0, H, fullRender, 1);

        ASSERT_EQ(1u, image.backlight.size());
        const auto& seen = image.backlight[0];
        EXPECT_EQ(48u, seen.bits);
        EXPECT_EQ(uint32_t(H), seen.height);
        EXPECT_EQ(uint32_t(W * 6), seen.rowBytes);
        ASSERT_EQ(raw.size(), seen.samples.size());
        // The first gamma starts linear, masking is the identity without model data.
        for (size_t i = 0; i < raw.size(); ++i)
            ASSERT_EQ(tone[(i % 3) * kGammaEntries + raw[i]], seen.samples[i]) << i;

        const auto shown = Offscreen(image);
        ASSERT_EQ(raw.size(), shown.size());
        for (size_t i = 0; i < raw.size(); ++i)
            EXPECT_EQ(tone[(i % 3) * kGammaEntries + raw[i]] >> 8, shown[i]) << i;
    }
}

// After a tone change the render starts from the kept result of the fixed steps; new pixels
// or a new colour mode are never answered from it.
TEST_F(CImageRender, ReRenderAfterToneChangeReusesTheFixedSteps) {
    const int W = 5, H = 4;
    auto image = Flatbed(W, H);
    const auto identity = [] {
        std::vector<uint16_t> t(3 * kGammaEntries);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = uint16_t(i % kGammaEntries);
        return t;
    }();
    auto setTone = [&](const std::vector<uint16_t>& t) {
        return image->SetToneCurve(t.data(), t.data() + kGammaEntries,
                                   t.data() + 2 * kGammaEntries, true);
    };
    setTone(identity);
    EXPECT_EQ(0u, image->GetRenderReuseCount());
    const auto tone = ToneTables();
    setTone(tone);
    EXPECT_EQ(1u, image->GetRenderReuseCount());
    auto same = [](int x, int y) { return std::pair{x, y}; };
    ExpectRender(*image, tone, W, same);

    // New raw pixels: computed again.
    auto changed = Pixels(W, H);
    for (auto& b : changed)
        b = uint8_t(255 - b);
    ASSERT_EQ(noErr, image->SetRawData(0, H, changed.data()));
    setTone(tone);
    EXPECT_EQ(1u, image->GetRenderReuseCount());
    const auto shown = Offscreen(*image);
    for (size_t i = 0; i < changed.size(); ++i)
        EXPECT_NEAR(Expected(tone, int(i % 3), changed[i]), shown[i], 1) << i;

    // Another colour mode: computed again.
    image->ConvertColor(kGray8Mode, true);
    EXPECT_EQ(1u, image->GetRenderReuseCount());
}

TEST_F(CImageRender, HiddenOrHeldRendersDoNothing) {
    auto image = Flatbed(4, 3);
    {
        StDisableRefresh hold(image.get());
        EXPECT_EQ(0, image->ImageProcessing(0, 3, 1, 1));
    }
    EXPECT_EQ(0, gRenderCalls);
    EXPECT_EQ(nullptr, image->GetImage());
    // Runs outside the image draw nothing.
    EXPECT_EQ(0, image->ImageProcessing(3, 9, 1, 1));
    EXPECT_EQ(nullptr, image->GetImage());
}

// The readers the tone windows use: a processed pixel, a block's average and histograms.
TEST_F(CImageRender, PixelsAndHistogramsSkipTheToneCurve) {
    const int W = 4, H = 3;
    auto image = Flatbed(W, H);
    const auto tone = ToneTables();
    image->SetToneCurve(tone.data(), tone.data() + kGammaEntries,
                        tone.data() + 2 * kGammaEntries, false);
    const auto raw = Pixels(W, H);
    // The histogram curve starts as whatever the block holds; make it the identity.
    std::vector<uint16_t> identity(kGammaEntries);
    for (uint32_t v = 0; v < kGammaEntries; ++v)
        identity[v] = uint16_t(v);
    image->SetHistCurve(identity.data(), identity.data(), identity.data());
    auto degammaByte = [](uint8_t v) { return RenderDegamma16(v) >> 8; };

    const unsigned long one = image->GetPixel(2, 1, 1, 1);
    const unsigned char* p = &raw[(1 * W + 2) * 3];
    EXPECT_NEAR(degammaByte(p[0]), int((one >> 16) & 0xFF), 1);
    EXPECT_NEAR(degammaByte(p[1]), int((one >> 8) & 0xFF), 1);
    EXPECT_NEAR(degammaByte(p[2]), int(one & 0xFF), 1);

    // The average of a 2 × 2 block is the truncated mean of its processed values.
    const unsigned long avg = image->GetPixel(1, 1, 2, 2);
    int sum = 0;
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x)
            sum += degammaByte(raw[(size_t(y) * W + x) * 3]);
    EXPECT_NEAR(sum / 4, int((avg >> 16) & 0xFF), 1);
    // The raw pixels are untouched.
    std::vector<unsigned char> after(raw.size());
    ASSERT_EQ(noErr, image->GetRawData(after.data(), 0, 0, 0, 0));
    EXPECT_EQ(raw, after);

    uint32_t master[256], red[256], green[256], blue[256];
    image->GetHistogram(MakeRect(0, 0, H, W), master, red, green, blue);
    uint64_t total = 0;
    for (int i = 0; i < 256; ++i)
        total += master[i];
    EXPECT_EQ(512u * 512u, total);
}

TEST_F(CImageRender, HistogramOfOneColourCountsOnTheResampledCopy) {
    struct Case {
        uint32_t width, height, outWidth, outHeight;
    };
    for (const auto& c : {Case{100, 100, 512, 512}, Case{3000, 1000, 1024, 512}}) {
        std::vector<unsigned char> pixels(size_t(c.width) * c.height * 3);
        for (size_t i = 0; i < pixels.size(); i += 3)
            pixels[i] = 10, pixels[i + 1] = 200, pixels[i + 2] = 30;
        SImageParam block{24, c.width, c.height, c.width * 3, pixels.data()};
        uint32_t master[256] = {}, red[256] = {}, green[256] = {}, blue[256] = {};
        CImage image(MakeRect(0, 0, 1, 1), 75, 8, 3, 0, kImageClassFlatbed, 0);
        image.MakeHistogram(block, master, red, green, blue);
        const uint32_t n = c.outWidth * c.outHeight;
        EXPECT_EQ(n, master[200]);
        EXPECT_EQ(n, red[10]);
        EXPECT_EQ(n, green[200]);
        EXPECT_EQ(n, blue[30]);
        EXPECT_EQ(0u, master[10] + red[200] + green[30] + blue[200]);
    }
}

TEST_F(CImageRender, OffscreenHistogramCountsWhatIsShown) {
    const int W = 7, H = 3;
    CImage image(MakeRect(0, 0, H, W), 75, 8, 3, 0, kImageClassFlatbed, 0);
    std::vector<unsigned char> rows(size_t(W) * H * 3);
    for (size_t i = 0; i < rows.size(); i += 3)
        rows[i] = 40, rows[i + 1] = 120, rows[i + 2] = 220;
    ASSERT_EQ(noErr, image.SetRawData(0, H, rows.data()));
    ASSERT_EQ(0, image.RotateImage(1, 1));
    const auto shown = Offscreen(image);
    ASSERT_EQ(rows.size(), shown.size());
    uint32_t master[256], red[256], green[256], blue[256];
    image.GetOffscreenHist(MakeRect(0, 0, H, W), master, red, green, blue);
    const uint32_t n = 512u * 512u;
    EXPECT_EQ(n, master[shown[1]]);
    EXPECT_EQ(n, red[shown[0]]);
    EXPECT_EQ(n, green[shown[1]]);
    EXPECT_EQ(n, blue[shown[2]]);
}

TEST_F(CImageRender, ScaleTo75DpiGivesTheIntegerSize) {
    std::vector<unsigned char> pixels(1001 * 500 * 3, 77);
    SImageParam source{24, 1001, 500, 1001 * 3, pixels.data()};
    SImageParam result{};
    unsigned long resolution = 0;
    CImage image(MakeRect(0, 0, 1, 1), 75, 8, 3, 0, kImageClassFlatbed, 0);
    ASSERT_EQ(0, image.DoScale75DPI(300, source, &resolution, &result));
    EXPECT_EQ(75u, resolution);
    EXPECT_EQ(250u, result.width);
    EXPECT_EQ(125u, result.height);
    EXPECT_EQ(77, result.data[result.rowBytes * 124 + 3 * 249 + 2]);
    kDisposePtr(reinterpret_cast<char*>(result.data));
}

} // namespace
