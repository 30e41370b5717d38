// The framework's dialogs and the information window on an X display (Xvfb), answering a
// user's clicks played through XTest; each window's picture goes to the build tree's screens/.
#include "ui/framework/DialogFixture.h"

#include "Screens.h"
#include "core/twain/CapHandlers.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/OnDisplay.h"
#include "support/ScreenPng.h"
#include "ui/framework/AboutDlg.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/framework/CPreProgDialog.h"
#include "ui/framework/CScanDialog.h"
#include "ui/framework/CTestScanDlog.h"

#include <cstring>
#include <functional>

namespace {

using fv::test::Descriptor;
using fv::test::DialogFixture;
using fv::test::OnDisplay;

class PlayedScanner : public fv::test::StandInScanner {
public:
    // Returns 0, the result for which the dialog is expected to say that the scanner is working
    // correctly.
    short DoTestScanner() override {
        ++tests;
        return 0;
    }
    int tests = 0;
};

// Supplies fixed text for six tags and hides the row of any other, so the window's picture does
// not depend on a scanner or its settings.
class InfoLines : public CInfoProvider {
public:
    bool GetInfo(EInfoTag tag, StringPtr label, StringPtr value, long* hide, long* dim,
                 long* truncate) override {
        *hide = *dim = *truncate = 0;
        const char* l = nullptr;
        const char* v = nullptr;
        switch (tag) {
        case 'lVer': l = "Driver version:"; v = "1.23"; break;
        case 'iSrc': l = "Image source:"; v = "Color Negative Film"; break;
        case 'Colr': l = "Color mode:"; v = "48-bit Color"; break;
        case 'Reso': l = "Resolution:"; v = "2400 dpi"; break;
        case 'Dust': l = "Dust removal:"; v = "Medium"; *dim = kInfoDim; break;
        case 'ColS': l = "Color setting:"; v = "Off"; break;
        // Hidden rows still get empty strings, because both pointers are converted to Pascal
        // strings below whatever the tag.
        default: *hide = kInfoHide; l = ""; v = ""; break;
        }
        fv::pstr::FromC(l, label);
        fv::pstr::FromC(v, value);
        return true;
    }
};

class FrameworkDialogsOnDisplayTest : public DialogFixture {
protected:
    void SetUp() override {
        // The base fixture is set up before the skip, since TearDown undoes it in either case.
        DialogFixture::SetUp();
        if (!OnDisplay::Available())
            GTEST_SKIP() << "Xvfb is not installed: the windows are not tried on a display";
        std::string why;
        ASSERT_TRUE(display_.Open(&why)) << why;
    }
    void TearDown() override {
        // The base fixture closes every window a test left open, so it runs while the display is
        // still there; hence the order is not simply the reverse of SetUp's last steps.
        DialogFixture::TearDown();
        display_.Close();
    }
    void Present(LWindow* window) {
        window->Show();
        window->Select();
        window->UpdatePort();
        display_.Presenter().Sync();
    }
    // A click at a window-local point, and the display's input handed to the class library
    // until the condition holds.
    void ClickAndWait(LWindow* window, short h, short v, const std::function<bool()>& done) {
        display_.Click(window->GetMacWindow(), h, v);
        WaitFor(done);
    }
    void WaitFor(const std::function<bool()>& done) {
        display_.RunUntil(done, [this] { dispatcher_.ProcessNextEvent(0); });
    }
    // The display shows what the window drew; its picture goes to screens/.
    void Picture(LWindow* window, const std::string& name) {
        window->UpdatePort();
        // Both sides are read after the same UpdatePort, so they describe one drawn state. The
        // picture is written even when they differ.
        const auto shown = display_.Shown(window->GetMacWindow());
        const auto port = fv::test::PortPixels(window->GetMacWindow());
        EXPECT_EQ(shown, port) << name;
        fv::test::WriteScreenPng(name, fv::screens::CaptureWindow(window->GetMacWindow()));
    }

    OnDisplay display_;
};

TEST_F(FrameworkDialogsOnDisplayTest, TheFilmDialogExpandsAtAClickOnItsButton) {
    SetUIOff(false);
    // The film settings and the scanner's state are in place before the dialog is created and set
    // up for film.
    CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, TWTY_UINT16);
    CCapMgr::SetCapValue(kCapFilmType, 0, TWTY_UINT32);
    CCapMgr::SetCapValue(kCapColorMode, kColor8Mode, TWTY_UINT32);
    CCapMgr::SetCapValue(0x1118, 2400, TWTY_UINT32);
    Iop().scanner.SetGercG(kGercGLow);
    auto* dialog = dynamic_cast<CScanDialog*>(LWindow::CreateWindow(210, &Iop()));
    ASSERT_NE(dialog, nullptr);
    dialog->SetUpFilmProgress(true);
    Present(dialog);
    EXPECT_EQ(Size(dialog).height, 133);
    Picture(dialog, "film-scan-progress-collapsed-on-display");
    // The wait ends at any change from the collapsed height of 133, and the exact height is
    // checked afterwards, so a wrong expanded size shows as a failed comparison with 321.
    ClickAndWait(dialog, 85, 118, [&] { return Size(dialog).height != 133; });
    EXPECT_EQ(Size(dialog).height, 321);
    Picture(dialog, "film-scan-progress-on-display");
    // This button is inside the dialog only as a click target; its effect is read from the
    // scanner, where any error ends the wait and the next line checks which one.
    ClickAndWait(dialog, 300, 90, [&] { return Iop().scanner.GetScanError() != 0; });
    EXPECT_EQ(Iop().scanner.GetScanError(), -128);
}

TEST_F(FrameworkDialogsOnDisplayTest, TheScannerTestRunsAtAClickOnStart) {
    PlayedScanner device;
    // Called for its effect alone: the next line goes through iop_ directly, so this must stay
    // ahead of it.
    Iop();
    iop_->SetScannerForTest(&device);
    auto* dialog = dynamic_cast<CTestScanDlog*>(LWindow::CreateWindow(205, &Iop()));
    ASSERT_NE(dialog, nullptr);
    dialog->SetUpTestScanDlg();
    Present(dialog);
    ClickAndWait(dialog, 320, 126, [&] { return device.tests > 0; });
    EXPECT_EQ(device.tests, 1);
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('dMes')), "The scanner is working correctly.");
    Picture(dialog, "scanner-test-on-display");
    // This click closes the dialog, so the wait looks the window up by its id and the dialog
    // pointer is not used again.
    ClickAndWait(dialog, 220, 126, [&] { return !LWindow::FindWindowByID(205); });
    EXPECT_EQ(LWindow::FindWindowByID(205), nullptr);
    // The fixture's own scanner is put back before the local device goes out of scope, so TearDown
    // does not work with a pointer to a dead object.
    iop_->SetScannerForTest(&iop_->scanner);
}

TEST_F(FrameworkDialogsOnDisplayTest, TheProgressDialogAndTheInformationWindowShowTheirState) {
    LWindow* progress = LWindow::CreateWindow(kPreviewProgressWindowID, &Iop());
    Present(progress);
    // Two of three steps is 66.67 percent, and the label shows it cut down to 66, not rounded to
    // 67.
    CPreProgDialog::SetProgress(2, 3, true);
    EXPECT_EQ(Descriptor(progress->FindPaneByID('pPrc')), "66%");
    Picture(progress, "progress-on-display");
    progress->DoClose();

    auto* info = dynamic_cast<CInfoWindow*>(LWindow::CreateWindow(142, &Iop()));
    ASSERT_NE(info, nullptr);
    InfoLines lines;
    // The provider is added before the window is set up and updated, since the rows' text comes
    // from it.
    info->AddInfoProvider(&lines);
    info->SetupInfo();
    info->UpdateInfo(kInfoTagAll);
    Present(info);
    Picture(info, "information-window-on-display");
}

TEST_F(FrameworkDialogsOnDisplayTest, TheAboutBoxClosesWhenTheUserClosesIt) {
    AboutDlg::SetVersionSource([](unsigned char* version) -> short {
        // A Pascal string: the length byte 4 and four characters, five bytes with no terminating
        // zero. The literal is in two pieces because a hex escape takes every hex digit after it
        // and would swallow the 1.
        std::memcpy(version, "\x04" "1.23", 5);
        return 0;
    });
    {
        // The inner block destroys the dialog object before the version source is taken away.
        AboutDlg about;
        about.CreateAboutDialog();
        LWindow* window = LWindow::FindWindowByID(AboutDlg::kWindowID);
        ASSERT_NE(window, nullptr);
        Present(window);
        Picture(window, "about-box-on-display");
        // The window manager's close (the title bar is the window manager's on X11).
        display_.Probe().RequestClose(
            display_.Presenter().XWindowOf(window->GetMacWindow()));
        // The close request arrives as an event, so the window goes only once the dispatcher has
        // handled it; the id is looked up because the pointer may no longer be used.
        WaitFor([] { return !LWindow::FindWindowByID(AboutDlg::kWindowID); });
        EXPECT_EQ(LWindow::FindWindowByID(AboutDlg::kWindowID), nullptr);
    }
    // The source is set through the class, not the object, so it would otherwise carry over into
    // later tests.
    AboutDlg::SetVersionSource(nullptr);
}

} // namespace
