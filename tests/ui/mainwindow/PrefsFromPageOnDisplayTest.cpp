// The preferences as a user sets them on an X display (Xvfb): the advanced page's Preferences
// button opens the window, a choice confirmed with OK holds when the host closes the source and
// opens it again, and one cancelled does not. The reopened window's picture goes to screens/.
#include "ui/framework/DialogFixture.h"

#include "Screens.h"

#include "core/runtime/CMessageSender.h"
#include "platform/twain/TWAIN.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Timer.h"
#include "toolbox/X11Presenter.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowClasses.h"

#include <functional>
#include <memory>
#include <string>

#include <chrono>

namespace {

using fv::test::XProbe;
using fv::test::XvfbServer;

constexpr ResIDT kPrefsWindow = 133;
constexpr uint32_t kCapPreviewAtStart = 0x800F;

class PrefsFromPageOnDisplayTest : public fv::test::DialogFixture {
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
        sender_ = std::make_unique<CMessageSender>();
        // No sharpening (its filter data is not installed here); no preview at start.
        CCapMgr::SetCapValue(0x8418, 0, TWTY_UINT32);
        CCapMgr::SetCapValue(kCapPreviewAtStart, 1, TWTY_UINT32);
    }
    void TearDown() override {
        if (!presenter_) // skipped
            return;
        sender_.reset();
        DialogFixture::TearDown();
        presenter_.reset();
    }

    CFarvellaUI* OpenSource() {
        if (!Iop().OpenUserInterface())
            return nullptr;
        auto* w = dynamic_cast<CFarvellaUI*>(LWindow::FindWindowByID(CFarvellaUI::kLayoutID));
        if (w) {
            for (int i = 0; i < 100 && sender_->GetMsgQCount() > 0; ++i)
                sender_->DispatchMessage();
            w->UpdatePort();
            presenter_->Sync();
        }
        return w;
    }
    void CloseSource(CFarvellaUI* w) {
        const int before = fv::test::CountNotifications('CLOS');
        probe_->RequestClose(presenter_->XWindowOf(w->GetMacWindow()));
        RunUntil([&] { return fv::test::CountNotifications('CLOS') >= before + 2; });
        Iop().CloseUserInterface();
        sender_->RemoveMessage(-1, 1);
    }
    // The centre of a pane in global coordinates.
    static Point CentreOf(LWindow* w, LPane* pane) {
        Rect port{};
        pane->CalcPortFrameRect(port);
        Rect content{};
        GetWindowBounds(w->GetMacWindow(), kWindowContentRgn, &content);
        return Point{short(content.top + (port.top + port.bottom) / 2),
                     short(content.left + (port.left + port.right) / 2)};
    }
    void Click(LWindow* w, PaneIDT id) {
        LPane* pane = w->FindPaneByID(id);
        ASSERT_NE(pane, nullptr) << std::hex << id;
        ASSERT_TRUE(pane->IsVisible()) << std::hex << id;
        w->UpdatePort();
        presenter_->Sync();
        const Point p = CentreOf(w, pane);
        probe_->Click(p.h, p.v);
        RunUntil([] { return false; }, 30);
    }
    void RunUntil(const std::function<bool()>& done, UInt32 ticks = 10 * 60) {
        // A real-time bound: the tests' clock may be simulated, the X server answers in real time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(ticks) * 1000 / 60);
        while (!done() && std::chrono::steady_clock::now() < until) {
            dispatcher_.ProcessNextEvent(6);
            sender_->DispatchMessage();
        }
        for (int i = 0; i < 50 && GetNumEventsInQueue(GetMainEventQueue()) > 0; ++i)
            dispatcher_.ProcessNextEvent(0);
    }
    // The advanced page with its Preferences button in view, and a click on it.
    LWindow* OpenPrefs(CFarvellaUI* w) {
        auto* tabs = dynamic_cast<CFVTabsControl*>(w->FindPaneByID(CFarvellaUI::kModeTabs));
        if (!tabs)
            return nullptr;
        if (!w->IsAdvancedMode()) {
            const Point tab = CentreOf(w, tabs->GetImp()->GetTabButtonByIndex(2));
            probe_->Click(tab.h, tab.v);
            RunUntil([&] { return w->IsAdvancedMode(); });
        }
        auto* page = dynamic_cast<CPageAdvanced*>(w->GetPageAdvanced());
        if (!page)
            return nullptr;
        for (LView* section : page->GetSections())
            if (section->GetPaneID() == 'Vie4')
                page->OnExpandView(section, 1);
        for (LView* section : page->GetSections())
            if (section->GetPaneID() != 'Vie4')
                page->OnExpandView(section, 0);
        Click(w, 'Pref');
        RunUntil([] { return LWindow::FindWindowByID(kPrefsWindow) != nullptr; });
        return LWindow::FindWindowByID(kPrefsWindow);
    }

    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<XProbe> probe_;
    std::unique_ptr<fv::windows::X11Presenter> presenter_;
    std::unique_ptr<CMessageSender> sender_;
};

TEST_F(PrefsFromPageOnDisplayTest, AChoiceConfirmedWithOKHoldsAfterTheSourceIsOpenedAgain) {
    CFarvellaUI* window = OpenSource();
    ASSERT_NE(window, nullptr);
    LWindow* prefs = OpenPrefs(window);
    ASSERT_NE(prefs, nullptr) << "the button opens the preferences";
    // Cancelled: nothing changes.
    Click(prefs, 'aPTN');
    Click(prefs, 'pfCL');
    RunUntil([] { return LWindow::FindWindowByID(kPrefsWindow) == nullptr; });
    ASSERT_EQ(LWindow::FindWindowByID(kPrefsWindow), nullptr);
    EXPECT_EQ(CCapMgr::GetCapValue(kCapPreviewAtStart, TWTY_UINT32), 1u);
    // Confirmed: no preview at start.
    prefs = OpenPrefs(window);
    ASSERT_NE(prefs, nullptr);
    Click(prefs, 'aPTN');
    Click(prefs, 'pfOK');
    RunUntil([] { return LWindow::FindWindowByID(kPrefsWindow) == nullptr; });
    EXPECT_EQ(CCapMgr::GetCapValue(kCapPreviewAtStart, TWTY_UINT32), 2u);

    CloseSource(window);
    ASSERT_EQ(CFarvellaUI::sMainUI, nullptr);
    window = OpenSource();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(CCapMgr::GetCapValue(kCapPreviewAtStart, TWTY_UINT32), 2u);
    prefs = OpenPrefs(window);
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(prefs->FindPaneByID('aPTN')->GetValue(), 1) << "the window shows the choice made";
    EXPECT_EQ(prefs->FindPaneByID('aPTC')->GetValue(), 0);
    prefs->UpdatePort();
    std::string why;
    EXPECT_TRUE(fv::screens::WritePng(std::string(FV_SCREENS_DIR) + "/prefs-from-page-reopened.png",
                                      fv::screens::CaptureWindow(prefs->GetMacWindow()), &why))
        << why;
    Click(prefs, 'pfCL');
}

} // namespace
