// A running preview can be stopped, on an X display (Xvfb) with the emulated scanner: the
// user's click on Preview turns the button into the Stop button while every other control
// waits; Escape, or a click on Stop, ends the preview early with the rows that arrived, and
// the button is Preview again.
#include "MainWindowOnDisplayFixture.h"

#include "core/messages/ShowMessage.h"
#include "core/runtime/CThread.h"
#include "emulator/EmulatorBus.h"
#include "pipeline/device/CFV101.h"
#include "pipeline/imageops/UImage.h"
#include "ui/framework/CFVTabsControl.h"

#include <memory>
#include <string>

namespace {

using fv::test::ScopedEnv;
using fv::test::TempDir;

constexpr short kCancelled = -128;

std::string TitleOf(LPane* pane) {
    Str255 text{};
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class StopPreviewOnDisplayTest : public fv::test::MainWindowOnDisplayFixture {
protected:
    void SetUp() override {
        MainWindowOnDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fv::messages::SetAlertsDisplayed(false);
        emulated_ = fv::emulator::EmulatorBus::Instance().Plug();
        ASSERT_EQ(UImage::Initialize(), 0);
        ASSERT_NO_FATAL_FAILURE(UseImageCache());
        device_ = std::make_unique<CFV101>();
        ASSERT_TRUE(device_->Find(false));
        ASSERT_EQ(device_->Initialize(), 0);
        Iop().SetScannerForTest(device_.get());
        ASSERT_NO_FATAL_FAILURE(ShowWindow());
        window_->ResetPreviewArea(1, 1, 1);
        sender_->RemoveMessage(-1, 1);
        window_->UpdatePort();
        display_.Presenter().Sync();
        auto* tabs = dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs));
        ASSERT_NE(tabs, nullptr);
        ClickOn(window_, tabs->GetImp()->GetTabButtonByIndex(2));
        RunUntil([&] { return window_->IsAdvancedMode(); });
        ASSERT_TRUE(window_->IsAdvancedMode());
        sender_->RemoveMessage(-1, 1);
    }
    void TearDown() override {
        if (window_) {
            window_->DoClose();
            window_ = nullptr;
        }
        if (iop_)
            iop_->SetScannerForTest(&iop_->scanner);
        if (device_) {
            device_->SetPreviewImage(nullptr);
            device_->CloseDriver();
            device_.reset();
        }
        fv::emulator::EmulatorBus::Instance().Plug();
        fv::messages::SetAlertsDisplayed(std::nullopt);
        MainWindowOnDisplayFixture::TearDown();
    }

    // The host's loop: the user's input, the bus and, with `yield`, a turn for the device's
    // preview thread, until the condition holds or ten seconds pass.
    void Run(const std::function<bool()>& done, bool yield) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until) {
            dispatcher_.ProcessNextEvent(3);
            sender_->DispatchMessage();
            if (yield)
                CThread::Yield(nullptr);
        }
    }
    LPane* Pane(PaneIDT id) { return window_->FindPaneByID(id); }

    ScopedEnv backend_{"FV_USB_BACKEND", "emulator"};
    TempDir tmp_, config_;
    ScopedEnv tmpEnv_{"TMPDIR", tmp_.path()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", config_.path()};
    std::shared_ptr<fv::emulator::EmulatedScanner> emulated_;
    std::unique_ptr<CFV101> device_;
};

TEST_F(StopPreviewOnDisplayTest, EscapeOrAClickOnStopEndsThePreviewWithTheRowsThatArrived) {
    struct Case {
        const char* how;
        bool escape;
    };
    for (const Case& c : {Case{"Escape", true}, Case{"a click on Stop", false}}) {
        SCOPED_TRACE(c.how);
        LPane* preview = Pane('PrvB');
        ASSERT_NE(preview, nullptr);
        ASSERT_EQ(TitleOf(preview), "Preview");
        ClickOn(window_, preview);
        // The first band arrives; the preview thread then gets no more turns until the user
        // acted, so the preview cannot end by itself first.
        Run([&] { return window_->IsPreviewRunning() && window_->GetShownRows() > 0; }, true);
        ASSERT_TRUE(window_->IsPreviewRunning());
        ASSERT_GT(window_->GetShownRows(), 0);
        CImage* image = window_->GetImage(1);
        ASSERT_NE(image, nullptr);
        const long height = image->GetHeight();
        ASSERT_LT(window_->GetShownRows(), height);

        EXPECT_EQ(TitleOf(preview), "Stop");
        EXPECT_TRUE(preview->IsEnabled()) << "the stop button can be clicked";
        EXPECT_FALSE(Pane('Scan')->IsEnabled()) << "the other controls wait for the preview";
        EXPECT_FALSE(Pane('Cler')->IsEnabled());
        EXPECT_FALSE(Pane('NePo')->IsEnabled());
        Picture(window_, "stop-preview-running");

        if (c.escape) {
            display_.Probe().Type("Escape");
        } else {
            window_->UpdatePort();
            display_.Presenter().Sync();
            ClickOn(window_, preview);
        }
        Run([&] { return device_->GetScanError() == kCancelled; }, false);
        EXPECT_EQ(device_->GetScanError(), kCancelled) << "the user's stop reached the device";
        Run([&] { return !window_->IsPreviewRunning(); }, true);
        ASSERT_FALSE(window_->IsPreviewRunning());
        RunUntil([&] { return sender_->GetMsgQCount() == 0; });

        CImage* kept = window_->GetImage(1);
        ASSERT_NE(kept, nullptr) << "the rows that arrived stay";
        EXPECT_LT(long(kept->GetImageHeight()), height);
        EXPECT_EQ(TitleOf(preview), "Preview");
        EXPECT_TRUE(Pane('Scan')->IsEnabled());
        EXPECT_TRUE(Pane('Cler')->IsEnabled());
        EXPECT_TRUE(window_->IsEnabled());
        device_->ClearScanError();
    }
}

} // namespace
