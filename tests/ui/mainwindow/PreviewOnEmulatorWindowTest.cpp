// The scanning window's preview on the emulated scanner, read by the device's own preview
// thread: every band the thread reports is in the view when the next one comes, the progress
// follows, the whole glass arrives and the window is given back; a cancel after the first band
// keeps what arrived.
#include "core/runtime/BusMessages.h"
#include "ui/framework/DialogFixture.h"

#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageHandler.h"
#include "core/runtime/CMessageSender.h"
#include "emulator/EmulatorBus.h"
#include "pipeline/device/CFV101.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/image/CImage.h"
#include "pipeline/imageops/UImage.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "ui/framework/CPreProgDialog.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowClasses.h"

#include <functional>
#include <memory>
#include <vector>

namespace {
namespace preview_on_emulator_window_test {

using fv::test::ScopedEnv;
using fv::test::TempDir;

// Hears the thread's row messages after the window did.
class RowWatcher : public CMessageHandler {
public:
    // A message with another code is ignored. A row message whose last is 0 carries no rows: it is
    // the end message, and it still reaches onBand, so each callback has to sort it out itself.
    void HandleMessage(long code, unsigned long first, unsigned long last) override {
        if (code != kMsgPreviewRows)
            return;
        bands.emplace_back(first, last);
        // Empty until a test sets it, and calling an empty std::function would throw.
        if (onBand)
            onBand(first, last);
    }
    std::vector<std::pair<unsigned long, unsigned long>> bands;
    std::function<void(unsigned long, unsigned long)> onBand;
};

class PreviewOnEmulatorWindowTest : public fv::test::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        fv::messages::SetAlertsDisplayed(false);
        emulated_ = fv::emulator::EmulatorBus::Instance().Plug();
        ASSERT_EQ(UImage::Initialize(), 0);
        int32_t dirID = 0;
        ASSERT_EQ(noErr, fv::files::DirIDForPath(cache_.path(), dirID));
        CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
        device_ = std::make_unique<CFV101>();
        // Find needs a scanner on the bus, so the emulated one is plugged in above, before the
        // device is made.
        ASSERT_TRUE(device_->Find(false));
        ASSERT_EQ(device_->Initialize(), 0);
        Iop().SetScannerForTest(device_.get());
        fv::mainwindow::RegisterClasses();
        Iop().RegisterIcons();
        sender_ = std::make_unique<CMessageSender>();
        window_ = dynamic_cast<CFarvellaUI*>(LWindow::CreateWindow(CFarvellaUI::kLayoutID, &Iop()));
        ASSERT_NE(window_, nullptr);
        window_->Show();
        Iop().SetState(kProgramState_UIOpen);
        // Drops what opening the window queued, so that a message found later comes from the
        // preview.
        sender_->RemoveMessage(-1, 1);
        window_->ResetPreviewArea(1, 1, 1);
        // Made after the window, so that the window has handled a row message by the time onBand
        // looks at the result.
        watcher_ = std::make_unique<RowWatcher>();
    }
    void TearDown() override {
        // Goes first: onBand holds references to locals of the test body, which have ended by now,
        // so no late message may reach it.
        watcher_.reset();
        if (window_)
            window_->DoClose();
        window_ = nullptr;
        sender_.reset();
        // SetUp may have stopped at a failed assertion, hence the null checks here. The controller
        // gets its own scanner back before device_ is destroyed, or it would keep a dangling
        // pointer.
        if (iop_)
            iop_->SetScannerForTest(&iop_->scanner);
        if (device_) {
            device_->SetPreviewImage(nullptr);
            device_->CloseDriver();
            device_.reset();
        }
        CImage::ReleaseImageCache();
        fv::emulator::EmulatorBus::Instance().Plug();
        fv::messages::SetAlertsDisplayed(std::nullopt);
        DialogFixture::TearDown();
    }
    // Gives -1 when the window or its bar is missing, which no percentage can be mistaken for.
    static long ProgressBar() {
        LWindow* w = LWindow::FindWindowByID(kPreviewProgressWindowID);
        LPane* bar = w ? w->FindPaneByID(kPreviewProgressBar) : nullptr;
        return bar ? bar->GetValue() : -1;
    }

    // The order of these members matters: the directories are constructed before the variables
    // that take their paths, and destroyed after them. All are in place before SetUp runs.
    ScopedEnv backend_{"FV_USB_BACKEND", "emulator"};
    TempDir tmp_, config_, cache_;
    ScopedEnv tmpEnv_{"TMPDIR", tmp_.path()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", config_.path()};
    std::shared_ptr<fv::emulator::EmulatedScanner> emulated_;
    std::unique_ptr<CFV101> device_;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;
    std::unique_ptr<RowWatcher> watcher_;
};

TEST_F(PreviewOnEmulatorWindowTest, TheThreadsBandsReachTheViewAndTheWholeGlassArrives) {
    long height = 0;
    int checked = 0;
    watcher_->onBand = [&](unsigned long, unsigned long last) {
        if (last == 0)
            return;
        CImage* image = window_->GetImage(1);
        // A failed assertion leaves only this lambda, not the test; the band then goes uncounted
        // in checked.
        ASSERT_NE(image, nullptr);
        height = image->GetHeight();
        EXPECT_EQ(window_->GetShownRows(), long(last)) << "the band is shown when it is reported";
        EXPECT_EQ(window_->GetImageView(1)->GetImage(), image);
        // The last band is left out because it ends the preview, and the progress window with it.
        // The percentage is a whole number, multiplied before dividing: 200 of 800 rows give 25.
        if (long(last) < height) {
            EXPECT_EQ(ProgressBar(), long(last) * 100 / height);
        }
        ++checked;
    };
    window_->OnPreview(0);
    EXPECT_FALSE(window_->FindPaneByID('Scan')->IsEnabled()) << "the window waits";
    EXPECT_NE(window_->GetStopButton(), 0u) << "but for the button that stops the preview";
    // The end of the preview is handled during this wait; the two checks above rely on it still
    // running.
    device_->WaitThreadClosed(true);
    EXPECT_EQ(device_->GetScanError(), 0);
    // Also proves that the callback ran, since its expectations would otherwise be skipped
    // unnoticed.
    EXPECT_GE(checked, 3) << "a preview of several bands";
    ASSERT_GT(height, 0);
    EXPECT_EQ(window_->GetShownRows(), height);
    // GetHeight is the full size of the image, GetImageHeight the rows that are valid; they agree
    // only once everything has arrived.
    EXPECT_EQ(window_->GetImage(1)->GetImageHeight(), (unsigned long)height);
    EXPECT_FALSE(window_->IsPreviewRunning());
    EXPECT_TRUE(window_->IsEnabled());
    EXPECT_TRUE(window_->FindPaneByID('Scan')->IsEnabled());
    EXPECT_EQ(window_->GetStopButton(), 0u);
    EXPECT_TRUE(sender_->ContainsMessage(11000, nullptr, nullptr));
}

TEST_F(PreviewOnEmulatorWindowTest, ACancelAfterTheFirstBandKeepsItsRows) {
    unsigned long firstBand = 0;
    watcher_->onBand = [&](unsigned long, unsigned long last) {
        // The test on firstBand makes the cancel happen once, and keeps a later band from
        // overwriting the count.
        if (last != 0 && firstBand == 0) {
            firstBand = last;
            window_->DoCancel();
        }
    };
    window_->OnPreview(0);
    device_->WaitThreadClosed(true);
    // 96 rows at 600 dpi are 12 at 75: a first band is more than that.
    ASSERT_GE(firstBand, 12u);
    CImage* image = window_->GetImage(1);
    ASSERT_NE(image, nullptr);
    // Exactly the first band: rows read after the cancel must not be counted as valid.
    EXPECT_EQ(image->GetImageHeight(), firstBand);
    // Shows that the cancel came before the whole glass was read.
    EXPECT_LT(firstBand, (unsigned long)image->GetHeight());
    EXPECT_TRUE(window_->IsEnabled());
    EXPECT_FALSE(CIop::sExitDriverFlag);
}

} // namespace preview_on_emulator_window_test
} // namespace
