// The preferences as a user sets them on an X display (Xvfb): the advanced page's Preferences
// button opens the window, a choice confirmed with OK holds when the host closes the source and
// opens it again, and one cancelled does not. The reopened window's picture goes to screens/.
#include "MainWindowOnDisplayFixture.h"

#include "platform/twain/TWAIN.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVTabsControl.h"

#include <string>

namespace {

constexpr ResIDT kPrefsWindow = 133;
constexpr uint32_t kCapPreviewAtStart = 0x800F;

class PrefsFromPageOnDisplayTest : public fv::test::MainWindowOnDisplayFixture {
protected:
    void SetUp() override {
        MainWindowOnDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // No sharpening (its filter data is not installed here); no preview at start.
        CCapMgr::SetCapValue(0x8418, 0, TWTY_UINT32);
        CCapMgr::SetCapValue(kCapPreviewAtStart, 1, TWTY_UINT32);
    }

    CFarvellaUI* OpenSource() { return MainWindowOnDisplayFixture::OpenSource(true); }
    void CloseSource(CFarvellaUI* w) {
        const int before = fv::test::CountNotifications('CLOS');
        RequestClose(w);
        RunUntil([&] { return fv::test::CountNotifications('CLOS') >= before + 2; });
        Iop().CloseUserInterface();
        sender_->RemoveMessage(-1, 1);
    }
    void Click(LWindow* w, PaneIDT id) {
        LPane* pane = w->FindPaneByID(id);
        ASSERT_NE(pane, nullptr) << std::hex << id;
        ASSERT_TRUE(pane->IsVisible()) << std::hex << id;
        w->UpdatePort();
        display_.Presenter().Sync();
        ClickOn(w, pane);
        RunUntil([] { return false; }, 30);
    }
    // The advanced page with its Preferences button in view, and a click on it.
    LWindow* OpenPrefs(CFarvellaUI* w) {
        auto* tabs = dynamic_cast<CFVTabsControl*>(w->FindPaneByID(CFarvellaUI::kModeTabs));
        if (!tabs)
            return nullptr;
        if (!w->IsAdvancedMode()) {
            ClickOn(w, tabs->GetImp()->GetTabButtonByIndex(2));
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
    Picture(prefs, "prefs-from-page-reopened");
    Click(prefs, 'pfCL');
}

} // namespace
