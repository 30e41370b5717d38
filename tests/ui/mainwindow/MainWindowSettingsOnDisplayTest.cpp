// The scanning window on an X display (Xvfb), opened and closed by the controller as the host
// opens and closes the source: the page the user chose with a real click and the last preview
// come back when the source is opened again, the preview drawn at once with no preview scan
// asked for. The reopened window's picture goes to the build tree's screens/.
#include "MainWindowOnDisplayFixture.h"

#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/tone/owner/CAdvTone.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {
namespace main_window_settings_on_display_test {

// A preview wider than high, every pixel telling its column and row.
constexpr short kWidth = 240, kHeight = 150;

class MainWindowSettingsOnDisplayTest : public fv::test::MainWindowOnDisplayFixture {
protected:
    void SetUp() override {
        MainWindowOnDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(UseImageCache());
        // The preference that asks for the last preview at start; no sharpening (its filter
        // data is not installed here).
        CCapMgr::SetCapValue(0x800F, 1, TWTY_UINT32);
        CCapMgr::SetCapValue(0x8418, 0, TWTY_UINT32);
    }

    // What the display shows of the preview view.
    std::vector<uint32_t> PreviewPixels(CFarvellaUI* w) {
        Rect view{};
        w->FindPaneByID(CFarvellaUI::kImageView)->CalcPortFrameRect(view);
        return Pixels(w, view.left, view.top, std::min(200, view.right - view.left),
                      std::min(120, view.bottom - view.top));
    }
    static CImage* Preview() {
        auto* image =
            new CImage(Rect{0, 0, kHeight, kWidth}, 75, 8, 3, 0, kImageClassFlatbed, 0);
        std::vector<uint8_t> rows(size_t(kWidth) * kHeight * 3);
        for (short y = 0; y < kHeight; ++y)
            for (short x = 0; x < kWidth; ++x) {
                uint8_t* p = &rows[(size_t(y) * kWidth + x) * 3];
                p[0] = uint8_t(x);
                p[1] = uint8_t(y * 255 / kHeight);
                p[2] = uint8_t((x / 16 + y / 16) % 2 ? 220 : 40);
            }
        EXPECT_EQ(noErr, image->SetRawData(0, kHeight, rows.data()));
        // Shown through the tone curves alone, as the window shows a scanned preview.
        image->SetColorSetting(kColorSettingUserCurves, false, nullptr, nullptr);
        image->SetVisible(true);
        EXPECT_EQ(0, image->ImageProcessing(0, kHeight, 1, 1));
        return image;
    }
};

TEST_F(MainWindowSettingsOnDisplayTest, SettingsAndTheLastPreviewSurviveClosingAndReopening) {
    CFarvellaUI* window = OpenSource(false);
    ASSERT_NE(window, nullptr);
    RunQueued();
    ASSERT_TRUE(window->IsSimpleMode());
    // The user picks the advanced page.
    auto* tabs = dynamic_cast<CFVTabsControl*>(window->FindPaneByID(CFarvellaUI::kModeTabs));
    ASSERT_NE(tabs, nullptr);
    ClickOn(window, tabs->GetImp()->GetTabButtonByIndex(2));
    RunUntil([&] { return window->IsAdvancedMode(); });
    ASSERT_TRUE(window->IsAdvancedMode());
    // A preview in the window, as a preview run leaves it.
    const std::vector<uint32_t> empty = PreviewPixels(window);
    CImage* preview = Preview();
    window->ShowStoredPreview(preview, TRect<double>(0, 0, kWidth, kHeight), 75);
    window->CalcFrameRect(false); // laid out to the preview's proportions, as a preview run does
    // Shown through the tone settings in force, as a preview run leaves it.
    CAdvTone* tone = dynamic_cast<CPageAdvanced*>(window->GetPageAdvanced())->GetAdvTone();
    tone->SetTargetImage(preview, nullptr);
    tone->UpdateToneInfo();
    RunQueued();
    ASSERT_EQ(0, preview->ImageProcessing(0, kHeight, 1, 1));
    window->Refresh();
    const std::vector<uint32_t> shown = PreviewPixels(window);
    ASSERT_FALSE(shown.empty());
    ASSERT_NE(shown, empty) << "the preview is drawn";
    ASSERT_GT(std::set<uint32_t>(shown.begin(), shown.end()).size(), 20u);

    // The user closes the window; the host then closes the source.
    RequestClose(window);
    RunUntil([&] { return fv::test::CountNotifications('CLOS') >= 2; });
    ASSERT_EQ(fv::test::CountNotifications('CLOS'), 2);
    Iop().CloseUserInterface();
    ASSERT_EQ(CFarvellaUI::sMainUI, nullptr);
    sender_->RemoveMessage(-1, 1);

    // Opened again: the same page, and the preview at once.
    window = OpenSource(false);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsAdvancedMode());
    tabs = dynamic_cast<CFVTabsControl*>(window->FindPaneByID(CFarvellaUI::kModeTabs));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetValue(), 2);
    EXPECT_FALSE(sender_->ContainsMessage(1001, nullptr, nullptr)) << "no preview scan asked for";
    ASSERT_NE(window->GetImage(0), nullptr);
    EXPECT_EQ(window->GetImage(0)->GetWidth(), kWidth);
    EXPECT_EQ(window->GetImage(0)->GetHeight(), kHeight);
    EXPECT_EQ(PreviewPixels(window), shown) << "the display shows the same preview";
    Picture(window, "main-window-reopened");
}

} // namespace main_window_settings_on_display_test
} // namespace
