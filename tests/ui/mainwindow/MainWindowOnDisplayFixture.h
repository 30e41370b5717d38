// The scanning window over the controller on an X display of the test's own (Xvfb): the
// server, the probe that plays the user, the presenter, the main window's classes and the bus;
// skipped where Xvfb is missing. The user's input reaches the class library as the host's loop
// hands it over.
#pragma once

#include "ui/framework/DialogFixture.h"

#include "Screens.h"

#include "core/runtime/CMessageSender.h"
#include "pipeline/image/CImage.h"
#include "support/OnDisplay.h"
#include "support/ScreenPng.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "toolbox/MacWindows.h"
#include "toolbox/X11Presenter.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowClasses.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fv::test {

class MainWindowOnDisplayFixture : public DialogFixture {
protected:
    void SetUp() override {
        if (!OnDisplay::Available())
            GTEST_SKIP() << "Xvfb is not installed: the window is not tried on a display";
        std::string why;
        ASSERT_TRUE(display_.Open(&why, ScreenGeometry())) << why;
        shown_ = true;
        DialogFixture::SetUp();
        fv::mainwindow::RegisterClasses();
        RegisterIcons();
        sender_ = std::make_unique<CMessageSender>();
    }
    void TearDown() override {
        if (!shown_) // skipped
            return;
        sender_.reset();
        DialogFixture::TearDown();
        display_.Close();
        if (ownCache_)
            CImage::ReleaseImageCache();
    }

    // The icons the controller registers at its start; the tone windows' sliders take them. A
    // test that runs the window over a controller of its own registers them with that one.
    virtual void RegisterIcons() { Iop().RegisterIcons(); }

    // The display's screen, as Xvfb takes it (width x height x depth).
    virtual std::string ScreenGeometry() const { return "1440x900x24"; }

    // Gives the images a cache folder of the test's own unless one is set already.
    void UseImageCache() {
        if (!CImage::GetCacheFolder().empty())
            return;
        int32_t dirID = 0;
        ASSERT_EQ(noErr, fv::files::DirIDForPath(cache_.path(), dirID));
        CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
        ownCache_ = true;
    }

    // The scanning window made and shown as the controller shows it, with the checks its
    // pages queued at their start run before the user acts.
    void ShowWindow() {
        window_ = dynamic_cast<CFarvellaUI*>(LWindow::CreateWindow(CFarvellaUI::kLayoutID, &Iop()));
        ASSERT_NE(window_, nullptr);
        window_->Show();
        window_->Select();
        Iop().SetState(kProgramState_UIOpen);
        RunQueued();
    }
    // The user clicks the shown window's Advanced tab; the advanced page once the window
    // shows it (a failure of the test otherwise).
    CPageAdvanced* ClickAdvancedTab() {
        auto* tabs = dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs));
        if (!tabs) {
            ADD_FAILURE() << "the window has no page tabs";
            return nullptr;
        }
        ClickOn(window_, tabs->GetImp()->GetTabButtonByIndex(2));
        RunUntil([&] { return window_->IsAdvancedMode(); });
        if (!window_->IsAdvancedMode()) {
            ADD_FAILURE() << "the click on the Advanced tab did not show the advanced page";
            return nullptr;
        }
        auto* page = dynamic_cast<CPageAdvanced*>(window_->GetPageAdvanced());
        if (!page)
            ADD_FAILURE() << "the window has no advanced page";
        return page;
    }
    // The host opens the source's user interface; with `runStart`, the checks the pages queued
    // at their start run before the user acts.
    CFarvellaUI* OpenSource(bool runStart) {
        if (!Iop().OpenUserInterface())
            return nullptr;
        auto* w = dynamic_cast<CFarvellaUI*>(LWindow::FindWindowByID(CFarvellaUI::kLayoutID));
        if (w) {
            if (runStart)
                RunQueued();
            w->UpdatePort();
            display_.Presenter().Sync();
        }
        return w;
    }
    // The bus's queued messages, at most a hundred.
    void RunQueued() {
        for (int i = 0; i < 100 && sender_->GetMsgQCount() > 0; ++i)
            sender_->DispatchMessage();
    }

    // The global centre of a pane.
    static Point CentreOf(LWindow* w, LPane* pane) {
        Rect port{};
        pane->CalcPortFrameRect(port);
        return OnDisplay::GlobalOf(w->GetMacWindow(), short((port.left + port.right) / 2),
                                   short((port.top + port.bottom) / 2));
    }
    void ClickOn(LWindow* w, LPane* pane) {
        const Point p = CentreOf(w, pane);
        display_.Probe().Click(p.h, p.v);
    }
    // Hands the user's input to the class library, with the bus's idle turn as the host's loop
    // gives it, until the condition holds or the bound passes (the check that follows then
    // fails).
    void RunUntil(const std::function<bool()>& done, UInt32 ticks = 30 * 60) {
        // A real-time bound: the tests' clock may be simulated, the X server answers in real time.
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(long(ticks) * 1000 / 60);
        while (!done() && std::chrono::steady_clock::now() < until) {
            dispatcher_.ProcessNextEvent(6);
            sender_->DispatchMessage();
        }
        for (int i = 0; i < 50 && GetNumEventsInQueue(GetMainEventQueue()) > 0; ++i)
            dispatcher_.ProcessNextEvent(0);
    }
    // The user asks the window to close.
    void RequestClose(LWindow* w) {
        display_.Probe().RequestClose(display_.Presenter().XWindowOf(w->GetMacWindow()));
    }
    // What the display shows of an area of the window's content.
    std::vector<uint32_t> Pixels(LWindow* w, int h, int v, int width, int height) {
        w->UpdatePort();
        display_.Presenter().Sync();
        return display_.Probe().Pixels(display_.Presenter().XWindowOf(w->GetMacWindow()), h, v,
                                       width, height);
    }
    // The window's picture in the build tree's screens/.
    void Picture(LWindow* w, const std::string& name) {
        w->UpdatePort();
        display_.Presenter().Sync();
        fv::test::WriteScreenPng(name, fv::screens::CaptureWindow(w->GetMacWindow()));
    }

    OnDisplay display_;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;

private:
    TempDir cache_;
    bool ownCache_ = false;
    bool shown_ = false;
};

} // namespace fv::test
