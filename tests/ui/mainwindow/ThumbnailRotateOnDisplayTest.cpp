// The rotate tools in film thumbnail mode on an X display (Xvfb), clicked through XTest: four
// frames 60 pixels wide and 40 high fill a page of 2 x 2, the second has the focus; a click on
// the quarter-turn-right tool turns that frame alone, and the screen shows it upright (taller
// than wide) while the other frames show as before, pixel for pixel. The turn-left tool turns it
// back. The window's own turn (the capability the flatbed's scan takes) stays as it was.
#include "ThumbnailPageOnDisplayFixture.h"

#include "core/twain/CCapMgr.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/thumbnails/CThumbnailListView.h"

#include <algorithm>
#include <vector>

namespace {
namespace thumbnail_rotate_on_display_test {

class ThumbnailRotateOnDisplayTest : public fv::test::ThumbnailPageOnDisplayFixture {
protected:
    // The visible one of the two tool bars' buttons (advanced and simple) for a tool.
    LPane* Tool(PaneIDT advanced, PaneIDT simple) {
        for (PaneIDT id : {advanced, simple})
            if (LPane* p = window_->FindPaneByID(id); p && p->IsVisible())
                return p;
        return nullptr;
    }
    // The screen's pixels of a frame's cell on its page.
    std::vector<uint32_t> Cell(const SThumbnail& t, Rect* where = nullptr) {
        Rect page{};
        t.view->GetSuperView()->CalcPortFrameRect(page);
        Rect r = t.frame;
        OffsetRect(&r, page.left, page.top);
        if (where)
            *where = r;
        return Pixels(window_, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    // Width and height of the frame's picture as the screen shows it: the extent of its white
    // (the handed-over frames are blank) above the check box (28 pixels at the bottom).
    static void PictureSize(const std::vector<uint32_t>& px, int width, int height, int* w,
                            int* h) {
        const int rows = height - 28;
        int left = width, right = -1, top = rows, bottom = -1;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                if (px[size_t(y * width + x)] == 0xFFFFFFu) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        *w = right >= left ? right - left + 1 : 0;
        *h = bottom >= top ? bottom - top + 1 : 0;
    }
};

TEST_F(ThumbnailRotateOnDisplayTest, TheRotateToolsTurnTheFocusedFrameAlone) {
    HandOver(4);
    window_->CalcFrameRect(true);
    CThumbnailListView::SetFocus(2, true);
    CCapMgr::SetCapValue(ICAP_ORIENTATION, 0, TWTY_UINT16);
    window_->UpdatePort();
    display_.Presenter().Sync();
    SThumbnail frames[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(i + 1, frames[i])) << i;
        ASSERT_NE(frames[i].view, nullptr) << i;
    }
    std::vector<uint32_t> before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = Cell(frames[i]);
    Rect cell{};
    Cell(frames[1], &cell);
    const int cw = cell.right - cell.left, ch = cell.bottom - cell.top;
    int w0 = 0, h0 = 0;
    PictureSize(before[1], cw, ch, &w0, &h0);
    ASSERT_GT(w0, h0) << "the frames are handed over wider than high";

    LPane* right = Tool('t 90', 'St90');
    ASSERT_NE(right, nullptr);
    ASSERT_TRUE(right->IsEnabled()) << "the tool is there for the focused frame";
    ClickOn(window_, right);
    RunUntil([&] { return frames[1].image->GetRotate() == 1; });
    ASSERT_EQ(frames[1].image->GetRotate(), 1u);

    int w1 = 0, h1 = 0;
    PictureSize(Cell(frames[1]), cw, ch, &w1, &h1);
    EXPECT_GT(h1, w1) << "the focused frame shows turned upright: " << w1 << " x " << h1;
    for (int i : {0, 2, 3}) {
        EXPECT_EQ(frames[i].image->GetRotate(), 0u) << "frame " << i + 1;
        EXPECT_TRUE(Cell(frames[i]) == before[i]) << "frame " << i + 1 << " shows as before";
    }
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_ORIENTATION, TWTY_UINT32), 0u);
    Picture(window_, "thumbnail-turned");

    LPane* left = Tool('t270', 'St27');
    ASSERT_NE(left, nullptr);
    ClickOn(window_, left);
    RunUntil([&] { return frames[1].image->GetRotate() == 0; });
    EXPECT_EQ(frames[1].image->GetRotate(), 0u);
    int w2 = 0, h2 = 0;
    PictureSize(Cell(frames[1]), cw, ch, &w2, &h2);
    EXPECT_EQ(w2, w0);
    EXPECT_EQ(h2, h0);
}

} // namespace thumbnail_rotate_on_display_test
} // namespace
