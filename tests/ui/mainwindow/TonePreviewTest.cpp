// A tone change made in a tone window reaches the scanning window's own preview: a brightness
// typed into the brightness and contrast window lightens the gray the window's image view shows,
// read from the window's pixels.
#include "core/twain/PrivateCaps.h"
#include "ui/framework/DialogFixture.h"

#include "platform/toolbox/UiTestSupport.h"

#include "core/runtime/CMessageSender.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/main/window/MainWindowClasses.h"
#include "ui/tone/owner/CAdvTone.h"
#include "ui/tone/windows/CBriContWindow.h"

#include <memory>
#include <vector>

namespace {
namespace tone_preview_test {

using fv::test::DialogFixture;

// The preview's width and height differ, so that a swapped axis shows.
constexpr short kWidth = 160, kHeight = 100;

class TonePreviewTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        int32_t dirID = 0;
        ASSERT_EQ(noErr, fv::files::DirIDForPath(cache_.path(), dirID));
        CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
        fv::mainwindow::RegisterClasses();
        Iop().RegisterIcons();
        sender_ = std::make_unique<CMessageSender>();
        window_ = dynamic_cast<CFarvellaUI*>(LWindow::CreateWindow(CFarvellaUI::kLayoutID, &Iop()));
        ASSERT_NE(window_, nullptr);
        window_->Show();
        window_->Select();
        Iop().SetState(kProgramState_UIOpen);
        sender_->RemoveMessage(-1, 1);
        auto* tabs = dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs));
        ASSERT_NE(tabs, nullptr);
        tabs->SetValue(2);
        ASSERT_TRUE(window_->IsAdvancedMode());
        Dispatch();
    }
    void TearDown() override {
        if (window_)
            window_->DoClose();
        window_ = nullptr;
        sender_.reset();
        CImage::ReleaseImageCache();
        DialogFixture::TearDown();
    }

    void Dispatch() {
        for (int i = 0; i < 100 && sender_->GetMsgQCount() > 0; ++i)
            sender_->DispatchMessage();
    }
    // A preview of one gray level all over, set up as a preview run sets up its image (the
    // colour setting in force).
    CImage* GrayPreview(uint8_t level) {
        auto* image = new CImage(Rect{0, 0, kHeight, kWidth}, 75, 8, 3, 0, kImageClassFlatbed, 0);
        std::vector<uint8_t> rows(size_t(kWidth) * kHeight * 3, level);
        EXPECT_EQ(noErr, image->SetRawData(0, kHeight, rows.data()));
        image->SetColorSetting(EColorSetting(CCapMgr::GetCapValue(kCapColorSetting, TWTY_UINT32)),
                               false, nullptr, nullptr);
        return image;
    }
    CBriContWindow* BriCont() const {
        for (int i = 0; i < CAdvHost::kToneWindowCount; ++i)
            if (auto* w = dynamic_cast<CBriContWindow*>(window_->GetAdvHost()->GetToneWindow(i)))
                return w;
        return nullptr;
    }
    // The green level in the window's pixels at the middle of its image view, as they are: no
    // drawing is brought up to date here, so only what was drawn shows.
    int ShownGreen() {
        Rect view{};
        window_->FindPaneByID(CFarvellaUI::kImageView)->CalcPortFrameRect(view);
        const uint32_t p = fv::test::WindowPixel(window_->GetMacWindow(),
                                                 short((view.left + view.right) / 2),
                                                 short((view.top + view.bottom) / 2));
        return int((p >> 8) & 0xFF);
    }

    fv::test::TempDir cache_;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;
};

TEST_F(TonePreviewTest, ABrightnessTypedInItsWindowLightensThePreviewTheWindowShows) {
    CImage* preview = GrayPreview(70);
    window_->ShowStoredPreview(preview, TRect<double>(0, 0, kWidth, kHeight), 75);
    window_->CalcFrameRect(false);
    // Shown through the tone curves in force, as a preview run leaves it.
    CAdvTone* tone = dynamic_cast<CPageAdvanced*>(window_->GetPageAdvanced())->GetAdvTone();
    ASSERT_NE(tone, nullptr);
    tone->OnCalcToneCurve(false);
    ASSERT_EQ(0, preview->ImageProcessing(0, kHeight, 1, 1));
    Dispatch();
    window_->UpdatePort();
    const int before = ShownGreen();
    // A dark-to-middle gray before the change: far below the lifted part's top.
    ASSERT_GT(before, 10);
    ASSERT_LT(before, 120);

    CBriContWindow* w = BriCont();
    ASSERT_NE(w, nullptr);
    auto* field = dynamic_cast<CFVEditText*>(w->FindPaneByID('TnBe'));
    ASSERT_NE(field, nullptr);
    const unsigned char typed[] = {2, '6', '4'};
    field->SetDescriptor(typed);
    field->Confirm(true);
    Dispatch();
    ASSERT_EQ(w->GetBrightness(0), 192);

    // Brightness 192 adds a quarter of the range to every level below the middle: the gray
    // shown 64 levels lighter (one level either way for the display's rounding).
    const int after = ShownGreen();
    EXPECT_GE(after, before + 63) << "before " << before;
    EXPECT_LE(after, before + 65) << "before " << before;
}

} // namespace tone_preview_test
} // namespace
