// The scanning window on the film adapter: the holders' default frames, the film size's default
// crop, the frame-search result pulled inside the previewed area, and the film-size pop-up.
// The adapter's area starts at the first sleeve frame's corner, at 2400 dpi; it is 1.05 inch
// wide and 10 inches long, so that width and height never meet.
#include "core/twain/PrivateCaps.h"
#include "ui/framework/DialogFixture.h"

#include "classlib/LControl.h"
#include "classlib/TArray.h"
#include "core/controller/CIopCaps.h"
#include "core/runtime/CMessageSender.h"
#include "film/CThumbnailThread.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/main/window/MainWindowClasses.h"

#include <memory>

namespace {
namespace film_crop_test {

using fv::test::DialogFixture;

class FilmAdapterScanner : public fv::test::StandInScanner {
public:
    void GetFilmScanArea(unsigned long* resolution, TRect<uint32_t>* area) override {
        *resolution = 2400;
        *area = TRect<uint32_t>(8976, 3175, 8976 + 2520, 3175 + 24000);
    }
    // Film previews at 300 dpi.
    void GetPreScanDPI(unsigned long& r, signed char, unsigned char) override { r = 300; }
};

struct Edges {
    double top, left, bottom, right;
};

void ExpectRect(const TRect<double>& r, const Edges& e) {
    EXPECT_DOUBLE_EQ(r.top, e.top);
    EXPECT_DOUBLE_EQ(r.left, e.left);
    EXPECT_DOUBLE_EQ(r.bottom, e.bottom);
    EXPECT_DOUBLE_EQ(r.right, e.right);
}

class FilmCropTest : public DialogFixture {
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
        sender_->RemoveMessage(-1, 1);
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, 1, TWTY_UINT16);
        ASSERT_EQ(CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT32), 1u);
        CCapMgr::SetCapValue(kCapFilmSize, 0, TWTY_UINT32);
        // The single view: the whole holder in one picture.
        CCapMgr::SetCapValue(kCapThumbnailView, 0, TWTY_BOOL);
        window_->SetFilmType(0, 1, 1);
    }
    void TearDown() override {
        if (window_)
            window_->DoClose();
        window_ = nullptr;
        sender_.reset();
        Iop().SetScannerForTest(&Iop().scanner);
        CImage::ReleaseImageCache();
        DialogFixture::TearDown();
    }
    static TRect<double> At(const TArray<TRect<double>>& list, ArrayIndexT n) {
        TRect<double> r;
        EXPECT_TRUE(list.FetchItemAt(n, r));
        return r;
    }

    fv::test::TempDir cache_;
    FilmAdapterScanner device_;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;
};

TEST_F(FilmCropTest, TheFilmTypeSetsThePreviewToTheAdapterArea) {
    EXPECT_EQ(window_->GetPreviewDPI(), 300u);
    // 2520 x 24000 at 2400 dpi is 315 x 3000 at 300.
    ExpectRect(window_->GetPreviewArea(), {0, 0, 3000, 315});
}

TEST_F(FilmCropTest, HolderFramesAtAResolutionFromTheAdapterCorner) {
    TArray<TRect<double>> frames;
    window_->Get35mmFilmDefaultCrop(&frames, 300);
    ASSERT_EQ(frames.GetCount(), 6u);
    // (frame - corner) / 8 for 2400 -> 300 dpi.
    ExpectRect(At(frames, 1), {0, 0, 425.25, 284.5});
    ExpectRect(At(frames, 2), {448.75, 0, 874, 284.5});
    ExpectRect(At(frames, 6), {2244.125, 0, 2669.375, 284.5});

    CCapMgr::SetCapValue(kCapFilmSize, 1, TWTY_UINT32);
    window_->Get35mmFilmDefaultCrop(&frames, 600);
    ASSERT_EQ(frames.GetCount(), 4u) << "the list is emptied first";
    // Mount frame 1 at 600 dpi: (4866 - 3175) / 4, (9028 - 8976) / 4, ...
    ExpectRect(At(frames, 1), {422.75, 13, 1226, 556.25});
    ExpectRect(At(frames, 4), {4462.25, 13, 5265.5, 556.25});
}

TEST_F(FilmCropTest, TheFilmSizeCropIsItsFirstFrameUntilTheSearchFindsOne) {
    TRect<double> crop;
    window_->GetFilmSizeCrop(crop);
    ExpectRect(crop, {0, 0, 425.25, 284.5});
    CCapMgr::SetCapValue(kCapFilmSize, 1, TWTY_UINT32);
    window_->GetFilmSizeCrop(crop);
    ExpectRect(crop, {211.375, 6.5, 613, 278.125});
    TRect<double> normal;
    window_->GetNormalDefaultCrop(normal);
    ExpectRect(normal, {211.375, 6.5, 613, 278.125});
    // The advanced page's default crop on film is the same.
    ASSERT_NE(window_->GetAdvHost(), nullptr);
    ExpectRect(window_->GetAdvHost()->GetNormalDefaultCrop(), {211.375, 6.5, 613, 278.125});

    // A found frame is taken as it is (preview pixels), cut at the area's right.
    SCapsResult found{};
    found.area = TRect<uint32_t>(20, 100, 400, 500);
    window_->SetCapsResult(&found);
    window_->GetFilmSizeCrop(crop);
    ExpectRect(crop, {100, 20, 500, 315});
    TRect<double> stored;
    window_->GetCapsCropArea(&stored);
    ExpectRect(stored, {100, 20, 500, 400});
}

TEST_F(FilmCropTest, AFoundFrameBelowTheAreaBecomesTheWholeArea) {
    // Its top is pulled up to the area's bottom, which leaves it empty.
    window_->SetCapsCropArea(TRect<double>(20, 3100, 200, 3200));
    TRect<double> crop;
    window_->GetFilmSizeCrop(crop);
    ExpectRect(crop, {0, 0, 3000, 315});
    // And one right of the area: its left is pulled in to the area's right.
    window_->SetCapsCropArea(TRect<double>(330, 40, 500, 90));
    window_->GetFilmSizeCrop(crop);
    ExpectRect(crop, {0, 0, 3000, 315});
}

TEST_F(FilmCropTest, ResettingTheFilmSizeCropReplacesTheUsersCrop) {
    CImageView* view = window_->GetImageView(1);
    ASSERT_NE(view, nullptr);
    auto* image = window_->CreateNewImage(Rect{0, 0, 3000, 315}, 300, 0);
    ASSERT_NE(image, nullptr);
    window_->SetPreviewImage(image);
    view->SetImage(image);
    const TRect<double> drawn(30, 50, 200, 700);
    view->SetCropRect(drawn, false);

    window_->SetFilmSizeCrop(0, 0);
    TRect<double> crop;
    view->GetCropRect(crop);
    ExpectRect(crop, {50, 30, 700, 200});

    window_->SetFilmSizeCrop(1, 0);
    view->GetCropRect(crop);
    ExpectRect(crop, {0, 0, 425.25, 284.5});
}

TEST_F(FilmCropTest, TheFilmSizeFollowsIntoThePopup) {
    auto* popup = dynamic_cast<LControl*>(window_->FindPaneByID('aFSz'));
    ASSERT_NE(popup, nullptr);
    window_->SetFilmSize(1);
    EXPECT_EQ(CCapMgr::GetCapValue(kCapFilmSize, TWTY_UINT32), 1u);
    EXPECT_EQ(popup->GetValue(), 2);
    window_->SetFilmSize(0);
    EXPECT_EQ(CCapMgr::GetCapValue(kCapFilmSize, TWTY_UINT32), 0u);
    EXPECT_EQ(popup->GetValue(), 1);
}

} // namespace film_crop_test
} // namespace
