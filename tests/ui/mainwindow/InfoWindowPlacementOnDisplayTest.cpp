// The Information window the first time it is shown, played on an X display (Xvfb) with XTest:
// a source opened with no settings kept has never placed it, so the user's click on the
// information tool shows it centred on the screen, whole, and not in the screen's corner.
#include "MainWindowOnDisplayFixture.h"

#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CInfoWindow.h"

namespace {
namespace info_window_placement_on_display_test {

class InfoWindowPlacementOnDisplayTest : public fv::test::MainWindowOnDisplayFixture {};

TEST_F(InfoWindowPlacementOnDisplayTest, TheFirstShowCentresTheWindowOnTheScreen) {
    CFarvellaUI* window = OpenSource(true);
    ASSERT_NE(window, nullptr);
    auto* tabs = dynamic_cast<CFVTabsControl*>(window->FindPaneByID(CFarvellaUI::kModeTabs));
    ASSERT_NE(tabs, nullptr);
    ClickOn(window, tabs->GetImp()->GetTabButtonByIndex(2));
    RunUntil([&] { return window->IsAdvancedMode(); });
    ASSERT_TRUE(window->IsAdvancedMode());

    CInfoWindow* info = CInfoWindow::GetInfoWindow();
    ASSERT_NE(info, nullptr);
    ASSERT_FALSE(IsWindowVisible(info->GetMacWindow()));
    LPane* tool = window->FindPaneByID('tIfo');
    ASSERT_NE(tool, nullptr);
    ClickOn(window, tool);
    RunUntil([&] { return IsWindowVisible(info->GetMacWindow()); });
    ASSERT_TRUE(IsWindowVisible(info->GetMacWindow()));
    display_.Presenter().Sync();

    // The screen is the fixture's 1440 x 900; the window's content is 340 wide (its layout),
    // so centred its left edge is at (1440 - 340) / 2 = 550. Its height follows its lines:
    // its middle, title bar included, is the screen's, 450, within the bar's height.
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(display_.Probe().Geometry(
        display_.Presenter().XWindowOf(info->GetMacWindow()), &x, &y, &width, &height));
    EXPECT_EQ(width, 340);
    EXPECT_NEAR(x, 550, 1);
    EXPECT_NEAR(y + height / 2, 450, 24);
    EXPECT_GE(y, 20) << "the title bar is off the screen";
    EXPECT_LE(y + height, 900) << "the window runs past the screen's bottom";
    Picture(info, "information-first-show");
}

} // namespace info_window_placement_on_display_test
} // namespace
