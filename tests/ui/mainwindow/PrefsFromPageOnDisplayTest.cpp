// The preferences as a user sets them on an X display (Xvfb): the advanced page's Preferences
// button opens the window, a choice confirmed with OK holds when the host closes the source and
// opens it again, and one cancelled does not. The reopened window's picture goes to screens/.
#include "MainWindowOnDisplayFixture.h"

#include "core/support/CCommonRoutine.h"
#include "core/twain/PrivateCaps.h"
#include "platform/twain/TWAIN.h"
#include "toolbox/TextEncoding.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CTestScanDlog.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
namespace prefs_from_page_on_display_test {

constexpr ResIDT kPrefsWindow = 133;

std::string PaneText(LWindow* w, PaneIDT id) {
    LPane* pane = w->FindPaneByID(id);
    if (!pane)
        return "(no pane)";
    Str255 text{};
    pane->GetDescriptor(text);
    return fv::text::PStringToUtf8(text);
}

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

// The folder field shows the folder for temporary files that is in use: the driver's
// preferences folder until another is chosen, then the chosen one; OK keeps it.
TEST_F(PrefsFromPageOnDisplayTest, TheFolderFieldShowsTheFolderInUse) {
    short vRefNum = 0;
    long dirID = 0;
    ASSERT_EQ(kFindPrefDriverFolder(&vRefNum, &dirID, false), noErr);
    std::string prefsFolder;
    ASSERT_EQ(fv::files::PathForDirID(int32_t(dirID), prefsFolder), noErr);
    ASSERT_NE(prefsFolder, "/");

    CFarvellaUI* window = OpenSource();
    ASSERT_NE(window, nullptr);
    LWindow* prefs = OpenPrefs(window);
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(PaneText(prefs, 'TmpF'), prefsFolder);
    Click(prefs, 'pfCL');
    RunUntil([] { return LWindow::FindWindowByID(kPrefsWindow) == nullptr; });

    // A folder of the user's own (short, so that the field shows it whole).
    char made[] = "/tmp/fvTmpXXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string own = made;
    FSSpec spec{};
    ASSERT_EQ(fv::files::PathToSpec(own, spec), noErr);
    CCapMgr::SetCapPtr(kCapTempFolder, &spec);
    prefs = OpenPrefs(window);
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(PaneText(prefs, 'TmpF'), own);
    Picture(prefs, "prefs-temporary-folder");
    Click(prefs, 'pfOK');
    RunUntil([] { return LWindow::FindWindowByID(kPrefsWindow) == nullptr; });
    FSSpec kept{};
    std::memcpy(&kept, CCapMgr::GetCapPtr(kCapTempFolder), sizeof kept);
    std::string keptPath;
    EXPECT_EQ(fv::files::SpecToPath(kept, keptPath), noErr);
    EXPECT_EQ(keptPath, own) << "OK keeps the folder shown";
    CloseSource(window);
    ::rmdir(made);
}

// Scanner > Test Scanner... opens the scanner test on the display, in front of the
// preferences, naming the device; its Close takes it away and the preferences stay.
TEST_F(PrefsFromPageOnDisplayTest, TestScannerShowsItsDialog) {
    CFarvellaUI* window = OpenSource();
    ASSERT_NE(window, nullptr);
    LWindow* prefs = OpenPrefs(window);
    ASSERT_NE(prefs, nullptr);
    auto* tabs = dynamic_cast<CFVTabsControl*>(prefs->FindPaneByID(4000));
    ASSERT_NE(tabs, nullptr);
    prefs->UpdatePort();
    display_.Presenter().Sync();
    ClickOn(prefs, tabs->GetImp()->GetTabButtonByIndex(4));
    RunUntil([&] { return prefs->FindPaneByID('Test')->IsVisible(); });
    Click(prefs, 'Test');
    constexpr ResIDT kTestDialog = CTestScanDlog::kWindowID;
    RunUntil([] { return LWindow::FindWindowByID(kTestDialog) != nullptr; });
    LWindow* dialog = LWindow::FindWindowByID(kTestDialog);
    ASSERT_NE(dialog, nullptr) << "a click on Test Scanner... opens the test";
    RunUntil([] { return false; }, 20);
    display_.Presenter().Sync();
    EXPECT_TRUE(display_.Probe().Viewable(display_.Presenter().XWindowOf(dialog->GetMacWindow())));
    EXPECT_EQ(FrontWindow(), dialog->GetMacWindow()) << "in front of the preferences";
    EXPECT_EQ(PaneText(dialog, CTestScanDlog::kTitle).find("%s"), std::string::npos);
    Picture(dialog, "prefs-scanner-test");
    Click(dialog, CTestScanDlog::kClose);
    RunUntil([] { return LWindow::FindWindowByID(kTestDialog) == nullptr; });
    EXPECT_EQ(LWindow::FindWindowByID(kTestDialog), nullptr) << "Close takes the test away";
    ASSERT_NE(LWindow::FindWindowByID(kPrefsWindow), nullptr) << "the preferences stay";
    Click(prefs, 'pfCL');
}

} // namespace prefs_from_page_on_display_test
} // namespace
