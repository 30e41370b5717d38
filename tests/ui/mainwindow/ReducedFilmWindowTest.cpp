// The reduced film window, headless: it previews the holder on its first idle, the frame search
// (standing in for the real one) finds three frames of a negative strip, their thumbnails come
// in, the first is checked and focused, and the scan sends the checked frames to the controller.
// The adapter is 2 x 4.4 inches; previews are at 150 dpi, so the preview is 300 x 660 pixels.
#include "core/twain/PrivateCaps.h"
#include "toolbox/MacErrors.h"
#include "ui/framework/DialogFixture.h"

#include "classlib/LCommander.h"
#include "core/controller/CIopCaps.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "film/CFImage.h"
#include "film/CThumbnailThread.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "support/OnDisplay.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CPreProgDialog.h"
#include "ui/main/reduced/CFarvellaUIOff.h"
#include "ui/main/reduced/ReducedWindowGeometry.h"
#include "ui/main/thumbnails/CThumbnailListView.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowClasses.h"
#include "ui/main/window/SMultiCropCommand.h"
#include "Screens.h"

#include <map>
#include <memory>
#include <vector>

namespace {
namespace reduced_film_window_test {

using fv::test::DialogFixture;

class FilmScanner : public fv::test::StandInScanner {
public:
    void GetFilmScanArea(unsigned long* resolution, TRect<uint32_t>* area) override {
        *resolution = 2400;
        *area = TRect<uint32_t>(9000, 3000, 9000 + 4800, 3000 + 10560);
    }
    void GetPreScanDPI(unsigned long& r, signed char, unsigned char) override { r = 150; }
};

// Three frames down the strip, each 240 x 160 preview pixels.
class ThreeFrames : public CThumbnailThread {
public:
    ThreeFrames() : CThumbnailThread(5, 0x20000) {}
    short ExecuteCAPS(CAPS2_IMAGE_INFO&, unsigned char*, CAPS2_SEARCH_RESULT& result) override {
        result.count = sCount;
        for (uint16_t i = 0; i < sCount; ++i) {
            CAPS2_FRAME_INFO& f = result.frame[i];
            f.number = uint16_t(i + 1);
            f.areaLeft = 30;
            f.areaTop = uint16_t(20 + 200 * i);
            f.areaWidth = 240;
            f.areaHeight = 160;
            f.filmFormat = 0;
            f.filmType = 0x100;
        }
        return 0;
    }
    static inline uint16_t sCount = 3;
};

// The controller makes film previews, as the film controller does.
class FilmIop : public fv::test::StandInIop {
public:
    CImage* CreateNewImage(const Rect& bounds, long resolution, long rotation) override {
        return new CFImage(true, bounds, resolution, 8, 3, rotation, kImageClassFilm, 0, 0, 0, 0);
    }
};

CThumbnailThread* MakeThreeFrames() {
    return new ThreeFrames;
}

// The controller's place in the commander chain: it keeps what 'MlCp' brought.
class ScanTaker : public LCommander {
public:
    Boolean ObeyCommand(CommandT command, void* param) override {
        commands.push_back(command);
        if (const auto* record = TakeMultiCropRecord<SMultiCropReduced>(param, kMultiCropFromReduced))
            for (ArrayIndexT n = 1; record->frames && n <= ArrayIndexT(record->frames->GetCount()); ++n)
                frames.push_back((*record->frames)[n]);
        return true;
    }
    std::vector<CommandT> commands;
    std::vector<SMultiCropFrame> frames;
};

class ReducedFilmWindowTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        fv::messages::SetAlertsDisplayed(false);
        int32_t dirID = 0;
        ASSERT_EQ(noErr, fv::files::DirIDForPath(cache_.path(), dirID));
        CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
        fv::mainwindow::RegisterClasses();
        iop_ = new FilmIop;
        Iop().SetScannerForTest(&device_);
        sender_ = std::make_unique<CMessageSender>();
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, 1, TWTY_UINT16);
        CCapMgr::SetCapValue(kCapColorMode, 3, TWTY_UINT16);
        CFarvellaUIOff::SetThumbnailThreadMaker(&MakeThreeFrames);
        window_ = dynamic_cast<CFarvellaUIOff*>(LWindow::CreateWindow(CFarvellaUIOff::kLayoutID, &taker_));
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        if (window_)
            window_->DoClose();
        window_ = nullptr;
        CFarvellaUIOff::SetThumbnailThreadMaker(nullptr);
        ThreeFrames::sCount = 3;
        sender_.reset();
        Iop().SetScannerForTest(&Iop().scanner);
        CImage::ReleaseImageCache();
        fv::messages::SetAlertsDisplayed(std::nullopt);
        DialogFixture::TearDown();
    }
    void Idle() { window_->SpendTime(EventRecord{}); }
    // What the device read: a mid-grey film.
    void DeliverRows() {
        CImage* preview = window_->GetPreviewImage();
        ASSERT_NE(preview, nullptr);
        const auto rows = uint32_t(preview->GetHeight());
        std::vector<uint8_t> px(size_t(preview->GetRowBytes()) * rows, 0x60);
        ASSERT_EQ(noErr, preview->SetRawData(0, rows, px.data()));
        device_.SetPreviewLineCount(long(rows));
    }
    // The first idle previews; all rows arrive; the run makes the thumbnails.
    void RunToThumbnails() {
        Idle();
        DeliverRows();
        for (int i = 0; i < 50 && (i == 0 || window_->GetPreviewFlags() != 0); ++i)
            Idle();
    }

    fv::test::TempDir cache_;
    FilmScanner device_;
    ScanTaker taker_;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUIOff* window_ = nullptr;
};

TEST_F(ReducedFilmWindowTest, PreviewsUnseenThenShowsTheFramesWithTheFirstCheckedAndFocused) {
    EXPECT_FALSE(window_->IsVisible()) << "hidden until the thumbnails come";
    EXPECT_EQ(CCapMgr::GetCapValue(kCapThumbnailView, TWTY_UINT32), 1u);
    EXPECT_EQ(window_->GetPreviewDPI(), 150u);
    // 4800 x 10560 at 2400 dpi is 300 x 660 at 150, from the corner.
    const TRect<uint32_t> area = window_->GetPreviewArea();
    EXPECT_EQ(area.left, 0u);
    EXPECT_EQ(area.top, 0u);
    EXPECT_EQ(area.right, 300u);
    EXPECT_EQ(area.bottom, 660u);

    Idle();
    EXPECT_EQ(window_->GetPreviewFlags(), 0x1u);
    EXPECT_NE(LWindow::FindWindowByID(kPreviewProgressWindowID), nullptr);
    EXPECT_FALSE(window_->IsVisible());
    ASSERT_NE(window_->GetPreviewImage(), nullptr);
    EXPECT_EQ(window_->GetPreviewImage()->GetWidth(), 300);
    EXPECT_EQ(window_->GetPreviewImage()->GetHeight(), 660);

    DeliverRows();
    Idle();
    EXPECT_EQ(window_->GetPreviewFlags(), 0x3u) << "the run follows the preview";
    EXPECT_TRUE(window_->IsVisible());
    for (int i = 0; i < 50 && window_->GetPreviewFlags() != 0; ++i)
        Idle();
    EXPECT_EQ(window_->GetPreviewFlags(), 0u);
    ASSERT_EQ(CThumbnailListView::GetImageCount(), 3u);
    EXPECT_TRUE(CThumbnailListView::IsSelect(1));
    EXPECT_FALSE(CThumbnailListView::IsSelect(2));
    EXPECT_FALSE(CThumbnailListView::IsSelect(3));
    EXPECT_EQ(CThumbnailListView::GetFocus(), 1);
    EXPECT_EQ(LWindow::FindWindowByID(kPreviewProgressWindowID), nullptr);
    // Three frames make a 2 x 2 page, and no tabs.
    uint32_t rows = 0, columns = 0;
    CThumbnailListView::GetCurrentListView()->GetDimension(rows, columns);
    EXPECT_EQ(rows, 2u);
    EXPECT_EQ(columns, 2u);
    EXPECT_EQ(window_->FindPaneByID(kThumbnailTabs), nullptr);
    window_->UpdatePort();
    std::string why;
    EXPECT_TRUE(fv::screens::WritePng(std::string(FV_SCREENS_DIR) + "/reduced-film-window-headless.png",
                                      fv::screens::CaptureWindow(window_->GetMacWindow()), &why))
        << why;
}

TEST_F(ReducedFilmWindowTest, TheThirteenthFrameStartsASecondTab) {
    // A run reports at most twelve frames; more come from a longer holder. Each image is the
    // window's once added.
    CFarvellaUI::SetThumbnailMaximum(13);
    for (int i = 0; i < 13; ++i) {
        SThumbnail added{};
        ASSERT_TRUE(window_->AddThumbnailImage(
            new CFImage(true, Rect{0, 0, 40, 60}, 150, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0),
            added, false));
        EXPECT_EQ(added.number, i + 1);
    }
    CThumbnailListView::SetSelect(1, true);
    ASSERT_EQ(CThumbnailListView::GetImageCount(), 13u);
    auto* tabs = dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(kThumbnailTabs));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetMaxValue(), 2);
    auto title = [&](SInt16 tab) {
        ControlTabInfoRec info{};
        tabs->GetDataTag(tab, 'tabi', sizeof info, &info);
        return std::string(reinterpret_cast<const char*>(info.name + 1), info.name[0]);
    };
    EXPECT_EQ(title(1), "1 - 12");
    EXPECT_EQ(title(2), "13 - 13");
    // Seven or more frames make pages of 4 x 3.
    uint32_t rows = 0, columns = 0;
    CThumbnailListView::GetCurrentListView()->GetDimension(rows, columns);
    EXPECT_EQ(rows, 4u);
    EXPECT_EQ(columns, 3u);
    EXPECT_TRUE(CThumbnailListView::IsSelect(1));
    EXPECT_FALSE(CThumbnailListView::IsSelect(13));
    window_->Show();
    window_->UpdatePort();
    std::string why;
    EXPECT_TRUE(fv::screens::WritePng(std::string(FV_SCREENS_DIR) + "/reduced-film-window-tabs.png",
                                      fv::screens::CaptureWindow(window_->GetMacWindow()), &why))
        << why;
}

TEST_F(ReducedFilmWindowTest, ScanSendsTheCheckedFramesOrSaysNothingIsChecked) {
    RunToThumbnails();
    ASSERT_EQ(CThumbnailListView::GetImageCount(), 3u);
    SThumbnail second{}, third{};
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(2, second));
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(3, third));

    CThumbnailListView::SetSelect(1, false);
    fv::messages::ResetLastShownCode();
    window_->ListenToMessage(CFarvellaUIOff::kScanButton, nullptr);
    EXPECT_EQ(fv::messages::LastShownCode(), kNoFrameChecked);
    EXPECT_TRUE(taker_.commands.empty()) << "nothing is scanned";
    EXPECT_TRUE(window_->IsVisible());

    CThumbnailListView::SetSelect(3, true);
    CThumbnailListView::SetSelect(2, true);
    window_->ListenToMessage(CFarvellaUIOff::kScanButton, nullptr);
    ASSERT_EQ(taker_.frames.size(), 2u);
    EXPECT_EQ(taker_.frames[0].image, second.image) << "in number order";
    EXPECT_EQ(taker_.frames[1].image, third.image);
    EXPECT_FALSE(window_->IsVisible()) << "the scan runs with the window out of the way";
}

TEST_F(ReducedFilmWindowTest, ConfirmationsStopTheScanOnAnythingButYes) {
    // At 4800 dpi each 240 x 160 frame of the 150 dpi preview is 7680 x 5120 pixels.
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, 4800, TWTY_UINT32);
    ASSERT_EQ(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32), 4800u);
    RunToThumbnails();
    ASSERT_EQ(CThumbnailListView::GetImageCount(), 3u);
    CThumbnailListView::SetSelectAll(true);
    // 48-bit colour asks first; without a screen the answer is No.
    CCapMgr::SetCapValue(kCapColorMode, 5, TWTY_UINT16);
    window_->ListenToMessage(CFarvellaUIOff::kScanButton, nullptr);
    EXPECT_TRUE(taker_.commands.empty());
    EXPECT_TRUE(window_->IsVisible());

    // Silenced, it lets the scan go on; 7680 x 5120 pixels of 6 bytes are 225 MB: one
    // question for the whole scan.
    SetAlertCheck(0, CFarvellaUIOff::kConfirmDeepColour);
    window_->ListenToMessage(CFarvellaUIOff::kScanButton, nullptr);
    EXPECT_TRUE(taker_.commands.empty()) << "a large scan answered No";
    EXPECT_TRUE(window_->IsVisible()) << "the window comes back for another choice";

    SetAlertCheck(0, CFarvellaUIOff::kConfirmLargeImage);
    window_->ListenToMessage(CFarvellaUIOff::kScanButton, nullptr);
    ASSERT_EQ(taker_.frames.size(), 3u);
    EXPECT_DOUBLE_EQ(taker_.frames[0].width.Pixels(), 7680);
    EXPECT_DOUBLE_EQ(taker_.frames[0].height.Pixels(), 5120);
    SetAlertCheck(1, CFarvellaUIOff::kConfirmDeepColour);
    SetAlertCheck(1, CFarvellaUIOff::kConfirmLargeImage);
}

TEST_F(ReducedFilmWindowTest, ADoubleClickEnlargesTheFocusedFrameAndBackCopiesItsCheck) {
    RunToThumbnails();
    ASSERT_EQ(CThumbnailListView::GetImageCount(), 3u);
    CThumbnailListView::SetFocus(2, true);
    auto* all = dynamic_cast<LControl*>(window_->FindPaneByID(CFarvellaUIOff::kCheckAll));
    ASSERT_NE(all, nullptr);
    // A double click inside a frame's picture (it carries the point) belongs to the picture.
    Point inside{10, 10};
    window_->ListenToMessage(CFarvellaUIOff::kMsgDoubleClick, &inside);
    EXPECT_FALSE(window_->IsZoomed());

    window_->ListenToMessage(CFarvellaUIOff::kMsgDoubleClick, nullptr);
    ASSERT_TRUE(window_->IsZoomed());
    EXPECT_FALSE(all->IsEnabled());
    EXPECT_FALSE(CThumbnailListView::GetCurrentListView()->IsVisible());
    // The enlarged frame's box is checked there and carried back to frame 2.
    CThumbnailListView* big = nullptr;
    if (auto* area = dynamic_cast<LView*>(window_->FindPaneByID(kImageArea)))
        for (LPane* sub : area->GetSubPanes())
            if (auto* page = dynamic_cast<CThumbnailListView*>(sub); page && !page->IsBind())
                big = page;
    ASSERT_NE(big, nullptr);
    SThumbnail shown{};
    ASSERT_TRUE(big->GetThumbnailInfo(1, shown));
    EXPECT_EQ(shown.number, 2);
    big->SetCheck(1, true);
    window_->ListenToMessage(CFarvellaUIOff::kBackButton, nullptr);
    EXPECT_FALSE(window_->IsZoomed());
    EXPECT_TRUE(all->IsEnabled());
    EXPECT_TRUE(CThumbnailListView::IsSelect(2));
    EXPECT_TRUE(CThumbnailListView::GetCurrentListView()->IsVisible());
    EXPECT_TRUE(window_->IsVisible()) << "Back does not close the window";
}

TEST_F(ReducedFilmWindowTest, OneFrameHasOnePageAndNothingToEnlarge) {
    ThreeFrames::sCount = 1;
    RunToThumbnails();
    ASSERT_EQ(CThumbnailListView::GetImageCount(), 1u);
    uint32_t rows = 0, columns = 0;
    CThumbnailListView::GetCurrentListView()->GetDimension(rows, columns);
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(columns, 1u);
    EXPECT_TRUE(CThumbnailListView::IsSelect(1));
    window_->ListenToMessage(CFarvellaUIOff::kMsgDoubleClick, nullptr);
    EXPECT_FALSE(window_->IsZoomed());
    EXPECT_EQ(window_->FindPaneByID(kThumbnailTabs), nullptr);
}

TEST_F(ReducedFilmWindowTest, ReturnScansOnlyWhileTheScannerIsIdle) {
    RunToThumbnails();
    ASSERT_EQ(CThumbnailListView::GetImageCount(), 3u);
    ASSERT_TRUE(window_->IsVisible());
    window_->Select();
    EventRecord key{};
    key.what = keyDown;
    key.message = '\r';
    // A scan under way: the key goes on up the commander chain and starts nothing.
    device_.PrepareScan(false);
    window_->HandleKeyPress(key);
    EXPECT_TRUE(taker_.commands.empty());
    device_.FinishScan();
    window_->HandleKeyPress(key);
    ASSERT_EQ(taker_.frames.size(), 1u) << "frame 1, checked from the start";
}

TEST_F(ReducedFilmWindowTest, CheckAllFollowsTheBoxes) {
    RunToThumbnails();
    auto* all = dynamic_cast<LControl*>(window_->FindPaneByID(CFarvellaUIOff::kCheckAll));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->GetValue(), 0);
    all->SetValue(1);
    window_->ListenToMessage(CFarvellaUIOff::kCheckAll, nullptr);
    EXPECT_TRUE(CThumbnailListView::IsAllSelected());
    CThumbnailListView::SetSelect(2, false);
    window_->ListenToMessage(CFarvellaUIOff::kMsgCheckBox, nullptr);
    EXPECT_EQ(all->GetValue(), 0);
    CThumbnailListView::SetSelect(2, true);
    window_->ListenToMessage(CFarvellaUIOff::kMsgCheckBox, nullptr);
    EXPECT_EQ(all->GetValue(), 1);
}

TEST_F(ReducedFilmWindowTest, ACancelledPreviewClosesTheSourceWithoutThumbnails) {
    Idle();
    device_.SetPreviewLineCount(0);
    window_->ListenToMessage(kPreviewProgressCancel, nullptr);
    EXPECT_EQ(device_.GetScanError(), userCanceledErr);
    Idle();
    EXPECT_TRUE(CIop::sExitDriverFlag);
    EXPECT_EQ(CThumbnailListView::GetImageCount(), 0u);
    EXPECT_FALSE(window_->IsVisible());
    EXPECT_EQ(LWindow::FindWindowByID(kPreviewProgressWindowID), nullptr);
}

TEST_F(ReducedFilmWindowTest, TheFilmTypeOfTheRunFollowsTheColourMode) {
    struct Case {
        uint32_t mode;
        int32_t negative;
        uint32_t type;
    } cases[] = {{3, 1, 0}, {3, 0, 1}, {1, 1, 2}, {1, 0, 3}};
    for (const Case& c : cases) {
        CCapMgr::SetCapValue(kCapColorMode, c.mode, TWTY_UINT16);
        int32_t negative = c.negative;
        window_->ListenToMessage(CThumbnailThread::kMsgFilmType, &negative);
        EXPECT_EQ(CCapMgr::GetCapValue(0x1100, TWTY_UINT32), uint32_t(c.negative));
        EXPECT_EQ(CCapMgr::GetCapValue(0x8067, TWTY_UINT32), c.type) << c.mode << " " << c.negative;
    }
}

TEST(ReducedWindowGeometry, NinetyPercentOfTheScreenAtTheWindowsProportions) {
    // 620 x 520 on 1440 x 900: 810 high, 620 x 810 / 520 = 965 wide.
    SDimension16 s = fv::reduced::CenteredWindowSize(1440, 900, 620, 520, 480, 400);
    EXPECT_EQ(s.width, 965);
    EXPECT_EQ(s.height, 810);
    // A narrow screen: 90 % of its width, the height in proportion.
    s = fv::reduced::CenteredWindowSize(800, 900, 620, 520, 480, 400);
    EXPECT_EQ(s.width, 720);
    EXPECT_EQ(s.height, 603);
    // Never below the minimum.
    s = fv::reduced::CenteredWindowSize(500, 300, 620, 520, 480, 400);
    EXPECT_EQ(s.width, 480);
    EXPECT_EQ(s.height, 400);
}

// On an X display (Xvfb): the frames' numbers and the hint below the frame lie on what is
// around them, as the screen shows it: round a number's text its cell's colour (no grey patch
// of its own), round the hint's the window's background (no white box), also after a frame
// was enlarged and brought back.
// The largest patch of one colour in an area other than `ground` and ink (dark text): text
// edges spread over many shades, a background of its own is one colour.
size_t LargestPatch(const std::vector<uint32_t>& px, uint32_t ground) {
    std::map<uint32_t, size_t> counts;
    size_t most = 0;
    for (uint32_t p : px) {
        const int luma = (int((p >> 16) & 0xFF) * 3 + int((p >> 8) & 0xFF) * 6 + int(p & 0xFF)) / 10;
        if (p != ground && luma >= 80)
            most = std::max(most, ++counts[p]);
    }
    return most;
}

TEST_F(ReducedFilmWindowTest, OnADisplayTheNumbersAndTheHintLieOnTheirSurroundings) {
    if (!fv::test::OnDisplay::Available())
        GTEST_SKIP() << "Xvfb is not installed: the window is not tried on a display";
    fv::test::OnDisplay display;
    std::string why;
    ASSERT_TRUE(display.Open(&why)) << why;
    RunToThumbnails();
    ASSERT_EQ(CThumbnailListView::GetImageCount(), 3u);
    window_->Hide();
    window_->Show();
    window_->Select();

    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        window_->UpdatePort();
        const std::vector<uint32_t> shown = display.Shown(window_->GetMacWindow());
        Rect content{};
        GetWindowBounds(window_->GetMacWindow(), kWindowContentRgn, &content);
        const int width = content.right - content.left;
        ASSERT_EQ(shown.size(), size_t(width) * size_t(content.bottom - content.top));
        auto area = [&](const Rect& r) {
            std::vector<uint32_t> out;
            for (int v = r.top; v < r.bottom; ++v)
                for (int h = r.left; h < r.right; ++h)
                    out.push_back(shown[size_t(v * width + h)]);
            return out;
        };
        auto at = [&](int h, int v) { return shown[size_t(v * width + h)]; };
        // The hint: on the window's background, read left of the check-all box's strip.
        LPane* hint = window_->FindPaneByID('stPl');
        ASSERT_NE(hint, nullptr);
        Rect r{};
        hint->CalcPortFrameRect(r);
        const uint32_t windowGround = at(3, r.top + 2);
        const std::vector<uint32_t> hintPixels = area(r);
        EXPECT_LT(LargestPatch(hintPixels, windowGround) * 4, hintPixels.size())
            << "the hint sits on a box of its own";
        // Each frame's number: on its cell's colour, read just left of its box.
        for (uint32_t n = 1; n <= 3; ++n) {
            SThumbnail t;
            ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(int32_t(n), t)) << n;
            if (!t.checkBox || !t.checkBox->IsVisible())
                continue;
            t.checkBox->CalcPortFrameRect(r);
            const uint32_t cell = at(r.left - 3, (r.top + r.bottom) / 2);
            r.left = short(r.left + 18); // the number, right of its box
            const std::vector<uint32_t> number = area(r);
            EXPECT_LT(LargestPatch(number, cell) * 4, number.size())
                << "frame " << n << "'s number on a patch";
        }
    };
    check("the frames");
    window_->ListenToMessage(CFarvellaUIOff::kMsgDoubleClick, nullptr);
    ASSERT_TRUE(window_->IsZoomed());
    window_->ListenToMessage(CFarvellaUIOff::kBackButton, nullptr);
    ASSERT_FALSE(window_->IsZoomed());
    check("after a frame was enlarged and brought back");
}

} // namespace reduced_film_window_test
} // namespace
