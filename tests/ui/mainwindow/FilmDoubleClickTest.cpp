// A double click in the single film view crops the holder's frame under the pointer (the first
// frame when it misses them all), keeping proportions taken from the new frame and, with a fixed
// output size, the size's proportion. The adapter's area starts one inch left of the frames and
// a third of an inch above the first sleeve frame, at 2400 dpi; at 300 dpi it is 1350 pixels
// wide and 3000 high, so that a 4 x 6 inch print fits it and width and height never meet.
#include "core/twain/PrivateCaps.h"
#include "ui/framework/DialogFixture.h"

#include "classlib/LControl.h"
#include "core/controller/CIopCaps.h"
#include "core/runtime/CMessageSender.h"
#include "platform/twain/TWAIN.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "pipeline/image/CImage.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowClasses.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"

#include <memory>

namespace {
namespace film_double_click_test {

using fv::test::DialogFixture;

class WideFilmAreaScanner : public fv::test::StandInScanner {
public:
    void GetFilmScanArea(unsigned long* resolution, TRect<uint32_t>* area) override {
        *resolution = 2400;
        *area = TRect<uint32_t>(8976 - 2400, 3175 - 800, 8976 - 2400 + 10800, 3175 - 800 + 24000);
    }
    void GetPreScanDPI(unsigned long& r, signed char, unsigned char) override { r = 300; }
    bool IsEnableFAU() override { return true; }
};

struct Edges {
    double top, left, bottom, right;
};

void ExpectCrop(const TRect<double>& r, const Edges& e) {
    EXPECT_NEAR(r.top, e.top, 1e-9);
    EXPECT_NEAR(r.left, e.left, 1e-9);
    EXPECT_NEAR(r.bottom, e.bottom, 1e-9);
    EXPECT_NEAR(r.right, e.right, 1e-9);
}

// The holder frames at 300 dpi from the area's corner: (frame - corner) / 8.
constexpr Edges kSleeve1{(3175 - 2375) / 8.0, 300, (6577 - 2375) / 8.0, 584.5};
constexpr Edges kSleeve3{(10356 - 2375) / 8.0, 300, (13758 - 2375) / 8.0, 584.5};
constexpr Edges kMount1{(4866 - 2375) / 8.0, 306.5, (8079 - 2375) / 8.0, 578.125};
constexpr Edges kMount2{(10252 - 2375) / 8.0, 306.5, (13465 - 2375) / 8.0, 578.125};

Point At(short h, short v) {
    Point p{};
    p.h = h;
    p.v = v;
    return p;
}

class FilmDoubleClick : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        int32_t dirID = 0;
        ASSERT_EQ(noErr, fv::files::DirIDForPath(cache_.path(), dirID));
        CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
        fv::mainwindow::RegisterClasses();
        Iop().RegisterIcons();
        Iop().SetScannerForTest(&device_);
        sender_ = std::make_unique<CMessageSender>();
        window_ = dynamic_cast<CFarvellaUI*>(LWindow::CreateWindow(CFarvellaUI::kLayoutID, &Iop()));
        ASSERT_NE(window_, nullptr);
        window_->Show();
        sender_->RemoveMessage(-1, 1);
        dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs))->SetValue(2);
        ASSERT_TRUE(window_->IsAdvancedMode());
        page_ = dynamic_cast<CPageAdvanced*>(window_->GetPageAdvanced());
        ASSERT_NE(page_, nullptr);
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, 1, TWTY_UINT16);
        ASSERT_EQ(CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT32), 1u);
        CCapMgr::SetCapValue(kCapFilmSize, 0, TWTY_UINT32);
        CCapMgr::SetCapValue(kCapThumbnailView, 0, TWTY_BOOL);
        window_->SetFilmType(0, 1, 1);
        sender_->RemoveMessage(-1, 1);
        ASSERT_EQ(window_->GetPreviewDPI(), 300u);
    }
    void TearDown() override {
        if (window_)
            window_->DoClose();
        window_ = nullptr;
        sender_.reset();
        CCapMgr::SetCapValue(kCapThumbnailView, 0, TWTY_BOOL);
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, 0, TWTY_UINT16);
        Iop().SetScannerForTest(&Iop().scanner);
        CImage::ReleaseImageCache();
        DialogFixture::TearDown();
    }
    CImageView* View() const { return window_->GetImageView(1); }
    TRect<double> Crop() const {
        TRect<double> crop;
        View()->GetCropRect(crop);
        return crop;
    }
    void DoubleClick(Point where) { window_->ListenToMessage(CImageView::msg_DoubleClick, &where); }

    fv::test::TempDir cache_;
    WideFilmAreaScanner device_;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;
    CPageAdvanced* page_ = nullptr;
};

TEST_F(FilmDoubleClick, CropsTheHolderFrameUnderThePointerOrElseTheFirst) {
    const struct {
        uint32_t filmSize;
        Point where;
        Edges frame;
        const char* what;
    } cases[] = {
        {0, At(400, 1200), kSleeve3, "inside the third strip frame"},
        {0, At(400, 537), kSleeve1, "between the first and second strip frames"},
        {0, At(100, 1200), kSleeve1, "left of the strip"},
        {1, At(400, 1200), kMount2, "inside the second slide"},
        {1, At(400, 2900), kMount1, "below the last slide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCapMgr::SetCapValue(kCapFilmSize, c.filmSize, TWTY_UINT32);
        View()->SetCropRect(TRect<double>(20, 40, 120, 90), false);
        DoubleClick(c.where);
        ExpectCrop(Crop(), c.frame);
    }
}

TEST_F(FilmDoubleClick, DoesNothingWhereTheFramesDoNotApply) {
    const TRect<double> drawn(20, 40, 120, 90);
    const struct {
        uint32_t lightPath;
        uint32_t thumbnails;
        EViewState state;
        bool withPoint;
        const char* what;
    } cases[] = {
        {0, 0, EViewState(0), true, "on the glass"},
        {1, 1, EViewState(0), true, "on film thumbnails"},
        {1, 0, EViewState(1), true, "with another tool than the crop"},
        {1, 0, EViewState(0), false, "without a point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, c.lightPath, TWTY_UINT16);
        CCapMgr::SetCapValue(kCapThumbnailView, c.thumbnails, TWTY_BOOL);
        View()->SetViewState(c.state);
        View()->SetCropRect(drawn, false);
        if (c.withPoint)
            DoubleClick(At(400, 1200));
        else
            window_->ListenToMessage(CImageView::msg_DoubleClick, nullptr);
        EXPECT_EQ(Crop(), drawn);
        View()->SetViewState(EViewState(0));
        CCapMgr::SetCapValue(kCapThumbnailView, 0, TWTY_BOOL);
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, 1, TWTY_UINT16);
    }
}

TEST_F(FilmDoubleClick, KeptProportionsAreTakenFromTheNewFrame) {
    CAdvMain* panel = page_->GetAdvMain();
    ASSERT_NE(panel, nullptr);
    // A crop twice as wide as high, its proportion kept.
    View()->SetCropRect(TRect<double>(300, 100, 700, 300), false);
    panel->OnKeepProportions(1, true, nullptr);
    auto* keep = dynamic_cast<LControl*>(window_->FindPaneByID(CAdvMain::kKeepProportionsButton));
    ASSERT_NE(keep, nullptr);
    ASSERT_EQ(keep->GetValue(), 1);
    // The pair is width : height, then height : width.
    double sideways = 0, upright = 0;
    View()->GetDimensionsRatio(sideways, upright);
    ASSERT_NEAR(sideways, 2.0, 0.01);

    DoubleClick(At(400, 1200));
    ExpectCrop(Crop(), kSleeve3);
    // The frame's own proportion, 284.5 : 425.25, is kept from now on.
    View()->GetDimensionsRatio(sideways, upright);
    EXPECT_NEAR(sideways, 284.5 / 425.25, 0.005);
    EXPECT_NEAR(upright, 425.25 / 284.5, 0.01);
    EXPECT_EQ(keep->GetValue(), 1);
    EXPECT_TRUE(keep->IsVisible());
}

TEST_F(FilmDoubleClick, AFixedSizeStretchesTheFramesToItsProportion) {
    CAdvMain* panel = page_->GetAdvMain();
    ASSERT_NE(panel, nullptr);
    CPurposeItem* purpose = panel->ReturnAdvPurposeSizeItem();
    ASSERT_NE(purpose, nullptr);
    // The 4 x 6 inch print, upright: 4800 x 7200 in 1/1200 inch.
    long position = 0;
    for (size_t i = 0; i < purpose->GetSubItems()->size() && !position; ++i) {
        auto* size = dynamic_cast<COutputSizeItem*>((*purpose->GetSubItems())[i]);
        if (size && size->GetWidth() == 4800 && size->GetHeight() == 7200)
            position = long(i + 1);
    }
    ASSERT_GT(position, 0);
    panel->OnCommonOutputSizeItem(position, true, true, nullptr, nullptr, false, false, false);
    ASSERT_TRUE(window_->IsRatioFixedMode());
    // The size's default crop on film is the film size's frame, the first of the strip, grown
    // to the size's proportion: 284.5 x 7200 / 4800 = 426.75 high.
    ExpectCrop(Crop(), {kSleeve1.top, 300, kSleeve1.top + 426.75, 584.5});

    DoubleClick(At(400, 1200));
    // 425.25 high is below 284.5 x 7200 / 4800 = 426.75: the frame grows down to it.
    ExpectCrop(Crop(), {kSleeve3.top, 300, kSleeve3.top + 426.75, 584.5});
}

} // namespace film_double_click_test
} // namespace
