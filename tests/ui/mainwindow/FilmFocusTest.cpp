// The advanced page follows the focused film frame: two frames with settings of their own
// (output size, units, kept proportions, scale, backlight, exposure mode), and the page shows
// each frame's as the focus moves between them and back. Frames are 60 pixels wide and 40 high.
#include "core/twain/PrivateCaps.h"
#include "ui/framework/DialogFixture.h"

#include "platform/toolbox/UiTestSupport.h"

#include "classlib/LControl.h"
#include "core/runtime/CMessageSender.h"
#include "film/CFImage.h"
#include "film/CThumbnailThread.h"
#include "pipeline/device/CScanner.h"
#include "platform/twain/TWAIN.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/thumbnails/CThumbnailListView.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowClasses.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"
#include "ui/simple/page/CPageSimple.h"
#include "classlib/LPopupButton.h"
#include "ui/framework/UUI.h"

#include <memory>
#include <vector>

namespace {
namespace film_focus_test {

using fv::test::DialogFixture;

uint32_t Cap(uint32_t id) {
    return CCapMgr::GetCapValue(id, TWTY_UINT32);
}

// What a frame carries of its own.
struct FrameSettings {
    uint32_t outputId;
    uint32_t units;
    double ratio; // kept proportion width : height, 0 for none
    uint32_t scale;
    EBackLight backlight;
    bool automaticExposure;
};

class FilmFocus : public DialogFixture {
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
        // A device with its film adapter, so that the simple page can go to film.
        Iop().SetScannerForTest(&device_);
        window_ = dynamic_cast<CFarvellaUI*>(LWindow::CreateWindow(CFarvellaUI::kLayoutID, &Iop()));
        ASSERT_NE(window_, nullptr);
        window_->Show();
        Iop().SetState(kProgramState_UIOpen);
        sender_->RemoveMessage(-1, 1);
        dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs))->SetValue(2);
        ASSERT_TRUE(window_->IsAdvancedMode());
        page_ = dynamic_cast<CPageAdvanced*>(window_->GetPageAdvanced());
        ASSERT_NE(page_, nullptr);
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, TWTY_UINT16);
        CCapMgr::SetCapValue(kCapThumbnailView, 1, TWTY_UINT32);
        CCapMgr::SetCapValue(kCapFixedExposure, 0, TWTY_UINT32);
        sender_->RemoveMessage(-1, 1);
    }
    void TearDown() override {
        CCapMgr::SetCapValue(kCapThumbnailView, 0, TWTY_UINT32);
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_REFLECTIVE, TWTY_UINT16);
        sender_.reset();
        DialogFixture::TearDown();
        if (ownCache_)
            CImage::ReleaseImageCache();
    }
    void HandOver(uint32_t frames, short width = 60, short height = 40) {
        window_->ListenToMessage(CThumbnailThread::kMsgCount, &frames);
        for (uint32_t i = 1; i <= frames; ++i) {
            auto* image = new CFImage(true, Rect{0, 0, height, width}, 75, 8, 3, 0,
                                      kImageClassFilm, 0, 0, 0, 0);
            SThumbnailRecord record{int32_t(i), frames, image, 1};
            window_->ListenToMessage(CThumbnailThread::kMsgThumbnail, &record);
        }
    }
    // The id of a size of the page's purpose.
    uint32_t SizeId(bool free, double width, double height) {
        CPurposeItem* purpose = page_->GetAdvMain()->ReturnAdvPurposeSizeItem();
        for (CSimItem* sub : *purpose->GetSubItems()) {
            auto* size = dynamic_cast<COutputSizeItem*>(sub);
            if (!size || size->GetItemID() == 0)
                continue;
            if (free ? size->IsFreeCropItem()
                     : !size->IsFreeCropItem() && size->GetWidth() == width &&
                           size->GetHeight() == height)
                return uint32_t(size->GetItemID());
        }
        return 0;
    }
    void Give(long n, const FrameSettings& s) {
        auto* image = dynamic_cast<CFImage*>(window_->GetIndImage(n));
        CImageView* view = window_->GetIndImageView(n);
        ASSERT_NE(image, nullptr);
        ASSERT_NE(view, nullptr);
        image->SetOutItemID(s.outputId, false);
        image->SetUnits(s.units);
        image->SetScale(s.scale);
        image->SetLuFex(s.backlight);
        image->SetAGMode(s.automaticExposure);
        view->SetCropRect(TRect<double>(4, 6, 44, 26), false);
        view->SetDimensionsRatio(s.ratio, s.ratio != 0 ? 1 / s.ratio : 0);
    }
    void ExpectPageShows(const FrameSettings& s, bool checkScale) {
        CAdvMain* panel = page_->GetAdvMain();
        COutputSizeItem* item = panel->ReturnAdvOutputSizeItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(uint32_t(item->GetItemID()), s.outputId);
        EXPECT_EQ(panel->GetCurrentOutputSizeItemID(), s.outputId);
        EXPECT_EQ(Cap(kCapUnits), s.units);
        auto* keep = dynamic_cast<LControl*>(window_->FindPaneByID(CAdvMain::kKeepProportionsButton));
        ASSERT_NE(keep, nullptr);
        EXPECT_EQ(keep->GetValue(), s.ratio != 0 ? 1 : 0);
        if (checkScale) {
            EXPECT_EQ(Cap(kCapScale), s.scale);
        }
        EXPECT_EQ(Cap(kCapBacklight), uint32_t(s.backlight));
        EXPECT_EQ(Cap(kCapExposureMode), s.automaticExposure ? 1u : 0u);
    }

    class FilmDevice : public CScanner {
    public:
        bool IsEnableFAU() override { return true; }
        short ChangeTheLamp(bool, unsigned long, unsigned char) override { return 0; }
        void SetFilmScanArea(TRect<uint32_t>&) override {}
    };

    FilmDevice device_;
    fv::test::TempDir cache_;
    bool ownCache_ = false;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;
    CPageAdvanced* page_ = nullptr;
};

TEST_F(FilmFocus, ThePageShowsTheFocusedFramesOwnSettings) {
    HandOver(2);
    ASSERT_EQ(window_->GetImageCount(), 2);
    const uint32_t freeId = SizeId(true, 0, 0);
    const uint32_t squareId = SizeId(false, 128, 128);
    ASSERT_NE(freeId, 0u);
    ASSERT_NE(squareId, 0u);
    // Frame 1: the free crop in centimetres at 150 %, proportions kept, strong backlight,
    // exposure set by hand. Frame 2: a 128 x 128 pixel size, no kept proportions, no backlight,
    // automatic exposure.
    const FrameSettings first{freeId, 1, 1.5, 150, kBackLightHigh, false};
    const FrameSettings second{squareId, 5, 0, 100, kBackLightOff, true};
    Give(1, first);
    Give(2, second);

    CThumbnailListView::SetFocus(2, true);
    ASSERT_EQ(window_->GetImage(0), window_->GetIndImage(2));
    ExpectPageShows(second, false);

    CThumbnailListView::SetFocus(1, true);
    ASSERT_EQ(window_->GetImage(0), window_->GetIndImage(1));
    ExpectPageShows(first, true);

    CThumbnailListView::SetFocus(2, true);
    ExpectPageShows(second, false);
    // The frames keep their own settings through the round trip.
    EXPECT_EQ(window_->GetIndImage(1)->GetScale(), 150u);
    EXPECT_EQ(window_->GetIndImage(1)->GetUnits(), 1u);
    EXPECT_EQ(window_->GetIndImage(2)->GetUnits(), 5u);
    EXPECT_EQ(window_->GetIndImage(1)->GetLuFex(), kBackLightHigh);
}

TEST_F(FilmFocus, ALockedExposureStaysForEveryFrame) {
    HandOver(2);
    const uint32_t freeId = SizeId(true, 0, 0);
    Give(1, {freeId, 1, 0, 100, kBackLightOff, false});
    Give(2, {freeId, 1, 0, 100, kBackLightOff, true});
    CCapMgr::SetCapValue(kCapFixedExposure, 1, TWTY_UINT32);
    CCapMgr::SetCapValue(kCapExposureMode, 0, TWTY_UINT32);
    CThumbnailListView::SetFocus(2, true);
    EXPECT_EQ(Cap(kCapExposureMode), 0u);
    CCapMgr::SetCapValue(kCapFixedExposure, 0, TWTY_UINT32);
    CThumbnailListView::SetFocus(1, true);
    CThumbnailListView::SetFocus(2, true);
    EXPECT_EQ(Cap(kCapExposureMode), 1u);
}

} // namespace film_focus_test
} // namespace

namespace {
namespace film_focus_test {

// The id behind the entry a pop-up shows.
uint32_t ShownId(LPopupButton* popup) {
    const auto* item =
        reinterpret_cast<const CSimItem*>(UUI::GetMenuItemRefCon(popup, popup->GetValue()));
    return item ? uint32_t(item->GetItemID()) : 0;
}

// The first fixed size a purpose offers.
uint32_t FirstFixedSize(uint32_t purposeId) {
    const CSimItem* purpose = CSimItem::FindItem(purposeId);
    if (purpose && purpose->GetSubItems())
        for (const CSimItem* sub : *purpose->GetSubItems())
            if (!COutputSizeItem::IsFreeCropItem(sub->GetItemID()))
                return uint32_t(sub->GetItemID());
    return 0;
}

// On the simple page the focused frame brings its own purpose (with that purpose's
// resolution: 300 dpi for photographs, 150 for the screen) and its own output size into the
// page's pop-ups, and the other frame's come back with the focus.
TEST_F(FilmFocus, TheSimplePageShowsTheFocusedFramesPurposeAndSize) {
    dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs))->SetValue(1);
    ASSERT_TRUE(window_->IsSimpleMode());
    CPageSimple* simple = window_->GetPageSimple();
    ASSERT_EQ(simple->GetSourceId(), CPageSimple::kNegativeFilmSource);
    // Frames of 8 x 6 inches, large enough for every fixed size film offers.
    HandOver(2, 600, 450);
    struct Frame {
        uint32_t purpose;
        uint32_t resolution;
        uint32_t size;
    };
    // Two purposes film offers, at two resolutions, each with a fixed size of its own.
    const CSimItem* source = CSimItem::FindItem(CPageSimple::kNegativeFilmSource);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->GetSubItems(), nullptr);
    std::vector<Frame> frames;
    for (const CSimItem* sub : *source->GetSubItems()) {
        const auto* purpose = dynamic_cast<const CPurposeItem*>(sub);
        const uint32_t size = purpose ? FirstFixedSize(uint32_t(purpose->GetItemID())) : 0;
        if (size == 0 || (!frames.empty() && (frames[0].resolution == purpose->GetResolution() ||
                                              frames[0].size == size)))
            continue;
        frames.push_back({uint32_t(purpose->GetItemID()), purpose->GetResolution(), size});
        if (frames.size() == 2)
            break;
    }
    ASSERT_EQ(frames.size(), 2u);
    for (long n = 1; n <= 2; ++n) {
        const Frame& f = frames[size_t(n - 1)];
        CImage* image = window_->GetIndImage(n);
        image->SetPurItemID(f.purpose);
        image->SetOutItemID(f.size, false);
    }
    ASSERT_NE(frames[0].size, frames[1].size);

    for (long n : {2L, 1L, 2L}) {
        SCOPED_TRACE(n);
        const Frame& f = frames[size_t(n - 1)];
        CThumbnailListView::SetFocus(int32_t(n), true);
        ASSERT_EQ(window_->GetImage(0), window_->GetIndImage(n));
        EXPECT_EQ(ShownId(simple->GetSimPurposeMenuPtr()), f.purpose);
        EXPECT_EQ(ShownId(simple->GetSimOutputSizeMenuPtr()), f.size);
        EXPECT_EQ(simple->GetSimItemResolution(nullptr), f.resolution);
        EXPECT_EQ(page_->GetAdvMain()->GetCurrentPurposeItemID(), f.purpose);
        // Both frames keep their own items.
        for (long k = 1; k <= 2; ++k) {
            CImage* image = window_->GetIndImage(k);
            const Frame& own = frames[size_t(k - 1)];
            EXPECT_EQ(uint32_t(image->GetPurItemID()), own.purpose);
            EXPECT_EQ(uint32_t(image->GetOutItemID()), own.size);
            EXPECT_EQ(simple->GetSimItemResolution(image), own.resolution);
        }
    }
}

} // namespace film_focus_test
} // namespace

namespace {
namespace film_focus_test {

// Film frames drawn beside the advanced page leave their own grey behind them: the page's
// captions still erase to the page's background, with no strip under "Image source:" or
// "Color mode:".
TEST_F(FilmFocus, TheAdvancedPagesCaptionsLieOnThePageAfterFilmFramesAreDrawn) {
    HandOver(2);
    window_->Refresh();
    window_->UpdatePort();
    LPane* settings = window_->FindPaneByID('AdvS');
    ASSERT_NE(settings, nullptr);
    Rect r{};
    settings->CalcPortFrameRect(r);
    auto pixel = [&](int h, int v) {
        return fv::test::WindowPixel(window_->GetMacWindow(), short(h), short(v)) & 0xFFFFFF;
    };
    // The captions lie 8 to 118 across, 16 high, from 6 and 30 down; their texts end well
    // before 115. The settings' left margin (0 to 8) is the page's own background.
    for (const int top : {6, 30}) {
        SCOPED_TRACE(top);
        const int v = r.top + top + 8;
        EXPECT_EQ(pixel(r.left + 115, v), pixel(r.left + 3, v));
        EXPECT_EQ(pixel(r.left + 10, r.top + top + 1), pixel(r.left + 3, v));
    }
}

} // namespace film_focus_test
} // namespace
