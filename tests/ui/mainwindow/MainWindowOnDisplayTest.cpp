// The scanning window on an X display (Xvfb) over the controller: a user's clicks, played
// through XTest, switch the pages through the mode tabs, and closing the window asks the host
// to close. Both pages' pictures go to the build tree's screens/.
#include "MainWindowOnDisplayFixture.h"

#include "ui/framework/CFVTabsControl.h"

#include <string>
#include <vector>

namespace {
namespace main_window_on_display_test {

class MainWindowOnDisplayTest : public fv::test::MainWindowOnDisplayFixture {
protected:
    void SetUp() override {
        MainWindowOnDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(ShowWindow());
        queuedAfterStart_ = sender_->GetMsgQCount();
        window_->UpdatePort();
        display_.Presenter().Sync();
    }

    void ClickOn(LPane* pane) { MainWindowOnDisplayFixture::ClickOn(window_, pane); }
    void Picture(const std::string& name) { MainWindowOnDisplayFixture::Picture(window_, name); }
    std::vector<uint32_t> PageArea() { return Pixels(window_, 610, 60, 300, 300); }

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
    RequestClose(window_);
    RunUntil([&] { return fv::test::CountNotifications('CLOS') > 0; });
    EXPECT_EQ(fv::test::CountNotifications('CLOS'), 2) << "commands 10 and 4";
    EXPECT_EQ(window_->GetCloseSaveCount(), 1);
}

} // namespace main_window_on_display_test
} // namespace
