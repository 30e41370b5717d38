// The single film view of the scanning window on an X display (Xvfb): a user's double click,
// played through XTest, inside the third frame of a strip crops exactly that frame. The
// preview is a drawn strip at 75 dpi: light frames where the sleeve holder puts them on a
// dark film base. The picture goes to screens/.
#include "core/twain/PrivateCaps.h"
#include "ui/framework/DialogFixture.h"

#include "Screens.h"

#include "core/controller/CIopCaps.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"
#include "toolbox/Files.h"
#include "toolbox/MacWindows.h"
#include "toolbox/X11Presenter.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/window/CAdvancedPage.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowClasses.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace film_double_click_on_display_test {

using fv::test::XProbe;
using fv::test::XvfbServer;

// The adapter's area starts one inch left of the frames and a third of an inch above the
// first one (2400 dpi); previews are taken at 75 dpi, where the area is 337.5 x 750.
class StripScanner : public fv::test::StandInScanner {
public:
    void GetFilmScanArea(unsigned long* resolution, TRect<uint32_t>* area) override {
        *resolution = 2400;
        *area = TRect<uint32_t>(6576, 2375, 6576 + 10800, 2375 + 24000);
    }
    void GetPreScanDPI(unsigned long& r, signed char, unsigned char) override { r = 75; }
    // The film adapter is there and its lamp comes on at once.
    bool IsEnableFAU() override { return true; }
    short ChangeTheLamp(bool, unsigned long, unsigned char) override { return 0; }
};

// The sleeve frames' tops and bottoms at 2400 dpi, and their left and right.
constexpr double kFrameTops[] = {3175, 6765, 10356, 13946, 17537, 21128};
constexpr double kFrameBottoms[] = {6577, 10167, 13758, 17348, 20939, 24530};
constexpr double kFrameLeft = 8976, kFrameRight = 11252;
constexpr double kCornerLeft = 6576, kCornerTop = 2375;
constexpr int kWidth = 338, kHeight = 750;

class FilmDoubleClickOnDisplay : public fv::test::DialogFixture {
protected:
    void SetUp() override {
        if (!XvfbServer::Installed())
            GTEST_SKIP() << "Xvfb is not installed: the window is not tried on a display";
        std::string why;
        server_ = XvfbServer::Start(&why);
        ASSERT_NE(server_, nullptr) << why;
        probe_ = XProbe::Open(server_->DisplayName());
        ASSERT_NE(probe_, nullptr);
        presenter_ = fv::windows::X11Presenter::Open(server_->DisplayName().c_str(), &why);
        ASSERT_NE(presenter_, nullptr) << why;
        DialogFixture::SetUp();
        fv::messages::SetAlertsDisplayed(false);
        if (CImage::GetCacheFolder().empty()) {
            int32_t dirID = 0;
            ASSERT_EQ(noErr, fv::files::DirIDForPath(cache_.path(), dirID));
            CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
            ownCache_ = true;
        }
        fv::mainwindow::RegisterClasses();
        Iop().RegisterIcons();
        Iop().SetScannerForTest(&device_);
        sender_ = std::make_unique<CMessageSender>();
        window_ = dynamic_cast<CFarvellaUI*>(LWindow::CreateWindow(CFarvellaUI::kLayoutID, &Iop()));
        ASSERT_NE(window_, nullptr);
        window_->Show();
        window_->Select();
        Iop().SetState(kProgramState_UIOpen);
        for (int i = 0; i < 100 && sender_->GetMsgQCount() > 0; ++i)
            sender_->DispatchMessage();
        dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs))->SetValue(2);
        CCapMgr::SetCapValue(kCapFilmSize, 0, TWTY_UINT32);
        CCapMgr::SetCapValue(kCapThumbnailView, 0, TWTY_BOOL);
        // Colour negative film chosen on the page, as the user does.
        window_->GetPageAdvanced()->OnImageSource(2, false, 0);
        ASSERT_EQ(CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT32), 1u);
        sender_->RemoveMessage(-1, 1);
    }
    void TearDown() override {
        if (!presenter_) // skipped
            return;
        if (window_)
            window_->DoClose();
        window_ = nullptr;
        sender_.reset();
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, 0, TWTY_UINT16);
        Iop().SetScannerForTest(&Iop().scanner);
        DialogFixture::TearDown();
        fv::messages::SetAlertsDisplayed(std::nullopt);
        presenter_.reset();
        if (ownCache_)
            CImage::ReleaseImageCache();
    }

    // A strip on the film base, its frames light and shaded from top to bottom.
    static CImage* Strip() {
        auto* image = new CImage(Rect{0, 0, kHeight, kWidth}, 75, 8, 3, 0, kImageClassFlatbed, 0);
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 3];
                p[0] = 52, p[1] = 40, p[2] = 34;
                const double h = kCornerLeft + x * 32.0, v = kCornerTop + y * 32.0;
                if (h < kFrameLeft || h > kFrameRight)
                    continue;
                for (size_t f = 0; f < std::size(kFrameTops); ++f) {
                    if (v < kFrameTops[f] || v > kFrameBottoms[f])
                        continue;
                    const double t = (v - kFrameTops[f]) / (kFrameBottoms[f] - kFrameTops[f]);
                    p[0] = uint8_t(150 + 60 * t), p[1] = uint8_t(180 + 40 * t), p[2] = 215;
                }
            }
        }
        EXPECT_EQ(noErr, image->SetRawData(0, kHeight, pixels.data()));
        // Shown through the tone curves alone, as the window shows a scanned preview.
        image->SetColorSetting(kColorSettingUserCurves, false, nullptr, nullptr);
        image->SetVisible(true);
        EXPECT_EQ(0, image->ImageProcessing(0, kHeight, 1, 1));
        return image;
    }
    void RunUntil(const std::function<bool()>& done) {
        // A real-time bound: the tests' clock may be simulated, the X server answers in real time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < until) {
            dispatcher_.ProcessNextEvent(6);
            sender_->DispatchMessage();
        }
        for (int i = 0; i < 50 && GetNumEventsInQueue(GetMainEventQueue()) > 0; ++i)
            dispatcher_.ProcessNextEvent(0);
    }
    void Picture(const std::string& name) {
        window_->UpdatePort();
        presenter_->Sync();
        std::string why;
        EXPECT_TRUE(fv::screens::WritePng(std::string(FV_SCREENS_DIR) + "/" + name + ".png",
                                          fv::screens::CaptureWindow(window_->GetMacWindow()),
                                          &why))
            << why;
    }
    TRect<double> Crop() const {
        TRect<double> crop;
        window_->GetImageView(1)->GetCropRect(crop);
        return crop;
    }

    fv::test::TempDir cache_;
    bool ownCache_ = false;
    StripScanner device_;
    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<XProbe> probe_;
    std::unique_ptr<fv::windows::X11Presenter> presenter_;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;
};

TEST_F(FilmDoubleClickOnDisplay, ADoubleClickInTheThirdFrameCropsThatFrame) {
    ASSERT_EQ(window_->GetPreviewDPI(), 75u);
    const TRect<double> area = window_->GetPreviewArea();
    ASSERT_DOUBLE_EQ(area.Width(), 337.5);
    ASSERT_DOUBLE_EQ(area.Height(), 750);
    // The preview carries the page's purpose and size, as a preview the window took does.
    CImage* strip = Strip();
    strip->SetPurItemID(CAdvMain::GetDefaultPurposeItemID());
    strip->SetOutItemID(CAdvMain::GetDefaultOutputSizeItemID(), false);
    window_->ShowStoredPreview(strip, area, 75);
    window_->CalcFrameRect(true);
    window_->UpdatePort();
    presenter_->Sync();

    // The middle of the third frame, in preview pixels, then where the view shows it.
    const double h = ((kFrameLeft + kFrameRight) / 2 - kCornerLeft) / 32;
    const double v = ((kFrameTops[2] + kFrameBottoms[2]) / 2 - kCornerTop) / 32;
    CImageView* view = window_->GetImageView(1);
    Rect port{};
    view->CalcPortFrameRect(port);
    const double scale = double(port.bottom - port.top) / area.Height();
    ASSERT_NEAR(double(port.right - port.left) / area.Width(), scale, 0.02)
        << "the view keeps the area's proportions";
    Rect content{};
    GetWindowBounds(window_->GetMacWindow(), kWindowContentRgn, &content);
    const int x = content.left + port.left + int(std::lround(h * scale));
    const int y = content.top + port.top + int(std::lround(v * scale));
    probe_->DoubleClick(x, y);

    // The third frame at 75 dpi: (frame - corner) / 32.
    const TRect<double> third((kFrameLeft - kCornerLeft) / 32, (kFrameTops[2] - kCornerTop) / 32,
                              (kFrameRight - kCornerLeft) / 32,
                              (kFrameBottoms[2] - kCornerTop) / 32);
    RunUntil([&] { return Crop() == third; });
    // The page's fields follow once the queued messages have run.
    RunUntil([&] { return sender_->GetMsgQCount() == 0; });
    const TRect<double> crop = Crop();
    EXPECT_DOUBLE_EQ(crop.top, 249.40625);
    EXPECT_DOUBLE_EQ(crop.left, 75);
    EXPECT_DOUBLE_EQ(crop.bottom, 355.71875);
    EXPECT_DOUBLE_EQ(crop.right, 146.125);
    Picture("film-double-click");
}

} // namespace film_double_click_on_display_test
} // namespace
