// The framework's windows on a real X server: the progress window's pixels as the user sees
// them, and alerts that follow the display and are answered from its keyboard.
#include "core/controller/CScanProgressLink.h"
#include "core/FrameworkFixture.h"
#include "core/messages/ShowMessage.h"
#include "core/messages/StProgDiolog.h"

#include "classlib/LEventDispatcher.h"
#include "classlib/LWindow.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/XServer.h"
#include "toolbox/Clock.h"
#include "toolbox/EventQueue.h"
#include "toolbox/QuickDrawGWorlds.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/X11Presenter.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using fv::test::XProbe;
using fv::test::PortPixels;
using fv::test::XvfbServer;

class ShownOnADisplayTest : public fv::test::FrameworkFixture {
protected:
    void SetUp() override {
        if (!XvfbServer::Installed())
            GTEST_SKIP() << "Xvfb is not installed: the windows are not tried on a display";
        FrameworkFixture::SetUp();
        UControlRegistry::RegisterClasses();
        // The framework's dialog classes, as the controller registers them.
        fv::ui::RunClassRegistrations();
        FlushEventQueue(GetMainEventQueue());
        std::string why;
        server_ = XvfbServer::Start(&why);
        ASSERT_NE(server_, nullptr) << why;
        probe_ = XProbe::Open(server_->DisplayName());
        ASSERT_NE(probe_, nullptr);
        presenter_ = fv::windows::X11Presenter::Open(server_->DisplayName().c_str(), &why);
        ASSERT_NE(presenter_, nullptr) << why;
        // An answer that never comes ends the alert instead of the test run.
        fv::dialogs::SetModalTimeout(60 * 20);
    }
    void TearDown() override {
        if (!server_)
            return;
        fv::dialogs::SetModalTimeout(0);
        presenter_.reset();
        probe_.reset();
        server_.reset();
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
        FrameworkFixture::TearDown();
    }

    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<XProbe> probe_;
    std::unique_ptr<fv::windows::X11Presenter> presenter_;
    LEventDispatcher dispatcher_;
};

TEST_F(ShownOnADisplayTest, ProgressWindowShowsWhatItDraws) {
    fv::clock::ScopedSimulatedTime simulated;
    short err = 0;
    StProgDiolog progress(209, &err, 'pMsg', fv::test::PStr("Calibrating"), 1);
    ASSERT_EQ(err, 0);
    WindowRef window = progress.GetWindow()->GetMacWindow();
    for (long done : {0L, 1L, 2L}) {
        SCOPED_TRACE(done);
        progress.SetProgress(done, 2);
        presenter_->Sync();
        const fv::x11::WindowId id = presenter_->XWindowOf(window);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(probe_->Title(id), "Calibrating");
        Rect bounds;
        GetWindowPortBounds(window, &bounds);
        EXPECT_EQ(probe_->Pixels(id, 0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top),
                  PortPixels(window));
    }
}

// With a display, an alert is put on it and the user's key answers it; headless the same
// alert answers as unanswered.
TEST_F(ShownOnADisplayTest, AlertsFollowTheDisplayAndTheUserAnswers) {
    struct Case {
        const char* key;
        short answer;
    };
    const Case cases[] = {{"Return", 1}, {"Escape", 0}};
    fv::messages::SetAlertsDisplayed(std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::unique_ptr<XProbe> user = XProbe::Open(server_->DisplayName());
        ASSERT_NE(user, nullptr);
        user->WatchMaps();
        // The user waits for the alert to appear and take the focus, then presses the key.
        std::thread answer([&] {
            const uint32_t alert = user->NextMapped();
            if (alert != 0 && user->WaitForFocus(alert))
                user->Type(c.key);
        });
        const short result = ShowMessage(-20016, nullptr, 0, 1);
        answer.join();
        EXPECT_EQ(result, c.answer);
        EXPECT_EQ(fv::messages::LastShownCode(), -20016);
    }
    presenter_.reset();
    EXPECT_EQ(ShowMessage(-20016, nullptr, 0, 1), 0) << "headless: as unanswered";
}

} // namespace
