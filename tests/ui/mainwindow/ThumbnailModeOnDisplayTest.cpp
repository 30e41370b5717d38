// The scanning window's thumbnail mode on an X display (Xvfb): four frames handed over by a
// run fill a page of 2 x 2; a user's clicks, played through XTest, check the boxes of frames 2
// and 4, and exactly those two are the frames to scan. The picture goes to screens/.
#include "ThumbnailPageOnDisplayFixture.h"

#include "ui/main/thumbnails/CThumbnailListView.h"

#include <string>

namespace {
namespace thumbnail_mode_on_display_test {

class ThumbnailModeOnDisplayTest : public fv::test::ThumbnailPageOnDisplayFixture {
protected:
    void ClickOn(LPane* pane) {
        Rect port{};
        pane->CalcPortFrameRect(port);
        // The box itself, at the left of the control.
        display_.Click(window_->GetMacWindow(), short(port.left + 7),
                       short((port.top + port.bottom) / 2));
    }
};

TEST_F(ThumbnailModeOnDisplayTest, ClicksCheckTwoFramesAndOnlyThoseAreToScan) {
    HandOver(4);
    window_->CalcFrameRect(true);
    CThumbnailListView::SetFocus(1, true);
    window_->UpdatePort();
    display_.Presenter().Sync();
    ASSERT_EQ(window_->GetImageCount(), 4);
    SThumbnail second, fourth;
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(2, second));
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(4, fourth));
    ASSERT_TRUE(second.checkBox->IsVisible());

    ClickOn(second.checkBox);
    RunUntil([] { return CThumbnailListView::IsSelect(2); });
    ClickOn(fourth.checkBox);
    RunUntil([] { return CThumbnailListView::IsSelect(4); });
    EXPECT_EQ(CThumbnailListView::GetThumbnailCheckState(), (1u << 1) | (1u << 3));
    EXPECT_EQ(CThumbnailListView::GetFocus(), 1) << "a check box takes no focus";
    TArray<CImage*> toScan;
    CThumbnailListView::GetAllImage(toScan, true);
    ASSERT_EQ(toScan.GetCount(), 2u);
    EXPECT_EQ(toScan[1], second.image);
    EXPECT_EQ(toScan[2], fourth.image);
    Picture(window_, "main-thumbnails");
}

// A click in a frame's picture (not its check box) reaches the pages as the view's one-byte
// "frame hit" flag: the frame takes the focus, and nothing reads past the flag (the sanitizer
// build stops on such a read).
TEST_F(ThumbnailModeOnDisplayTest, AClickInAFramesPictureFocusesItAndIsReadAsItsFlag) {
    HandOver(4);
    window_->CalcFrameRect(true);
    CThumbnailListView::SetFocus(1, true);
    window_->UpdatePort();
    display_.Presenter().Sync();
    SThumbnail second;
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(2, second));
    ASSERT_NE(second.view, nullptr);
    Rect port{};
    second.view->CalcPortFrameRect(port);
    const short h = short((port.left + port.right) / 2), v = short((port.top + port.bottom) / 2);
    display_.Click(window_->GetMacWindow(), h, v);
    RunUntil([] { return CThumbnailListView::GetFocus() == 2; });
    EXPECT_EQ(CThumbnailListView::GetFocus(), 2);
    // A second click in the focused frame's picture: its crop tracking ends in the same flag.
    display_.Click(window_->GetMacWindow(), h, v);
    display_.Click(window_->GetMacWindow(), short(h + 5), short(v + 5));
    // The clicks are handled while the window runs its events for half a second.
    RunUntil([] { return false; }, 30);
    EXPECT_EQ(CThumbnailListView::GetFocus(), 2);
}

} // namespace thumbnail_mode_on_display_test
} // namespace
