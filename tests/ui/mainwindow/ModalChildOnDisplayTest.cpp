// The scanning window gets its controls back when a window it opened closes, however that
// window ended: played on an X display (Xvfb) with XTest, the Custom Size window refuses a
// width out of range with an alert, the user answers it and closes the window; the scanning
// window is active and enabled again and a click on its tabs switches the page.
#include "MainWindowOnDisplayFixture.h"

#include "core/messages/ShowMessage.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/simple/custom/CCustomItemWindow.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace modal_child_on_display_test {

std::string TextOf(LPane* pane) {
    Str255 text{};
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class ModalChildOnDisplayTest : public fv::test::MainWindowOnDisplayFixture {
protected:
    void SetUp() override {
        MainWindowOnDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(ShowWindow());
        tabs_ = dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs));
        ASSERT_NE(tabs_, nullptr);
        ClickOn(window_, tabs_->GetImp()->GetTabButtonByIndex(2));
        RunUntil([&] { return window_->IsAdvancedMode(); });
        ASSERT_TRUE(window_->IsAdvancedMode());
    }
    void TearDown() override {
        fv::messages::SetAlertsDisplayed(std::nullopt);
        MainWindowOnDisplayFixture::TearDown();
    }

    // The output-size pop-up's "Custom Size..." posts this request to the page's panel.
    CCustomItemWindow* OpenCustomSizes() {
        CAdvMain* panel = window_->GetAdvMain();
        if (!panel)
            return nullptr;
        sender_->PostMessage(panel, kMsgCustomSize, 0, 0, 0);
        RunQueued();
        auto* custom = dynamic_cast<CCustomItemWindow*>(
            LWindow::FindWindowByID(CCustomItemWindow::kAdvancedLayout));
        if (custom) {
            custom->UpdatePort();
            display_.Presenter().Sync();
        }
        return custom;
    }

    // What the display shows of the Scan button: dimmed while the window is not the user's.
    std::vector<uint32_t> ScanButton() {
        Rect r{};
        window_->FindPaneByID('Scan')->CalcPortFrameRect(r);
        return Pixels(window_, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }

    CFVTabsControl* tabs_ = nullptr;
};

TEST_F(ModalChildOnDisplayTest, TheWindowComesBackAfterAnAlertInTheCustomSizeWindow) {
    fv::messages::SetAlertsDisplayed(true);
    const std::vector<uint32_t> scanBefore = ScanButton();
    ASSERT_FALSE(scanBefore.empty());
    CCustomItemWindow* custom = OpenCustomSizes();
    ASSERT_NE(custom, nullptr);
    auto* width = dynamic_cast<CFVEditText*>(custom->FindPaneByID(CCustomItemWindow::kWidthField));
    ASSERT_NE(width, nullptr);

    // A leading 9 typed before the width: far above the glass's width.
    Rect r{};
    width->CalcPortFrameRect(r);
    const Point start = fv::test::OnDisplay::GlobalOf(custom->GetMacWindow(), short(r.left + 3),
                                                      short((r.top + r.bottom) / 2));
    display_.Probe().Click(start.h, start.v);
    RunUntil([&] { return width->IsTarget(); });
    ASSERT_TRUE(width->IsTarget());
    display_.Probe().Type("Home");
    display_.Probe().Type("9");
    display_.Probe().Type("9");
    RunUntil([&] { return TextOf(width).rfind("99", 0) == 0; });

    // The user waits for the alert and answers it with Return.
    std::unique_ptr<fv::test::XProbe> user = fv::test::XProbe::Open(display_.DisplayName());
    ASSERT_NE(user, nullptr);
    user->WatchMaps();
    std::thread answer([&] {
        const uint32_t alert = user->NextMapped();
        if (alert != 0 && user->WaitForFocus(alert))
            user->Type("Return");
    });
    display_.Probe().Type("Return");
    fv::messages::ResetLastShownCode();
    RunUntil([&] { return fv::messages::LastShownCode() == -20062; });
    answer.join();
    EXPECT_EQ(fv::messages::LastShownCode(), -20062) << "the size alert was shown";

    // Closed with its Close button.
    ClickOn(custom, custom->FindPaneByID(CCustomItemWindow::kCloseButton));
    RunUntil([] { return LWindow::FindWindowByID(CCustomItemWindow::kAdvancedLayout) == nullptr; });
    ASSERT_EQ(LWindow::FindWindowByID(CCustomItemWindow::kAdvancedLayout), nullptr);

    window_->UpdatePort();
    display_.Presenter().Sync();
    EXPECT_TRUE(window_->IsActive()) << "the scanning window is the user's again";
    EXPECT_TRUE(window_->IsEnabled());
    EXPECT_TRUE(ScanButton() == scanBefore) << "the Scan button is drawn as before, not dimmed";
    ClickOn(window_, tabs_->GetImp()->GetTabButtonByIndex(1));
    RunUntil([&] { return window_->IsSimpleMode(); });
    EXPECT_TRUE(window_->IsSimpleMode()) << "a click on a tab still works";
}

} // namespace modal_child_on_display_test
} // namespace
