// The multi-photo wizard on an X display (Xvfb), driven by a user's clicks played through
// XTest: descreening switched on keeps the resolution at 150 dpi, 75 dpi chosen, then Exit. The
// wizard's picture goes to the build tree's screens/.
#include "../MultiWizardFixture.h"
#include "Screens.h"

#include "classlib/LEventDispatcher.h"
#include "support/OnDisplay.h"
#include "support/ScreenPng.h"
#include "toolbox/Timer.h"
#include "toolbox/X11Presenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <chrono>

namespace {

using namespace fv::test;
using W = CMultiWizardWindow;

class Dispatcher : public LCommander, public LEventDispatcher {};

class MultiWizardOnDisplay : public MultiWizard {
protected:
    void SetUp() override {
        if (!OnDisplay::Available())
            GTEST_SKIP() << "Xvfb is not installed: the wizard is not tried on a display";
        MultiWizard::SetUp();
        std::string why;
        ASSERT_TRUE(display_.Open(&why)) << why;
    }
    void TearDown() override {
        if (!display_.IsOpen())
            return;
        MultiWizard::TearDown();
        display_.Close();
    }

    void Click(PaneIDT id, short dh = 0) {
        Rect r{};
        window_->FindPaneByID(id)->CalcPortFrameRect(r);
        const short h = dh ? short(r.left + dh) : short((r.left + r.right) / 2);
        display_.Click(window_->GetMacWindow(), h, short((r.top + r.bottom) / 2));
    }
    void RunUntil(const std::function<bool()>& done) {
        // A real-time bound: the tests' clock may be simulated, the X server answers in real time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until)
            events_.ProcessNextEvent(6);
    }

    Dispatcher events_;
    OnDisplay display_;
    CMultiWizardWindow* window_ = nullptr;
};

TEST_F(MultiWizardOnDisplay, RealClicksChooseDescreeningAndAResolutionThenExit) {
    window_ = Open();
    ASSERT_NE(window_, nullptr);
    window_->UpdatePort();
    display_.Presenter().Sync();

    Click(W::kDescreen, 8);
    RunUntil([&] { return Cap(kCapMultiPhotoDescreen) == 1; });
    EXPECT_EQ(Cap(kCapMultiPhotoDescreen), 1u);
    EXPECT_EQ(Cap(kCapMultiPhotoResolution), 150u);
    EXPECT_FALSE(ControlOf(window_, W::kRes300)->IsEnabled());
    Click(W::kRes75, 8);
    RunUntil([&] { return Cap(kCapMultiPhotoResolution) == 75; });
    EXPECT_EQ(Cap(kCapMultiPhotoResolution), 75u);

    window_->UpdatePort();
    display_.Presenter().Sync();
    const fv::screens::Image drawn = fv::screens::CaptureWindow(window_->GetMacWindow());
    fv::test::WriteScreenPng("multi-wizard-on-display", drawn);

    Click(W::kExit);
    RunUntil([&] { return GetWindowList() == nullptr; });
    EXPECT_EQ(GetWindowList(), nullptr);
    ASSERT_FALSE(log_.records.empty());
    EXPECT_EQ(log_.records.back().exit, 1);
    window_ = nullptr;
}

} // namespace
