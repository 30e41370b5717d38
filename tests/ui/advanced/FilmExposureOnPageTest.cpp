// Film frames on the hosted page: locking the exposure on the third frame gives every frame the
// third frame's exposure record, the typed manual ratio is taken from 50 to 200 only, and a
// film-type change turns every frame negative or positive.
#include "ImageViewMaker.h"
#include "PageFixture.h"

#include "core/runtime/CMessageSender.h"
#include "film/CFImage.h"
#include "ui/advanced/image/CAdvImage.h"
#include "ui/framework/CFVEditText.h"

namespace {

using fv::test::PageFixture;

// Drives the hosted page over four film frames by message, confirm record or direct call, then
// reads back the settings, the frames and the message bus. The fixture owns both halves of each
// pair: frames_ holds the images, views_ the raw view pointers that TearDown deletes, while host_
// only borrows them. Index i names the same frame in both lists, and a test has to call
// OpenOnFourFrames before it touches the page or the lists.
class FilmExposureOnPage : public PageFixture {
protected:
    void Configure() override {
        Put(0x111E, 1); // the film adapter
        // Starts at 0, so the 1 read after the lock message can only have been stored by the
        // panel.
        Put(0x806A, 0);
        Put(0x807C, 100);
    }
    // The host's borrowed pointers go first, then the views, and only then the images the views
    // were made on.
    void TearDown() override {
        host_.previewView = nullptr;
        host_.frameViews.clear();
        host_.images.clear();
        for (CImageView* view : views_)
            fv::test::DeleteImageView(view);
        frames_.clear();
        PageFixture::TearDown();
    }
    // Four film frames, each with its own exposure record; the preview shows the third.
    void OpenOnFourFrames() {
        ASSERT_NE(Open(), nullptr);
        for (int i = 0; i < 4; ++i) {
            frames_.push_back(std::make_unique<CFImage>(true, Rect{0, 0, 30, 20}, 75, 16, 3, 0,
                                                        kImageClassFilm, 0, 0, 0, 0));
            CFImage::AgData own{};
            // Fills the records with 0x11, 0x22, 0x33 and 0x44, so a copied record shows which
            // frame it came from.
            own.fill(uint8_t(0x11 * (i + 1)));
            frames_.back()->SetAGData(own.data());
            views_.push_back(fv::test::MakeImageView(window_, frames_.back().get()));
            host_.images.push_back(frames_.back().get());
        }
        host_.frameViews = views_;
        host_.previewView = views_[2];
        host_.currentImage = frames_[2].get();
    }
    CAdvImage& Image() { return *page_->GetAdvImage(); }
    // Returns the handler's verdict from the record: true means the text was refused.
    bool ConfirmRatio(const char* text) {
        SetText('maEd', text);
        SFVEditConfirm record{dynamic_cast<CFVEditText*>(page_->FindPaneByID('maEd')), false,
                              true};
        EXPECT_NE(record.field, nullptr);
        Image().OnConfirmDescriptor(&record);
        return record.result;
    }

    std::vector<std::unique_ptr<CFImage>> frames_;
    std::vector<CImageView*> views_;
};

TEST_F(FilmExposureOnPage, LockingOnTheThirdFrameGivesEveryFrameItsExposure) {
    OpenOnFourFrames();
    // A fatal assertion inside OpenOnFourFrames leaves only that helper, so the frames are counted
    // before the test goes on.
    ASSERT_EQ(frames_.size(), 4u);
    CFImage::AgData third{};
    third.fill(0x33);
    SInt32 click = 0;
    Image().ListenToMessage(CAdvImage::msg_LockExposure, &click);
    EXPECT_EQ(Get(0x806A), 1u);
    for (const auto& frame : frames_) {
        CFImage::AgData got{};
        frame->GetAGData(got.data());
        EXPECT_EQ(got, third);
    }
    Image().ListenToMessage(CAdvImage::msg_ReleaseExposure, &click);
    EXPECT_EQ(Get(0x806A), 0u);
}

TEST_F(FilmExposureOnPage, TheTypedRatioIsTakenFromFiftyToTwoHundred) {
    OpenOnFourFrames();
    struct Case {
        const char* text;
        bool refused;
        uint32_t stored;
    };
    // The order matters, because a refusal keeps the value stored before it: "49" leaves the
    // initial 100, "201" leaves the 50 of the case before.
    for (const Case c : {Case{"49", true, 100}, Case{"50", false, 50}, Case{"201", true, 50},
                         Case{"200", false, 200}}) {
        // Without the reset, the code shown for "49" would still be there when "50" expects 0.
        fv::messages::ResetLastShownCode();
        EXPECT_EQ(ConfirmRatio(c.text), c.refused) << c.text;
        EXPECT_EQ(Get(0x807C), c.stored) << c.text;
        EXPECT_EQ(fv::messages::LastShownCode(), c.refused ? -20011 : 0) << c.text;
        EXPECT_EQ(TextOf('maEd'), std::to_string(c.stored)) << c.text;
    }
}

TEST_F(FilmExposureOnPage, AFilmTypeChangeTurnsEveryFrameAndRendersItAgain) {
    OpenOnFourFrames();
    // Whatever type the frames start with, the second pass has to turn every one of them back.
    for (const bool negative : {false, true}) {
        CMessageSender::GetCurrentSender()->RemoveMessage(-1, 1);
        Panel().HandleMessage(kMsgFilmTypeChanged, negative ? 1 : 0, 0);
        for (const auto& frame : frames_)
            EXPECT_EQ(frame->IsNegativeFilm(), negative);
        // The renders ran at once: nothing of them waits on the bus.
        EXPECT_FALSE(
            CMessageSender::GetCurrentSender()->ContainsMessage(kMsgLivePreview, nullptr, nullptr));
    }
}

TEST_F(FilmExposureOnPage, EnteringTheSimplePageRendersOnlyFramesWhoseCropChanged) {
    Put(0x806D, 1); // film thumbnails
    OpenOnFourFrames();
    host_.currentImage = frames_[0].get();
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    // Selection and view crop start equal on every frame, so only the crops set below count as
    // changes.
    for (auto& frame : frames_)
        frame->SetSelectInfo(TRect<double>(1, 1, 9, 9));
    for (CImageView* view : views_)
        fv::test::SetImageViewCrop(view, TRect<double>(1, 1, 9, 9));
    fv::test::SetImageViewCrop(views_[1], TRect<double>(2, 3, 12, 15)); // frame 2 changed
    fv::test::SetImageViewCrop(views_[0], TRect<double>(4, 4, 8, 8)); // the current frame
    // Both message counts below are exact, so anything queued during the setup has to go first.
    bus->RemoveMessage(-1, 1);

    Panel().ApplyLivePreviewOtherImage(false, true);
    EXPECT_EQ(bus->GetMsgQCount(), 1);
    EXPECT_EQ(bus->GetNextMessage(), kMsgLivePreview);
    EXPECT_EQ(frames_[1]->GetSelectInfo(), TRect<double>(2, 3, 12, 15));
    EXPECT_EQ(frames_[0]->GetSelectInfo(), TRect<double>(1, 1, 9, 9)) << "the current frame";

    // Forced, every other frame renders: frames 2, 3 and 4.
    bus->RemoveMessage(-1, 1);
    // The first call brought frame 2's selection level with its view, so these three messages come
    // from the force flag, not from a changed crop.
    Panel().ApplyLivePreviewOtherImage(true, true);
    EXPECT_EQ(bus->GetMsgQCount(), 3);
}

} // namespace
