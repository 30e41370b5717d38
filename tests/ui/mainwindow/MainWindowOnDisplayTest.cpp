// The scanning window on an X display (Xvfb) over the controller: a user's clicks, played
// through XTest, switch the pages through the mode tabs, and closing the window asks the host
// to close. Both pages' pictures go to the build tree's screens/.
#include "ui/framework/DialogFixture.h"

#include "Screens.h"

#include "core/runtime/CMessageSender.h"
#include "support/XServer.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Timer.h"
#include "toolbox/X11Presenter.h"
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

class MainWindowOnDisplayTest : public fv::test::DialogFixture {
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
        // The icons the controller registers at its start; the tone windows' sliders take them.
        Iop().RegisterIcons();
        sender_ = std::make_unique<CMessageSender>();
        window_ = dynamic_cast<CFarvellaUI*>(LWindow::CreateWindow(CFarvellaUI::kLayoutID, &Iop()));
        ASSERT_NE(window_, nullptr);
        window_->Show();
        window_->Select();
        Iop().SetState(kProgramState_UIOpen);
        // The checks the pages queued at their start run before the user acts.
        for (int i = 0; i < 100 && sender_->GetMsgQCount() > 0; ++i)
            sender_->DispatchMessage();
        queuedAfterStart_ = sender_->GetMsgQCount();
        window_->UpdatePort();
        presenter_->Sync();
    }
    void TearDown() override {
        if (!presenter_) // skipped
            return;
        sender_.reset();
        DialogFixture::TearDown();
        presenter_.reset();
    }

    // The global centre of a pane.
    Point CentreOf(LPane* pane) const {
        Rect port{};
        pane->CalcPortFrameRect(port);
        Rect content{};
        GetWindowBounds(window_->GetMacWindow(), kWindowContentRgn, &content);
        return Point{short(content.top + (port.top + port.bottom) / 2),
                     short(content.left + (port.left + port.right) / 2)};
    }
    void ClickOn(LPane* pane) {
        const Point p = CentreOf(pane);
        probe_->Click(p.h, p.v);
    }
    // Hands the user's input to the class library until the condition holds or the input
    // stops coming for the bound (the check that follows then fails).
    void RunUntil(const std::function<bool()>& done) {
        // A real-time bound: the tests' clock may be simulated, the X server answers in real time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until) {
            dispatcher_.ProcessNextEvent(6);
            // The bus's idle turn, as the host's loop gives it.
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
    std::vector<uint32_t> PageArea() {
        window_->UpdatePort();
        presenter_->Sync();
        return probe_->Pixels(presenter_->XWindowOf(window_->GetMacWindow()), 610, 60, 300, 300);
    }

    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<XProbe> probe_;
    std::unique_ptr<fv::windows::X11Presenter> presenter_;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;
    long queuedAfterStart_ = 0;
};

TEST_F(MainWindowOnDisplayTest, ClicksSwitchThePagesAndClosingAsksTheHostToClose) {
    auto* tabs = dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->GetImp()->GetTabButtonCount(), 2);
    LPane* simpleTab = tabs->GetImp()->GetTabButtonByIndex(1);
    LPane* advancedTab = tabs->GetImp()->GetTabButtonByIndex(2);
    ASSERT_TRUE(simpleTab && advancedTab);
    ASSERT_TRUE(window_->IsSimpleMode());
    EXPECT_EQ(queuedAfterStart_, 0) << "the start-up work is done";
    const std::vector<uint32_t> simple = PageArea();
    ASSERT_FALSE(simple.empty());
    Picture("main-window-simple-on-display");

    ClickOn(advancedTab);
    RunUntil([&] { return window_->IsAdvancedMode(); });
    EXPECT_TRUE(window_->IsAdvancedMode());
    EXPECT_TRUE(window_->FindPaneByID('Scan')->IsVisible());
    EXPECT_NE(PageArea(), simple) << "the display shows the advanced page";
    Picture("main-window-advanced-on-display");

    ClickOn(simpleTab);
    RunUntil([&] { return window_->IsSimpleMode(); });
    EXPECT_TRUE(window_->IsSimpleMode());
    EXPECT_EQ(PageArea(), simple) << "the simple page again, as it was";

    // The user closes the window: the settings are saved and the host is asked to close.
    probe_->RequestClose(presenter_->XWindowOf(window_->GetMacWindow()));
    RunUntil([&] { return fv::test::CountNotifications('CLOS') > 0; });
    EXPECT_EQ(fv::test::CountNotifications('CLOS'), 2) << "commands 10 and 4";
    EXPECT_EQ(window_->GetCloseSaveCount(), 1);
}

} // namespace
