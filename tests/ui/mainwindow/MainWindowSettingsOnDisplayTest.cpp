// The scanning window on an X display (Xvfb), opened and closed by the controller as the host
// opens and closes the source: the page the user chose with a real click and the last preview
// come back when the source is opened again, the preview drawn at once with no preview scan
// asked for. The reopened window's picture goes to the build tree's screens/.
#include "ui/framework/DialogFixture.h"

#include "Screens.h"

#include "core/runtime/CMessageSender.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"
#include "toolbox/Files.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Timer.h"
#include "toolbox/X11Presenter.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/tone/owner/CAdvTone.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowClasses.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

#include <chrono>

namespace {

using fv::test::XProbe;
using fv::test::XvfbServer;

// A preview wider than high, every pixel telling its column and row.
constexpr short kWidth = 240, kHeight = 150;

class MainWindowSettingsOnDisplayTest : public fv::test::DialogFixture {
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
        fv::mainwindow::RegisterClasses();
        Iop().RegisterIcons();
        if (CImage::GetCacheFolder().empty()) {
            int32_t dirID = 0;
            ASSERT_EQ(noErr, fv::files::DirIDForPath(cache_.path(), dirID));
            CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
            ownCache_ = true;
        }
        sender_ = std::make_unique<CMessageSender>();
        // The preference that asks for the last preview at start; no sharpening (its filter
        // data is not installed here).
        CCapMgr::SetCapValue(0x800F, 1, TWTY_UINT32);
        CCapMgr::SetCapValue(0x8418, 0, TWTY_UINT32);
    }
    void TearDown() override {
        if (!presenter_) // skipped
            return;
        sender_.reset();
        DialogFixture::TearDown();
        presenter_.reset();
        if (ownCache_)
            CImage::ReleaseImageCache();
    }

    // The host opens the source's user interface.
    CFarvellaUI* OpenSource() {
        if (!Iop().OpenUserInterface())
            return nullptr;
        auto* w = dynamic_cast<CFarvellaUI*>(LWindow::FindWindowByID(CFarvellaUI::kLayoutID));
        if (w) {
            w->UpdatePort();
            presenter_->Sync();
        }
        return w;
    }
    Point CentreOf(CFarvellaUI* w, LPane* pane) const {
        Rect port{};
        pane->CalcPortFrameRect(port);
        Rect content{};
        GetWindowBounds(w->GetMacWindow(), kWindowContentRgn, &content);
        return Point{short(content.top + (port.top + port.bottom) / 2),
                     short(content.left + (port.left + port.right) / 2)};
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
    // What the display shows of the preview view.
    std::vector<uint32_t> PreviewPixels(CFarvellaUI* w) {
        w->UpdatePort();
        presenter_->Sync();
        Rect view{};
        w->FindPaneByID(CFarvellaUI::kImageView)->CalcPortFrameRect(view);
        return probe_->Pixels(presenter_->XWindowOf(w->GetMacWindow()), view.left, view.top,
                              std::min(200, view.right - view.left),
                              std::min(120, view.bottom - view.top));
    }
    static CImage* Preview() {
        auto* image =
            new CImage(Rect{0, 0, kHeight, kWidth}, 75, 8, 3, 0, kImageClassFlatbed, 0);
        std::vector<uint8_t> rows(size_t(kWidth) * kHeight * 3);
        for (short y = 0; y < kHeight; ++y)
            for (short x = 0; x < kWidth; ++x) {
                uint8_t* p = &rows[(size_t(y) * kWidth + x) * 3];
                p[0] = uint8_t(x);
                p[1] = uint8_t(y * 255 / kHeight);
                p[2] = uint8_t((x / 16 + y / 16) % 2 ? 220 : 40);
            }
        EXPECT_EQ(noErr, image->SetRawData(0, kHeight, rows.data()));
        // Shown through the tone curves alone, as the window shows a scanned preview.
        image->SetColorSetting(kColorSettingUserCurves, false, nullptr, nullptr);
        image->SetVisible(true);
        EXPECT_EQ(0, image->ImageProcessing(0, kHeight, 1, 1));
        return image;
    }

    fv::test::TempDir cache_;
    bool ownCache_ = false;
    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<XProbe> probe_;
    std::unique_ptr<fv::windows::X11Presenter> presenter_;
    std::unique_ptr<CMessageSender> sender_;
};

TEST_F(MainWindowSettingsOnDisplayTest, SettingsAndTheLastPreviewSurviveClosingAndReopening) {
    CFarvellaUI* window = OpenSource();
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < 100 && sender_->GetMsgQCount() > 0; ++i)
        sender_->DispatchMessage();
    ASSERT_TRUE(window->IsSimpleMode());
    // The user picks the advanced page.
    auto* tabs = dynamic_cast<CFVTabsControl*>(window->FindPaneByID(CFarvellaUI::kModeTabs));
    ASSERT_NE(tabs, nullptr);
    const Point tab = CentreOf(window, tabs->GetImp()->GetTabButtonByIndex(2));
    probe_->Click(tab.h, tab.v);
    RunUntil([&] { return window->IsAdvancedMode(); });
    ASSERT_TRUE(window->IsAdvancedMode());
    // A preview in the window, as a preview run leaves it.
    const std::vector<uint32_t> empty = PreviewPixels(window);
    CImage* preview = Preview();
    window->ShowStoredPreview(preview, TRect<double>(0, 0, kWidth, kHeight), 75);
    window->CalcFrameRect(false); // laid out to the preview's proportions, as a preview run does
    // Shown through the tone settings in force, as a preview run leaves it.
    CAdvTone* tone = dynamic_cast<CPageAdvanced*>(window->GetPageAdvanced())->GetAdvTone();
    tone->SetTargetImage(preview, nullptr);
    tone->UpdateToneInfo();
    for (int i = 0; i < 100 && sender_->GetMsgQCount() > 0; ++i)
        sender_->DispatchMessage();
    ASSERT_EQ(0, preview->ImageProcessing(0, kHeight, 1, 1));
    window->Refresh();
    const std::vector<uint32_t> shown = PreviewPixels(window);
    ASSERT_FALSE(shown.empty());
    ASSERT_NE(shown, empty) << "the preview is drawn";
    ASSERT_GT(std::set<uint32_t>(shown.begin(), shown.end()).size(), 20u);

    // The user closes the window; the host then closes the source.
    probe_->RequestClose(presenter_->XWindowOf(window->GetMacWindow()));
    RunUntil([&] { return fv::test::CountNotifications('CLOS') >= 2; });
    ASSERT_EQ(fv::test::CountNotifications('CLOS'), 2);
    Iop().CloseUserInterface();
    ASSERT_EQ(CFarvellaUI::sMainUI, nullptr);
    sender_->RemoveMessage(-1, 1);

    // Opened again: the same page, and the preview at once.
    window = OpenSource();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsAdvancedMode());
    tabs = dynamic_cast<CFVTabsControl*>(window->FindPaneByID(CFarvellaUI::kModeTabs));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetValue(), 2);
    EXPECT_FALSE(sender_->ContainsMessage(1001, nullptr, nullptr)) << "no preview scan asked for";
    ASSERT_NE(window->GetImage(0), nullptr);
    EXPECT_EQ(window->GetImage(0)->GetWidth(), kWidth);
    EXPECT_EQ(window->GetImage(0)->GetHeight(), kHeight);
    EXPECT_EQ(PreviewPixels(window), shown) << "the display shows the same preview";
    std::string why;
    EXPECT_TRUE(fv::screens::WritePng(std::string(FV_SCREENS_DIR) + "/main-window-reopened.png",
                                      fv::screens::CaptureWindow(window->GetMacWindow()), &why))
        << why;
}

} // namespace
