// The panel's live preview on the hosted page: scheduling the preview view, the render asked
// of its film image, the lock and images without film left alone, and a queued render for a
// view that was rebuilt meanwhile reaching nothing.
#include "ImageViewMaker.h"
#include "PageFixture.h"

#include "core/runtime/CMessageSender.h"
#include "film/CFImage.h"

namespace {

using fv::test::PageFixture;

class LivePreviewOnPage : public PageFixture {
protected:
    CImageView* NewView(CImage* image) { return fv::test::MakeImageView(window_, image); }
    static std::unique_ptr<CFImage> FilmFrame() {
        return std::make_unique<CFImage>(true, Rect{0, 0, 30, 40}, 75, 16, 3, 0, kImageClassFilm, 0,
                                         0, 0, 0);
    }
    CMessageSender* Bus() { return CMessageSender::GetCurrentSender(); }
};

TEST_F(LivePreviewOnPage, TwoSchedulesQueueOneRenderOfTheFilmFrame) {
    ASSERT_NE(Open(), nullptr);
    auto frame = FilmFrame();
    CImageView* view = NewView(frame.get());
    fv::test::SetImageViewCrop(view, TRect<double>(2, 3, 22, 18));
    host_.previewView = view;
    Bus()->RemoveMessage(-1, 1);

    Panel().ExecuteLivePreview();
    Panel().ExecuteLivePreview();
    EXPECT_EQ(Bus()->GetMsgQCount(), 1);
    EXPECT_EQ(Bus()->GetNextMessage(), kMsgLivePreview);

    // A redraw waiting far ahead: a render that happened takes it over.
    Bus()->PostMessage(nullptr, kMsgImageChanged, 0, 0, 6000);
    Bus()->DispatchMessage();
    EXPECT_EQ(Bus()->GetMsgQCount(), 0);
    host_.previewView = nullptr;
    fv::test::DeleteImageView(view);
}

TEST_F(LivePreviewOnPage, FlatbedImagesAndTheLockRenderNothing) {
    ASSERT_NE(Open(), nullptr);
    auto frame = FilmFrame();
    CImageView* view = NewView(frame.get());
    host_.previewView = view;
    Bus()->RemoveMessage(-1, 1);
    {
        StDisableLivePreview off(&Panel());
        Panel().ExecuteLivePreview();
        EXPECT_EQ(Panel().DoLivePreview(view, false, false), 0);
        EXPECT_EQ(Bus()->GetMsgQCount(), 0);
    }
    // Without a film image nothing is rendered and nothing reported.
    fv::test::SetImageViewImage(view, nullptr);
    Bus()->PostMessage(nullptr, kMsgImageChanged, 0, 0, 6000);
    EXPECT_EQ(Panel().DoLivePreview(view, false, true), 0);
    EXPECT_EQ(Bus()->GetMsgQCount(), 1); // no render: the redraw still waits
    EXPECT_FALSE(Bus()->ContainsMessage(kMsgShowAlert, nullptr, nullptr));
    host_.previewView = nullptr;
    fv::test::DeleteImageView(view);
}

TEST_F(LivePreviewOnPage, ARenderQueuedForARebuiltViewReachesNothing) {
    ASSERT_NE(Open(), nullptr);
    auto frame = FilmFrame();
    CImageView* view = NewView(frame.get());
    host_.previewView = view;
    Bus()->RemoveMessage(-1, 1);
    Panel().ExecuteLivePreview(); // empty crop: waits for the double-click time
    EXPECT_EQ(Bus()->GetMsgQCount(), 1);
    Panel().DeferLivePreview(0); // the double click is over: due at once
    // The thumbnail views are rebuilt before the render is delivered.
    Panel().ForgetImageView(view);
    host_.previewView = nullptr;
    fv::test::DeleteImageView(view);
    Bus()->DispatchMessage();
    EXPECT_EQ(Bus()->GetMsgQCount(), 0);
}

} // namespace
