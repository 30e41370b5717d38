// A user's double click on a film thumbnail of the scanning window, played through XTest on an
// X display (Xvfb): the first click moves the focus to the frame, the second enlarges it in a
// page of its own. The clicks count as one double click by the times the server gave them,
// though the first one's focus change takes a second. The picture goes to screens/.
#include "ThumbnailPageOnDisplayFixture.h"

#include "toolbox/Clock.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/thumbnails/CThumbnailListView.h"

#include <string>

namespace {
namespace thumbnail_double_click_on_display_test {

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

// The advanced page's Input fields speak of the frame the user focused or enlarged, not of the
// strip: the fixture's frames are 60 x 40 pixels, at 75 dpi (the window's preview resolution)
// by hand 0.8 x 0.533 in, at 150 dpi 1.016 x 0.677 cm.
class ThumbnailFieldsOnDisplayTest : public fv::test::ThumbnailPageOnDisplayFixture {
protected:
    double Field(PaneIDT id) {
        LPane* pane = window_->FindPaneByID(id);
        if (!pane)
            return -1.0;
        Str255 text{0};
        pane->GetDescriptor(text);
        const std::string s(reinterpret_cast<const char*>(text + 1), text[0]);
        return s.empty() ? -1.0 : std::stod(s);
    }
    // With the page's units (0 inches, 1 centimetres), that unit's length of an inch and the
    // frames' resolution.
    void ExpectTheFramesSize(uint32_t units, double perInch, int16_t resolution) {
        CCapMgr::SetCapValue(0x8023, units, TWTY_UINT16);
        HandOver(4, resolution);
        window_->CalcFrameRect(true);
        // The end of the run focuses the first frame, as the window does.
        CThumbnailListView::SetFocus(1, true);
        window_->UpdatePort();
        display_.Presenter().Sync();
        RunQueued();
        const double wantW = 60.0 / resolution * perInch, wantH = 40.0 / resolution * perInch;
        const double within = 0.006 * perInch;
        EXPECT_NEAR(Field(CAdvMain::kInputWidthField), wantW, within) << "after the run";
        EXPECT_NEAR(Field(CAdvMain::kInputHeightField), wantH, within) << "after the run";
        SThumbnail second;
        ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(2, second));
        ASSERT_NE(second.view, nullptr);
        Rect port{};
        second.view->CalcPortFrameRect(port);
        const short h = short((port.left + port.right) / 2);
        const short v = short((port.top + port.bottom) / 2);

        // One click: the second frame takes the focus.
        display_.Click(window_->GetMacWindow(), h, v);
        RunUntil([] { return CThumbnailListView::GetFocus() == 2; });
        RunQueued();
        EXPECT_NEAR(Field(CAdvMain::kInputWidthField), wantW, within) << "focused frame";
        EXPECT_NEAR(Field(CAdvMain::kInputHeightField), wantH, within) << "focused frame";

        // Two clicks on its outline: the frame alone, enlarged.
        CThumbnailListView* page = CThumbnailListView::GetCurrentListView();
        ASSERT_NE(page, nullptr);
        Rect pageRect{};
        page->CalcPortFrameRect(pageRect);
        const short outline = short((pageRect.top + second.frame.top + port.top) / 2);
        display_.Click(window_->GetMacWindow(), h, outline);
        display_.Click(window_->GetMacWindow(), h, outline);
        RunUntil([this] { return window_->IsZoomInMode(); });
        ASSERT_TRUE(window_->IsZoomInMode());
        RunQueued();
        EXPECT_NEAR(Field(CAdvMain::kInputWidthField), wantW, within) << "enlarged frame";
        EXPECT_NEAR(Field(CAdvMain::kInputHeightField), wantH, within) << "enlarged frame";
    }
};

TEST_F(ThumbnailFieldsOnDisplayTest, InInchesTheInputFieldsShowTheFocusedAndTheEnlargedFrame) {
    ExpectTheFramesSize(0, 1.0, 75);
    Picture(window_, "main-thumbnail-enlarged-fields");
}

TEST_F(ThumbnailFieldsOnDisplayTest, InCentimetresAtAFinerResolutionTheFieldsShowTheFrame) {
    ExpectTheFramesSize(1, 2.54, 150);
}

} // namespace thumbnail_double_click_on_display_test
} // namespace
