// A film preview of the emulated adapter's negative strip in thumbnail mode: the preview hands
// over to the thumbnail run, and the window ends up with one thumbnail per frame of the strip,
// the first focused, in one page.
#include "FilmOnEmulator.h"
#include "ui/framework/DialogFixture.h"

#include "core/controller/CFIop.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/runtime/CThread.h"
#include "core/support/CCommonRoutine.h"
#include "core/twain/ScanArea.h"
#include "emulator/EmulatorBus.h"
#include "emulator/FilmScene.h"
#include "film/CFMultiMode.h"
#include "pipeline/device/CFV101.h"
#include "pipeline/image/CImage.h"
#include "pipeline/imageops/UImage.h"
#include "platform/twain/TWAIN.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "ui/main/thumbnails/CThumbnailListView.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowClasses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {
namespace thumbnails_on_emulator_test {

using fv::test::ScopedEnv;
using fv::test::TempDir;

// The film-capable controller the data source creates: its preview requests say film, and it
// hands the adapter's area to the device as it sets up the settings.
class FilmController : public CFIop {
public:
    FilmController() : CFIop(&fv::test::RecordNotification) {}
    ~FilmController() override {
        delete mMultiMode;
        mMultiMode = nullptr;
        kDisposePtr(static_cast<char*>(mFirstGamma));
        mFirstGamma = nullptr;
        Disable();
        mScanner = nullptr;
    }
    void BuildScannerParam() override { new CParamDB; }
    void UseDevice(CScanner* device) { mScanner = device; }
    // The film multi-frame mode enabling makes, with the first-gamma buffer a frame's exposure
    // is measured into (the disabling frees it), and the first image-information step a
    // transfer asks for.
    void UseFilmMultiMode() {
        mMultiMode = new CFMultiMode(*this);
        if (!mFirstGamma)
            mFirstGamma = kNewPtr(3 * 65536 * long(sizeof(uint16_t)));
    }
    void SetFirstInfo() { mImageInfoFlag = 1; }
};

class ThumbnailsOnEmulatorTest : public fv::test::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        fv::messages::SetAlertsDisplayed(false);
        ASSERT_NO_FATAL_FAILURE(fv::test::InstallFrameSearchSettings());
        emulated_ = fv::emulator::EmulatorBus::Instance().Plug();
        ASSERT_EQ(UImage::Initialize(), 0);
        int32_t dirID = 0;
        ASSERT_EQ(noErr, fv::files::DirIDForPath(cache_.path(), dirID));
        CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
        device_ = std::make_unique<CFV101>();
        controller_ = std::make_unique<FilmController>();
        ASSERT_NO_FATAL_FAILURE(fv::test::OpenFilmDevice(*device_, *controller_));
        fv::mainwindow::RegisterClasses();
        controller_->RegisterIcons();
        sender_ = std::make_unique<CMessageSender>();
        window_ = dynamic_cast<CFarvellaUI*>(
            LWindow::CreateWindow(CFarvellaUI::kLayoutID, controller_.get()));
        ASSERT_NE(window_, nullptr);
        window_->Show();
        controller_->SetState(kProgramState_UIOpen);
        sender_->RemoveMessage(-1, 1);
        // The user's choice of the negative strip in the thumbnail view. Choosing film moves
        // the device to the adapter's lamp, and the thumbnail tool tells the device: both make
        // the film preview the frame search's 300 dpi, not the glass's 75.
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, TWTY_UINT16);
        CCapMgr::SetCapValue(0x806D, 1, TWTY_UINT32);
        CCapMgr::SetCapValue(0x8013, 0, TWTY_UINT32); // no colour matching
        ASSERT_EQ(device_->ChangeTheLamp(true, CCapMgr::GetCapValue(0x8067, TWTY_UINT32), 0), 0);
        device_->SetThumbnailMode(true);
        window_->ResetPreviewArea(1, 1, 1);
    }
    void TearDown() override {
        if (window_)
            window_->DoClose();
        window_ = nullptr;
        sender_.reset();
        if (controller_)
            controller_->UseDevice(nullptr);
        if (device_) {
            device_->SetPreviewImage(nullptr);
            device_->CloseDriver();
            device_.reset();
        }
        CCapMgr::SetCapValue(0x806D, 0, TWTY_UINT32);
        CImage::ReleaseImageCache();
        fv::emulator::EmulatorBus::Instance().Plug();
        fv::messages::SetAlertsDisplayed(std::nullopt);
        // The controller ends the worker threads that are left: the device's own go first.
        controller_.reset();
        DialogFixture::TearDown();
    }

    // A film preview as the user starts it, and the host's loop until the thumbnail run that
    // follows it is over.
    void RunFilmPreview() {
        window_->OnPreview(0);
        device_->WaitThreadClosed(true);
        ASSERT_EQ(device_->GetScanError(), 0);
        // The host's loop: the worker gets its turns and the window's idle task polls it.
        EventRecord idle{};
        for (int turn = 0; turn < 2000 && window_->IsPreviewRunning(); ++turn) {
            CThread::Yield(nullptr);
            window_->SpendTime(idle);
        }
        // The run hands the thumbnails over one by one: it is over once its worker has stopped.
        for (int turn = 0;
             turn < 2000 && (window_->GetImageCount() == 0 || !window_->UnderThumbnailProcessing());
             ++turn) {
            CThread::Yield(nullptr);
            window_->SpendTime(idle);
        }
    }

    ScopedEnv backend_{"FV_USB_BACKEND", "emulator"};
    ScopedEnv adapter_{"FV_EMULATOR_ADAPTER", "attached"};
    TempDir tmp_, config_, cache_;
    ScopedEnv tmpEnv_{"TMPDIR", tmp_.path()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", config_.path()};
    std::shared_ptr<fv::emulator::EmulatedScanner> emulated_;
    std::unique_ptr<CFV101> device_;
    std::unique_ptr<FilmController> controller_;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;
};

TEST_F(ThumbnailsOnEmulatorTest, FilmPreviewEndsInOneThumbnailPerFrame) {
    RunFilmPreview();
    ASSERT_EQ(CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT32), 1u);
    ASSERT_EQ(CCapMgr::GetCapValue(0x806D, TWTY_UINT32), 1u);
    ASSERT_EQ(window_->GetImageCount(), long(fv::emulator::film::kFramesPerStrip));
    EXPECT_EQ(CFarvellaUI::GetThumbnailMaximum(), long(fv::emulator::film::kFramesPerStrip));
    CThumbnailListView* page = CThumbnailListView::GetCurrentListView();
    ASSERT_NE(page, nullptr);
    uint32_t rows = 0, columns = 0;
    page->GetDimension(rows, columns);
    EXPECT_EQ(rows, 2u);
    EXPECT_EQ(columns, 2u);
    EXPECT_EQ(CThumbnailListView::GetFocus(), 1);
    EXPECT_TRUE(window_->FindPaneByID('Imge')->IsVisible());
    EXPECT_TRUE(window_->IsEnabled());
    // Each thumbnail is a frame of the strip, in order: its bounds are the frame in the
    // 300 dpi preview of the adapter's area (8 units of 1/2400 inch a pixel), 24 mm across the
    // strip and 36 mm along it, give or take the search's margin of a few pixels.
    namespace film = fv::emulator::film;
    constexpr double kPitch = 8, kMargin = 12;
    for (long n = 1; n <= window_->GetImageCount(); ++n) {
        SCOPED_TRACE(testing::Message() << "frame " << n);
        CImage* image = window_->GetIndImage(n);
        ASSERT_NE(image, nullptr);
        const film::Rect& frame = film::kStrips[0].frames[size_t(n - 1)].image;
        const Rect& bounds = image->GetBounds();
        EXPECT_NEAR(bounds.left, (frame.x - film::kFilmArea.x) / kPitch, kMargin);
        EXPECT_NEAR(bounds.top, (frame.y - film::kFilmArea.y) / kPitch, kMargin);
        EXPECT_NEAR(image->GetWidth(), frame.width / kPitch, kMargin);
        EXPECT_NEAR(image->GetHeight(), frame.height / kPitch, kMargin);
    }
}

// Frames 1 and 3 of the strip checked, Scan: the host is told of one image and gets exactly
// those two frames, each the thumbnail's bounds in the 300 dpi preview at the scan's
// resolutions (150 across, 600 along: halved and doubled).
TEST_F(ThumbnailsOnEmulatorTest, ScanOfTwoCheckedFramesGivesTheHostThoseTwo) {
    controller_->UseFilmMultiMode();
    RunFilmPreview();
    ASSERT_EQ(window_->GetImageCount(), long(fv::emulator::film::kFramesPerStrip));
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, 150, TWTY_UINT16);
    CCapMgr::SetCapValue(ICAP_YRESOLUTION, 600, TWTY_UINT16);
    CThumbnailListView::SetSelect(1, true);
    CThumbnailListView::SetSelect(2, false);
    CThumbnailListView::SetSelect(3, true);
    CThumbnailListView::SetSelect(4, false);
    const Rect first = window_->GetIndImage(1)->GetBounds();
    const Rect third = window_->GetIndImage(3)->GetBounds();
    fv::test::Notifications().clear();
    window_->OnScan();
    EXPECT_EQ(fv::test::CountNotifications('SCAN'), 1);
    const struct {
        Rect frame;
        TW_UINT16 leftAfter;
    } expected[] = {{first, 1}, {third, 0}};
    for (const auto& [frame, leftAfter] : expected) {
        controller_->SetFirstInfo();
        TW_IMAGEINFO info{};
        ASSERT_EQ(controller_->GetImageInfo(&info), TWRC_SUCCESS);
        TRect<double> area;
        GetOutputArea(area);
        EXPECT_EQ(area.left, frame.left / 2.0);
        EXPECT_EQ(area.right, frame.right / 2.0);
        EXPECT_EQ(area.top, frame.top * 2.0);
        EXPECT_EQ(area.bottom, frame.bottom * 2.0);
        TW_UINT16 left = 99;
        ASSERT_EQ(controller_->GetPendingXfer(&left), 0);
        EXPECT_EQ(left, leftAfter);
    }
}

} // namespace thumbnails_on_emulator_test
} // namespace

namespace {
namespace thumbnails_on_emulator_test {

// A crop drawn inside a thumbnail narrows what is scanned of its frame to the crop: frame 2
// checked with a crop 40 preview pixels across and 50 along, inset from the frame's corner, is
// that rectangle at the scan's resolutions (150 across, 600 along: halved and doubled); the
// crop also chooses what the frame's output size is.
TEST_F(ThumbnailsOnEmulatorTest, ACropInsideAThumbnailNarrowsItsFrame) {
    controller_->UseFilmMultiMode();
    RunFilmPreview();
    ASSERT_EQ(window_->GetImageCount(), long(fv::emulator::film::kFramesPerStrip));
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, 150, TWTY_UINT16);
    CCapMgr::SetCapValue(ICAP_YRESOLUTION, 600, TWTY_UINT16);
    for (int32_t n = 1; n <= 4; ++n)
        CThumbnailListView::SetSelect(n, n == 2);
    SThumbnail second;
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(2, second));
    ASSERT_NE(second.view, nullptr);
    const Rect frame = second.image->GetBounds();
    const TRect<double> crop(frame.left + 10, frame.top + 20, frame.left + 50, frame.top + 70);
    second.view->SetCropRect(crop, false);
    fv::test::Notifications().clear();
    window_->OnScan();
    ASSERT_EQ(fv::test::CountNotifications('SCAN'), 1);
    controller_->SetFirstInfo();
    TW_IMAGEINFO info{};
    ASSERT_EQ(controller_->GetImageInfo(&info), TWRC_SUCCESS);
    TRect<double> area;
    GetOutputArea(area);
    EXPECT_EQ(area.left, (frame.left + 10) / 2.0);
    EXPECT_EQ(area.right, (frame.left + 50) / 2.0);
    EXPECT_EQ(area.top, (frame.top + 20) * 2.0);
    EXPECT_EQ(area.bottom, (frame.top + 70) * 2.0);
    TW_UINT16 left = 99;
    ASSERT_EQ(controller_->GetPendingXfer(&left), 0);
    EXPECT_EQ(left, 0);
}

} // namespace thumbnails_on_emulator_test
} // namespace
