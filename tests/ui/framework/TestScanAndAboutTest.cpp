// The scanner test dialog and the about box: on a device the test plays, and on the emulated
// scanner through the real driver plug-in. Their pictures go to the build tree's screens/.
#include "ui/framework/DialogFixture.h"

#include "Layouts.h"
#include "Screens.h"
#include "core/messages/ShowMessage.h"
#include "emulator/EmulatorBus.h"
#include "pipeline/device/CFV101.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/ScreenPng.h"
#include "toolbox/Events.h"
#include "ui/framework/AboutDlg.h"
#include "ui/framework/CTestScanDlog.h"

#include <cstring>
#include <memory>
#include <regex>

namespace {

using fv::test::Descriptor;
using fv::test::DialogFixture;
using fv::test::ScopedEnv;
using fv::test::TempDir;

void Picture(LWindow* window, const std::string& name) {
    window->Show();
    window->UpdatePort();
    fv::test::WriteScreenPng(name, fv::screens::CaptureWindow(window->GetMacWindow()));
}

// A device whose test answers as told, clicked at while it runs.
class TestedScanner : public fv::test::StandInScanner {
public:
    short DoTestScanner() override {
        ++tests;
        // The user clicks Close while the lamp and the carriage are busy.
        if (clickAt)
            fv::test::PostMouse(kEventMouseDown, *clickAt);
        return status;
    }
    short status = 0;
    int tests = 0;
    const Point* clickAt = nullptr;
};

class TestScanDlogTest : public DialogFixture {
protected:
    CTestScanDlog* Make() {
        auto* dialog =
            dynamic_cast<CTestScanDlog*>(LWindow::CreateWindow(CTestScanDlog::kWindowID, &Iop()));
        EXPECT_NE(dialog, nullptr);
        dialog->SetUpTestScanDlg();
        return dialog;
    }
    void Press(LWindow* w, PaneIDT id) {
        dynamic_cast<LControl*>(w->FindPaneByID(id))->SimulateHotSpotClick(kControlButtonPart);
    }
    static bool Enabled(LWindow* w, PaneIDT id) { return w->FindPaneByID(id)->IsEnabled(); }
    static bool Open() { return LWindow::FindWindowByID(CTestScanDlog::kWindowID) != nullptr; }

    TestedScanner device_;
};

TEST_F(TestScanDlogTest, TheTitleNamesTheDevice) {
    CTestScanDlog* dialog = Make();
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('TsTl')), "Test of the Quelmora 7100K");
    dialog->DoClose();
    CScanner::Set2ndDeviceMode(true);
    dialog = Make();
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('TsTl')), "Test of the Quelmora 7300K");
    CScanner::Set2ndDeviceMode(false);

    auto format = [](const char* f, const char* name) {
        Str255 pf, pn, text;
        fv::pstr::FromC(f, pf);
        fv::pstr::FromC(name, pn);
        fv::ui::FormatWithName(pf, pn, text);
        return std::string(reinterpret_cast<char*>(text + 1), text[0]);
    };
    EXPECT_EQ(format("No placeholder here", "Name"), "No placeholder here");
    EXPECT_EQ(format("Test of the %s %d", "50%s 7100K"), "Test of the 50%s 7100K %d")
        << "the name is text, never a format";
}

TEST_F(TestScanDlogTest, ASuccessfulTestCanBeRepeatedAndCloseOnlyCloses) {
    Iop();
    iop_->SetScannerForTest(&device_);
    CTestScanDlog* dialog = Make();
    const Point close = fv::test::GlobalOf(dialog->GetMacWindow(), 220, 126);
    device_.clickAt = &close;
    Press(dialog, 'Star');
    EXPECT_EQ(device_.tests, 1);
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('dMes')), "The scanner is working correctly.");
    EXPECT_TRUE(Enabled(dialog, 'Star') && Enabled(dialog, 'Clos'));
    EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 0u) << "the click made during the test";
    Picture(dialog, "scanner-test-passed");
    Press(dialog, 'Star');
    EXPECT_EQ(device_.tests, 2);

    Press(dialog, 'Clos');
    RunIdle();
    EXPECT_FALSE(Open());
    EXPECT_FALSE(CIop::sExitDriverFlag);
}

TEST_F(TestScanDlogTest, AFailedTestLeavesOnlyCloseWhichMarksTheSourceForExit) {
    Iop();
    iop_->SetScannerForTest(&device_);
    device_.status = 7; // a scanner status: the lamp did not light
    CTestScanDlog* dialog = Make();
    fv::messages::ResetLastShownCode();
    Press(dialog, 'Star');
    Str255 expected;
    ShowMessage(7, expected, 1, 1);
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('dMes')),
              std::string(reinterpret_cast<char*>(expected + 1), expected[0]));
    EXPECT_NE(Descriptor(dialog->FindPaneByID('dMes')), "");
    EXPECT_EQ(fv::messages::LastShownCode(), 0) << "reported in the dialog, not by an alert";
    EXPECT_FALSE(Enabled(dialog, 'Star'));
    EXPECT_TRUE(Enabled(dialog, 'Clos'));
    Picture(dialog, "scanner-test-failed");

    Press(dialog, 'Clos');
    RunIdle();
    EXPECT_FALSE(Open());
    EXPECT_TRUE(CIop::sExitDriverFlag);
}

// The same dialog over the model device, the driver plug-in and the emulated scanner.
class TestScanOnEmulatorTest : public TestScanDlogTest {
protected:
    void SetUp() override {
        TestScanDlogTest::SetUp();
        emulated_ = fv::emulator::EmulatorBus::Instance().Plug();
        device_ = std::make_unique<CFV101>();
        ASSERT_TRUE(device_->Find(false));
        ASSERT_EQ(device_->Initialize(), 0);
        Iop();
        iop_->SetScannerForTest(device_.get());
    }
    void TearDown() override {
        iop_->SetScannerForTest(&iop_->scanner);
        // The device and its threads go before the controller tears the threads down.
        device_.reset();
        fv::emulator::EmulatorBus::Instance().Plug();
        TestScanDlogTest::TearDown();
    }

    ScopedEnv backend_{"FV_USB_BACKEND", "emulator"};
    TempDir tmp_;
    ScopedEnv tmpEnv_{"TMPDIR", tmp_.path()};
    std::shared_ptr<fv::emulator::EmulatedScanner> emulated_;
    std::unique_ptr<CFV101> device_;
};

// The driver's test reports whether the scanner still answers: a scanner unplugged meanwhile
// fails it.
TEST_F(TestScanOnEmulatorTest, TheScannerPassesAndOneThatStopsAnsweringFailsIt) {
    fv::messages::SetAlertsDisplayed(false);
    CTestScanDlog* dialog = Make();
    Press(dialog, 'Star');
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('dMes')), "The scanner is working correctly.");
    EXPECT_TRUE(Enabled(dialog, 'Star'));

    fv::emulator::EmulatorBus::Instance().Unplug();
    Press(dialog, 'Star');
    EXPECT_NE(Descriptor(dialog->FindPaneByID('dMes')), "The scanner is working correctly.");
    EXPECT_FALSE(Enabled(dialog, 'Star'));
    Press(dialog, 'Clos');
    RunIdle();
    EXPECT_FALSE(Open());
    EXPECT_TRUE(CIop::sExitDriverFlag);
    fv::messages::SetAlertsDisplayed(std::nullopt);
}

// A carriage whose transport lock is closed stands at home, where the test would send it: the
// test moves it out first and fails when it never leaves home.
TEST_F(TestScanOnEmulatorTest, ALockedCarriageFailsTheTest) {
    fv::messages::SetAlertsDisplayed(false);
    CTestScanDlog* dialog = Make();
    emulated_->SetCarriageLocked(true);
    Press(dialog, 'Star');
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('dMes')),
              "The scanner's carriage is locked. Release the transport lock and try again.");
    EXPECT_FALSE(Enabled(dialog, 'Star'));
    EXPECT_TRUE(Enabled(dialog, 'Clos'));
    EXPECT_DOUBLE_EQ(emulated_->CarriagePosition(), 0.0);
    Picture(dialog, "scanner-test-locked");
    Press(dialog, 'Clos');
    RunIdle();
    EXPECT_FALSE(Open());
    EXPECT_TRUE(CIop::sExitDriverFlag);
    fv::messages::SetAlertsDisplayed(std::nullopt);
}

class AboutDlgTest : public DialogFixture {
protected:
    void TearDown() override {
        AboutDlg::SetVersionSource(nullptr);
        DialogFixture::TearDown();
    }
    static LWindow* Window() { return LWindow::FindWindowByID(AboutDlg::kWindowID); }
};

TEST_F(AboutDlgTest, ShowsTheDeviceAndTheDriversVersion) {
    AboutDlg::SetVersionSource([](unsigned char* version) -> short {
        std::memcpy(version, "\x04" "1.23", 5);
        return 0;
    });
    LCommander* before = LCommander::GetTopCommander();
    {
        AboutDlg about;
        EXPECT_EQ(LCommander::GetTopCommander(), &about);
        about.Initialize();
        about.CreateAboutDialog();
        ASSERT_NE(Window(), nullptr);
        EXPECT_EQ(GetWindowKind(Window()->GetMacWindow()), 19999);
        EXPECT_EQ(Descriptor(Window()->FindPaneByID('devN')), "Quelmora 7100K");
        EXPECT_EQ(Descriptor(Window()->FindPaneByID('vLLD')), "Driver version 1.23");
        EXPECT_TRUE(Window()->FindPaneByID('vLLD')->IsVisibleSelf());
        Picture(Window(), "about-box");
        EXPECT_TRUE(about.ObeyCommand(AboutDlg::cmd_CloseAbout));
        EXPECT_EQ(Window(), nullptr);
        about.DeleteAboutDialog(); // nothing open: nothing happens
        EventRecord idle{};
        EXPECT_TRUE(about.ProcessNextEvent(idle));
    }
    EXPECT_EQ(LCommander::GetTopCommander(), before);
}

TEST_F(AboutDlgTest, WithoutTheDriversVersionTheLineIsHidden) {
    // The button monitor does not let go of the device.
    AboutDlg::SetVersionSource([](unsigned char* version) -> short {
        version[0] = 0;
        return -43;
    });
    CScanner::Set2ndDeviceMode(true);
    AboutDlg about;
    about.CreateAboutDialog();
    CScanner::Set2ndDeviceMode(false);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Descriptor(Window()->FindPaneByID('devN')), "Quelmora 7300K");
    EXPECT_FALSE(Window()->FindPaneByID('vLLD')->IsVisibleSelf());
}

} // namespace

namespace {

// The screens tool fills its pictures of the dialogs as the source does: the scanner test
// names the scanner, and the general confirmation (whose question its caller gives) asks one
// the source asks, not an empty one.
TEST_F(DialogFixture, TheScreensToolFillsTheScannerTestAndTheConfirmation) {
    std::unique_ptr<LWindow> test(LWindow::CreateWindow(CTestScanDlog::kWindowID, &Iop()));
    ASSERT_NE(test, nullptr);
    fv::screens::FillAsTheSourceDoes(test.get(), CTestScanDlog::kWindowID, &Iop());
    EXPECT_EQ(Descriptor(test->FindPaneByID('TsTl')), "Test of the Quelmora 7100K");
    test.reset();

    std::unique_ptr<LWindow> confirm(LWindow::CreateWindow(304, &Iop()));
    ASSERT_NE(confirm, nullptr);
    ASSERT_EQ(Descriptor(confirm->FindPaneByID('reTe')), "");
    fv::screens::FillAsTheSourceDoes(confirm.get(), 304, &Iop());
    EXPECT_EQ(Descriptor(confirm->FindPaneByID('reTe')),
              "The scan will make an image of 100 megabytes or more. Do you want to scan?");
}

} // namespace
