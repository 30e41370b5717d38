// A user's double click on a film thumbnail of the scanning window, played through XTest on an
// X display (Xvfb): the first click moves the focus to the frame, the second enlarges it in a
// page of its own. The clicks count as one double click by the times the server gave them,
// though the first one's focus change takes a second. The picture goes to screens/.
#include "ThumbnailPageOnDisplayFixture.h"

#include "toolbox/Clock.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/thumbnails/CThumbnailListView.h"

namespace {

// A focus change that takes a second, as it may on a loaded machine: longer than the
// double-click time.
class SlowFocusChange : public LListener {
public:
    void ListenToMessage(MessageT message, void*) override {
        if (message == CThumbnailListView::msg_FocusChanged)
            fv::clock::Advance(1000000);
    }
};

using ThumbnailDoubleClickOnDisplayTest = fv::test::ThumbnailPageOnDisplayFixture;

TEST_F(ThumbnailDoubleClickOnDisplayTest, TwoClicksOnAThumbnailEnlargeItsFrame) {
    HandOver(4);
    window_->CalcFrameRect(true);
    CThumbnailListView::SetFocus(1, true);
    window_->UpdatePort();
    display_.Presenter().Sync();
    CThumbnailListView* page = CThumbnailListView::GetCurrentListView();
    ASSERT_NE(page, nullptr);
    SThumbnail second;
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(2, second));
    ASSERT_NE(second.view, nullptr);
    // On the frame's outline between the cell's top and the image: the image and the check
    // box are panes of their own.
    Rect pageRect{}, image{};
    page->CalcPortFrameRect(pageRect);
    second.view->CalcPortFrameRect(image);
    const short h = short((image.left + image.right) / 2);
    const short top = short(pageRect.top + second.frame.top);
    ASSERT_LT(top, image.top);
    const short v = short((top + image.top) / 2);
    SlowFocusChange slow;
    page->AddListener(&slow);

    display_.Click(window_->GetMacWindow(), h, v);
    display_.Click(window_->GetMacWindow(), h, v);
    RunUntil([this] { return window_->IsZoomInMode(); });
    ASSERT_TRUE(window_->IsZoomInMode());
    CThumbnailListView* big = window_->GetZoomListView();
    ASSERT_NE(big, nullptr);
    SThumbnail enlarged;
    ASSERT_TRUE(big->GetThumbnailInfo(1, enlarged));
    EXPECT_EQ(enlarged.number, 2);
    EXPECT_EQ(enlarged.image, second.image);
    EXPECT_FALSE(page->IsVisible());
    Picture(window_, "main-thumbnail-enlarged");
}

} // namespace
