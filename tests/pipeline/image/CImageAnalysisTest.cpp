// The image object's automatic tone, document type, corrections and picture searches, each on
// a small synthetic image, against what the libraries say they do.
#include "ImageTestSupport.h"

#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "core/params/COrvikParam.h"
#include "core/params/CParamDB.h"
#include "core/support/CCommonRoutine.h"
#include "imaging/autotone/AdaptiveGammaGenerate.h"
#include "imaging/autotone/AutoToneParameterData.h"
#include "imaging/filters/AusmParameterData.h"
#include "imaging/filters/ParamFile.h"
#include "imaging/regions/CBlockSelection.h"
#include "makerlibs/FDMEND7731.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/imageops/SImageParam.h"
#include "pipeline/imageops/UImage.h"
#include "support/FrameworkResources.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"
#include "tools/mkparams/ParamFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

using namespace fv::test;

namespace {

constexpr const char* kProduct = "QX-88015K       ";

// A scan-flow row of a colour preview without de-gamma, masking or conversions: the pixels
// reach the analysis as they were scanned.
SScanFlow PlainRow() {
    return SScanFlow{0, 0, kFlowColor24, 0, 0, 0, 0, 0, 0, 0, 0};
}

std::vector<uint8_t> AnalysisParamFile() {
    std::vector<fv::mkparams::ParamSubBlock> blocks;
    for (const auto& b : fv::autotone::AutoToneParameterSubBlocks())
        blocks.push_back({b.moduleId, b.productId, b.deviceOption, b.timeStamp, b.bytes});
    fv::mkparams::ParamSubBlock ausm{fv::filters::kModuleUnsharpMask, {}, 0,
                                     fv::filters::kAusmShippedTimeStamp,
                                     fv::filters::ShippedAusmParameters().Serialize()};
    std::memcpy(ausm.productId.data(), kProduct, 16);
    blocks.push_back(ausm);
    std::sort(blocks.begin(), blocks.end(),
              [](const auto& a, const auto& b) { return a.moduleId < b.moduleId; });
    return fv::mkparams::BuildParamFile(blocks);
}

// A controller with the framework's resources, the parameter file of this scanner and an
// image cache, as while the data source runs.
class ImageAnalysis : public ImageCacheTest {
protected:
    void SetUp() override {
        ASSERT_EQ(fv::test::OpenFrameworkResources(&res_), noErr);
        UseResFile(res_);
        const std::string folder = prefs_ / "Quelmora 7100K";
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> file = AnalysisParamFile();
        WriteFile(folder + "/QVR7731P.dat", std::string(file.begin(), file.end()));
        iop_ = std::make_unique<CIop>();
        UImage::Initialize();
        ImageCacheTest::SetUp();
    }
    void TearDown() override {
        ImageCacheTest::TearDown();
        UImage::Terminate();
        iop_.reset();
        CloseResFile(res_);
    }

    // An image of `spp` 8-bit samples whose pixel (x, y) is pixel(x, y, channel).
    template <class F>
    std::unique_ptr<CImage> Image(int width, int height, int spp, F pixel, long resolution = 75) {
        auto image = std::make_unique<CImage>(MakeRect(0, 0, int16_t(height), int16_t(width)),
                                              resolution, 8, spp, 0, kImageClassFlatbed, 0);
        std::vector<unsigned char> rows(size_t(width) * height * spp);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < spp; ++c)
                    rows[(size_t(y) * width + x) * spp + c] = pixel(x, y, c);
        EXPECT_EQ(noErr, image->SetRawData(0, height, rows.data()));
        image->SetDeviceName(kProduct);
        return image;
    }

    static std::vector<uint16_t> StadTables() {
        const uint16_t* t = CImage::GetSharedGamma(CImage::kDataSTADGamma);
        return std::vector<uint16_t>(t, t + 3 * kGammaEntries);
    }
    static std::vector<uint16_t> Linear() {
        std::vector<uint16_t> t(3 * kGammaEntries);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = uint16_t(i % kGammaEntries);
        return t;
    }

    // A parameter store whose flatbed colour entries are one model file, laid out as the
    // model's own: a masking set (27 coefficients in 1/8192, then the scale 8192) and the
    // three base second-gamma tables after it. The store must go before the test ends.
    std::unique_ptr<CParamDB> Store(const std::vector<int16_t>& masking,
                                    const std::vector<uint16_t>& baseTables) {
        std::string file;
        auto put = [&](uint16_t v) {
            file.push_back(char(v >> 8));
            file.push_back(char(v & 0xFF));
        };
        for (int16_t v : masking)
            put(uint16_t(v));
        put(8192);
        for (uint16_t v : baseTables)
            put(v);
        WriteFile(prefs_ / "Quelmora 7100K/model.prm", file);
        auto store = std::make_unique<CParamDB>();
        const std::pair<uint32_t, uint32_t> blocks[] = {{kPDBMasking1, 0},
                                                        {kPDBGamma1, 2 * kPDBMaskingValues}};
        for (auto [flags, offset] : blocks) {
            const uint32_t size = flags == kPDBGamma1 ? 0x60000 : 2 * kPDBMaskingValues;
            SPDBDesc d{kPDBMatchIdKey, 0, 2, 0, flags, {}, offset, size, 1};
            fv::pstr::FromC("model.prm", d.fileName, sizeof(d.fileName));
            store->AddData(d);
        }
        return store;
    }

    TempDir home_;
    ScopedEnv homeEnv_{"HOME", home_.path()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", home_ / ".config"};
    TempDir prefs_;
    ScopedEnv localEnv_{"FV_LOCAL_PREFERENCES_DIR", prefs_.path()};
    ResFileRefNum res_ = kResFileNotOpened;
    std::unique_ptr<CIop> iop_;
    StDisableErr silent_;
};

// A low-contrast photograph-like picture: smooth shading with a soft blob.
unsigned char Soft(int x, int y, int c) {
    const int dx = x - 40, dy = y - 30;
    return static_cast<unsigned char>(90 + (x + y) / 4 + c * 5 + (dx * dx + dy * dy < 200 ? 30 : 0));
}

TEST_F(ImageAnalysis, TheAreaIsHandedOverAtLeastFiftyPixelsASideInRowsOfWholeWords) {
    auto image = Image(100, 100, 3, [](int x, int y, int c) {
        return static_cast<unsigned char>(x + 2 * y + 50 * c);
    });
    struct Case {
        TRect<double> area;
        uint32_t width, height, rowBytes;
    };
    SScanFlow plain = PlainRow();
    for (const Case& c : {Case{{10, 20, 50, 50}, 50, 50, 152}, // 40 x 30
                          Case{{0, 0, 60, 49}, 60, 50, 180},
                          Case{{5, 7, 56, 67}, 51, 60, 156}}) {
        TRect<double> area = c.area;
        tagSTAD_IMAGE_INFO info{};
        std::unique_ptr<unsigned char, void (*)(unsigned char*)> buffer(
            image->MakeStadImageInfo(0, &area, info, 0, &plain),
            [](unsigned char* p) { kDisposePtr(reinterpret_cast<char*>(p)); });
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(info.ImageWidth, c.width);
        EXPECT_EQ(info.ImageLength, c.height);
        EXPECT_EQ(info.BytesPerLine, c.rowBytes);
        EXPECT_EQ(info.AreaPixels, c.width);
        EXPECT_EQ(info.AreaLines, c.height);
        EXPECT_EQ(info.DevType, 0x1080);
        EXPECT_EQ(info.Colors, 3);
        EXPECT_EQ(info.BitsPerSample, 8);
        EXPECT_EQ(info.ResolutionX, 67u); // the base resolution 0
        if (c.width == uint32_t(c.area.Width()) && c.height == uint32_t(c.area.Height())) {
            // Not enlarged: the raw rows, then zero padding.
            const int left = int(c.area.left), top = int(c.area.top);
            for (uint32_t y = 0; y < c.height; y += 13) {
                const unsigned char* row = buffer.get() + size_t(y) * c.rowBytes;
                for (uint32_t x = 0; x < c.width; ++x)
                    ASSERT_EQ(row[3 * x + 1], uint8_t(left + x + 2 * (top + y) + 50));
                EXPECT_EQ(row[c.width * 3], 0);
            }
        }
    }
    // An area outside the image is refused.
    TRect<double> outside(90, 90, 120, 120);
    tagSTAD_IMAGE_INFO info{};
    EXPECT_EQ(image->MakeStadImageInfo(0, &outside, info, 0, &plain), nullptr);
}

TEST_F(ImageAnalysis, AnEnlargedUniformAreaStaysUniform) {
    auto image = Image(30, 20, 1, [](int, int, int) { return uint8_t(77); });
    TRect<double> area;
    area.SetRect(0, 0, 30, 20);
    tagSTAD_IMAGE_INFO info{};
    SScanFlow plain = PlainRow();
    unsigned char* buffer = image->MakeStadImageInfo(75, &area, info, 0, &plain);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(info.ImageWidth, 50u);
    EXPECT_EQ(info.ImageLength, 50u);
    EXPECT_EQ(info.BytesPerLine, 52u);
    EXPECT_EQ(info.Colors, 1);
    for (uint32_t y = 0; y < 50; ++y)
        for (uint32_t x = 0; x < 50; ++x)
            ASSERT_EQ(buffer[y * 52 + x], 77) << x << "," << y;
    kDisposePtr(reinterpret_cast<char*>(buffer));
}

TEST_F(ImageAnalysis, AutomaticToneRunsOncePerAreaAndCopiesTheGrayTable) {
    auto image = Image(80, 60, 1, Soft);
    TRect<double> area; // empty: the whole image
    ASSERT_TRUE(image->AdaptiveGammaGenerate(&area, 0, 0));
    EXPECT_EQ(area, TRect<double>(0, 0, 80, 60)); // written back
    EXPECT_EQ(image->GetStadError(), 0);
    std::vector<uint16_t> tables = StadTables();
    EXPECT_NE(tables, Linear());
    // A gray image gets one table from the library; the three are equal.
    const auto g = tables.begin() + kGammaEntries;
    EXPECT_TRUE(std::equal(tables.begin(), g, g));
    EXPECT_TRUE(std::equal(g, g + kGammaEntries, g + kGammaEntries));

    // The same area again: nothing is generated, the block keeps what was put in it.
    std::vector<uint16_t> linear = Linear();
    image->SetSTADGamma(linear.data());
    ASSERT_TRUE(image->AdaptiveGammaGenerate(&area, 0, 0));
    EXPECT_EQ(StadTables(), linear);
    // A forced generation makes the tables again.
    image->ResetLastStadRect();
    ASSERT_TRUE(image->AdaptiveGammaGenerate(&area, 0, 0));
    EXPECT_EQ(StadTables(), tables);
}

TEST_F(ImageAnalysis, AHiddenImageKeepsTheAreaUntilItIsShown) {
    auto image = Image(80, 60, 1, Soft);
    std::vector<uint16_t> linear = Linear();
    image->SetSTADGamma(linear.data());
    image->SetVisible(0);
    TRect<double> area(0, 0, 80, 60);
    ASSERT_TRUE(image->AdaptiveGammaGenerate(&area, 0, 0));
    EXPECT_EQ(image->GetPendingWork() & 0x2, 0x2u);
    EXPECT_EQ(StadTables(), linear);
    image->SetVisible(1);
    EXPECT_EQ(image->GetPendingWork() & 0x2, 0u);
    EXPECT_NE(StadTables(), linear);
}

TEST_F(ImageAnalysis, AFailedGenerationLeavesTheBaseCurvesAndTheLibrarysCode) {
    auto image = Image(80, 60, 1, Soft);
    image->SetDeviceName("NO-SUCH-PRODUCT ");
    // What the library answers for this product, asked directly.
    std::vector<unsigned char> pixels(80 * 60);
    image->GetRawData(pixels.data(), 0, 0, 80, 60);
    tagSTAD_IMAGE_INFO info{0x1080, 1, 8, 1, 1, 80, 80, 60, 75, 75, 0, 0, 80, 60, 16, 16};
    tagSTAD_GAMMA_INFO gamma{};
    std::vector<uint16_t> scratch(3 * kGammaEntries);
    unsigned char kind = 0;
    int expected = 0;
    {
        StReadParamFile param;
        expected = ::AdaptiveGammaGenerate(&kind, "NO-SUCH-PRODUCT ", &info, pixels.data(),
                                           &gamma, scratch.data(), param.GetDataSize(),
                                           param.GetData()) &
                   0xFF;
    }
    ASSERT_NE(expected, 0);

    std::vector<uint16_t> other = GammaTables(9);
    image->SetSTADGamma(other.data());
    TRect<double> area(0, 0, 80, 60);
    EXPECT_FALSE(image->AdaptiveGammaGenerate(&area, 0, 0));
    EXPECT_EQ(image->GetStadError(), expected);
    // No recommended curves are stored for this image: the tone stays as scanned.
    EXPECT_EQ(StadTables(), Linear());
    EXPECT_EQ(CImage::GetSharedGammaOwner(CImage::kDataSTADGamma), image.get());
}

TEST_F(ImageAnalysis, TheDocumentTypeIsTheLibrarysForTheArea) {
    // Dark strokes on white paper, and the soft picture.
    auto text = Image(120, 80, 3, [](int x, int y, int) {
        return uint8_t((y % 12 < 3 && x % 9 < 6) ? 20 : 245);
    });
    auto photo = Image(120, 80, 3, Soft);
    for (CImage* image : {text.get(), photo.get()}) {
        std::vector<unsigned char> pixels(120 * 3 * 80);
        image->GetRawData(pixels.data(), 0, 0, 120, 80);
        tagSTAD_IMAGE_INFO info{0x1080, 3, 8, 1, 1, 120, 360, 80, 75, 75, 0, 0, 120, 80, 16, 16};
        unsigned short expected = 0;
        {
            StReadParamFile param;
            ASSERT_EQ(DocumentTypeRecognize(0, kProduct, &info, pixels.data(), &expected,
                                            param.GetDataSize(), param.GetData()) &
                          0xFF,
                      0);
        }
        EXPECT_EQ(image->GetDocumentType(75, Rect{}, nullptr), expected);
    }
    EXPECT_NE(text->GetDocumentType(75, Rect{}, nullptr),
              photo->GetDocumentType(75, Rect{}, nullptr));
    // An area outside the image, or a product without parameters: unknown.
    EXPECT_EQ(text->GetDocumentType(75, MakeRect(70, 0, 90, 60), nullptr), 0xF000);
    text->SetDeviceName("NO-SUCH-PRODUCT ");
    EXPECT_EQ(text->GetDocumentType(75, Rect{}, nullptr), 0xF000);
}

TEST_F(ImageAnalysis, TheUnsharpMaskSteepensAnEdgeInPlace) {
    constexpr int kW = 100, kH = 60;
    auto image = Image(kW, kH, 1, [](int x, int, int) { return uint8_t(x < 50 ? 80 : 170); });
    std::vector<unsigned char> block(kW * kH);
    image->GetRawData(block.data(), 0, 0, 0, 0);
    SImageParam param{8, kW, kH, kW, block.data()};
    ASSERT_EQ(image->DoAdvUSM(&param, false), 0);
    // An unsharp mask adds the difference from the blurred picture: darker just left of the
    // edge, brighter just right of it, alike in every row away from the top and bottom.
    for (int y = 0; y < kH; y += 7) {
        const unsigned char* row = block.data() + y * kW;
        EXPECT_LT(row[49], 80) << y;
        EXPECT_GT(row[50], 170) << y;
        if (y >= 10 && y < kH - 10) {
            EXPECT_EQ(row[49], block[30 * kW + 49]) << y;
        }
    }
    // More than 50 lines: the document type is found once and kept.
    EXPECT_NE(image->GetDocumentType(), 0);

    image->SetDeviceName("NO-SUCH-PRODUCT ");
    EXPECT_EQ(image->DoAdvUSM(&param, false), -20005);
}

// The backlight correction: a dark subject against a bright background is lifted.
TEST_F(ImageAnalysis, TheBacklightCorrectionLiftsADarkSubjectOnly) {
    constexpr int kW = 128, kH = 128;
    auto backlit = [](int x, int y, int) {
        return uint8_t(x >= 32 && x < 96 && y >= 32 && y < 96 ? 40 : 230);
    };
    auto image = Image(kW, kH, 3, backlit);
    image->SetLuFex(EBackLight(3));
    std::vector<unsigned char> block(kW * kH * 3);
    image->GetRawData(block.data(), 0, 0, 0, 0);
    SImageParam param{24, kW, kH, kW * 3, block.data()};
    ASSERT_EQ(image->DoLuFex(&param), 0);
    EXPECT_GT(block[(64 * kW + 64) * 3], 40 + 20);
    EXPECT_LE(block[(2 * kW + 2) * 3], 235); // gain below 1.02 in the light
    EXPECT_EQ(image->GetImageState() & 0x2, 0u);

    // Nothing backlit: no error, the state bit tells the window, the block is untouched.
    auto flat = Image(kW, kH, 3, [](int, int, int) { return uint8_t(200); });
    flat->SetLuFex(EBackLight(2));
    std::vector<unsigned char> plain(kW * kH * 3, 200);
    SImageParam flatParam{24, kW, kH, kW * 3, plain.data()};
    EXPECT_EQ(flat->DoLuFex(&flatParam), 0);
    EXPECT_EQ(flat->GetImageState() & 0x2, 0x2u);
    EXPECT_TRUE(std::all_of(plain.begin(), plain.end(), [](unsigned char v) { return v == 200; }));

    // A selection narrower than 64 pixels, and a 32-bit block, are left alone.
    std::vector<unsigned char> again(kW * kH * 3);
    image->GetRawData(again.data(), 0, 0, 0, 0);
    const std::vector<unsigned char> before = again;
    SImageParam againParam{24, kW, kH, kW * 3, again.data()};
    image->SetSelectInfo(TRect<double>(0, 0, 63, 128));
    EXPECT_EQ(image->DoLuFex(&againParam), 0);
    EXPECT_EQ(again, before);
    image->SetSelectInfo(TRect<double>());
    SImageParam wide{32, kW, kH / 2, kW * 3 * 2 / 2, again.data()};
    wide.rowBytes = kW * 4;
    EXPECT_EQ(image->DoLuFex(&wide), 0);
    EXPECT_EQ(again, before);
}

TEST_F(ImageAnalysis, TheFadingAnalysisFillsTheRecordAndLeavesTheBlock) {
    constexpr int kW = 100, kH = 80;
    // Each channel spans its own narrowed range, as the dyes of a faded print do.
    const int lo[3] = {60, 40, 80}, hi[3] = {200, 180, 220};
    auto image = Image(kW, kH, 3, [&](int x, int, int c) {
        return uint8_t(lo[c] + (hi[c] - lo[c]) * x / (kW - 1));
    });
    ASSERT_EQ(image->SetGERCC(EGercC(3), false, 0), 0);
    std::vector<unsigned char> block(kW * kH * 3);
    image->GetRawData(block.data(), 0, 0, 0, 0);
    const std::vector<unsigned char> before = block;
    SImageParam param{24, kW, kH, kW * 3, block.data()};
    ASSERT_EQ(image->DoGERCC(&param), 0);
    EXPECT_EQ(block, before);
    ASSERT_NE(image->GetGERCCInfo(), nullptr);
    GERCCRecordValues correction, histogram;
    GERCCDecodeRecord(image->GetGERCCInfo(), correction);
    GERCCDecodeRecord(image->GetGERCCInfo() + kGERCCRecordSize, histogram);
    EXPECT_EQ(correction.signature, kGERCCSignature);
    EXPECT_EQ(correction.kind, kGERCCKindCorrection);
    EXPECT_EQ(histogram.kind, kGERCCKindHistogram);
    EXPECT_EQ(correction.width, uint32_t(kW));
    EXPECT_EQ(correction.height, uint32_t(kH));
    EXPECT_DOUBLE_EQ(correction.strengthBlend, 1.0); // the strongest mode
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(correction.blackPoint[c], lo[c] / 255.0, 0.02) << c;
        EXPECT_NEAR(correction.whitePoint[c], hi[c] / 255.0, 0.02) << c;
    }
}

TEST_F(ImageAnalysis, AFailedSearchLeavesOnePolygonOfTheWholeImage) {
    // Without the search's settings file the search cannot run.
    auto image = Image(60, 40, 3, Soft);
    TArray<SPoly> polygons;
    polygons.AddItem(SPoly(TRect<double>(1, 1, 2, 2)));
    polygons.AddItem(SPoly(TRect<double>(3, 3, 4, 4)));
    unsigned long count = 99;
    EXPECT_NE(image->DoSearchOnImage(&polygons, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(image->GetSkipAdjustImageFlag());
    ASSERT_EQ(polygons.GetCount(), 1u);
    const SPoly& p = polygons[1];
    EXPECT_EQ(p.rect, TRect<double>(0, 0, 60, 40));
    EXPECT_EQ(p.point[0], TPoint<double>(0, 0));
    EXPECT_EQ(p.point[1], TPoint<double>(0, 40));
    EXPECT_EQ(p.point[2], TPoint<double>(60, 40));
    EXPECT_EQ(p.point[3], TPoint<double>(60, 0));
}

TEST_F(ImageAnalysis, BlocksFoundAtSeventyFiveDpiComeBackInRawPixels) {
    WriteFile(prefs_ / "Quelmora 7100K/QVR7731 Threshold.txt",
              "100\r200\r150\r150\r150\r150\r150\r150\r150\r150\r150\r150\r");
    WriteFile(prefs_ / "Quelmora 7100K/QVR7731 Binarization.txt",
              "12\r30\r40\r150\r40\r4\r4\r4\r4\r");
    // Two inches of white at 300 dpi with a shaded picture from (200, 160) to (400, 440).
    auto picture = [](int x, int y, int c) {
        return uint8_t(x >= 200 && x < 400 && y >= 160 && y < 440 ? 30 + (x * 7 + y * 3 + 40 * c) % 90
                                                                  : 240);
    };
    auto image = Image(600, 600, 3, picture, 300);
    TArray<SPoly> polygons;
    ASSERT_EQ(image->DoBlockSelection(&polygons), 0);
    EXPECT_TRUE(image->GetSkipAdjustImageFlag());

    // The library's blocks on the image reduced to 75 dpi, each edge times 300 / 75.
    std::vector<unsigned char> raw(600 * 600 * 3);
    image->GetRawData(raw.data(), 0, 0, 0, 0);
    SImageParam full{24, 600, 600, 1800, raw.data()}, reduced{};
    uint32_t reducedResolution = 0;
    UImage::DoScale75DPI(300, full, reducedResolution, reduced);
    ASSERT_EQ(reducedResolution, 75u);
    CBlockSelection selection(3, false);
    // A photograph's level (the second, 150) corrected by the row's gamma 1.8: 189.
    SBlockSelectionParam p{3, 75, reduced.width, reduced.height, reduced.data, 1, 0, 189, 1};
    ASSERT_EQ(selection.ExecuteBlockSelection(p), 0);
    kDisposePtr(reinterpret_cast<char*>(reduced.data));
    TArray<Rect> blocks;
    selection.GetBlockArea(&blocks);
    ASSERT_GE(blocks.GetCount(), 1u);
    ASSERT_EQ(polygons.GetCount(), blocks.GetCount());
    for (ArrayIndexT i = 1; i <= ArrayIndexT(blocks.GetCount()); ++i) {
        const Rect& r = blocks[i];
        const double l = 4 * r.left, t = 4 * r.top, rt = 4 * r.right, b = 4 * r.bottom;
        EXPECT_EQ(polygons[i].rect, TRect<double>(l, t, rt, b));
        EXPECT_EQ(polygons[i].point[0], TPoint<double>(l, t));
        EXPECT_EQ(polygons[i].point[1], TPoint<double>(l, b));
        EXPECT_EQ(polygons[i].point[2], TPoint<double>(rt, b));
        EXPECT_EQ(polygons[i].point[3], TPoint<double>(rt, t));
    }
    // The picture itself is among them.
    bool found = false;
    for (ArrayIndexT i = 1; i <= ArrayIndexT(polygons.GetCount()); ++i) {
        const TRect<double>& r = polygons[i].rect;
        found |= r.left <= 200 && r.right >= 400 && r.top <= 160 && r.bottom >= 440 &&
                 r.Width() < 300;
    }
    EXPECT_TRUE(found);

    // Without the threshold file the selection fails and keeps the list.
    std::filesystem::remove(prefs_ / "Quelmora 7100K/QVR7731 Threshold.txt");
    EXPECT_EQ(image->DoBlockSelection(&polygons), fnfErr);
    EXPECT_EQ(polygons.GetCount(), blocks.GetCount());
}

// The default 16-bit de-gamma curve, from its definition: (v / 255)^1.8 of the full range.
double Degamma(uint8_t v) {
    return std::pow(v / 255.0, 1.8) * 65535.0;
}

// A colour preview row (de-gamma to 16 bits and soft masking on) hands the library 16-bit
// samples through the model's masking; gray rows then convert the widened samples.
TEST_F(ImageAnalysis, TheToneIsPreparedFromTheDegammaedAndMaskedSamples) {
    // Red halved, green kept, blue replaced by red: no order of the steps but widening first
    // and masking on the 16-bit samples gives these values.
    std::vector<int16_t> masking(27, 0);
    masking[0] = 4096;
    masking[9 + 1] = 8192;
    masking[18 + 0] = 8192;
    auto store = Store(masking, GammaTables(3));
    auto pixel = [](int x, int y, int c) {
        return uint8_t(c == 0 ? 40 + 3 * x : c == 1 ? 20 + 4 * y : 250 - 2 * x);
    };
    auto image = Image(60, 50, 3, pixel);
    struct Case {
        EColorMode mode;
        uint16_t bits;
        uint16_t colours;
        uint32_t rowBytes;
    };
    for (const Case& c : {Case{kColor8Mode, 16, 3, 360}, Case{kGray8Mode, 8, 1, 60},
                          Case{kGray16Mode, 16, 1, 120}}) {
        SCOPED_TRACE(int(c.mode));
        image->ConvertColor(c.mode, false);
        TRect<double> area(0, 0, 60, 50);
        tagSTAD_IMAGE_INFO info{};
        std::unique_ptr<unsigned char, void (*)(unsigned char*)> buffer(
            image->MakeStadImageInfo(75, &area, info, 0, nullptr),
            [](unsigned char* p) { kDisposePtr(reinterpret_cast<char*>(p)); });
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(info.BitsPerSample, c.bits);
        EXPECT_EQ(info.Colors, c.colours);
        EXPECT_EQ(info.BytesPerLine, c.rowBytes);
        EXPECT_EQ(info.ImageWidth, 60u);
        EXPECT_EQ(info.ImageLength, 50u);
        for (int y = 0; y < 50; y += 7)
            for (int x = 0; x < 60; x += 11) {
                const double r = Degamma(pixel(x, y, 0)), g = Degamma(pixel(x, y, 1)),
                             b = Degamma(pixel(x, y, 2));
                const unsigned char* at = buffer.get() + size_t(y) * c.rowBytes;
                auto sample16 = [&](int i) {
                    uint16_t v;
                    std::memcpy(&v, at + 2 * i, 2);
                    return double(v);
                };
                if (c.mode == kColor8Mode) {
                    EXPECT_NEAR(sample16(3 * x), r / 2, 1.5) << x << "," << y;
                    EXPECT_NEAR(sample16(3 * x + 1), g, 1) << x << "," << y;
                    EXPECT_NEAR(sample16(3 * x + 2), r, 1) << x << "," << y;
                } else {
                    // Gray modes are not masked: the weighted sum of the widened samples.
                    const double gray = (3 * r + 6 * g + b) / 10;
                    if (c.bits == 16)
                        EXPECT_NEAR(sample16(x), gray, 2) << x << "," << y;
                    else
                        EXPECT_NEAR(at[x], gray / 256, 1) << x << "," << y;
                }
            }
    }
    image.reset();
    store.reset();
}

// What the library is given decides the curve: the curve of the prepared picture, not of the
// scanned bytes.
TEST_F(ImageAnalysis, AutomaticToneAnalysesThePreparedPicture) {
    auto image = Image(80, 60, 3, Soft);
    TRect<double> area(0, 0, 80, 60);
    ASSERT_TRUE(image->AdaptiveGammaGenerate(&area, 0, 0));
    const std::vector<uint16_t> generated = StadTables();

    // The same picture prepared here: each sample through the de-gamma curve into 16 bits
    // (without model data the masking passes the colours unchanged).
    const uint16_t* curve = UImage::GetDefDegammaCurve16();
    ASSERT_NE(curve, nullptr);
    EXPECT_NEAR(curve[128], Degamma(128), 1);
    std::vector<unsigned char> raw(80 * 60 * 3);
    image->GetRawData(raw.data(), 0, 0, 80, 60);
    std::vector<uint16_t> wide(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        wide[i] = curve[raw[i]];
    auto library = [&](const void* pixels, uint16_t bits) {
        tagSTAD_IMAGE_INFO info{0x1080, 3, bits, 1,  1,  80, 80u * 3 * bits / 8, 60, 75, 75,
                                0,      0, 80,   60, 16, 16};
        tagSTAD_GAMMA_INFO gamma{};
        std::vector<uint16_t> tables(3 * kGammaEntries);
        unsigned char kind = 0;
        StReadParamFile param;
        EXPECT_EQ(::AdaptiveGammaGenerate(&kind, kProduct, &info, pixels, &gamma, tables.data(),
                                          param.GetDataSize(), param.GetData()) &
                      0xFF,
                  0);
        return tables;
    };
    EXPECT_EQ(generated, library(wide.data(), 16));
    EXPECT_NE(generated, library(raw.data(), 8));
}

// A failed generation puts the model's base curves in place, fetched for the image when it
// has none yet.
TEST_F(ImageAnalysis, AFailedGenerationFetchesTheBaseCurvesOfTheModel) {
    std::vector<int16_t> identity(27, 0);
    identity[0] = identity[10] = identity[20] = 8192;
    const std::vector<uint16_t> base = GammaTables(5);
    auto store = Store(identity, base);
    auto image = Image(80, 60, 3, Soft);
    image->SetDeviceName("NO-SUCH-PRODUCT ");
    TRect<double> area(0, 0, 80, 60);
    EXPECT_FALSE(image->AdaptiveGammaGenerate(&area, 0, 0));
    EXPECT_NE(image->GetStadError(), 0);
    EXPECT_EQ(StadTables(), base);
    EXPECT_EQ(CImage::GetSharedGammaOwner(CImage::kDataSTADGamma), image.get());
    image.reset();
    store.reset();
}

// The block selection takes a card's threshold when the strip near the glass's left edge is
// darker than the card test's limit, and a photograph's otherwise; film is never a card.
TEST_F(ImageAnalysis, BlockSelectionTellsCardsFromPhotographs) {
    // The word, then the nine levels: photographs 40 (the second), cards 255 (the sixth),
    // the card test's limit 100 (the ninth). The selection's mask is paper or content, so a
    // level of 255 takes all as content. Every other byte is 255 in one file and 40 in the
    // other, so no other byte can stand in for a level unnoticed.
    const char* const files[] = {"255\r255\r255\r40\r255\r255\r255\r255\r255\r255\r100\r255\r",
                                 "40\r40\r40\r40\r40\r40\r40\r255\r40\r40\r100\r40\r"};
    WriteFile(prefs_ / "Quelmora 7100K/QVR7731 Binarization.txt",
              "12\r30\r40\r150\r40\r4\r4\r4\r4\r");
    // The colour preview row corrects the levels by gamma 1.8, truncated.
    auto level = [](int v) { return uint8_t(255.0 * std::pow(v / 255.0, 1 / 1.8)); };
    ASSERT_EQ(level(100), 151);

    // Two by four inches at 75 dpi: the strip is column 15 from row 75 down, cut at the bottom.
    // A picture of mid tones that only the card threshold sees as dark.
    auto picture = [](bool darkStrip) {
        return [darkStrip](int x, int y, int) {
            if (x >= 12 && x < 18 && y >= 60 && darkStrip)
                return uint8_t(60 + y % 20);
            if (x >= 60 && x < 130 && y >= 100 && y < 250)
                return uint8_t(120 + (x + y) % 40);
            return uint8_t(245);
        };
    };
    // The library's answer for the image with the card flag and the level it implies; the
    // film row leaves the levels uncorrected.
    auto expected = [&](CImage& image, bool card, TArray<Rect>& blocks) {
        const bool film = image.GetImageClass() != kImageClassFlatbed;
        const int value = card ? 255 : 40;
        const uint8_t threshold = film ? uint8_t(value) : level(value);
        std::vector<unsigned char> raw(150 * 300 * 3);
        image.GetRawData(raw.data(), 0, 0, 0, 0);
        CBlockSelection selection(3, false);
        SBlockSelectionParam p{
            3, 75, 150, 300, raw.data(), 1, uint8_t(card), threshold, uint8_t(film ? 0 : 1)};
        const short result = selection.ExecuteBlockSelection(p);
        if (result == 0)
            selection.GetBlockArea(&blocks);
        return result;
    };
    struct Case {
        bool darkStrip;
        EImageClass imageClass;
        bool card;
    };
    for (const char* file : files)
        for (const Case& c :
             {Case{true, kImageClassFlatbed, true}, Case{false, kImageClassFlatbed, false},
              Case{true, kImageClassFilm, false}}) {
            SCOPED_TRACE(testing::Message() << file << " " << c.darkStrip << " " << c.imageClass);
            WriteFile(prefs_ / "Quelmora 7100K/QVR7731 Threshold.txt", file);
            auto image =
                std::make_unique<CImage>(MakeRect(0, 0, 300, 150), 75, 8, 3, 0, c.imageClass, 0);
            std::vector<unsigned char> rows(150 * 300 * 3);
            auto f = picture(c.darkStrip);
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 150; ++x)
                    for (int k = 0; k < 3; ++k)
                        rows[(size_t(y) * 150 + x) * 3 + k] = f(x, y, k);
            ASSERT_EQ(noErr, image->SetRawData(0, 300, rows.data()));
            image->SetDeviceName(kProduct);

            TArray<Rect> blocks;
            const short want = expected(*image, c.card, blocks);
            TArray<Rect> other;
            const short otherResult = expected(*image, !c.card, other);
            // The two thresholds must tell apart for the case to show which one was taken.
            auto edges = [](TArray<Rect>& list) {
                std::vector<int> all;
                for (ArrayIndexT i = 1; i <= ArrayIndexT(list.GetCount()); ++i)
                    all.insert(all.end(),
                               {list[i].left, list[i].top, list[i].right, list[i].bottom});
                return all;
            };
            ASSERT_TRUE(want != otherResult || edges(blocks) != edges(other));

            TArray<SPoly> polygons;
            polygons.AddItem(SPoly(TRect<double>(1, 1, 2, 2)));
            ASSERT_EQ(image->DoBlockSelection(&polygons), want);
            if (want != 0)
                continue;
            ASSERT_EQ(polygons.GetCount(), blocks.GetCount());
            for (ArrayIndexT i = 1; i <= ArrayIndexT(blocks.GetCount()); ++i)
                EXPECT_EQ(polygons[i].rect, TRect<double>(blocks[i].left, blocks[i].top,
                                                          blocks[i].right, blocks[i].bottom));
        }
}

} // namespace
