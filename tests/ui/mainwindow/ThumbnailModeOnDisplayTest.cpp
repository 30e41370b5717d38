// The scanning window's thumbnail mode on an X display (Xvfb): four frames handed over by a
// run fill a page of 2 x 2; a user's clicks, played through XTest, check the boxes of frames 2
// and 4, and exactly those two are the frames to scan. The picture goes to screens/.
#include "MainWindowOnDisplayFixture.h"

#include "film/CFImage.h"
#include "film/CThumbnailThread.h"
#include "platform/twain/TWAIN.h"
#include "ui/main/thumbnails/CThumbnailListView.h"

#include <string>

namespace {

class ThumbnailModeOnDisplayTest : public fv::test::MainWindowOnDisplayFixture {
protected:
    void SetUp() override {
        MainWindowOnDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(UseImageCache());
        ASSERT_NO_FATAL_FAILURE(ShowWindow());
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, TWTY_UINT16);
        CCapMgr::SetCapValue(0x806D, 1, TWTY_UINT32);
    }
    void TearDown() override {
        if (window_)
            CCapMgr::SetCapValue(0x806D, 0, TWTY_UINT32);
        MainWindowOnDisplayFixture::TearDown();
    }

    // A run's hand-over of four frames, each a film frame 60 pixels wide and 40 high.
    void HandOver(uint32_t frames) {
        window_->ListenToMessage(CThumbnailThread::kMsgCount, &frames);
        for (uint32_t i = 1; i <= frames; ++i) {
            auto* image =
                new CFImage(false, Rect{0, 0, 40, 60}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
            SThumbnailRecord record{int32_t(i), frames, image, 1};
            window_->ListenToMessage(CThumbnailThread::kMsgThumbnail, &record);
        }
    }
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

} // namespace
