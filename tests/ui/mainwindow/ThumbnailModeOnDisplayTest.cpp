// The scanning window's thumbnail mode on an X display (Xvfb): four frames handed over by a
// run fill a page of 2 x 2; a user's clicks, played through XTest, check the boxes of frames 2
// and 4, and exactly those two are the frames to scan. The picture goes to screens/.
#include "ui/framework/DialogFixture.h"

#include "Screens.h"

#include "core/runtime/CMessageSender.h"
#include "film/CFImage.h"
#include "film/CThumbnailThread.h"
#include "platform/twain/TWAIN.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"
#include "toolbox/Files.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Timer.h"
#include "toolbox/X11Presenter.h"
#include "ui/main/thumbnails/CThumbnailListView.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowClasses.h"

#include <functional>
#include <memory>
#include <string>

#include <chrono>

namespace {

using fv::test::XProbe;
using fv::test::XvfbServer;

class ThumbnailModeOnDisplayTest : public fv::test::DialogFixture {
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
        if (CImage::GetCacheFolder().empty()) {
            int32_t dirID = 0;
            ASSERT_EQ(noErr, fv::files::DirIDForPath(cache_.path(), dirID));
            CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
            ownCache_ = true;
        }
        fv::mainwindow::RegisterClasses();
        Iop().RegisterIcons();
        sender_ = std::make_unique<CMessageSender>();
        window_ = dynamic_cast<CFarvellaUI*>(LWindow::CreateWindow(CFarvellaUI::kLayoutID, &Iop()));
        ASSERT_NE(window_, nullptr);
        window_->Show();
        window_->Select();
        Iop().SetState(kProgramState_UIOpen);
        for (int i = 0; i < 100 && sender_->GetMsgQCount() > 0; ++i)
            sender_->DispatchMessage();
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, TWTY_UINT16);
        CCapMgr::SetCapValue(0x806D, 1, TWTY_UINT32);
    }
    void TearDown() override {
        if (!presenter_) // skipped
            return;
        CCapMgr::SetCapValue(0x806D, 0, TWTY_UINT32);
        sender_.reset();
        DialogFixture::TearDown();
        presenter_.reset();
        if (ownCache_)
            CImage::ReleaseImageCache();
    }

    // A run's hand-over of four frames, each a film frame 60 pixels wide and 40 high.
    void HandOver(uint32_t frames) {
        window_->ListenToMessage(CThumbnailThread::kMsgCount, &frames);
        for (uint32_t i = 1; i <= frames; ++i) {
            auto* image =
                new CFImage(false, Rect{0, 0, 40, 60}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
            SThumbnailRecord record{int32_t(i), frames, image, 1};
            window_->ListenToMessage(CThumbnailThread::kMsgThumbnail, &record);
        }
    }
    void ClickOn(LPane* pane) {
        Rect port{};
        pane->CalcPortFrameRect(port);
        Rect content{};
        GetWindowBounds(window_->GetMacWindow(), kWindowContentRgn, &content);
        // The box itself, at the left of the control.
        probe_->Click(content.left + port.left + 7, content.top + (port.top + port.bottom) / 2);
    }
    void RunUntil(const std::function<bool()>& done) {
        // A real-time bound: the tests' clock may be simulated, the X server answers in real time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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

    fv::test::TempDir cache_;
    bool ownCache_ = false;
    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<XProbe> probe_;
    std::unique_ptr<fv::windows::X11Presenter> presenter_;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;
};

TEST_F(ThumbnailModeOnDisplayTest, ClicksCheckTwoFramesAndOnlyThoseAreToScan) {
    HandOver(4);
    window_->CalcFrameRect(true);
    CThumbnailListView::SetFocus(1, true);
    window_->UpdatePort();
    presenter_->Sync();
    ASSERT_EQ(window_->GetImageCount(), 4);
    SThumbnail second, fourth;
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(2, second));
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(4, fourth));
    ASSERT_TRUE(second.checkBox->IsVisible());

    ClickOn(second.checkBox);
    RunUntil([] { return CThumbnailListView::IsSelect(2); });
    ClickOn(fourth.checkBox);
    RunUntil([] { return CThumbnailListView::IsSelect(4); });
    EXPECT_EQ(CThumbnailListView::GetThumbnailCheckState(), (1u << 1) | (1u << 3));
    EXPECT_EQ(CThumbnailListView::GetFocus(), 1) << "a check box takes no focus";
    TArray<CImage*> toScan;
    CThumbnailListView::GetAllImage(toScan, true);
    ASSERT_EQ(toScan.GetCount(), 2u);
    EXPECT_EQ(toScan[1], second.image);
    EXPECT_EQ(toScan[2], fourth.image);
    Picture("main-thumbnails");
}

} // namespace
