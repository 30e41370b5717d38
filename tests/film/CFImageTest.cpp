#include "film/CFImage.h"

#include "makerlibs/QXAM7731.h"
#include "pipeline/image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using fv::test::ImageCacheTest;

constexpr int16_t kW = 90; // unequal sides
constexpr int16_t kH = 60;
constexpr uint16_t kBase[3] = {52000, 30000, 14000};

// A 16-bit colour negative: an unexposed border of 4 pixels, densities 0 to 1.2 above the base
// rising to the right inside.
std::vector<uint16_t> NegativePixels(const uint16_t* base = kBase) {
    std::vector<uint16_t> px(size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool edge = x < 4 || y < 4 || x >= kW - 4 || y >= kH - 4;
            const double d = edge ? 0 : 1.2 * (x - 4) / double(kW - 9);
            for (int c = 0; c < 3; ++c)
                px[(size_t(y) * kW + x) * 3 + c] = uint16_t(base[c] * std::pow(10.0, -d));
        }
    return px;
}

std::unique_ptr<CFImage> FilmImage(bool negative, long samples = 3, uint32_t base = 0) {
    auto image = std::make_unique<CFImage>(negative, Rect{0, 0, kH, kW}, 75, 16, samples, 0,
                                           kImageClassFilm, base, base, base, 0);
    if (samples == 3) {
        const std::vector<uint16_t> px = NegativePixels();
        EXPECT_EQ(noErr, image->SetRawData(0, kH, reinterpret_cast<const unsigned char*>(px.data())));
    } else {
        std::vector<uint16_t> px(size_t(kW) * kH, 20000);
        EXPECT_EQ(noErr, image->SetRawData(0, kH, reinterpret_cast<const unsigned char*>(px.data())));
    }
    return image;
}

std::vector<uint16_t> FirstGamma(CFImage& image) {
    unsigned short *r = nullptr, *g = nullptr, *b = nullptr;
    image.GetFirstGamma(&r, &g, &b);
    std::vector<uint16_t> out;
    for (unsigned short* t : {r, g, b})
        out.insert(out.end(), t, t + kGammaEntries);
    return out;
}

class CFImageTest : public ImageCacheTest {};

TEST_F(CFImageTest, LivePreviewInvertsTheNegativeIntoTheFirstGamma) {
    auto image = FilmImage(true);
    ASSERT_EQ(0, image->LivePreview(Rect{}, nullptr));
    const std::vector<uint16_t> gamma = FirstGamma(*image);
    for (int c = 0; c < 3; ++c) {
        const uint16_t* table = gamma.data() + size_t(c) * kGammaEntries;
        // The unexposed base is the positive's black, the density 1.4 above it white.
        EXPECT_EQ(table[kBase[c]], 0) << c;
        EXPECT_EQ(table[uint32_t(kBase[c] * std::pow(10.0, -1.4)) - 2], 65535) << c;
    }
    // The same curves as the library gives for the whole image.
    const std::vector<uint16_t> px = NegativePixels();
    std::vector<uint16_t> a(kGammaEntries * 3), b(kGammaEntries * 3), ag(22);
    const QXAM_IMAGE_INFO info{0, 0, uint32_t(kW), uint32_t(kH), 3, 16, 75, 75, 1, 1, uint32_t(kW) * 6};
    const QXAM_SCAN_INFO scan{600, 600, 8, 720, 480};
    const uint8_t hq = 0;
    ASSERT_EQ(0, DoAgFunc(px.data(), &info, ag.data(), a.data(), b.data(), &scan, 0, &hq, 100, 0,
                          0, 0));
    for (uint32_t i = 0; i < kGammaEntries; i += 251)
        for (uint32_t c = 0; c < 3; ++c)
            ASSERT_EQ(gamma[c * kGammaEntries + i], b[i * 3 + c]) << i << " " << c;
}

TEST_F(CFImageTest, LivePreviewIsComputedOnceUntilSomethingChanges) {
    auto image = FilmImage(true);
    const Rect area{10, 20, 50, 70};
    ASSERT_EQ(0, image->LivePreview(area, nullptr));
    ASSERT_EQ(0, image->LivePreview(area, nullptr));
    EXPECT_EQ(image->GetLivePreviewRuns(), 1u);
    EXPECT_TRUE(image->GetLastPreviewArea().left == 20 && image->GetLastPreviewArea().bottom == 50);

    // Another image takes the shared block; the first one's curves come back from its file.
    const std::vector<uint16_t> before = FirstGamma(*image);
    auto other = FilmImage(false);
    ASSERT_EQ(0, other->LivePreview(Rect{}, nullptr));
    ASSERT_EQ(0, image->LivePreview(area, nullptr));
    EXPECT_EQ(image->GetLivePreviewRuns(), 1u);
    EXPECT_EQ(FirstGamma(*image), before);

    // Output curves are always computed.
    std::vector<uint16_t> out(kGammaEntries * 3);
    ASSERT_EQ(0, image->LivePreview(area, out.data()));
    EXPECT_EQ(image->GetLivePreviewRuns(), 2u);
    EXPECT_EQ(out, before); // ratio 100: the automatic curves are the first gamma

    image->SetIsNegativeFilm(false);
    ASSERT_EQ(0, image->LivePreview(area, nullptr));
    EXPECT_EQ(image->GetLivePreviewRuns(), 3u);
    EXPECT_FALSE(image->IsNegativeFilm());

    std::vector<uint16_t> manual = fv::test::GammaTables(3);
    image->SetFirstGamma(manual.data());
    ASSERT_EQ(0, image->LivePreview(area, nullptr));
    EXPECT_EQ(image->GetLivePreviewRuns(), 4u);

    // Manual exposure: a new ratio computes again; automatic mode passes 100 whatever it is.
    image->SetMERatio(150);
    ASSERT_EQ(0, image->LivePreview(area, nullptr));
    EXPECT_EQ(image->GetLivePreviewRuns(), 4u);
    image->SetAGMode(false);
    ASSERT_EQ(0, image->LivePreview(area, nullptr));
    EXPECT_EQ(image->GetLivePreviewRuns(), 5u);
    EXPECT_EQ(image->GetLastRatio(), 150u);
}

TEST_F(CFImageTest, HiddenImageKeepsTheLivePreviewPending) {
    auto image = FilmImage(true);
    image->SetVisible(false);
    ASSERT_EQ(0, image->LivePreview(Rect{5, 5, 40, 60}, false, nullptr, false));
    EXPECT_EQ(image->GetLivePreviewRuns(), 0u);
    EXPECT_TRUE(image->IsLivePreviewPending());
    // Asking for the first gamma while hidden does not force it.
    FirstGamma(*image);
    EXPECT_EQ(image->GetLivePreviewRuns(), 0u);
    image->SetVisible(true);
    EXPECT_EQ(image->GetLivePreviewRuns(), 1u);
    EXPECT_FALSE(image->IsLivePreviewPending());
    EXPECT_EQ(image->GetLastPreviewArea().right, 60);

    // Pending, then shown by asking the first gamma while visible.
    image->SetVisible(false);
    ASSERT_EQ(0, image->LivePreview(Rect{}, false, nullptr, false));
    image->SetVisible(true); // runs the pending one
    EXPECT_EQ(image->GetLivePreviewRuns(), 2u);

    // A forced one runs while hidden; a first gamma set by hand drops a pending one.
    image->SetVisible(false);
    ASSERT_EQ(0, image->LivePreview(Rect{0, 0, 30, 30}, nullptr));
    EXPECT_EQ(image->GetLivePreviewRuns(), 3u);
    ASSERT_EQ(0, image->LivePreview(Rect{0, 0, 20, 20}, false, nullptr, false));
    image->SetFirstGamma(nullptr);
    EXPECT_FALSE(image->IsLivePreviewPending());
}

TEST_F(CFImageTest, GrayAndFlatbedImagesGetNoLivePreview) {
    auto gray = FilmImage(true, 1);
    EXPECT_EQ(0, gray->LivePreview(Rect{}, nullptr));
    EXPECT_EQ(gray->GetLivePreviewRuns(), 0u);
    CFImage flatbed(false, Rect{0, 0, kH, kW}, 75, 16, 3, 0, kImageClassFlatbed, 0, 0, 0, 0);
    EXPECT_EQ(0, flatbed.LivePreview(Rect{}, nullptr));
    EXPECT_EQ(flatbed.GetLivePreviewRuns(), 0u);
}

// The library reports the base it used in words 11 to 13 of the exposure record: the image's
// base for the whole image and for an area inside it (the film's colour is the same under every
// area), the one it measured when the image knows none.
TEST_F(CFImageTest, NegativeBaseReachesTheLibraryForEveryArea) {
    auto image = FilmImage(true);
    image->SetNegaBase(50000, 29000, 13000);
    uint16_t ag[22];
    ASSERT_EQ(0, image->LivePreview(Rect{}, nullptr));
    image->GetAGData(ag);
    EXPECT_EQ(ag[kQXAMAgBase], 50000);
    EXPECT_EQ(ag[kQXAMAgBase + 2], 13000);
    ASSERT_EQ(0, image->LivePreview(Rect{12, 9, 40, 50}, nullptr)); // inside the frame
    image->GetAGData(ag);
    EXPECT_EQ(ag[kQXAMAgBase], 50000);
    EXPECT_EQ(ag[kQXAMAgBase + 2], 13000);
    image->SetNegaBase(0, 0, 0);
    ASSERT_EQ(0, image->LivePreview(Rect{0, 0, 40, 50}, nullptr)); // holds the top-left border
    image->GetAGData(ag);
    EXPECT_NEAR(ag[kQXAMAgBase], kBase[0], 60);
    EXPECT_NEAR(ag[kQXAMAgBase + 2], kBase[2], 60);
}

TEST_F(CFImageTest, LibraryErrorsAreReturnedAndTheOldCurvesKept) {
    auto image = FilmImage(true);
    ASSERT_EQ(0, image->LivePreview(Rect{}, nullptr));
    const std::vector<uint16_t> before = FirstGamma(*image);
    image->SetAGMode(false);
    image->SetMERatio(30); // below what the library takes
    EXPECT_EQ(kQXAMBadArgument, image->LivePreview(Rect{}, nullptr));
    EXPECT_EQ(FirstGamma(*image), before);
    EXPECT_EQ(image->GetLastRatio(), 100u);
    EXPECT_EQ(paramErr, image->LivePreview(Rect{0, 0, kH + 1, kW}, nullptr));
}

TEST_F(CFImageTest, FlattenedRecordKeepsTheFilmSettings) {
    CImage::Register(CFImage::kFlattenKindFilm, CFImage::CreateImage);
    auto image = FilmImage(true, 3, 0);
    image->SetNegaBase(51000, 0x12345, 13000); // only the low 16 bits reach the library
    image->SetAGMode(false);
    image->SetMERatio(175);
    ASSERT_EQ(0, image->LivePreview(Rect{3, 7, 33, 47}, nullptr));
    unsigned char ag[44];
    for (int i = 0; i < 44; ++i)
        ag[i] = uint8_t(i * 5 + 1);
    CFImage::SetFilmScanInfo(2400, 2400, 16, ag);

    const long size = image->Flatten(nullptr, 0);
    ASSERT_GT(size, long(CFImage::kFilmExtensionSize));
    std::vector<unsigned char> record(static_cast<size_t>(size));
    ASSERT_EQ(0, image->Flatten(record.data(), record.size()));
    EXPECT_EQ(0, std::memcmp(record.data(), "FImg", 4));
    const unsigned char* ext = record.data() + size - CFImage::kFilmExtensionSize;
    const unsigned char tag[4] = {0x00, 0x06, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(ext, tag, 4));
    EXPECT_EQ(ext[4], 1);
    EXPECT_EQ(ext[15], 175); // ratio, big-endian
    EXPECT_EQ(ext[24], ag[1]); // word 0 of the exposure record, big-endian
    EXPECT_EQ(ext[25], ag[0]);
    EXPECT_EQ(ext[66], ag[42]); // the last two bytes as they stand
    EXPECT_EQ(ext[67], ag[43]);
    EXPECT_EQ(ext[69], 3);  // last area top
    EXPECT_EQ(ext[71], 7);  // left
    EXPECT_EQ(ext[81], 0x01); // green base 0x00012345
    EXPECT_EQ(ext[83], 0x45);
    // Too little room is refused.
    EXPECT_EQ(paramErr, image->Flatten(record.data(), record.size() - 1));

    CFImage::SetFilmScanInfo(600, 600, 8, std::vector<unsigned char>(44, 0).data());
    OSErr err = 1;
    std::unique_ptr<CImage> restored(CImage::UnflattenImage(record.data(), record.size(), &err));
    ASSERT_EQ(noErr, err);
    auto* film = dynamic_cast<CFImage*>(restored.get());
    ASSERT_NE(film, nullptr);
    EXPECT_TRUE(film->IsNegativeFilm());
    EXPECT_FALSE(film->GetAGMode());
    EXPECT_EQ(film->GetMERatio(), 175u);
    EXPECT_EQ(film->GetLastRatio(), 175u);
    EXPECT_EQ(film->GetLastPreviewArea().top, 3);
    EXPECT_EQ(film->GetLastPreviewArea().right, 47);
    uint32_t r, g, b;
    film->GetNegaBase(r, g, b);
    EXPECT_EQ(r, 51000u);
    EXPECT_EQ(g, 0x12345u);
    EXPECT_EQ(b, 13000u);
    unsigned char back[44];
    CFImage::GetUploadAGData(back);
    EXPECT_EQ(0, std::memcmp(back, ag, 44));

    // A short record and a foreign version give no image.
    err = noErr;
    EXPECT_EQ(nullptr, CImage::UnflattenImage(record.data(), record.size() - 1, &err));
    EXPECT_NE(err, noErr);
    record[7] ^= 1; // the version word
    EXPECT_EQ(nullptr, CImage::UnflattenImage(record.data(), record.size(), &err));
    EXPECT_EQ(err, paramErr);
}

TEST_F(CFImageTest, CopyTakesTheAreaAndTheExposureSettings) {
    auto image = std::make_unique<CFImage>(true, Rect{0, 0, kH, kW}, 75, 16, 3, 1, kImageClassFilm,
                                           100, 200, 300, 1);
    const std::vector<uint16_t> px = NegativePixels();
    ASSERT_EQ(noErr, image->SetRawData(0, kH, reinterpret_cast<const unsigned char*>(px.data())));
    image->SetMERatio(80);
    image->SetAGMode(false);
    ASSERT_EQ(0, image->LivePreview(Rect{}, nullptr));
    std::unique_ptr<CFImage> copy(image->CopyImage(Rect{10, 20, 40, 65}));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetWidth(), 45);
    EXPECT_EQ(copy->GetHeight(), 30);
    EXPECT_EQ(copy->GetBounds().left, 0);
    EXPECT_TRUE(copy->IsNegativeFilm());
    EXPECT_EQ(copy->GetMERatio(), 80u);
    EXPECT_EQ(copy->GetLastRatio(), 80u);
    EXPECT_FALSE(copy->GetAGMode());
    EXPECT_EQ(copy->GetRotate(), 1u);
    EXPECT_TRUE(copy->GetMirror());
    EXPECT_EQ(copy->GetLastPreviewArea().right, 0);
    uint32_t r, g, b;
    copy->GetNegaBase(r, g, b);
    EXPECT_EQ(g, 200u);
    std::vector<uint16_t> got(45 * 30 * 3);
    ASSERT_EQ(noErr, copy->GetRawData(reinterpret_cast<unsigned char*>(got.data()), 0, 0, 0, 0));
    EXPECT_EQ(got[0], px[(size_t(10) * kW + 20) * 3]);
    EXPECT_EQ(got.back(), px[(size_t(39) * kW + 64) * 3 + 2]);
    EXPECT_EQ(nullptr, image->CopyImage(Rect{0, 0, kH + 1, 10}));
}

TEST_F(CFImageTest, TheFirstFilmImageResetsTheClassWideScan) {
    {
        auto image = FilmImage(true);
        CFImage::SetFilmScanInfo(2400, 1200, 16, nullptr);
        auto second = FilmImage(false);
        EXPECT_EQ(CFImage::GetScanResolutionX(), 2400u); // not the first
        EXPECT_EQ(CFImage::LivingFilmImages(), 2);
    }
    EXPECT_EQ(CFImage::LivingFilmImages(), 0);
    auto image = FilmImage(true);
    EXPECT_EQ(CFImage::GetScanResolutionX(), 600u);
    EXPECT_EQ(CFImage::GetScanResolutionY(), 600u);
    EXPECT_EQ(CFImage::GetScanBits(), 8u);
}

} // namespace
