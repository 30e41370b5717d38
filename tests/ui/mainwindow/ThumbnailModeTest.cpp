// The scanning window's thumbnail mode without a display: the thumbnails a run hands over laid
// out in pages and tabs, the grid by frame count, the frame enlarged before a thumbnail is
// made, and the progress of the run.
#include "ui/framework/DialogFixture.h"

#include "classlib/LAttachment.h"
#include "classlib/LMultiPanelView.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "film/CFImage.h"
#include "film/CThumbnailThread.h"
#include "platform/twain/TWAIN.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/UIGuards.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/thumbnails/CThumbnailListView.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowClasses.h"
#include "ui/main/window/ProcessingProgress.h"
#include "ui/main/window/SMultiCropCommand.h"
#include "ui/main/window/ThumbnailMaths.h"
#include "ui/simple/CImageValue.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
namespace thumbnail_mode_test {

using fv::test::DialogFixture;

// Takes the multi-crop command off the controller and keeps the film frames it carried.
class FilmScanCatcher : public LAttachment {
public:
    FilmScanCatcher() : LAttachment(kCmdMultiCrop, false) {}
    std::vector<CImage*> images;
    CImage* preview = nullptr;
    int commands = 0;

protected:
    void ExecuteSelf(MessageT, void* param) override {
        ++commands;
        if (const auto* record =
                TakeMultiCropRecord<SThumbnailScanParam>(param, kMultiCropFromFilm)) {
            for (const SThumbnailScanFrame& frame : *record->frames)
                images.push_back(frame.image);
            preview = record->preview;
        }
    }
};

class ThumbnailModeTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        fv::mainwindow::RegisterClasses();
        Iop().RegisterIcons();
        if (CImage::GetCacheFolder().empty()) {
            int32_t dirID = 0;
            ASSERT_EQ(noErr, fv::files::DirIDForPath(cache_.path(), dirID));
            CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
            ownCache_ = true;
        }
        sender_ = std::make_unique<CMessageSender>();
        window_ = dynamic_cast<CFarvellaUI*>(LWindow::CreateWindow(CFarvellaUI::kLayoutID, &Iop()));
        ASSERT_NE(window_, nullptr);
        window_->Show();
        window_->Select();
        Iop().SetState(kProgramState_UIOpen);
        sender_->RemoveMessage(-1, 1);
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, TWTY_UINT16);
        CCapMgr::SetCapValue(0x806D, 1, TWTY_UINT32);
    }
    void TearDown() override {
        CCapMgr::SetCapValue(0x806D, 0, TWTY_UINT32);
        sender_.reset();
        DialogFixture::TearDown();
        if (ownCache_)
            CImage::ReleaseImageCache();
    }

    // The run's messages as the worker broadcasts them: the count, then per frame its
    // rectangle and its thumbnail, a film frame 60 pixels wide and 40 high.
    void HandOver(uint32_t frames) {
        window_->ListenToMessage(CThumbnailThread::kMsgCount, &frames);
        for (uint32_t i = 1; i <= frames; ++i) {
            auto* image =
                new CFImage(true, Rect{0, 0, 40, 60}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
            SThumbnailRecord record{int32_t(i), frames, image, 1};
            window_->ListenToMessage(CThumbnailThread::kMsgThumbnail, &record);
        }
    }
    std::string TabTitle(CFVTabsControl* tabs, SInt16 tab) const {
        ControlTabInfoRec info{};
        tabs->GetDataTag(tab, 'tabi', sizeof info, &info);
        return std::string(reinterpret_cast<const char*>(info.name + 1), info.name[0]);
    }

    fv::test::TempDir cache_;
    bool ownCache_ = false;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;
};

// Twelve frames fill one page of 4 x 3 in the image area; the thirteenth makes the tab panel,
// moves the first page into tab 1 ("1 - 12") and starts tab 2 with thumbnail 13.
TEST_F(ThumbnailModeTest, ThirteenthThumbnailMakesTheTabs) {
    HandOver(12);
    EXPECT_EQ(CFarvellaUI::GetThumbnailMaximum(), 12);
    EXPECT_EQ(window_->GetImageCount(), 12);
    CThumbnailListView* first = CThumbnailListView::GetCurrentListView();
    ASSERT_NE(first, nullptr);
    uint32_t rows = 0, columns = 0;
    first->GetDimension(rows, columns);
    EXPECT_EQ(rows, 4u);
    EXPECT_EQ(columns, 3u);
    EXPECT_EQ(window_->FindPaneByID('TnTb'), nullptr);
    EXPECT_EQ(first->GetSuperView(), window_->FindPaneByID('Imge'));
    window_->DeleteThumbnailPanes();

    HandOver(13);
    auto* tabs = dynamic_cast<CFVTabsControl*>(window_->FindPaneByID('TnTb'));
    ASSERT_NE(tabs, nullptr);
    auto* panels = dynamic_cast<LMultiPanelView*>(window_->FindPaneByID('TnMP'));
    ASSERT_NE(panels, nullptr);
    EXPECT_EQ(tabs->GetMaxValue(), 2);
    EXPECT_EQ(panels->GetPanelCount(), 2);
    EXPECT_EQ(TabTitle(tabs, 1), "1 - 12");
    EXPECT_EQ(TabTitle(tabs, 2), "13 - 13");
    SThumbnail t;
    CThumbnailListView* page = nullptr;
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(13, t, &page));
    EXPECT_EQ(t.number, 13);
    EXPECT_EQ(page, panels->GetPanel(2));
    EXPECT_EQ(page->GetThumbnailCount(), 1u);
    EXPECT_EQ(window_->GetImageCount(), 13);
    EXPECT_EQ(window_->GetIndImage(13), t.image);
}

// The page's grid by the number of frames found.
TEST_F(ThumbnailModeTest, GridByFrameCount) {
    struct Case {
        uint32_t frames, rows, columns;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{2, 2, 2}, Case{4, 2, 2}, Case{5, 3, 2}, Case{6, 3, 2},
                          Case{7, 4, 3}}) {
        window_->DeleteThumbnailPanes();
        HandOver(c.frames);
        CThumbnailListView* page = CThumbnailListView::GetCurrentListView();
        ASSERT_NE(page, nullptr) << c.frames;
        uint32_t rows = 0, columns = 0;
        page->GetDimension(rows, columns);
        EXPECT_EQ(rows, c.rows) << c.frames;
        EXPECT_EQ(columns, c.columns) << c.frames;
    }
    const fv::mainwindow::SThumbnailGrid none = fv::mainwindow::ThumbnailGrid(0);
    EXPECT_EQ(none.rows, 4u);
    EXPECT_EQ(none.columns, 3u);
}

// A found frame of 200 x 100 becomes 210 x 105 about its centre with the larger crop, 190 x
// 95 with the smaller, stays with the exact one; near the area's edge the enlarged frame is
// moved inside and cut.
TEST_F(ThumbnailModeTest, FoundFrameEnlargedBeforeItsThumbnail) {
    // Rectangles are top, left, bottom, right.
    const Rect wide{0, 0, 400, 600};
    const Rect frame{50, 100, 150, 300};
    struct Case {
        uint32_t setting;
        Rect in, area, out;
    };
    for (const Case& c : {Case{0, frame, wide, {48, 95, 153, 305}}, Case{1, frame, wide, frame},
                          Case{2, frame, wide, {52, 105, 147, 295}},
                          Case{0, {0, 0, 100, 200}, {0, 0, 300, 205}, {0, 0, 105, 205}}}) {
        const Rect r = fv::mainwindow::ThumbnailFrame(c.in, c.setting, c.area);
        EXPECT_EQ(r.left, c.out.left) << c.setting;
        EXPECT_EQ(r.top, c.out.top) << c.setting;
        EXPECT_EQ(r.right, c.out.right) << c.setting;
        EXPECT_EQ(r.bottom, c.out.bottom) << c.setting;
    }
}

// Thumbnail 2 of 4 half processed is 25 + 25 x 1 / 2 = 37 %; the last thumbnail's end is 100 %.
TEST_F(ThumbnailModeTest, RunProgressInQuartersForFourFrames) {
    ASSERT_NE(window_->CreateProgressWindow(0, 1), nullptr);
    ASSERT_NE(window_->SetThumbnailProgress(nullptr), nullptr);
    LWindow* dialog = LWindow::FindWindowByID(kPreviewProgressWindowID);
    ASSERT_NE(dialog, nullptr);
    LPane* bar = dialog->FindPaneByID('pPrg');
    ASSERT_NE(bar, nullptr);
    SProcessingSteps steps;
    steps.current = 2;
    steps.count = 4;
    window_->ThumbnailIPCallback(40, 80, &steps);
    EXPECT_EQ(bar->GetValue(), 37);
    window_->ThumbnailIPCallback(80, 80, &steps);
    EXPECT_EQ(bar->GetValue(), 50);
    EXPECT_EQ(steps.current, 3);
    steps.current = 4;
    window_->ThumbnailIPCallback(80, 80, &steps);
    EXPECT_EQ(bar->GetValue(), 100);
}

// Checks made on the thumbnails, and the one being edited checked by the bus message.
TEST_F(ThumbnailModeTest, FocusedThumbnailCheckedWhenEdited) {
    HandOver(4);
    CThumbnailListView::SetFocus(3, true);
    EXPECT_EQ(window_->GetImageView(0), window_->GetIndImageView(3));
    EXPECT_EQ(window_->GetImage(0), window_->GetIndImage(3));
    EXPECT_NE(window_->GetImage(0), window_->GetImage(1));
    window_->ForceThumbnailCheck();
    EXPECT_EQ(CThumbnailListView::GetThumbnailCheckState(), 1u << 2);
}

// The last preview written in thumbnail mode holds the whole holder and every frame: read
// back, the thumbnails return with their checks and focus.
TEST_F(ThumbnailModeTest, SavedPreviewBringsTheThumbnailsBack) {
    auto* holder =
        new CFImage(true, Rect{0, 0, 120, 200}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
    window_->ShowStoredPreview(holder, TRect<double>(0, 0, 200, 120), 75);
    HandOver(3);
    CThumbnailListView::SetSelect(2, true);
    CThumbnailListView::SetSelect(3, true);
    CThumbnailListView::SetFocus(3, true);
    window_->SavePreviewImage(false);
    ASSERT_TRUE(window_->PreviewImageFileExists(false));
    window_->DeleteThumbnailPanes();
    CFarvellaUI::SetThumbnailMaximum(1);
    ASSERT_EQ(window_->GetImageCount(), 0);

    window_->LoadPreviewImage(false);
    ASSERT_EQ(window_->GetImageCount(), 3);
    EXPECT_EQ(CFarvellaUI::GetThumbnailMaximum(), 3);
    EXPECT_EQ(CThumbnailListView::GetThumbnailCheckState(), (1u << 1) | (1u << 2));
    EXPECT_EQ(CThumbnailListView::GetFocus(), 3);
    CImage* whole = window_->GetImage(1);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetWidth(), 200);
    EXPECT_EQ(whole->GetHeight(), 120);
    for (long n = 1; n <= 3; ++n) {
        CImage* frame = window_->GetIndImage(n);
        ASSERT_NE(frame, nullptr) << n;
        EXPECT_EQ(frame->GetWidth(), 60) << n;
        EXPECT_EQ(frame->GetHeight(), 40) << n;
    }
}

// Scan with no frame checked says so and scans nothing; with frames 1 and 3 checked exactly
// those two go to the film controller, in order, with the preview they were cut from.
TEST_F(ThumbnailModeTest, ScanHandsTheCheckedFramesToTheFilmController) {
    fv::messages::SetAlertsDisplayed(false);
    auto* holder =
        new CFImage(true, Rect{0, 0, 120, 200}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
    window_->ShowStoredPreview(holder, TRect<double>(0, 0, 200, 120), 75);
    HandOver(3);
    auto* catcher = new FilmScanCatcher;
    Iop().AddAttachment(catcher, nullptr, true);
    fv::messages::ResetLastShownCode();
    window_->OnScan();
    EXPECT_EQ(fv::messages::LastShownCode(), -20036);
    EXPECT_EQ(catcher->commands, 0);

    CThumbnailListView::SetSelect(1, true);
    CThumbnailListView::SetSelect(3, true);
    window_->OnScan();
    ASSERT_EQ(catcher->commands, 1);
    ASSERT_EQ(catcher->images.size(), 2u);
    EXPECT_EQ(catcher->images[0], window_->GetIndImage(1));
    EXPECT_EQ(catcher->images[1], window_->GetIndImage(3));
    EXPECT_EQ(catcher->preview, holder);
    Iop().RemoveAttachment(catcher);
    delete catcher;
    fv::messages::SetAlertsDisplayed(std::nullopt);
}

} // namespace thumbnail_mode_test
} // namespace

namespace {
namespace thumbnail_mode_test {

TRect<double> CropOf(const CImageView* view) {
    TRect<double> crop;
    view->GetCropRect(crop);
    return crop;
}

// In thumbnail mode the mirror and negative tools act on the focused frame alone: its image and
// view are mirrored (a quarter turn of 90 degrees becoming one of 270, and back) or inverted,
// the other frames stay as they were, and so do the window's own turn, mirror and inversion
// (its capabilities), which a frame's scan does not take.
TEST_F(ThumbnailModeTest, MirrorAndNegativeToolsChangeOnlyTheFocusedFrame) {
    HandOver(4);
    CThumbnailListView::SetSelect(1, false);
    CThumbnailListView::SetFocus(3, true);
    SThumbnail second, third;
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(2, second));
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(3, third));
    ASSERT_NE(third.view, nullptr);
    ASSERT_EQ(third.image->RotateImage(1, false), noErr);
    CCapMgr::SetCapValue(ICAP_ORIENTATION, 2, TWTY_UINT16);
    CCapMgr::SetCapValue(0x8002, 0, TWTY_BOOL);
    CCapMgr::SetCapValue(0x8014, 1, TWTY_BOOL);
    auto windowUnchanged = [] {
        EXPECT_EQ(CCapMgr::GetCapValue(ICAP_ORIENTATION, TWTY_UINT32), 2u);
        EXPECT_EQ(CCapMgr::GetCapValue(0x8002, TWTY_UINT32), 0u);
        EXPECT_EQ(CCapMgr::GetCapValue(0x8014, TWTY_UINT32), 1u);
    };

    window_->OnMirrorTool();
    EXPECT_TRUE(third.image->GetMirror());
    EXPECT_EQ(third.image->GetRotate(), 3u);
    EXPECT_EQ(third.view->GetMirror(), 1);
    EXPECT_EQ(third.view->GetRotate(), 3);
    EXPECT_FALSE(second.image->GetMirror());
    windowUnchanged();

    window_->OnNegaPosiTool();
    EXPECT_TRUE(third.image->GetNegaPosi());
    EXPECT_FALSE(second.image->GetNegaPosi());
    windowUnchanged();

    window_->OnMirrorTool();
    EXPECT_FALSE(third.image->GetMirror());
    EXPECT_EQ(third.image->GetRotate(), 1u);
    EXPECT_EQ(third.view->GetMirror(), 0);
    windowUnchanged();
}

// A double click on a thumbnail enlarges its frame in a one-frame page of its own, with the
// frame's crop, kept proportions, mirror and turn, and checks it; the next brings the pages
// back and hands the enlarged frame's crop and check to its thumbnail. A strip of one frame is
// never enlarged.
TEST_F(ThumbnailModeTest, DoubleClickEnlargesTheFocusedFrameAndBringsItBack) {
    HandOver(4);
    CThumbnailListView::SetSelect(1, false);
    CThumbnailListView::SetFocus(3, true);
    SThumbnail third;
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(3, third));
    ASSERT_NE(third.view, nullptr);
    // The frame is 60 across and 40 down; the crop is neither centred nor square.
    const TRect<double> crop(5, 4, 45, 30);
    third.view->SetCropRect(crop, false);
    third.view->SetDimensionsRatio(2, 3);
    {
        // As the rotate and mirror tools leave a thumbnail and its view.
        third.image->RotateImage(2, false);
        StStopBroadcaster quiet(third.view);
        third.view->SetMirror(1);
        third.view->SetRotate(2);
    }
    CThumbnailListView* page = CThumbnailListView::GetCurrentListView();
    ASSERT_NE(page, nullptr);

    window_->ListenToMessage(CThumbnailListView::msg_DoubleClick, &third);
    ASSERT_TRUE(window_->IsZoomInMode());
    CThumbnailListView* big = window_->GetZoomListView();
    ASSERT_NE(big, nullptr);
    uint32_t rows = 0, columns = 0;
    big->GetDimension(rows, columns);
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(columns, 1u);
    SThumbnail enlarged;
    ASSERT_TRUE(big->GetThumbnailInfo(1, enlarged));
    ASSERT_NE(enlarged.view, nullptr);
    EXPECT_EQ(enlarged.number, 3);
    EXPECT_EQ(enlarged.image, third.image);
    EXPECT_EQ(CropOf(enlarged.view), crop);
    double sideways = 0, upright = 0;
    enlarged.view->GetDimensionsRatio(sideways, upright);
    EXPECT_EQ(sideways, 2);
    EXPECT_EQ(upright, 3);
    EXPECT_EQ(enlarged.view->GetMirror(), 1);
    EXPECT_EQ(enlarged.view->GetRotate(), 2);
    EXPECT_TRUE(big->GetCheck(1)) << "an enlarged frame is checked";
    EXPECT_FALSE(page->IsVisible());
    EXPECT_TRUE(big->IsVisible());
    EXPECT_EQ(window_->GetImageView(0), enlarged.view);
    // The one-frame page fills the image area.
    SDimension16 area{}, shown{};
    window_->FindPaneByID('Imge')->GetFrameSize(area);
    big->GetFrameSize(shown);
    EXPECT_EQ(shown.width, area.width);
    EXPECT_EQ(shown.height, area.height);

    // Edited while enlarged: a new crop; then back to the pages.
    const TRect<double> edited(12, 6, 52, 36);
    enlarged.view->SetCropRect(edited, false);
    window_->ListenToMessage(CThumbnailListView::msg_DoubleClick, &enlarged);
    EXPECT_FALSE(window_->IsZoomInMode());
    EXPECT_EQ(window_->GetZoomListView(), nullptr);
    EXPECT_TRUE(page->IsVisible());
    EXPECT_EQ(CropOf(third.view), edited);
    EXPECT_EQ(third.view->GetMirror(), 1);
    EXPECT_EQ(third.view->GetRotate(), 2);
    EXPECT_EQ(CThumbnailListView::GetThumbnailCheckState(), 1u << 2);
    EXPECT_EQ(window_->GetImageView(0), third.view);

    window_->DeleteThumbnailPanes();
    HandOver(1);
    SThumbnail only;
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(1, only));
    window_->ListenToMessage(CThumbnailListView::msg_DoubleClick, &only);
    EXPECT_FALSE(window_->IsZoomInMode());
    EXPECT_EQ(window_->GetZoomListView(), nullptr);
}

// Scan while one frame is enlarged: its check and crop are its thumbnail's, and every frame's
// selection and output size follow its crop: a crop of 30 x 20 pixels of the 75 dpi thumbnail
// is 120 x 80 pixels at 300 dpi.
TEST_F(ThumbnailModeTest, ScanWhileEnlargedTakesTheEnlargedFramesCheckAndCrop) {
    fv::messages::SetAlertsDisplayed(false);
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, 300, TWTY_UINT16);
    CCapMgr::SetCapValue(ICAP_YRESOLUTION, 300, TWTY_UINT16);
    auto* holder =
        new CFImage(true, Rect{0, 0, 120, 200}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
    window_->ShowStoredPreview(holder, TRect<double>(0, 0, 200, 120), 75);
    HandOver(3);
    CThumbnailListView::SetSelect(1, true);
    CThumbnailListView::SetSelect(2, false);
    CThumbnailListView::SetFocus(2, true);
    SThumbnail second;
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(2, second));
    window_->ListenToMessage(CThumbnailListView::msg_DoubleClick, &second);
    ASSERT_TRUE(window_->IsZoomInMode());
    SThumbnail enlarged;
    ASSERT_TRUE(window_->GetZoomListView()->GetThumbnailInfo(1, enlarged));
    const TRect<double> crop(10, 8, 40, 28);
    enlarged.view->SetCropRect(crop, false);

    auto* catcher = new FilmScanCatcher;
    Iop().AddAttachment(catcher, nullptr, true);
    window_->OnScan();
    ASSERT_EQ(catcher->commands, 1);
    ASSERT_EQ(catcher->images.size(), 2u);
    EXPECT_EQ(catcher->images[0], window_->GetIndImage(1));
    EXPECT_EQ(catcher->images[1], window_->GetIndImage(2));
    EXPECT_EQ(CropOf(second.view), crop);
    EXPECT_EQ(window_->GetIndImage(2)->GetSelectInfo(), crop);
    EXPECT_TRUE(window_->GetIndImage(1)->GetSelectInfo().IsEmpty());
    CImageValue w, h;
    ASSERT_TRUE(CThumbnailListView::GetImageValue(w, h, 2));
    EXPECT_NEAR(w.GetPx(0, false), 120, 0.5);
    EXPECT_NEAR(h.GetPx(0, false), 80, 0.5);
    Iop().RemoveAttachment(catcher);
    delete catcher;
    fv::messages::SetAlertsDisplayed(std::nullopt);
}

} // namespace thumbnail_mode_test
} // namespace

namespace {
namespace thumbnail_mode_test {

// The pages lie inside the preview frame in both modes: the window's buttons stand below the
// frame, so the advanced mode takes nothing off the frame's top for them.
TEST_F(ThumbnailModeTest, PagesLieInsideThePreviewFrameInBothModes) {
    HandOver(4);
    for (const bool advanced : {false, true}) {
        SCOPED_TRACE(advanced ? "advanced" : "simple");
        if (advanced)
            window_->AdvancedMode();
        ASSERT_EQ(window_->IsAdvancedMode(), advanced);
        window_->CalcFrameRect(false);
        Rect frame{}, area{};
        window_->FindPaneByID('PFrm')->CalcPortFrameRect(frame);
        window_->FindPaneByID('Imge')->CalcPortFrameRect(area);
        EXPECT_GE(area.top, frame.top);
        EXPECT_GE(area.left, frame.left);
        EXPECT_LE(area.bottom, frame.bottom);
        EXPECT_LE(area.right, frame.right);
        // Most of the frame's height is the pages'.
        EXPECT_GT(area.bottom - area.top, (frame.bottom - frame.top) / 2);
    }
}

} // namespace thumbnail_mode_test
} // namespace
namespace {
namespace thumbnail_mode_test {

// While one frame is enlarged, each frame's output size is its own frame's: a frame without a
// crop gives its whole 60 x 40 pixels at 75 dpi, 240 x 160 at 300 dpi, never the 200 x 120
// holder around it (800 x 480); a crop gives its own size times 300 / 75.
TEST_F(ThumbnailModeTest, FramesKeepTheirOwnOutputSizeWhileOneIsEnlarged) {
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, 300, TWTY_UINT16);
    CCapMgr::SetCapValue(ICAP_YRESOLUTION, 300, TWTY_UINT16);
    auto* holder =
        new CFImage(true, Rect{0, 0, 120, 200}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
    window_->ShowStoredPreview(holder, TRect<double>(0, 0, 200, 120), 75);
    HandOver(3);
    CThumbnailListView::SetFocus(2, true);
    SThumbnail second;
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(2, second));
    window_->ListenToMessage(CThumbnailListView::msg_DoubleClick, &second);
    ASSERT_TRUE(window_->IsZoomInMode());
    SThumbnail enlarged;
    ASSERT_TRUE(window_->GetZoomListView()->GetThumbnailInfo(1, enlarged));

    // The enlarged frame itself, asked with its own view and no crop.
    CAdvMain* adv = window_->GetAdvMain();
    ASSERT_NE(adv, nullptr);
    CImageValue w, h;
    adv->CalcCropSize(0.0, 0.0, &w, &h, enlarged.view);
    EXPECT_NEAR(w.GetPx(0, false), 240, 0.5);
    EXPECT_NEAR(h.GetPx(0, false), 160, 0.5);
    EXPECT_NEAR(w.GetIn(2, false), 0.8, 0.005);
    EXPECT_NEAR(h.GetIn(2, false), 0.53, 0.005);

    struct Case {
        int32_t frame;
        TRect<double> crop; // in the frame's 75 dpi pixels, empty for none
        double width, height;
    };
    const Case cases[] = {
        {1, TRect<double>(), 240, 160},
        {2, TRect<double>(), 240, 160},
        {3, TRect<double>(4, 2, 24, 38), 80, 144},
    };
    for (const Case& c : cases) {
        SThumbnail thumb;
        ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(c.frame, thumb));
        thumb.view->SetCropRect(c.crop, false);
    }
    SThumbnail scratch;
    window_->SetAllImageValue(TRect<double>(), scratch);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        ASSERT_TRUE(CThumbnailListView::GetImageValue(w, h, c.frame));
        EXPECT_NEAR(w.GetPx(0, false), c.width, 0.5);
        EXPECT_NEAR(h.GetPx(0, false), c.height, 0.5);
    }
}

} // namespace thumbnail_mode_test
} // namespace
