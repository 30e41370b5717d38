// Multi-crop mode on the hosted page, on a preview of the emulator's glass with three tilted
// prints: the prints are found and framed, the resolution drops to what a multi-photo scan
// allows, and the fading and backlight corrections are off in the image until the mode ends.
#include "ImageViewMaker.h"
#include "PageFixture.h"

#include "../../support/TestEnvironment.h"
#include "emulator/PhotoScene.h"
#include "emulator/Scene.h"
#include "pipeline/image/CImage.h"
#include "ui/main/preview/CImageView.h"

#include <cmath>
#include <filesystem>

namespace {

using fv::test::PageFixture;
namespace emu = fv::emulator;

constexpr int32_t kPitch = 32; // 75 dpi in 1/2400 inch

uint8_t Encode(float linear) {
    const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

class MultiCropOnPage : public PageFixture {
protected:
    void Configure() override {
        // The search's settings in the driver's data folder (its name from the resources).
        Str255 name;
        GetIndString(name, CScanner::Is2ndScanner() ? 16061 : 16060, 2);
        const std::string folder = prefs_ / std::string(reinterpret_cast<char*>(name + 1), name[0]);
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(std::string(FV_REGIONS_SOURCE_DIR) +
                                       "/resources/QVR7731 MultiCrop.txt",
                                   folder + "/QVR7731 MultiCrop.txt");
        Put(0x111E, 0);
        Put(0x8015, 0);    // the host takes several images
        Put(0x8032, 0);
        Put(0x841D, 2);    // fading correction: middle
        Put(0x8424, 1);    // backlight correction: high
    }
    void TearDown() override {
        host_.previewView = nullptr;
        if (view_)
            fv::test::DeleteImageView(view_);
        image_.reset();
        PageFixture::TearDown();
    }
    // The glass at 75 dpi, as the emulator's scene lays it out, with the prints on it.
    void OpenOnThePrints() {
        ASSERT_NE(Open(), nullptr);
        const int32_t w = emu::chart::kGlass.width / kPitch, h = emu::chart::kGlass.height / kPitch;
        emu::SceneOptions options;
        options.photographs = true;
        const emu::Scene scene(options);
        std::vector<unsigned char> rgb(size_t(w) * h * 3);
        std::vector<float> row(static_cast<size_t>(w));
        for (int32_t y = 0; y < h; ++y) {
            for (int c = 0; c < 3; ++c) {
                scene.FillRow(emu::chart::kGlass.y + y * kPitch + kPitch / 2, c,
                              emu::chart::kGlass.x + kPitch / 2, kPitch, row);
                for (int32_t x = 0; x < w; ++x)
                    rgb[(size_t(y) * w + x) * 3 + c] = Encode(row[size_t(x)]);
            }
        }
        image_ = std::make_unique<CImage>(Rect{0, 0, int16_t(h), int16_t(w)}, 75, 8, 3, 0,
                                          kImageClassFlatbed, 0);
        ASSERT_EQ(image_->SetRawData(0, h, rgb.data()), noErr);
        image_->SetGERCC(EGercC(2), false, 0);
        image_->SetLuFexImage(EBackLight(1), false, 0);
        view_ = fv::test::MakeImageView(window_, image_.get());
        view_->SetImageFrame(TRect<double>(0, 0, w, h));
        host_.previewView = view_;
    }
    void Click(MessageT message) {
        SInt32 value = 0;
        Panel().ListenToMessage(message, &value);
    }

    fv::test::TempDir prefs_;
    fv::test::ScopedEnv prefsEnv_{"FV_LOCAL_PREFERENCES_DIR", prefs_.path()};
    std::unique_ptr<CImage> image_;
    CImageView* view_ = nullptr;
};

TEST_F(MultiCropOnPage, ThePrintsGetAFrameEachAndTheCorrectionsComeBackAfterwards) {
    OpenOnThePrints();
    ASSERT_NE(view_, nullptr);
    struct Case {
        uint32_t resolution, inMultiCrop;
    };
    for (const Case c : {Case{600, 300}, Case{200, 200}}) {
        SCOPED_TRACE(c.resolution);
        Put(0x1118, c.resolution);
        Put(0x1119, c.resolution);
        Click('MuCp');
        EXPECT_TRUE(view_->GetMultiCropMode());
        EXPECT_EQ(Get(0x1118), c.inMultiCrop);
        EXPECT_EQ(Get(0x1119), c.inMultiCrop);
        EXPECT_EQ(image_->GetGERCC(), EGercC(0));
        EXPECT_EQ(image_->GetLuFex(), EBackLight(0));
        EXPECT_EQ(Get(0x841D), 2u); // the user's choices stay
        EXPECT_EQ(TextOf('aWid'), "");

        TArray<SPoly> frames;
        view_->GetPolyCrop(frames);
        ASSERT_EQ(frames.GetCount(), 3u);
        // Each print's centre, at 75 dpi on the glass, lies in the middle of one frame.
        for (const emu::photos::Print& p : emu::photos::kPrints) {
            const double cx = (p.cx - emu::chart::kGlass.x) / kPitch;
            const double cy = (p.cy - emu::chart::kGlass.y) / kPitch;
            int hits = 0;
            for (ArrayIndexT i = 1; i <= ArrayIndexT(frames.GetCount()); ++i) {
                const TRect<double>& r = frames[i].rect;
                if (std::fabs((r.left + r.right) / 2 - cx) < 4 &&
                    std::fabs((r.top + r.bottom) / 2 - cy) < 4)
                    ++hits;
            }
            EXPECT_EQ(hits, 1) << p.cx;
        }

        Click('RsMc');
        EXPECT_FALSE(view_->GetMultiCropMode());
        EXPECT_EQ(image_->GetGERCC(), EGercC(2));
        EXPECT_EQ(image_->GetLuFex(), EBackLight(1));
    }
}

} // namespace
