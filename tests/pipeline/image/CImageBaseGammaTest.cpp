// The base second-gamma tables an image takes from the parameter store, and what the shared
// gamma blocks hold before any image has written to them.
//
// The store frees a model file when it switches to another one (a film image after a flatbed
// one), so an image that still read the old file's tables would read freed memory; every
// reader here runs after such a switch.
#include "ImageTestSupport.h"

#include "core/params/CParamDB.h"
#include "core/support/CCommonRoutine.h"
#include "pipeline/imageops/UImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace fv::test;

namespace {

constexpr uint32_t kEntries = kGammaEntries;

// The default 16-bit degamma curve, from its definition.
uint16_t Degamma16(uint8_t v) {
    return uint16_t(std::pow(v / 255.0, 1.8) * 65535.0);
}

std::vector<uint16_t> Identity() {
    std::vector<uint16_t> t(3 * kEntries);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = uint16_t(i % kEntries);
    return t;
}

// Three distinct base curves, one per channel, set apart by `shift`.
std::vector<uint16_t> BaseTables(uint16_t shift) {
    std::vector<uint16_t> t(3 * kEntries);
    for (uint32_t v = 0; v < kEntries; ++v) {
        t[v] = uint16_t(65535 - v);
        t[kEntries + v] = uint16_t(v / 2 + shift);
        t[2 * kEntries + v] = uint16_t(v / 4 + 2 * shift);
    }
    return t;
}

// A store of the model's table whose files live in a folder of the test's own: the flatbed
// file holds `flatbed` as its colour gamma, the positive film file `film`; every masking set
// has a scale of 0, so none is used.
class BaseGamma : public ImageCacheTest {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0, UImage::Initialize()); }
    void TearDown() override {
        delete CParamDB::GetDB();
        ImageCacheTest::TearDown();
    }

    static std::string FileName(int16_t item) { return "item" + std::to_string(item) + ".prm"; }

    void WriteModelFile(int16_t item, size_t size, const std::vector<uint16_t>& colourGamma) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < colourGamma.size(); ++i) {
            bytes[0x38 + 2 * i] = char(colourGamma[i] >> 8);
            bytes[0x38 + 2 * i + 1] = char(colourGamma[i] & 0xFF);
        }
        WriteFile(prefs_ / FileName(item), bytes);
    }
    // A new store replaces the current one.
    CParamDB* MakeStore(const std::vector<uint16_t>& flatbed, const std::vector<uint16_t>& film) {
        WriteModelFile(6, 0x1000E0, flatbed);
        WriteModelFile(10, 0x80070, film);
        auto* db = new CParamDB;
        for (uint32_t i = 0; i < sNumOfDDP; ++i) {
            const SDDParamRow& row = sDDParam[i];
            SPDBDesc d{row.kind, row.id, row.key, row.byte, row.flags, {}, row.offset, row.size,
                       row.swapUnit};
            fv::pstr::FromC(FileName(row.item).c_str(), d.fileName, sizeof(d.fileName));
            db->AddData(d);
        }
        return db;
    }

    // A W × H colour image of the class whose pixel (x, y) is (x*40+y, 200-y*30, x*y*9).
    static std::vector<unsigned char> Pixels() {
        std::vector<unsigned char> rows(size_t(W) * H * 3);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                unsigned char* p = &rows[(size_t(y) * W + x) * 3];
                p[0] = uint8_t(x * 40 + y), p[1] = uint8_t(200 - y * 30), p[2] = uint8_t(x * y * 9);
            }
        return rows;
    }
    static std::unique_ptr<CImage> Image(EImageClass imageClass) {
        auto image = std::make_unique<CImage>(MakeRect(0, 0, H, W), 75, 8, 3, 0, imageClass, 0);
        EXPECT_EQ(noErr, image->SetRawData(0, H, Pixels().data()));
        return image;
    }
    static void SetTone(CImage& image, const std::vector<uint16_t>& t, bool refresh) {
        image.SetToneCurve(t.data(), t.data() + kEntries, t.data() + 2 * kEntries, refresh);
    }
    // A flatbed colour preview with the identity tone shows each sample through the degamma
    // and the base curve of its channel.
    static void ExpectBaseCurveShown(CImage& image, const std::vector<uint16_t>& base) {
        const auto raw = Pixels();
        std::vector<unsigned char> shown(image.GetOffscreenImage(nullptr));
        image.GetOffscreenImage(shown.data());
        ASSERT_EQ(raw.size(), shown.size());
        for (size_t i = 0; i < raw.size(); ++i)
            EXPECT_NEAR(base[(i % 3) * kEntries + Degamma16(raw[i])] >> 8, shown[i], 1) << i;
    }
    // A film image asks the store for its own base tables: the store's gamma slot moves to
    // the film file and frees the flatbed file.
    static void SwitchStoreToFilm() {
        auto film = Image(kImageClassFilm);
        film->ApplySTADGamma(0, 0);
        unsigned short *r = nullptr, *g = nullptr, *b = nullptr;
        film->Get2ndBaseGamma(&r, &g, &b);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(kFilmMark, r[0]);
    }

    static constexpr int W = 5, H = 4;
    static constexpr uint16_t kFilmMark = 0x1234;
    static std::vector<uint16_t> FilmTables() { return std::vector<uint16_t>(3 * kEntries, kFilmMark); }

    TempDir home_;
    ScopedEnv homeEnv_{"HOME", home_.path()};
    TempDir prefs_;
    ScopedEnv localEnv_{"FV_LOCAL_PREFERENCES_DIR", prefs_.path()};
};

// The display's soft gamma, the automatic tone's fallback and the tables handed out with
// automatic tone off all keep working after the store has moved to another file.
TEST_F(BaseGamma, TheBaseCurvesOutliveTheStoresSwitchToAnotherFile) {
    const auto base = BaseTables(100);
    MakeStore(base, FilmTables());
    auto flatbed = Image(kImageClassFlatbed);
    SetTone(*flatbed, Identity(), false);
    ASSERT_EQ(0, flatbed->ApplySTADGamma(0, 1));
    ExpectBaseCurveShown(*flatbed, base);
    unsigned short *r = nullptr, *g = nullptr, *b = nullptr;
    flatbed->GetSTADGamma(&r, &g, &b);
    ASSERT_NE(nullptr, b);

    SwitchStoreToFilm();

    // The render after the switch.
    ASSERT_EQ(0, flatbed->ImageProcessing(0, H, 1, 1));
    ExpectBaseCurveShown(*flatbed, base);
    // The tables handed out before the switch.
    EXPECT_EQ(base[5], r[5]);
    EXPECT_EQ(base[kEntries + 7], g[7]);
    EXPECT_EQ(base[2 * kEntries + 65535], b[65535]);
    // A failed automatic tone (no parameter file here) falls back to the base curves.
    TRect<double> area(0, 0, W, H);
    EXPECT_FALSE(flatbed->AdaptiveGammaGenerate(&area, 1, 0));
    const uint16_t* stad = CImage::GetSharedGamma(CImage::kDataSTADGamma);
    ASSERT_NE(nullptr, stad);
    EXPECT_EQ(base, std::vector<uint16_t>(stad, stad + 3 * kEntries));
}

// The kept render holds the blocks before the soft gamma: new base tables from the store show
// at the next render, which still reuses the fixed steps.
TEST_F(BaseGamma, NewBaseTablesShowInARenderThatReusesTheFixedSteps) {
    const auto first = BaseTables(100);
    MakeStore(first, FilmTables());
    auto flatbed = Image(kImageClassFlatbed);
    SetTone(*flatbed, Identity(), false);
    ASSERT_EQ(0, flatbed->ApplySTADGamma(0, 1));
    ExpectBaseCurveShown(*flatbed, first);
    const unsigned long reused = flatbed->GetRenderReuseCount();

    // The store is made again (the source disabled and enabled) with other model data.
    const auto second = BaseTables(3000);
    MakeStore(second, FilmTables());
    ASSERT_EQ(0, flatbed->ApplySTADGamma(0, 1));
    EXPECT_EQ(reused + 1, flatbed->GetRenderReuseCount());
    ExpectBaseCurveShown(*flatbed, second);
}

// Without a base block in the store the image has no base tables: the curve is left out.
TEST_F(BaseGamma, WithoutAStoreTheBaseCurveIsLeftOut) {
    auto flatbed = Image(kImageClassFlatbed);
    SetTone(*flatbed, Identity(), false);
    ASSERT_EQ(0, flatbed->ApplySTADGamma(0, 1));
    ExpectBaseCurveShown(*flatbed, Identity());
    unsigned short *r = nullptr, *g = nullptr, *b = nullptr;
    flatbed->GetSTADGamma(&r, &g, &b);
    EXPECT_EQ(nullptr, r);
    EXPECT_EQ(nullptr, g);
    EXPECT_EQ(nullptr, b);
}

// Before any image has written to them the shared blocks hold the identity, so a preview
// rendered, read or analysed before the windows set a curve shows the scanned picture.
TEST_F(BaseGamma, TheSharedBlocksStartAsTheIdentity) {
    const auto identity = Identity();
    for (auto type : {CImage::kDataSecondGamma, CImage::kDataSTADGamma, CImage::kDataFirstGamma,
                      CImage::kDataHistGamma}) {
        const uint16_t* tables = CImage::GetSharedGamma(type);
        ASSERT_NE(nullptr, tables) << type;
        EXPECT_EQ(identity, std::vector<uint16_t>(tables, tables + 3 * kEntries)) << type;
    }
    auto image = Image(kImageClassFlatbed); // no store: no base curve either
    ASSERT_EQ(0, image->ImageProcessing(0, H, 1, 1));
    ExpectBaseCurveShown(*image, identity);
    // With automatic tone on but never generated.
    ASSERT_EQ(0, image->ApplySTADGamma(1, 1));
    ExpectBaseCurveShown(*image, identity);

    // The readers go through the histogram curve.
    const auto raw = Pixels();
    const unsigned long pixel = image->GetPixel(2, 1, 1, 1);
    const unsigned char* p = &raw[(1 * W + 2) * 3];
    EXPECT_NEAR(Degamma16(p[0]) >> 8, int((pixel >> 16) & 0xFF), 1);
    EXPECT_NEAR(Degamma16(p[1]) >> 8, int((pixel >> 8) & 0xFF), 1);
    EXPECT_NEAR(Degamma16(p[2]) >> 8, int(pixel & 0xFF), 1);
    uint32_t master[256], red[256], green[256], blue[256];
    image->GetHistogram(MakeRect(0, 0, H, W), master, red, green, blue);
    EXPECT_EQ(0u, master[0]); // every green sample is 110 or more
}

} // namespace
