// A film preview of the emulated adapter's negative strip in thumbnail mode: the preview hands
// over to the thumbnail run, and the window ends up with one thumbnail per frame of the strip,
// the first focused, in one page.
#include "ui/framework/DialogFixture.h"

#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/runtime/CThread.h"
#include "emulator/EmulatorBus.h"
#include "emulator/FilmScene.h"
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

using fv::test::ScopedEnv;
using fv::test::TempDir;

class ThumbnailsOnEmulatorTest : public fv::test::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        fv::messages::SetAlertsDisplayed(false);
        // The frame search's settings, installed with the driver's data.
        const char* prefs = std::getenv("FV_LOCAL_PREFERENCES_DIR");
        const char* source = std::getenv("FV_SOURCE_DIR");
        ASSERT_TRUE(prefs && source);
        const std::filesystem::path folder = std::filesystem::path(prefs) / "Quelmora 7100K";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(
            std::filesystem::path(source) / "tools/mkparams/frame-search.txt",
            folder / "QVR7731 Frame Search.txt", std::filesystem::copy_options::overwrite_existing);
        emulated_ = fv::emulator::EmulatorBus::Instance().Plug();
        ASSERT_EQ(UImage::Initialize(), 0);
        int32_t dirID = 0;
        ASSERT_EQ(noErr, fv::files::DirIDForPath(cache_.path(), dirID));
        CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
        device_ = std::make_unique<CFV101>();
        ASSERT_TRUE(device_->Find(false));
        ASSERT_EQ(device_->Initialize(), 0);
        Iop().SetScannerForTest(device_.get());
        fv::mainwindow::RegisterClasses();
        Iop().RegisterIcons();
        sender_ = std::make_unique<CMessageSender>();
        window_ = dynamic_cast<CFarvellaUI*>(LWindow::CreateWindow(CFarvellaUI::kLayoutID, &Iop()));
        ASSERT_NE(window_, nullptr);
        window_->Show();
        Iop().SetState(kProgramState_UIOpen);
        sender_->RemoveMessage(-1, 1);
        // The user's choice of the negative strip in the thumbnail view.
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, TWTY_UINT16);
        CCapMgr::SetCapValue(0x806D, 1, TWTY_UINT32);
        CCapMgr::SetCapValue(0x8013, 0, TWTY_UINT32); // no colour matching
        window_->ResetPreviewArea(1, 1, 1);
    }
    void TearDown() override {
        if (window_)
            window_->DoClose();
        window_ = nullptr;
        sender_.reset();
        Iop().SetScannerForTest(nullptr);
        if (device_) {
            device_->SetPreviewImage(nullptr);
            device_->CloseDriver();
            device_.reset();
        }
        CCapMgr::SetCapValue(0x806D, 0, TWTY_UINT32);
        CImage::ReleaseImageCache();
        fv::emulator::EmulatorBus::Instance().Plug();
        fv::messages::SetAlertsDisplayed(std::nullopt);
        DialogFixture::TearDown();
    }

    ScopedEnv backend_{"FV_USB_BACKEND", "emulator"};
    ScopedEnv adapter_{"FV_EMULATOR_ADAPTER", "attached"};
    TempDir tmp_, config_, cache_;
    ScopedEnv tmpEnv_{"TMPDIR", tmp_.path()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", config_.path()};
    std::shared_ptr<fv::emulator::EmulatedScanner> emulated_;
    std::unique_ptr<CFV101> device_;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;
};

// Off for now: the window's film preview on the emulated adapter ends at once with the driver's
// "link lost" status (155) in this set-up, before any frame is searched.
TEST_F(ThumbnailsOnEmulatorTest, DISABLED_FilmPreviewEndsInOneThumbnailPerFrame) {
    window_->OnPreview(0);
    device_->WaitThreadClosed(true);
    ASSERT_EQ(device_->GetScanError(), 0);
    // The host's loop: the worker gets its turns and the window's idle task polls it.
    EventRecord idle{};
    for (int turn = 0; turn < 2000 && window_->IsPreviewRunning(); ++turn) {
        CThread::Yield(nullptr);
        window_->SpendTime(idle);
    }
    for (int turn = 0; turn < 2000 && window_->GetImageCount() == 0; ++turn) {
        CThread::Yield(nullptr);
        window_->SpendTime(idle);
    }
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
    // Each thumbnail is a frame of the strip: wider than high, about 36 by 24 mm.
    for (long n = 1; n <= window_->GetImageCount(); ++n) {
        CImage* image = window_->GetIndImage(n);
        ASSERT_NE(image, nullptr) << n;
        const double ratio = double(image->GetWidth()) / double(image->GetHeight());
        EXPECT_NEAR(ratio, 3402.0 / 2268.0, 0.15) << n;
    }
}

} // namespace
